// seqloom-cli convert: one input in any format to one output, in one call.

#include <iostream>

#include "cli/command.hpp"
#include "cli/options.hpp"
#include "library/writers/writers.hpp"

namespace seqloom::cli {

namespace {

// Turns one command line into one conversion. The arguments are collected and checked first; then
// the writer for the chosen type and format is fetched, given its --set values and passed to
// convert with the three positional arguments. A UsageError at either stage ends with status 2,
// while exceptions from the conversion go to report_failure, whose result becomes the exit status.
constexpr const char* kUsage =
    "Usage: seqloom-cli convert SOURCE DEST_DIR NAME --type TYPE --format FORMAT\n"
    "                           [--set KEY=VALUE]...\n"
    "\n"
    "Detects SOURCE (a file, a directory or a ZIP archive of markers, in any\n"
    "format), reads it and writes it to DEST_DIR/NAME plus the extension of the\n"
    "output (none for a directory, .zip for an archive, else the format's).\n"
    "\n"
    "Options:\n"
    "  --type TYPE        File, Directory or ZipArchive\n"
    "  --format FORMAT    Tab, Nexus, Ali, Fasta, Phylip, PartitionFinder or IQTree\n"
    "  --set KEY=VALUE    a writer parameter, for example\n"
    "                       --set padding=?        --set padding=Unpadded\n"
    "                       --set case=Upper       --set justification=Center\n"
    "                       --set separator=tab    --set sanitize=false\n"
    "                       --set alignment=concat.phy\n"
    "  -h, --help         show this help\n"
    "\n"
    "Examples:\n"
    "  seqloom-cli convert markers.zip out all --type File --format Nexus\n"
    "  seqloom-cli convert all.nex out iq --type ZipArchive --format IQTree\n"
    "\n"
    "Errors are printed on standard error as the error's kind and message, with\n"
    "exit status 1.\n";

int run(const Args& args) {
    std::vector<std::string> positional, settings;
    std::optional<FileType> type;
    std::optional<FileFormat> format;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Moves i on to the value, so the loop's own increment then steps past it. The next
            // argument is taken whatever it looks like: in "--type --format" the text "--format"
            // is read as the type and refused as unknown.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
                return args[++i];
            };
            if (arg == "-h" || arg == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--type") {
                const std::string& v = value();
                // Assigns and tests in one step: an empty optional means the name is not known.
                // When the option is repeated, the last value stands.
                if (!(type = file_type_from_name(v))) throw UsageError{"unknown type '" + v + "'"};
            } else if (arg == "--format") {
                const std::string& v = value();
                if (!(format = file_format_from_name(v))) throw UsageError{"unknown format '" + v + "'"};
            } else if (arg == "--set") {
                // Kept as raw text until the loop is done, because the settings apply to a writer,
                // and that can be chosen only once both type and format are known.
                settings.push_back(value());
            } else if (arg.size() > 1 && arg[0] == '-') {
                // A lone "-" is too short to match here and counts as a positional argument.
                throw UsageError{"unknown option '" + arg + "'"};
            } else {
                positional.push_back(arg);
            }
        }
        if (positional.size() != 3) throw UsageError{"convert needs SOURCE, DEST_DIR and NAME"};
        if (!type || !format) throw UsageError{"convert needs --type and --format"};
    } catch (const UsageError& e) {
        std::cerr << "seqloom-cli convert: " << e.message << "\n\n" << kUsage;
        return 2;
    }
    try {
        auto writer = get_writer(*type, *format);
        try {
            // Runs before convert, so a refused setting stops the command before any conversion
            // starts.
            apply_settings(*writer, settings);
        } catch (const UsageError& e) {
            std::cerr << "seqloom-cli convert: " << e.message << "\n";
            return 2;
        }
        convert(positional[0], positional[1], positional[2], *writer,
                [](std::string_view text) { std::cout << text << std::flush; });
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    return 0;
}

// Constructed during start-up as a namespace-scope object; the pointer given here is how run is
// reached from outside.
const Registration registration({"convert", "convert one input to another format", &run});

}  // namespace

}  // namespace seqloom::cli
