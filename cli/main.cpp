// seqloom-cli: the sequence core on the command line.

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace {

constexpr const char* kUsage = R"(Usage: seqloom-cli [--help] [--version] COMMAND [ARGS...]

Seqloom turns multi-marker DNA alignments (FASTA, PHYLIP, ALI, NEXUS, tab
tables, folders and ZIP archives of them) into analysis-ready data.

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit
)";

int run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "-V" || args[0] == "--version") {
        std::cout << "seqloom-cli " << SEQLOOM_VERSION << "\n";
        return 0;
    }
    std::cerr << "seqloom-cli: unknown command '" << args[0] << "' (see --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const seqloom::Error& e) {
        std::cerr << e.type_name() << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
    }
    return 1;
}
