// seqloom-cli read: the markers that a path holds, read as the wizard reads them.

#include <exception>
#include <iostream>

#include "cli/command.hpp"
#include "library/formats/readers.hpp"

namespace {

using seqloom::cli::Args;

constexpr const char* kUsage =
    "Usage: seqloom-cli read PATH\n"
    "\n"
    "Detects and reads PATH (a file, a directory or a ZIP archive) and prints one\n"
    "line per marker: its name, the number of samples, and the shortest and\n"
    "longest sequence length, separated by tabs. An error is reported on\n"
    "standard error and makes the exit status 1.\n";

// Help is recognised only as the sole argument, so -h beside a path is refused like any other
// pair. A wrong argument count gives status 2 with the usage on standard error, which keeps it
// apart from the 1 of a failed read.
int run(const Args& args) {
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() != 1) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        seqloom::GeneStream stream = seqloom::read_from_path(std::filesystem::path(args[0]));
        for (const seqloom::GenePtr& gene : stream) {
            const seqloom::SequenceColumn& column = *gene->series;
            std::cout << gene->name() << '\t' << column.size() << '\t' << column.min_length() << '\t'
                      << column.max_length() << '\n';
        }
    } catch (const std::exception& e) {
        // Markers printed before the exception may still sit in the buffer; flushing first keeps
        // them ahead of the message when both streams reach one terminal.
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}

const seqloom::cli::Registration registration({"read", "the markers of a path: name, samples, lengths", &run});

}  // namespace
