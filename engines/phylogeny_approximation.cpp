/*
 * Computes a tree of one alignment by turning a parameter tree into FastTree's command line and
 * running the program with its standard output redirected to a result file. The launching process
 * makes a working folder and passes paths, options as JSON and extra arguments to a child, whose
 * registered task rebuilds the job and calls its run(). Both sides agree on the tree's location
 * through fetch(), so the target or the result path must be set before it is asked. Another entry
 * point skips all this and spawns FastTree directly with the caller's arguments.
 */
#include "engines/phylogeny_approximation.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include <QJsonArray>
#include <QJsonObject>

#include "common/background_errors.hpp"
#include "common/child_mode.hpp"
#include "common/param_json.hpp"
#include "common/process.hpp"
#include "common/redirect.hpp"
#include "common/spawn.hpp"
#include "core/value.hpp"

namespace seqloom {

namespace {

constexpr const char* kInternalError = "FastTree internal error, please check logs.";

// Shorthand for the tables in fasttree_params(). An empty `list` means no fixed choices, and
// without `lower` no lower limit is set.
std::shared_ptr<Field> field(const std::string& key, const std::string& label, ValueType type, Value def,
                             const std::string& doc, std::vector<Choice> list = {},
                             std::optional<Value> lower = std::nullopt) {
    FieldOptions o;
    o.label = label;
    o.doc = doc;
    o.type = type;
    o.list = std::move(list);
    o.lower = std::move(lower);
    o.default_value = std::move(def);
    return std::make_shared<Field>(key, std::move(o));
}

std::shared_ptr<Group> group(const std::string& key, const std::string& label,
                             std::vector<std::shared_ptr<ParamNode>> children) {
    GroupOptions o;
    o.label = label;
    o.children = std::move(children);
    return Group::create(key, std::move(o));
}

// The child's side of every FastTree job: [file, result, target, options,
// extra arguments]. launch() and the export's trees both run it; each reports
// a failure in its own words.
constexpr const char* kFastTreeTask = "seqloom.fasttree.run";

// The arguments are read by position and must stay in step with the array built in launch().
const ChildFunctionRegistration kRegistration(kFastTreeTask, [](const QJsonArray& a) -> QJsonValue {
    PhylogenyApproximation job(a.at(0).toString().toStdString());
    // The result path arrives already worked out, so fetch() in the child returns exactly this
    // path and does not derive one from the target.
    job.result = a.at(1).toString().toStdString();
    job.target = a.at(2).toString().toStdString();
    // Fills the default parameter tree that the job was created with, so the keys in the JSON must
    // be those of fasttree_params().
    params_from_json(*job.param, a.at(3).toObject());
    for (const auto& arg : a.at(4).toArray()) job.args.push_back(arg.toString().toStdString());
    job.log = process_output().get("stdout");
    job.run();
    return QJsonValue();
});

}  // namespace

// Defined beside the registration, so a program that calls it links this object file and with it
// the registering object.
const char* fasttree_task() { return kFastTreeTask; }

Engine& fasttree_engine() {
    // One shared instance: run() redirects this object's output slots and then calls the program
    // through the same object.
    static Engine engine("FastTree", "fasttree");
    return engine;
}

std::filesystem::path fasttree_program() {
    // An explicit setting wins and is returned unchecked; callers pass it to the engine's
    // require() or call(). A variable that is set but empty counts as unset.
    if (const char* program = std::getenv("SEQLOOM_FASTTREE"); program && *program) return program;
    const char* path = std::getenv("PATH");
    // An absent or empty PATH falls back to the two usual system folders.
    std::istringstream dirs(path && *path ? path : "/usr/bin:/bin");
    // Kept in a list because the folders are searched once per name: "fasttree" in the last folder
    // is preferred to "FastTree" in the first. Empty PATH entries, which a shell would read as the
    // current directory, are dropped.
    std::vector<std::filesystem::path> folders;
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) folders.emplace_back(dir);
    // Debian names the program fasttree; upstream builds name it FastTree.
    for (const char* name : {"fasttree", "FastTree"})
        for (const auto& dir : folders)
            if (::access((dir / name).c_str(), X_OK) == 0) return dir / name;
    // Nothing was found, so the bare name is returned and the failure is left to whoever uses the
    // path.
    return "fasttree";
}

