// seqloom-cli export: the wizard's export for scripts, with the decisions of its
// steps: renames and deletions, MAFFT alignment, codon sets, validation and
// FastTree trees.

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "cli/command.hpp"
#include "cli/console_run.hpp"
#include "cli/decision_options.hpp"
#include "cli/options.hpp"
#include "common/background_errors.hpp"
#include "engines/phylogeny_approximation.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/writers/file_scheme.hpp"
#include "pipeline/alignment_cache.hpp"
#include "pipeline/export_options.hpp"
#include "pipeline/export_step.hpp"
#include "pipeline/export_run.hpp"
#include "pipeline/run_model.hpp"

namespace seqloom::cli {

namespace {

namespace fs = std::filesystem;

// Printed on standard output for --help, and on standard error after the message when parsing
// fails. A new option needs its branch in parse as well as its entry here.
constexpr const char* kUsage =
    "Usage: seqloom-cli export -o OUT --scheme SCHEME [--zip] [--set KEY=VALUE]...\n"
    "                          [--rename OLD=NEW]... [--delete NAME]...\n"
    "                          [--align NAME]... [--align-all] [--strategy S]\n"
    "                          [--codons NAME[:CODE[:FRAME[:FIRST,SECOND,THIRD]]]]...\n"
    "                          [--tree-concat] [--tree-markers] [--tree-set GROUP.KEY=VALUE]...\n"
    "                          [--report DIR [VALIDATION OPTIONS]] [--jobs N] [--timestamp]\n"
    "                          [--quiet]\n"
    "                          INPUT...\n"
    "\n"
    "Reads every INPUT (files, directories or ZIP archives of markers, in any\n"
    "format), applies the decisions below as the wizard's steps do, and writes the\n"
    "markers to OUT with the writer of SCHEME: the ones aligned with --align first,\n"
    "then the others in input order. Marker names may not repeat across inputs.\n"
    "Everything is written to a temporary place beside OUT and moved to OUT only\n"
    "when complete, so a failure or an interruption (Ctrl-C) leaves OUT as it was;\n"
    "an existing single-file or ZIP destination is replaced (through a symbolic\n"
    "link, the file it points to), a directory destination must not exist yet, and\n"
    "a named pipe, device or socket is refused. An export without a marker or a\n"
    "sample fails.\n"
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
    "Output:\n"
    "  -o, --output OUT   the destination\n"
    "  --scheme SCHEME    the output scheme\n"
    "  --zip              a ZIP archive instead of a directory (directory schemes only)\n"
    "  --set KEY=VALUE    a writer parameter, for example --set padding=?,\n"
    "                     --set case=Upper, --set justification=Center,\n"
    "                     --set separator=tab, --set drop_empty=false\n"
    "  --timestamp        append \"_\" and the local time (20211203T153012) to OUT's\n"
    "                     name, before its extension\n"
    "  --quiet            no progress lines on standard error\n"
    "\n"
    "Markers (NAME is always a marker's name as read from its input):\n"
    "  --rename OLD=NEW   export the marker OLD as NEW\n"
    "  --delete NAME      leave the marker out\n"
    "  --align NAME       align the marker with MAFFT before the export\n"
    "  --align-all        align every marker that is kept\n"
    "  --strategy S       MAFFT's strategy: auto (the default: G-INS-i for fewer than\n"
    "                     200 sequences shorter than 10000, else FFT-NS-1), fftns1 or ginsi\n"
    "  --jobs N           align N markers at once, and compute N trees at once, each\n"
    "                     in a process of its own (default: the number of processor\n"
    "                     cores); the results are the same for any N\n"
    "  --codons NAME[:CODE[:FRAME[:FIRST,SECOND,THIRD]]]\n"
    "                     a coding marker: its genetic code (a number, 0 for\n"
    "                     unknown, the default), reading frame (+1 to +3, -1 to -3;\n"
    "                     +1 by default; detect: worked out from the marker's stop\n"
    "                     codons under the code) and the names of its three codon-position\n"
    "                     sets (\"**\" stands for the marker's name; empty or left out:\n"
    "                     **_1st, **_2nd, **_3rd), for the schemes that write sets\n"
    "\n"
    "Trees (FastTree; every kept marker must be aligned or of uniform length):\n"
    "  --tree-concat      a tree of the concatenated alignment, \"{base}.tre\"\n"
    "  --tree-markers     a tree of each marker, \"{marker}.tre\"\n"
    "  --tree-set GROUP.KEY=VALUE   a tree option, as for seqloom-cli tree --set\n"
    "                     (sequence.ncodes, model.ml_model, topology.spr, ...)\n"
    "With trees, a single-file scheme writes a new directory OUT holding the main\n"
    "file \"{base}\" with the format's extension and the trees; {base} is the one\n"
    "input's name without extension, or \"sequences\". A directory gets the trees\n"
    "beside the writer's files, an archive gets them as entries at its root.\n"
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
    "  seqloom-cli export -o out.zip --scheme MultiFasta --zip --align-all \\\n"
    "      --rename cox1=COI --codons cox1:5:+2 --tree-concat --tree-markers data/\n"
    "\n"
    "Progress goes to standard error, the record log of --report to standard\n"
    "output. Errors are printed on standard error as the error's kind and message,\n"
    "with exit status 1 (2 for a command line that does not fit, 130 when\n"
    "interrupted).\n";

// One --codons: the options dialog of the Codons step filled in for a marker,
// or with the frame to be worked out from the marker's sequences.
struct CodonsOption {
    // The name as read, even when --rename gives the marker another one; decide looks it up in
    // that form.
    std::string name;
    workflow::CodonOptions options;
    // When true, options.frame still has its default, and decide replaces it with the detected
    // frame once the inputs are loaded.
    bool detect = false;
};

// NAME[:CODE[:FRAME[:FIRST,SECOND,THIRD]]], FRAME being a frame or "detect".
CodonsOption parse_codons(const std::string& value) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at no more than three colons, so further ones stay in the fourth part, the set names.
    // cox1:5:+2 yields cox1 and 5 here, and the rest, +2, is added after the loop.
    while (parts.size() < 3) {
        const auto colon = value.find(':', from);
        if (colon == std::string::npos) break;
        parts.push_back(value.substr(from, colon - from));
        from = colon + 1;
    }
    // Added even when empty, so there is at least one part and parts[0] exists for an empty value
    // too.
    parts.push_back(value.substr(from));
    const std::string& name = parts[0];
    if (name.empty()) throw UsageError{"--codons needs a marker name, not '" + value + "'"};

