// seqloom-cli detect: the container kind and format of each path.

#include <exception>
#include <iostream>

#include "cli/command.hpp"
#include "library/formats/file_types.hpp"

namespace {

using seqloom::cli::Args;

// Classifies each path on its own through autodetect and prints one line per success; a failure is
// reported and remembered in the exit status without stopping the loop.
constexpr const char* kUsage =
    "Usage: seqloom-cli detect PATH...\n"
    "\n"
    "Prints, for each PATH, the path, a tab and what its content holds, as\n"
    "\"{container}, {format}\" (for example \"Single File, Fasta\"). A path that\n"
    "cannot be recognised is reported on standard error and makes the exit\n"
    "status 1; the other paths are still reported.\n";

int run(const Args& args) {
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // Help is recognised only as the first argument; further along, "-h" is taken as a path.
    if (args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    int status = 0;
    for (const auto& path : args) {
        try {
            const auto [type, format] = seqloom::autodetect(std::filesystem::path(path));
            std::cout << path << '\t' << seqloom::description(type) << ", " << seqloom::description(format) << '\n';
        } catch (const std::exception& e) {
            // Pushes out the buffered results first, so that on a shared terminal the error
            // appears after the lines of the paths before it.
            std::cout.flush();
            std::cerr << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

const seqloom::cli::Registration registration({"detect", "the container and format of each path", &run});

}  // namespace