// Builds a new tree on each call, so jobs do not share option values. The group and field keys are
// looked up by name in fasttree_options() and travel in the JSON to the child, so renaming one
// means changing its lookup too.
std::shared_ptr<Group> fasttree_params() {
    auto sequence = group(
        "sequence", "Sequence",
        {field("ncodes", "Alignment type", ValueType::Int, 4,
               "Selecting the correct alignment type for your\ninput improves performance. Affects available\nML "
               "models.",
               {{4, "Nucleotide alignment"}, {20, "Protein alignment"}}),
         field("pseudo", "Use distance pseudocounts", ValueType::Bool, false,
               "Use pseudocounts to estimate distances between\nsequences with little or no overlap. "
               "Recommended\nfor highly gapped sequences (weight=1)."),
         field("quote", "Quote full names", ValueType::Bool, false,
               "Quote sequence names in the output and allow\nspaces, commas, parentheses and colons in them,\nbut "
               "not single quote characters (fasta files only).")});
    // The default model is "jc", which suits the default alignment type. fasttree_options()
    // compares the model with this default to decide whether a mismatch deserves a note, so
    // changing it changes that behaviour.
    auto model = group(
        "model", "Model Options",
        {field("ml_model", "ML model", ValueType::Text, "jc",
               "Maximum likelihood model:\n - JTT: Jones-Taylor-Thorton 1992 (a.a. only)\n - WAG: "
               "Whelan-And-Goldman 2001 (a.a. only)\n - LG: Le-Gascuel 2008 (a.a. only)\n - JC: Jukes-Cantor (nt "
               "only)\n - GTR: Generalized time-reversible (nt only)",
               {{"jtt", "JTT"}, {"wag", "WAG"}, {"lg", "LG"}, {"jc", "JC"}, {"gtr", "GTR"}}),
         field("ncat", "CAT number", ValueType::Int, 20,
               "The number of rate categories of sites.\nEnter 1 for no CAT model (default 20).", {}, Value(1)),
         field("second", "2nd-level top hits heuristic", ValueType::Bool, true,
               "Reduces memory usage and running time but\nmay lead to marginal reductions in tree quality."),
         field("fastest", "Faster neighbor-joining", ValueType::Bool, true,
               "Speed up the neighbor-joining phase by\nturning off local hill-climbing search.\nAlso use top-hits "
               "heuristic more aggressively.\nRecommended for over 50,000 sequences.")});
    auto topology = group(
        "topology", "Topology Refinement",
        {field("support", "Compute SH-like local node support", ValueType::Bool, true,
               "The local support values are given as names\nfor the internal nodes, and range from 0 to 1.\nThe "
               "Shimodaira Hasegawa test is used by default,\nor minimum-evolution bootstrap if ML-NNI = 0."),
         field("spr", "SPR rounds", ValueType::Int, 2, "Number of Subtree-Prune-Regraft rounds\n(default 2)."),
         field("mlnni", "ML-NNI limit", ValueType::Int, -1,
               "Limit the number of rounds of maximum-likelihood\nnearest-neighbor interchanges. If set to -1,\ndo "
               "2*log(N) rounds, where N is the number of\nunique sequences (default). If set to 0, turn off\nboth "
               "min-evo NNIs and SPRs."),
         field("exhaustive", "Exhaustive NNIs", ValueType::Bool, false,
               "Turn off heuristics to avoid constant subtrees\n(affects both ML and ME NNIs). Additionally,\nalways "
               "optimize all 5 branches at each NNI\nin 2 rounds.")});
    GroupOptions root;
    root.children = {sequence, model, topology};
    return Group::create("root", std::move(root));
}

