// seqloom-cli align: one FASTA file aligned by MAFFT in a child process.

#include <iostream>
#include <optional>

#include "cli/command.hpp"
#include "cli/console_run.hpp"
#include "engines/multiple_sequence_alignment.hpp"
#include "library/workflow/align_choices.hpp"

namespace {

using seqloom::cli::Args;

constexpr const char* kUsage =
    "Usage: seqloom-cli align INPUT [SAVE] [--strategy auto|fftns1|ginsi]\n"
    "\n"
    "Aligns the sequences of the FASTA file INPUT with MAFFT and writes the aligned\n"
    "FASTA to SAVE, or to standard output. MAFFT's progress goes to standard error.\n"
    "\n"
    "  --strategy S  auto (the default: G-INS-i for fewer than 200 sequences shorter\n"
    "                than 10000, else FFT-NS-1), fftns1 (FFT-NS-1) or ginsi (G-INS-i)\n";

// Parses its arguments by hand and returns 2 for a mistake it finds itself. Exceptions from the
// destination check or the alignment are not caught here; they reach main, which prints them and
// returns 1. The words are handled in order, so --help wins over mistakes that come after it, and
// the last --strategy counts.
int align(const Args& args) {
    std::vector<std::string> positional;
    std::string strategy = "auto";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--strategy" || a.rfind("--strategy=", 0) == 0) {
            if (a == "--strategy") {
                // Steps onto the value, which the loop's own increment then passes over; reaching
                // the size means that the option was the last word.
                if (++i == args.size()) {
                    std::cerr << "seqloom-cli align: --strategy needs a value ("
                              << seqloom::workflow::strategy_choices() << ")\n";
                    return 2;
                }
                strategy = args[i];
            } else {
                // "--strategy=" is 11 characters long, so --strategy=ginsi leaves ginsi. An empty
                // rest goes through the same check as any other name.
                strategy = a.substr(11);
            }
            if (!seqloom::workflow::is_strategy(strategy)) {
                std::cerr << "seqloom-cli align: unknown strategy '" << strategy << "' (choose "
                          << seqloom::workflow::strategy_choices() << ")\n";
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::cerr << "seqloom-cli align: unknown option '" << a << "'\n" << kUsage;
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    // The first word is the input and an optional second one the destination.
    if (positional.empty() || positional.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::optional<std::filesystem::path> save;
    if (positional.size() == 2) save = positional[1];
    // Done before the alignment, so that a refused destination costs no MAFFT run.
    seqloom::cli::begin_output_command(save);
    // Flushed after each piece of text, so a reader at the other end of a pipe does not wait for
    // the buffer to fill.
    seqloom::MultipleSequenceAlignment::quick(positional[0], save, strategy,
                                              [](std::string_view text) { std::cout << text << std::flush; });
    return 0;
}

const seqloom::cli::Registration kAlign({"align", "align a FASTA file with MAFFT", &align});

}  // namespace
