// seqloom-cli: the sequence core on the command line.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "core/error.hpp"
#include "core/file_kind.hpp"
#include "core/licence.hpp"
#include "library/workflow/align_choices.hpp"
#include "library/writers/file_scheme.hpp"
#ifdef SEQLOOM_CHILD_MODE
#include "common/child_mode.hpp"
#endif

namespace {

using seqloom::cli::Args;

void print_usage(std::ostream& out) {
    out << "Usage: seqloom-cli [--help] [--version] COMMAND [ARGS...]\n"
           "\n"
           "Seqloom turns multi-marker DNA alignments (FASTA, PHYLIP, ALI, NEXUS, tab\n"
           "tables, folders and ZIP archives of them) into analysis-ready data.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n";
    const auto& commands = seqloom::cli::commands();
    if (!commands.empty()) {
        out << "\nCommands (COMMAND --help for details):\n";
        for (const auto& c : commands) {
            std::string name = "  " + c.name;
            name.resize(std::max<std::size_t>(name.size() + 1, 15), ' ');
            out << name << c.summary << "\n";
        }
    }
}

// The words that the shell completion offers, one list a line ("schemes
// InterNexus ..."), taken from the program itself so that the completion that
// is generated from them at build time never lists a stale name. Not in
// --help: it is for the build, not for users.
void print_completion_words(std::ostream& out) {
    out << "commands";
    for (const auto& c : seqloom::cli::commands()) out << ' ' << c.name;
    out << "\nschemes";
    for (const auto scheme : seqloom::file_schemes()) out << ' ' << seqloom::member_name(scheme);
    out << "\nstrategies";
    for (const auto key : seqloom::workflow::kStrategies) out << ' ' << key;
    out << "\ntypes";
    for (const auto type : seqloom::kFileTypes) out << ' ' << seqloom::member_name(type);
    out << "\nformats";
    for (const auto format : seqloom::kFileFormats) out << ' ' << seqloom::member_name(format);
    out << "\n";
}

int run(const Args& args) {
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        print_usage(std::cout);
        return 0;
    }
    if (args[0] == "-V" || args[0] == "--version") {
        std::cout << "seqloom-cli " << SEQLOOM_VERSION << "\n" << seqloom::kVersionNotice;
        return 0;
    }
    if (args[0] == "--completion-words") {
        print_completion_words(std::cout);
        return 0;
    }
    for (const auto& c : seqloom::cli::commands())
        if (c.name == args[0]) return c.run(Args(args.begin() + 1, args.end()));
    std::cerr << "seqloom-cli: unknown command '" << args[0] << "' (see --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SEQLOOM_CHILD_MODE
    // A start as the child of a background Process runs that child's work only.
    if (auto status = seqloom::child_main(argc, argv)) return *status;
#endif
    try {
        return run(Args(argv + 1, argv + argc));
    } catch (const seqloom::Error& e) {
        std::cerr << e.type_name() << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
    }
    return 1;
}
