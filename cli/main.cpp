// seqloom-cli: the sequence core on the command line.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "core/error.hpp"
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

int run(const Args& args) {
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        print_usage(std::cout);
        return 0;
    }
    if (args[0] == "-V" || args[0] == "--version") {
        std::cout << "seqloom-cli " << SEQLOOM_VERSION << "\n";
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
