// seqloom-cli export: the wizard's export for scripts.

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

#include "cli/command.hpp"
#include "cli/options.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/writers/export.hpp"
#include "library/writers/file_scheme.hpp"

namespace seqloom::cli {

namespace {

constexpr const char* kUsage =
    "Usage: seqloom-cli export -o OUT --scheme SCHEME [--zip] [--set KEY=VALUE]...\n"
    "                          INPUT...\n"
    "\n"
    "Reads every INPUT (files, directories or ZIP archives of markers, in any\n"
    "format), chains their markers in input order and writes them to OUT with\n"
    "the writer of SCHEME. Marker names may not repeat across inputs. The output\n"
    "is written to a temporary place and moved to OUT only when complete, so a\n"
    "failure leaves OUT as it was; an existing single-file or ZIP destination is\n"
    "replaced, a directory destination must not exist yet.\n"
    "\n"
    "Schemes (case-insensitive):\n"
    "  InterNexus       interleaved NEXUS with character sets (a file)\n"
    "  ConcatFasta      concatenated FASTA (a file)\n"
    "  ConcatPhylip     concatenated PHYLIP (a file)\n"
    "  ConcatAli        concatenated ALI (a file)\n"
    "  MultiFasta       one FASTA file per marker (a directory)\n"
    "  MultiPhylip      one PHYLIP file per marker (a directory)\n"
    "  MultiAli         one ALI file per marker (a directory)\n"
    "  PartitionFinder  PHYLIP alignment and PartitionFinder configuration (a directory)\n"
    "  IQTree           PHYLIP alignment and IQ-TREE NEXUS sets (a directory)\n"
    "  ConcatTab        tab-separated table (a file)\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   the destination\n"
    "  --scheme SCHEME    the output scheme\n"
    "  --zip              a ZIP archive instead of a directory (directory schemes only)\n"
    "  --set KEY=VALUE    a writer parameter, for example --set padding=?,\n"
    "                     --set case=Upper, --set justification=Center,\n"
    "                     --set separator=tab, --set drop_empty=false\n"
    "\n"
    "Validation (runs while the output is written):\n"
    "  --report DIR       validate the export and save its reports into DIR\n"
    "                     (created if missing): summary tables per sample, marker\n"
    "                     and input file, and the data of every record; then print\n"
    "                     the record log, one line per record\n"
    "  --no-summary       no summary tables and no padding record\n"
    "  --no-disjoint      do not look for disjoint sample groups\n"
    "  --no-foreign       do not look for pairs of samples without a common marker\n"
    "  --outliers         look for outlier sequences (SequenceBouncer)\n"
    "  --iqr X            the outlier method's IQR coefficient (default 20.0)\n"
    "  -h, --help         show this help\n"
    "\n"
    "Examples:\n"
    "  seqloom-cli export -o all.nex --scheme InterNexus coi.fas 16S.phy markers.zip\n"
    "  seqloom-cli export -o iq.zip --scheme IQTree --zip --set alignment=concat.phy data/\n"
    "  seqloom-cli export -o all.fas --scheme ConcatFasta --report reports --outliers data/\n"
    "\n"
    "Errors are printed on standard error as the error's kind and message, with\n"
    "exit status 1.\n";

// Sends everything written to one stream to another for its lifetime.
class ScopedStreamSwap {
public:
    ScopedStreamSwap(std::ostream& from, std::ostream& to) : from_(from), saved_(from.rdbuf(to.rdbuf())) {}
    ~ScopedStreamSwap() { from_.rdbuf(saved_); }
    ScopedStreamSwap(const ScopedStreamSwap&) = delete;
    ScopedStreamSwap& operator=(const ScopedStreamSwap&) = delete;

private:
    std::ostream& from_;
    std::streambuf* saved_;
};

// The export's time stamp: local time as year, month, day, "T", hours,
// minutes, seconds.
std::string timestamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &local);
    return buf;
}

int run(const Args& args) {
    std::vector<std::filesystem::path> inputs;
    std::vector<std::string> settings;
    std::optional<std::filesystem::path> out;
    std::optional<FileScheme> scheme;
    bool zip = false;
    std::optional<std::filesystem::path> report_dir;
    DiagnoserParams validation;
    bool validation_set = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
                return args[++i];
            };
            if (arg == "-h" || arg == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "-o" || arg == "--output") {
                out = value();
            } else if (arg == "--scheme") {
                const std::string& v = value();
                if (!(scheme = scheme_from_name(v))) throw UsageError{"unknown scheme '" + v + "'"};
            } else if (arg == "--zip") {
                zip = true;
            } else if (arg == "--report") {
                report_dir = value();
            } else if (arg == "--no-summary") {
                validation.report = false;
                validation_set = true;
            } else if (arg == "--no-disjoint") {
                validation.disjoint = false;
                validation_set = true;
            } else if (arg == "--no-foreign") {
                validation.foreign = false;
                validation_set = true;
            } else if (arg == "--outliers") {
                validation.outliers = true;
                validation_set = true;
            } else if (arg == "--iqr") {
                const std::string& v = value();
                char* end = nullptr;
                validation.iqr = std::strtod(v.c_str(), &end);
                if (v.empty() || *end != '\0' || !(validation.iqr >= 0))
                    throw UsageError{"--iqr needs a number of at least 0, not '" + v + "'"};
                validation_set = true;
            } else if (arg == "--set") {
                settings.push_back(value());
            } else if (arg == "--") {
                inputs.insert(inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
                break;
            } else if (arg.size() > 1 && arg[0] == '-') {
                throw UsageError{"unknown option '" + arg + "'"};
            } else {
                inputs.emplace_back(arg);
            }
        }
        if (!out) throw UsageError{"export needs -o OUT"};
        if (!scheme) throw UsageError{"export needs --scheme"};
        if (inputs.empty()) throw UsageError{"export needs at least one INPUT"};
        if (zip && container(*scheme) != FileType::Directory)
            throw UsageError{"--zip is only for schemes that write a directory"};
        if (validation_set && !report_dir) throw UsageError{"the validation options need --report DIR"};
    } catch (const UsageError& e) {
        std::cerr << "seqloom-cli export: " << e.message << "\n\n" << kUsage;
        return 2;
    }
    try {
        auto writer = scheme_writer(*scheme, zip ? FileCompression::ZipArchive : FileCompression::Uncompressed);
        try {
            apply_settings(*writer, settings);
        } catch (const UsageError& e) {
            std::cerr << "seqloom-cli export: " << e.message << "\n";
            return 2;
        }
        std::unique_ptr<Diagnoser> diagnoser;
        if (report_dir) {
            diagnoser = std::make_unique<Diagnoser>(validation);
            diagnoser->scheme = *scheme;
            diagnoser->timestamp = timestamp_now();
            diagnoser->filename = *out;
        }
        {
            // The outlier analysis logs to standard output; standard output is
            // kept for the record log, so its lines go to standard error.
            const ScopedStreamSwap log_to_stderr(std::cout, std::cerr);
            export_inputs(inputs, *writer, *out, diagnoser.get());
        }
        if (diagnoser) {
            std::filesystem::create_directories(*report_dir);
            diagnoser->export_all(*report_dir);
            for (const Record& r : diagnoser->get_record_log().sorted()) std::cout << r.text() << "\n";
        }
    } catch (const std::exception& e) {
        return report_failure(e);
    }
    return 0;
}

const Registration registration({"export", "export inputs through a scheme, as the wizard does", &run});

}  // namespace

}  // namespace seqloom::cli