// How the tree options reach FastTree:
//
//   option               value             FastTree
//   sequence.ncodes      4                 -nt
//                        20                (protein is FastTree's default)
//   sequence.pseudo      true              -pseudo
//   sequence.quote       true              -quote
//   model.ml_model       jc                (the nucleotide default; left at it, the
//                                          protein default JTT for proteins)
//                        gtr               -gtr
//                        jtt               (the protein default)
//                        wag               -wag
//                        lg                -lg
//                        a model of the other alignment type: that type's default
//                        (JC or JTT), with a note in the log
//   model.ncat           1                 -nocat
//                        n                 -cat n
//   model.fastest        true              -fastest (before -2nd / -no2nd: it turns -2nd on)
//   model.second         true / false      -2nd / -no2nd
//   topology.support     false             -nosupport
//   topology.spr         n                 -spr n
//   topology.mlnni       -1                (2*log(N) rounds, FastTree's default)
//                        n                 -mlnni n (0 turns the ML NNIs off)
//   topology.exhaustive  true              -slownni -mlacc 2
std::vector<std::string> fasttree_options(const Group& params, std::string* note) {
    const Group& sequence = params.group("sequence");
    const Group& model = params.group("model");
    const Group& topology = params.group("topology");
    const auto value = [](const Group& g, const char* key) { return g.field(key).value(); };

    // With all defaults the result is: -nt -cat 20 -fastest -2nd -spr 2. Options whose default is
    // already FastTree's are mostly left out, while the CAT number, the 2nd-level choice and the
    // SPR rounds are passed whatever their value.
    std::vector<std::string> options;
    const bool nucleotides = value(sequence, "ncodes").as_int() == 4;
    if (nucleotides) options.emplace_back("-nt");
    if (value(sequence, "pseudo").as_bool()) options.emplace_back("-pseudo");
    if (value(sequence, "quote").as_bool()) options.emplace_back("-quote");

    const Field& ml_field = model.field("ml_model");
    const std::string ml_model = ml_field.value().as_text();
    // Every model other than these two counts as a protein model, so a new nucleotide model must
    // be added here or it will be treated as a mismatch for nucleotide alignments.
    const bool nucleotide_model = ml_model == "jc" || ml_model == "gtr";
    // The untouched default follows the alignment type without a word: JC
    // for nucleotides, JTT (FastTree's own default) for proteins.
    const bool untouched = ml_field.default_value() && ml_field.value() == *ml_field.default_value();
    // The types disagree but the model is still the default. For ncodes 20 and "jc" no model
    // option is passed and no note is written. Only the value is compared, so choosing "jc" by
    // hand looks the same as never touching it.
    if (nucleotide_model != nucleotides && untouched) {
        // Nothing to pass: each type's default is FastTree's.
    } else if (nucleotide_model != nucleotides) {
        // A real mismatch: "wag" with ncodes 4 passes no model option, which leaves FastTree at
        // JC, and the note says so. Callers that do not want the note pass null.
        if (note)
            *note = "Model " + model.field("ml_model").choice_text(ml_model) + " is for " +
                    (nucleotides ? "protein" : "nucleotide") + " alignments only; using " +
                    (nucleotides ? "JC" : "JTT") + " for this " + (nucleotides ? "nucleotide" : "protein") +
                    " alignment.\n";
    } else if (ml_model == "gtr") {
        // From here on model and alignment type agree. "jc" and "jtt" match no branch, because
        // they are FastTree's own defaults for their types.
        options.emplace_back("-gtr");
    } else if (ml_model == "wag" || ml_model == "lg") {
        options.push_back("-" + ml_model);
    }
    // One category means no CAT model at all, which has an option of its own; 20 gives "-cat 20".
    if (const auto ncat = value(model, "ncat").as_int(); ncat == 1) {
        options.emplace_back("-nocat");
    } else {
        options.emplace_back("-cat");
        options.push_back(std::to_string(ncat));
    }
    if (value(model, "fastest").as_bool()) options.emplace_back("-fastest");
    options.emplace_back(value(model, "second").as_bool() ? "-2nd" : "-no2nd");

    if (!value(topology, "support").as_bool()) options.emplace_back("-nosupport");
    options.emplace_back("-spr");
    options.push_back(std::to_string(value(topology, "spr").as_int()));
    // -1 stands for FastTree's own choice of rounds and must not be passed on as a number. 0 is a
    // real value and gives "-mlnni 0".
    if (const auto mlnni = value(topology, "mlnni").as_int(); mlnni != -1) {
        options.emplace_back("-mlnni");
        options.push_back(std::to_string(mlnni));
    }
    if (value(topology, "exhaustive").as_bool()) {
        options.emplace_back("-slownni");
        options.emplace_back("-mlacc");
        options.emplace_back("2");
    }
    return options;
}

