// seqloom-cli outliers: the SequenceBouncer analysis of one alignment, with
// its output files, as a biologist runs it on its own.

#include <charconv>
#include <filesystem>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "core/error.hpp"
#include "library/diagnostics/outlier_input.hpp"
#include "sequence_bouncer/sequence_bouncer.hpp"

namespace seqloom::cli {

namespace {

// Runs one outlier analysis from the command line. The arguments are first turned into a Request
// without touching the input; then the alignment is read into the parameters, these are moved into
// a SequenceBouncer, and calling that object yields a retained flag per sequence name. Only the
// names that were not retained reach standard output, while progress goes to standard error, so
// the result can be piped. Usage mistakes end with status 2; exceptions from reading or analysing
// are not caught here and pass to the caller.
constexpr const char* kUsage =
    "Usage: seqloom-cli outliers INPUT [options]\n"
    "\n"
    "Finds outlier sequences in the aligned FASTA file INPUT ('-' reads standard\n"
    "input) with the SequenceBouncer method: every sequence is compared with every\n"
    "other over the columns kept by the gap cut-off, and a sequence whose median\n"
    "score lies above Q3 + IQR x coefficient is called an outlier.\n"
    "\n"
    "The names of the rejected sequences are printed on standard output, one per\n"
    "line; the run's log goes to standard error. Output files are named PREFIX\n"
    "followed by _output_clean.fasta, _output_rejected.fasta, _output_analysis.csv,\n"
    "_full_comparison_table.csv, _output.log, _gap_plot.pdf, _median_plot.pdf and\n"
    "_sampling_trials_plot.pdf (each only where it applies).\n"
    "\n"
    "Options:\n"
    "  --output-file PREFIX     prefix of the output files (default: INPUT up to the\n"
    "                           first '.' of its file name)\n"
    "  --gap-percent-cut X      leave out columns with more than X % gaps (default 2)\n"
    "  --iqr-coefficient X      interquartile-range multiplier of the cut-off (default 1)\n"
    "  --subsample-size N       compare N sequences at a time; 0 = all (default 0)\n"
    "  --trials N               sampling passes over all sequences (default 1)\n"
    "  --stringency 1|2|3       retain unless always an outlier (1), when an outlier\n"
    "                           in at most half of the samples (2, default), or only\n"
    "                           when never an outlier (3)\n"
    "  --random-seed N          seed of the sampling order (default: drawn from 0..1000)\n"
    "  --no-log-file            do not write PREFIX_output.log\n"
    "  --no-sequence-files      do not write the retained and rejected FASTA files\n"
    "  --no-table-files         do not write the CSV tables\n"
    "  --no-plot-files          do not write the PDF plots\n"
    "  --write-none             write no file at all\n"
    "  --input-format fasta     format of INPUT (only fasta is read)\n"
    "  -h, --help               show this help\n";

// Not derived from std::exception, so a handler for that type does not catch it; run_outliers
// catches it by name around parse.
struct UsageError {
    std::string message;
};

// Accepts the text only if all of it is one finite number. In "2.5x" the conversion stops at the
// x, so end falls short of the text's end and the value is refused. The finite test is needed
// because from_chars also reads "inf" and "nan". Sign and range are not checked: "-1" passes.
double parse_real(std::string_view option, const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError{std::string(option) + " needs a number, not '" + text + "'"};
    return value;
}

// The bound is inclusive: with lowest 1, "1" passes and "0" is refused. Empty text, a fraction
// such as "3.5" and a number too large for 64 bits are refused with the same message.
std::int64_t parse_integer(std::string_view option, const std::string& text, std::int64_t lowest) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lowest)
        throw UsageError{std::string(option) + " needs a whole number of at least " + std::to_string(lowest) +
                         ", not '" + text + "'"};
    return value;
}

// The analysis's settings, and the input it is to read (read after the
// options are known to be right).
struct Request {
    // Begins with the type's own defaults; parse overwrites just the members whose options are
    // given.
    SequenceBouncerParams params;
    std::string input;
    std::string format = "fasta";
};