    workflow::CodonOptions options;
    options.split = true;
    options.marker = name;
    // An empty part counts as left out: cox1::+2 keeps the default code and still sets the frame.
    if (parts.size() > 1 && !parts[1].empty()) {
        const std::string& text = parts[1];
        char* end = nullptr;
        const long id = std::strtol(text.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so 5x is refused at the x. The text
        // is known not to be empty here, which is why no test for missing digits stands beside
        // this one.
        if (*end != '\0') throw UsageError{"--codons " + name + ": the genetic code must be a number, not '" + text + "'"};
        try {
            options.code = GeneticCode::from_id(static_cast<int>(id)).id();
        } catch (const Error& e) {
            // An id that GeneticCode refuses is reported as a command-line mistake, with status 2
            // and the marker's name, rather than as a failed run.
            throw UsageError{"--codons " + name + ": " + e.what()};
        }
    }
    bool detect = false;
    // Compared exactly and before the numeric branch, which would refuse the word.
    if (parts.size() > 2 && parts[2] == "detect") {
        detect = true;
    } else if (parts.size() > 2 && !parts[2].empty()) {
        const std::string& text = parts[2];
        const std::string digits = text[0] == '+' ? text.substr(1) : text;
        char* end = nullptr;
        const long value = std::strtol(digits.c_str(), &end, 10);
        // Zero lies inside the range -3 to 3 but is no reading frame, so it is excluded by itself.
        // The test for empty digits covers a lone plus sign.
        if (digits.empty() || *end != '\0' || value == 0 || value < -3 || value > 3)
            throw UsageError{"--codons " + name + ": the reading frame must be +1, +2, +3, -1, -2, -3 or detect, not '" +
                             text + "'"};
        options.frame = reading_frame_from_int(static_cast<int>(value));
    }
    if (parts.size() > 3) {
        std::vector<std::string> given;
        std::stringstream list(parts[3]);
        for (std::string item; std::getline(list, item, ',');) given.push_back(item);
        // getline yields no last item after a trailing comma. For "a,b," the loop gives a and b,
        // and this adds the empty third name, so leaving out the last name works like leaving out
        // the first or second.
        if (!parts[3].empty() && parts[3].back() == ',') given.emplace_back();
        // A value that ends in the third colon has an empty list, gives no items and is refused
        // here; to keep the default names, leave that colon out.
        if (given.size() != 3)
            throw UsageError{"--codons " + name + ": give three codon-set names, FIRST,SECOND,THIRD, not '" +
                             parts[3] + "'"};
        // An empty name stands for its position's default, as in the dialog.
        for (std::size_t i = 0; i < 3; ++i) options.names[i] = given[i];
    }
    return {name, options, detect};
}

std::string join_names(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// What the command line asked for, before an input is opened. Names and settings are kept as
// given, because markers are known only after loading and writer parameters only once the scheme's
// writer exists.
struct Options {
    std::vector<fs::path> inputs;
    std::vector<std::string> settings;
    // Optional, like the scheme, so that parse can tell a missing required option from a given
    // one.
    std::optional<fs::path> out;
    std::optional<FileScheme> scheme;
    bool zip = false;
    std::optional<fs::path> report_dir;
    ValidationOptions validation;
    MarkerOptions markers;
    std::vector<std::string> align;
    bool align_all = false;
    std::string strategy = "auto";
    std::size_t jobs = workflow::default_jobs();
    std::vector<CodonsOption> codons;
    bool tree_concat = false;
    bool tree_markers = false;
    // Created with its defaults for each Options, changed in place by --tree-set and later shared
    // with the exporter, so the trees see the values set here.
    std::shared_ptr<Group> tree_params = fasttree_params();
    bool timestamp = false;
    bool quiet = false;
};

// Throws UsageError; returns nothing for --help (already printed).
std::optional<Options> parse(const Args& args) {
    Options o;
    const bool go_on = read_command_line(args, kUsage, o.inputs, [&o](const std::string& arg, const OptionValue& value) {
        // The shared option groups are asked first. A group that declines has not called `value`,
        // so the next one and the branches below still find the option's value unread.
        if (o.validation.parse(arg, value) || o.markers.parse(arg, value)) return true;
        if (arg == "-o" || arg == "--output") {
            o.out = value();
        } else if (arg == "--scheme") {
            const std::string& v = value();
            // Assigns and tests in one step: an unknown name leaves the optional empty and raises
            // the error.
            if (!(o.scheme = scheme_from_name(v))) throw UsageError{"unknown scheme '" + v + "'"};
        } else if (arg == "--zip") {
            o.zip = true;
        } else if (arg == "--report") {
            o.report_dir = value();
        } else if (arg == "--no-summary") {
            o.validation.params.report = false;
            // ValidationOptions::parse does not take this option, so the flag is set by hand;
            // without it, --no-summary without --report would pass unnoticed.
            o.validation.set = true;
        } else if (arg == "--set") {
            o.settings.push_back(value());
        } else if (arg == "--align") {
            o.align.push_back(value());
        } else if (arg == "--align-all") {
            o.align_all = true;
        } else if (arg == "--strategy") {
            o.strategy = value();
            if (!workflow::is_strategy(o.strategy))
                throw UsageError{"unknown strategy '" + o.strategy + "' (choose " + workflow::strategy_choices() + ")"};
        } else if (arg == "--jobs") {
            const std::string& v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            const auto most = static_cast<long>(workflow::max_jobs());
            // The whole text must be a number, so 4x is refused as well as 0 and anything above
            // the limit named in the message.
            if (v.empty() || *end != '\0' || n < 1 || n > most)
                throw UsageError{"--jobs needs a number from 1 to " + std::to_string(most) + ", not '" + v + "'"};
            o.jobs = static_cast<std::size_t>(n);
        } else if (arg == "--codons") {
            o.codons.push_back(parse_codons(value()));
        } else if (arg == "--tree-concat") {
            o.tree_concat = true;
        } else if (arg == "--tree-markers") {
            o.tree_markers = true;
        } else if (arg == "--tree-set") {
            // Applied while parsing, since the parameter tree already exists; a repeated field is
            // set again in command-line order.
            apply_group_setting(*o.tree_params, value(), "--tree-set");
        } else if (arg == "--timestamp") {
            o.timestamp = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            // Declining leaves the decision to read_command_line: a word with a leading dash
            // becomes an unknown option, another word an input.
            return false;
        }
        return true;
    });
    // Help was printed, and the empty result makes run_pipeline_command return 0 without starting
    // a run.
    if (!go_on) return std::nullopt;
    if (!o.out) throw UsageError{"export needs -o OUT"};
    if (!o.scheme) throw UsageError{"export needs --scheme"};
    if (o.inputs.empty()) throw UsageError{"export needs at least one INPUT"};
    if (o.zip && container(*o.scheme) != FileType::Directory)
        throw UsageError{"--zip is only for schemes that write a directory"};
    // Without a report directory export_run does not hand the validation parameters to the
    // exporter, so accepting them alone would ignore them silently.
    if (o.validation.set && !o.report_dir) throw UsageError{"the validation options need --report DIR"};
    return o;
}

// The options' decisions made through the steps' models, in the steps'
// order, as the wizard's pages make them; UsageError naming an option that
// the inputs or the steps do not allow.
void decide(const Options& o, RunModel& model) {
    decide_markers(o.markers, model);
    const MarkerLookup marker(model.markers, o.markers);

    model.align.choose(o.strategy);
    model.align.enter(model.markers);
    for (const auto& name : o.align) {
        // Called for its exception alone. It reports a name that no input has, so an empty result
        // from the find below can be reported as a deleted marker.
        marker("--align", name);
        // The Align step lists the kept markers only.
        const workflow::CharsetPtr row = model.align.find(name);
        if (!row) throw UsageError{"--align: marker '" + name + "' is deleted"};
        workflow::AlignChoices::mark(*row);
    }
    // Naming a marker with --align as well does no harm, but a wrong or deleted name is still
    // refused above.
    if (o.align_all) model.align.mark_all();
    model.align.leave();

    model.codons.enter(model.markers);
    std::vector<std::pair<std::string, GeneticCode>> detect;
    for (const auto& [name, options, frame_detected] : o.codons) {
        marker("--codons", name);
        auto row = std::find_if(model.codons.rows.begin(), model.codons.rows.end(),
                                [&](const workflow::CodonRow& r) { return r.charset->name == name; });
        if (row == model.codons.rows.end()) throw UsageError{"--codons: marker '" + name + "' is deleted"};
        // Takes a list of rows, here just one; &*row turns the iterator into the pointer it
        // expects.
        workflow::accept_options({&*row}, options);
        // Detection waits until all the --codons options are accepted, so that one call covers the
        // markers and their problems can be reported together. The code is the one given with the
        // option, or its default.
        if (frame_detected) detect.emplace_back(name, GeneticCode::from_id(options.code));
    }
    if (!detect.empty()) {
        // Every marker whose frame cannot be settled is named at once.
        std::string problems;
        // apply_detected gives back a line for each frame that it could not settle; an empty list
        // leaves `problems` empty and the run goes on.
        for (const std::string& line : model.codons.apply_detected(model.detect_frames(detect)))
            problems += "\n  " + line;
        if (!problems.empty())
            throw UsageError{"--codons: the reading frame of these markers cannot be detected:" + problems};
    }
    model.codons.next();
}

// Configures the model, loads and decides if the options need it, then checks the destination,
// starts the step and does the work. Errors leave as exceptions, which run_on_console turns into
// messages and exit statuses. The model is local, so the step that refers to it must not outlive
// this call.
void export_run(const Options& o, ConsoleRun& console) {
    fs::path target = *o.out;
    // Set before any work, so that an interruption while loading already names the destination.
    console.interrupted_note = "; " + target.string() + " was left as it was";
    RunModel model;
    // As the Align options page sets it; the export's trees use it too.
    model.align.jobs = o.jobs;
    // Has to come before writer() is asked for, because the scheme and compression decide which
    // writer the settings below apply to.
    model.exporter.choose(*o.scheme, o.zip ? FileCompression::ZipArchive : FileCompression::Uncompressed);
    FileWriter& writer = model.exporter.writer();
    apply_settings(writer, o.settings);
    model.exporter.timestamp = o.timestamp;
    if (o.report_dir) {
        model.exporter.validation = o.validation.params;
        model.exporter.report_dir = o.report_dir;
    }
    model.exporter.phylo_do_concat = o.tree_concat;
    model.exporter.phylo_do_all = o.tree_markers;
    model.exporter.phylo_params = o.tree_params;
    ExportStep step(model, ExportStep::Face::CommandLine);
    // Asks whether the markers must be in memory before the export starts. Options that name or
    // align markers need that, because their names are checked against the inputs; --strategy or
    // --jobs alone does not count as a reason here.
    const bool load =
        step.load_first(o.align_all || !o.align.empty() || o.markers.any() || !o.codons.empty());
    if (load) {
        console.progress.show("Loading files, please wait...");
        step.load(o.inputs, console.hooks);
        decide(o, model);
        // Asked after decide, because alignment marks and deletions change the answer: a marker of
        // uneven length stops blocking the trees once it is to be aligned or left out.
        if (const auto blocked = step.trees_blocked(); !blocked.empty())
            throw UsageError{"trees need every kept marker aligned or of uniform length; not so: " +
                             join_names(blocked) + " (align them with --align, or leave them out)"};
    }

    // Taken once and used for both the name and the start of the step, so the two cannot differ by
    // a second.
    const std::string timestamp = export_timestamp();
    if (model.exporter.timestamp) {
        // With --timestamp, out.nex becomes a name such as out_20211203T153012.nex. The last
        // argument is false for a writer that makes a directory.
        target = with_timestamp(target, timestamp, writer.type() != FileType::Directory);
        // The first note named OUT without the time, which is no longer the path being written.
        console.interrupted_note = "; " + target.string() + " was left as it was";
    }
    // Must see the final name, hence after the timestamp, and comes before start so that a refused
    // destination ends the run before the export begins.
    step.check(target);
    step.start(target, timestamp);
    // Markers that were loaded above are already in the model, so the list is empty then; passing
    // the inputs again would read them a second time. Otherwise the paths go in here and are read
    // during the work.
    step.work_all(load ? std::vector<fs::path>{} : o.inputs, console.hooks);

    // Read after work_all, which has returned without an exception by now; the dereference relies
    // on the outcome being set.
    const ExportOutcome& outcome = *step.outcome();
    console.progress.show("Exported " + exported_counts_text(outcome.seqs, outcome.trees) + " to " + target.string());
    // The records go to standard output while progress uses standard error, so the log can be
    // redirected by itself. run_on_console flushes it and reports a failed write.
    if (o.report_dir)
        for (const Record& r : outcome.log.sorted()) std::cout << r.text() << "\n";
}

// Joins the pieces: parse failures end with status 2 and the usage, and export_run then works
// under the interrupt guard with progress shown unless --quiet was given.
int run(const Args& args) { return run_pipeline_command("export", kUsage, args, &parse, &export_run); }

const Registration registration({"export", "export inputs through a scheme, as the wizard does", &run});

}  // namespace

}  // namespace seqloom::cli