PhylogenyApproximation::PhylogenyApproximation(std::filesystem::path input) : file(std::move(input)) {}

// `result` takes precedence over the target. The path is only worked out, not checked, so a value
// here does not mean that the tree has been written.
std::optional<std::filesystem::path> PhylogenyApproximation::fetch() const {
    if (result) return result;
    if (target) return *target / "tree";
    return std::nullopt;
}

std::vector<std::string> PhylogenyApproximation::command(std::string* note) const {
    std::vector<std::string> argv = fasttree_options(*param, note);
    // The job's extra arguments follow the generated options, and the input file must come last,
    // as FastTree takes it as its positional argument.
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    return argv;
}

void PhylogenyApproximation::run() {
    const auto destination = fetch();
    require(destination.has_value(), "a tree job needs a result path before it runs");
    require_readable(file);  // named here rather than in FastTree's terse words
    std::string note;
    const auto argv = command(&note);
    Engine& engine = fasttree_engine();
    // FastTree prints the tree on standard output, so that slot is pointed at the result file for
    // as long as this object lives, which is until run() returns or throws.
    redirect tree(engine.output(), "stdout", *destination, "w");
    std::optional<redirect> progress;
    if (log) progress.emplace(engine.output(), "stderr", log);
    // Written after the log redirection is in place, so the note lands in the log ahead of
    // FastTree's own progress.
    if (!note.empty()) engine.output().get("stderr")->write(note);
    // In the caller's working directory, so that relative paths among the
    // arguments mean what the caller meant.
    engine.call(fasttree_program(), argv);
    results = target;
}

// Program and input are checked here before the child starts, so that these failures keep their
// own messages; whatever goes wrong in the child becomes the general internal error.
void PhylogenyApproximation::launch() {
    fasttree_engine().require(fasttree_program());
    require_readable(file);
    // Cleared first, so that a failed relaunch does not leave the previous run's results in place.
    results.reset();
    work_dir_ = make_work_dir("fasttree");
    // Must be set before the arguments are built: without a `result`, fetch() derives the tree's
    // path from it. A target set by the caller is replaced.
    target = work_dir_->path();
    QJsonArray extra;
    for (const auto& a : args) extra.append(QString::fromStdString(a));
    // Same order as the registered task reads. The parameters go as a JSON object and the extra
    // arguments as a nested array, so an argument with spaces stays a single one.
    const QJsonArray child_args{QString::fromStdString(file.string()), QString::fromStdString(fetch()->string()),
                                QString::fromStdString(target->string()), params_to_json(*param), extra};
    const ChildOutcome outcome = run_in_child(kFastTreeTask, child_args, log);
    if (outcome.kind != ChildOutcome::Kind::Done) {
        // The exception below only points to the logs, so the child's own error is written there
        // first. Other outcomes add no such line.
        if (log && outcome.kind == ChildOutcome::Kind::Fail)
            log->write(exception_type_name(outcome.error) + ": " + exception_message(outcome.error) + "\n");
        throw EngineError(kInternalError);
    }
    results = target;
}

void PhylogenyApproximation::quick(const std::filesystem::path& input,
                                   const std::optional<std::filesystem::path>& save,
                                   const std::vector<std::string>& args, const Group* params,
                                   const TextSink& out) {
    PhylogenyApproximation job(input);
    job.args = args;
    // Copied by way of JSON into the job's own tree, so the caller's group is neither shared nor
    // changed. Without `params` the defaults stay.
    if (params) params_from_json(*job.param, params_to_json(*params));
    job.log = process_stream("stderr");
    job.launch();
    // launch() has set the target, so fetch() has a value here. The tree is read before `job`,
    // which holds the working folder, goes out of scope.
    write_result(read_text_file(*job.fetch()), save, out);
}

int PhylogenyApproximation::raw(const std::vector<std::string>& args) {
    const auto program = fasttree_engine().require(fasttree_program());
    SpawnOptions options;
    options.program = program;
    // The program's own path comes first, as argv[0] by convention; the caller's arguments start
    // after it.
    options.argv.push_back(program.string());
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    const int status = wait_child(spawn(options));
    // Maps a negative status -n to 128 + n, as shells report a signal: -9 becomes 137. Others pass
    // through unchanged.
    return status >= 0 ? status : 128 - status;
}

}  // namespace seqloom
