/*
 * Aligns the sequences of one FASTA file by running MAFFT's programs one after another in a
 * working folder. The launching process makes the folder and hands input path, folder and strategy
 * to a child, where the registered task builds a second job and calls its run(). The two jobs
 * share no memory, only those strings and the folder's files: run() leaves the alignment in "pre",
 * and the launching side reads it there. The engine object exists once per process, and its output
 * slots are redirected around each program call.
 */
#include "engines/multiple_sequence_alignment.hpp"

#include <cstdlib>
#include <fstream>

#include <QJsonArray>

#include "common/background_errors.hpp"
#include "common/child_mode.hpp"
#include "common/process.hpp"
#include "common/redirect.hpp"
#include "core/value.hpp"

namespace seqloom {

namespace {

constexpr const char* kInternalError = "MAFFT internal error, please check logs.";

std::filesystem::path mafft_dir() {
    const char* dir = std::getenv("SEQLOOM_MAFFT_LIBEXEC");
    // A variable that is set but empty counts as unset.
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/usr/lib/mafft/lib/mafft");
}

// The input as the engine gets it: carriage returns dropped, so that Windows
// line ends read as plain line feeds.
void copy_without_cr(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string text = read_text_file(from);
    std::erase(text, '\r');
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check: buffered text may reach the disk, and fail to, only at this point.
    out.close();
    if (!out) throw IOError("Cannot write " + Value(to.string()).quoted());
}

// The child's side of every MAFFT job: [file, working folder, strategy] and,
// when given, the file that receives the alignment. launch() and the Align
// step's cache both run it; each reports a failure in its own words.
constexpr const char* kMafftTask = "seqloom.mafft.run";

// The arguments are read by position, so their order must match the array built in launch(). The
// job starts from default parameters; only what is passed here carries over from the caller.
const ChildFunctionRegistration kRegistration(kMafftTask, [](const QJsonArray& args) -> QJsonValue {
    MultipleSequenceAlignment job(args.at(0).toString().toStdString());
    // With the target already set, run() makes no folder of its own and works in the one the
    // caller can see.
    job.target = args.at(1).toString().toStdString();
    job.params->group("general").assign("strategy", args.at(2).toString().toStdString());
    job.log = process_output().get("stdout");
    job.run();
    // Only possible after run(), which sets the results that fetch() copies from.
    if (args.size() > 3) job.fetch(args.at(3).toString().toStdString());
    return QJsonValue();
});

}  // namespace

// Defined beside the registration, so a program that calls it links this object file and with it
// the registering object.
const char* mafft_task() { return kMafftTask; }

Engine& mafft_engine() {
    // One shared instance: the redirections that run() puts on its output slots must apply to the
    // same engine that makes the call.
    static Engine engine("MAFFT", "mafft");
    return engine;
}

std::filesystem::path mafft_program(const std::string& name) { return mafft_dir() / name; }

// Walks the aligned text and, for each residue, takes the case of the residue at the same position
// of the same record in the input. Changes are made in memory first; the file is rewritten only if
// the walk completes and the record counts agree.
void restore_case(const std::filesystem::path& input, const std::filesystem::path& aligned) {
    // The residues of each record, in order, gaps and line breaks left out.
    auto residues = [](const std::string& text) {
        std::vector<std::string> records;
        bool in_name = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A '>' opens a record only at the start of a line; inside a name it is ordinary text.
            if (c == '>' && (i == 0 || text[i - 1] == '\n')) {
                records.emplace_back();
                in_name = true;
            } else if (c == '\n') {
                in_name = false;
            } else if (!in_name && !records.empty() && c != '-' && c != '\r' && c != ' ' && c != '\t') {
                records.back().push_back(c);
            }
        }
        return records;
    };
    const std::vector<std::string> original = residues(read_text_file(input));
    std::string text = read_text_file(aligned);
    std::size_t record = 0, at = 0;
    bool in_name = false, any = false, usable = true;
    for (std::size_t i = 0; i < text.size() && usable; ++i) {
        char& c = text[i];
        if (c == '>' && (i == 0 || text[i - 1] == '\n')) {
            // The first header leaves the index at 0; each later one moves to the next record.
            if (any) ++record;
            any = true;
            at = 0;
            in_name = true;
        } else if (c == '\n') {
            in_name = false;
        } else if (!in_name && any && c != '-' && c != '\r') {
            // Another number of records or residues than was given: MAFFT
            // changed more than the case, and its output stays as it is.
            if (record >= original.size() || at >= original[record].size()) {
                usable = false;
                break;
            }
            // Gaps do not advance `at`. With input "ACgt" and aligned "ac-gt", the letters pair
            // with positions 0 to 3 and give "AC-gt". The casts to unsigned char are needed
            // because the character functions are undefined for negative values.
            const char was = original[record][at++];
            c = std::isupper(static_cast<unsigned char>(was)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                                               : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // `record` is an index, so the count is one more, or zero when no header was seen. Two aligned
    // records against three in the input give 2 != 3, and the file is not touched.
    if (!usable || (any ? record + 1 : 0) != original.size()) return;
    std::ofstream out(aligned, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw IOError("Cannot write " + Value(aligned.string()).quoted());
}

MultipleSequenceAlignment::MultipleSequenceAlignment(std::filesystem::path input) : file(std::move(input)) {}

// Works on a copy of `vars`, so asking for the script does not alter the job.
MafftScript MultipleSequenceAlignment::script(long sequences, long length) const {
    MafftVars v = vars;
    v.update_from_params(*params);
    return mafft_script(v, sequences, length);
}

void MultipleSequenceAlignment::run() {
    vars.update_from_params(*params);
    Engine& engine = mafft_engine();
    // Checked before any folder is made or file written, so that a missing program does not stop
    // the job halfway.
    for (const char* program : {"countlen", "tbfast", "disttbfast", "dvtditr"})
        engine.require(mafft_program(program));
    if (!target) {
        work_dir_ = make_work_dir("mafft");
        target = work_dir_->path();
    }
    const std::filesystem::path dir = *target;
    // This cleaned copy, not the original file, is also what restore_case() compares with later.
    copy_without_cr(file, dir / "infile");

    // Runs one program with its output redirected: to `out` if given, else to the file the call
    // names, else to /dev/null. The redirections are local objects, so they end with each call and
    // the next program starts from the engine's usual slots.
    auto call = [&](const EngineCall& c, TextStreamPtr out) {
        std::optional<redirect> progress;
        if (log) progress.emplace(engine.output(), "stderr", log);
        std::optional<redirect> output;
        if (out)
            output.emplace(engine.output(), "stdout", std::move(out));
        else
            output.emplace(engine.output(), "stdout", c.stdout_file.empty() ? "/dev/null" : (dir / c.stdout_file).c_str());
        engine.call(mafft_program(c.program), c.args(), dir);
    };

    long sequences = 0, length = 0;
    // Only the automatic strategy depends on the size of the input, so the counting program runs
    // just for it; otherwise both numbers stay 0.
    if (vars.auto_ == 1) {
        auto report = std::make_shared<StringStream>();
        call(countlen_call(), report);
        std::tie(sequences, length) = parse_countlen(report->text());
    }
    const MafftScript s = mafft_script(vars, sequences, length);
    for (const auto& c : s.calls) call(c, nullptr);
    restore_case(dir / "infile", dir / "pre");

    // In a child these reach the parent's log with the engines' own output.
    const TextStreamPtr closing = log ? log : engine.output().get("stdout");
    closing->write("Strategy: " + s.strategy + "\nExplanation: Not available.\nPerformance: Not tested.\nResults: " +
                   dir.generic_string() + "\n");
    closing->flush();
    // Set last, once every step has succeeded, because fetch() takes its presence to mean that
    // "pre" is ready.
    results = dir;
}

void MultipleSequenceAlignment::fetch(const std::filesystem::path& destination) const {
    if (!results) throw EngineError("No results to fetch.");
    std::error_code ec;
    std::filesystem::copy_file(*results / "pre", destination, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw IOError("Cannot copy the alignment to " + Value(destination.string()).quoted() + ": " + ec.message());
}

// Programs and input are checked here as well as in the child, since a failure there would surface
// only as the general internal error.
void MultipleSequenceAlignment::launch() {
    Engine& engine = mafft_engine();
    for (const char* program : {"countlen", "tbfast", "disttbfast", "dvtditr"})
        engine.require(mafft_program(program));
    require_readable(file);
    // Cleared first, so that a failed relaunch does not leave the previous run's results in place.
    results.reset();
    work_dir_ = make_work_dir("mafft");
    target = work_dir_->path();
    const QJsonArray args{QString::fromStdString(file.string()), QString::fromStdString(target->string()),
                          QString::fromStdString(params->group("general").field("strategy").value().as_text())};
    const ChildOutcome outcome = run_in_child(kMafftTask, args, log);
    if (outcome.kind != ChildOutcome::Kind::Done) {
        // The exception thrown below only points to the logs, so the child's own error is written
        // there first. Other outcomes add no such line.
        if (log && outcome.kind == ChildOutcome::Kind::Fail)
            log->write(exception_type_name(outcome.error) + ": " + exception_message(outcome.error) + "\n");
        throw EngineError(kInternalError);
    }
    results = target;
}

void MultipleSequenceAlignment::quick(const std::filesystem::path& input,
                                      const std::optional<std::filesystem::path>& save, const std::string& strategy,
                                      const TextSink& out) {
    MultipleSequenceAlignment job(input);
    job.params->group("general").assign("strategy", strategy);
    // Standard output may carry the alignment itself: progress goes elsewhere.
    job.log = process_stream("stderr");
    job.launch();
    // launch() throws on failure, so `results` is set here. The file is read while `job`, which
    // holds the working folder, still exists.
    write_result(read_text_file(*job.results / "pre"), save, out);
}

void MultipleSequenceAlignment::fftns1(const std::filesystem::path& input,
                                       const std::optional<std::filesystem::path>& save, const TextSink& out) {
    quick(input, save, "fftns1", out);
}

void MultipleSequenceAlignment::ginsi(const std::filesystem::path& input,
                                      const std::optional<std::filesystem::path>& save, const TextSink& out) {
    quick(input, save, "ginsi", out);
}

}  // namespace seqloom
