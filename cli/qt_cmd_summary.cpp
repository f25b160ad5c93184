// seqloom-cli summary: the reports of an export without the export: the inputs
// read as the export reads them, with the same decisions, measured and
// reported, and no sequence file written.

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/command.hpp"
#include "cli/console_run.hpp"
#include "cli/decision_options.hpp"
#include "cli/options.hpp"
#include "pipeline/run_model.hpp"
#include "pipeline/summary_step.hpp"

namespace seqloom::cli {

namespace {

namespace fs = std::filesystem;

// Used twice: parse() hands it to read_command_line for --help, and run() hands it to
// run_pipeline_command. The option names in it are plain text, so a change to the options parsed
// below has to be repeated here.
constexpr const char* kUsage =
    "Usage: seqloom-cli summary [--report DIR [VALIDATION OPTIONS]]\n"
    "                           [--rename OLD=NEW]... [--delete NAME]... [--quiet]\n"
    "                           INPUT...\n"
    "\n"
    "Reads every INPUT (files, directories or ZIP archives of markers, in any\n"
    "format) as seqloom-cli export reads them, with the same renames and\n"
    "deletions, and reports on the markers without writing them anywhere.\n"
    "Without --report the table per marker is printed on standard output as\n"
    "tab-separated text with a header line; with --report the same reports as\n"
    "export --report are saved (their totals name no output file, time stamp or\n"
    "format, since nothing is written). The markers are measured as read; an\n"
    "export measures them as its writer writes them (missing symbols translated,\n"
    "letter case changed, sequences padded), so the two agree where the writer\n"
    "leaves the markers as they are.\n"
    "\n"
    "The table per marker holds, after the samples, nucleotides, missing data\n"
    "and GC content, the alignment length, the variable sites and the\n"
    "parsimony-informative sites, the latter two also as percentages of the\n"
    "length. Sites are compared over A, C, G and T/U in either case; gaps,\n"
    "missing symbols and ambiguity codes are no states. A site is variable with\n"
    "at least two states, parsimony-informative with at least two states that\n"
    "occur in two sequences each. A marker whose sequences differ in length\n"
    "(not aligned) has empty cells there.\n"
    "\n"
    "Markers (NAME is always a marker's name as read from its input):\n"
    "  --rename OLD=NEW   report the marker OLD as NEW\n"
    "  --delete NAME      leave the marker out\n"
    "\n"
    "Reports:\n"
    "  --report DIR       save the reports into DIR (created if missing): summary\n"
    "                     tables in total, per sample, marker and input file, and\n"
    "                     the data of every record; then print the record log, one\n"
    "                     line per record\n"
    "  --no-disjoint      do not look for disjoint sample groups\n"
    "  --no-foreign       do not look for pairs of samples without a common marker\n"
    "  --outliers         look for outlier sequences (SequenceBouncer)\n"
    "  --iqr X            the outlier method's IQR coefficient (default 20.0)\n"
    "  --quiet            no progress lines on standard error\n"
    "  -h, --help         show this help\n"
    "\n"
    "Examples:\n"
    "  seqloom-cli summary coi.fas 16S.phy markers.zip\n"
    "  seqloom-cli summary --report reports --outliers --delete junk data/\n"
    "\n"
    "Progress goes to standard error. Errors are printed on standard error as\n"
    "the error's kind and message, with exit status 1 (2 for a command line that\n"
    "does not fit, 130 when interrupted).\n";

// What parse() hands to summarize(). An empty report_dir means that no reports were asked for, and
// it reaches SummaryStep in that form.
struct Options {
    std::vector<fs::path> inputs;
    std::optional<fs::path> report_dir;
    // The params go to SummaryStep even without --report; parse() refuses validation options in
    // that case, so the step then gets params that no option has set.
    ValidationOptions validation;
    MarkerOptions markers;
    bool quiet = false;
};

// Throws UsageError; returns nothing for --help (already printed).
std::optional<Options> parse(const Args& args) {
    Options o;
    // The callback returns true for an option it has taken and false for one that does not belong
    // to this command. The shared option groups are asked first, then the command's own names.
    // value() is called only for an option that takes a value, so --quiet leaves the argument
    // after it alone.
    const bool go_on = read_command_line(args, kUsage, o.inputs, [&o](const std::string& arg, const OptionValue& value) {
        if (o.validation.parse(arg, value) || o.markers.parse(arg, value)) return true;
        if (arg == "--report")
            o.report_dir = value();
        else if (arg == "--quiet")
            o.quiet = true;
        else
            return false;
        return true;
    });
    // Leaving here before the checks below lets "summary --help" succeed although it names no
    // INPUT.
    if (!go_on) return std::nullopt;
    if (o.inputs.empty()) throw UsageError{"summary needs at least one INPUT"};
    // Tested once the whole line is read, so the order of options is free: "--outliers --report
    // out a.fas" passes, while "--outliers a.fas" is refused.
    if (o.validation.set && !o.report_dir) throw UsageError{"the validation options need --report DIR"};
    return o;
}

void summarize(const Options& o, ConsoleRun& console) {
    RunModel model;
    // The step is given the model while that is still empty; any loading and decisions happen
    // between this line and work().
    SummaryStep step(model, o.validation.params, o.report_dir);
    // The inputs are loaded first, as for an export, only when the decisions
    // name markers; else they are read once.
    std::vector<fs::path> unscanned = o.inputs;
    // With "--delete junk a.fas b.fas" both files are loaded into the model here and work() gets
    // an empty list. With "a.fas b.fas" alone the model stays empty and work() gets both paths.
    if (o.markers.any()) {
        console.progress.show("Loading files, please wait...");
        // The order matters: decisions refer to markers by the names read from the inputs, so they
        // can be applied only after load() has filled the model.
        model.files.queue(o.inputs);
        model.load(console.hooks);
        decide_markers(o.markers, model);
        // The files are in the model by now; leaving them in the list would hand them to work() a
        // second time.
        unscanned.clear();
    }
    const SummaryOutcome outcome = step.work(unscanned, console.hooks);
    // The outcome itself, not report_dir, chooses what is printed. Each record gets its line end
    // here, whereas per_marker is printed as it is and has to bring its own.
    if (outcome.records)
        for (const Record& r : outcome.records->sorted()) std::cout << r.text() << "\n";
    else
        std::cout << outcome.per_marker;
}

int run(const Args& args) { return run_pipeline_command("summary", kUsage, args, &parse, &summarize); }

// Nothing refers to this object by name; it takes effect through its constructor during static
// initialization. The object file must therefore really be linked into the program: a linker that
// picks members from a static library may leave out one that nobody references.
const Registration registration({"summary", "report on inputs as an export would, without writing them", &run});

}  // namespace

}  // namespace seqloom::cli