// Goes through the arguments once, with options and INPUT in any order; a repeated option replaces
// its earlier value.
Request parse(const Args& args) {
    Request request;
    SequenceBouncerParams& p = request.params;
    std::optional<std::string> input;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inline_value;
        if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            // Splits at the first '=', so "--output-file=a=b" gives the value "a=b". The name is
            // then cut out of arg, which is why arg is a copy: the comparisons below and the error
            // messages need the bare option name.
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // A value after '=' wins and leaves i alone; otherwise the next argument is consumed, even
        // if it begins with a dash. "--random-seed -5" therefore reaches parse_integer, which
        // refuses it as below 0.
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        // Called by each option without a value, so that "--write-none=no" is an error instead of
        // switching the option on.
        auto flag = [&] {
            if (inline_value) throw UsageError{arg + " takes no value"};
        };
        if (arg == "--output-file") {
            p.output_file = value();
        } else if (arg == "--gap-percent-cut") {
            p.gap_percent_cut = parse_real(arg, value());
        } else if (arg == "--iqr-coefficient") {
            p.IQR_coefficient = parse_real(arg, value());
        } else if (arg == "--subsample-size") {
            p.subsample_size = parse_integer(arg, value(), 0);
        } else if (arg == "--trials") {
            p.trials = parse_integer(arg, value(), 1);
        } else if (arg == "--stringency") {
            const std::string v = value();
            if (v != "1" && v != "2" && v != "3") throw UsageError{"--stringency must be 1, 2 or 3, not '" + v + "'"};
            // The test above leaves exactly one digit from 1 to 3, so subtracting '0' gives its
            // number: '2' becomes 2.
            p.stringency = v[0] - '0';
        } else if (arg == "--random-seed") {
            // The lower bound of 0 keeps the cast from turning a negative number into a huge
            // unsigned one.
            p.random_seed = static_cast<std::uint64_t>(parse_integer(arg, value(), 0));
        } else if (arg == "--no-log-file") {
            flag();
            p.write_log_file = false;
        } else if (arg == "--no-sequence-files") {
            flag();
            p.write_sequence_files = false;
        } else if (arg == "--no-table-files") {
            flag();
            p.write_table_files = false;
        } else if (arg == "--no-plot-files") {
            flag();
            p.write_plot_files = false;
        } else if (arg == "--write-none") {
            flag();
            p.write_none = true;
        } else if (arg == "--input-format") {
            request.format = value();
        } else if (arg != "-" && arg.rfind("-", 0) == 0) {
            // A lone "-" is let through to the branches below, since it names standard input.
            throw UsageError{"unknown option '" + arg + "'"};
        } else if (input) {
            // The optional tells "not given yet" from an empty name, so a second INPUT is noticed
            // even after an empty first one.
            throw UsageError{"only one INPUT can be analysed, got '" + *input + "' and '" + arg + "'"};
        } else {
            input = arg;
        }
    }
    if (!input) throw UsageError{"INPUT is missing"};
    request.input = *input;
    return request;
}

int run_outliers(const Args& args) {
    // Looks for help before parsing, so "--trials x --help" prints the usage instead of an error.
    for (const auto& a : args)
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
    Request request;
    try {
        request = parse(args);
    } catch (const UsageError& e) {
        std::cerr << "seqloom-cli outliers: " << e.message << " (see --help)\n";
        return 2;
    }
    // Fills the parameters' input with what was read, while request.input keeps only the name or
    // "-". This must come before the parameters are moved into the analysis.
    request.params.input = request.input == "-"
                               ? read_outlier_input(std::cin, "stdin", request.format)
                               : read_outlier_input(std::filesystem::path(request.input), request.format);
    // The analysis tells its progress on standard error, line by line.
    SequenceBouncer analysis(std::move(request.params), [](std::string_view text) { std::cerr << text << std::flush; });
    // The parameters were moved from request above, so request.params must not be relied on from
    // here on.
    const RetentionFlags flags = analysis();
    // Names come out in the order of flags. With no outliers nothing is printed, and the status is
    // 0 either way.
    for (const auto& [name, retained] : flags)
        if (!retained) std::cout << name << '\n';
    return 0;
}

// Built during start-up, handing over the name, the summary and the function to call.
const Registration registration{
    {"outliers", "find outlier sequences of an alignment (SequenceBouncer)", run_outliers}};

}  // namespace

}  // namespace seqloom::cli
