// seqloom-cli tree: a FastTree tree of one alignment, computed in a child process.

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cli/command.hpp"
#include "cli/console_run.hpp"
#include "cli/options.hpp"
#include "common/param_json.hpp"
#include "common/text_stream.hpp"
#include "core/error.hpp"
#include "core/temp_dir.hpp"
#include "engines/engine.hpp"
#include "engines/phylogeny_approximation.hpp"
#include "library/formats/newick.hpp"
#include "library/formats/readers.hpp"

namespace {

using seqloom::cli::Args;

// Printed on standard output with status 0 for --help, and on standard error with status 2 when
// the number of file arguments is wrong.
constexpr const char* kUsage =
    "Usage: seqloom-cli tree INPUT [SAVE] [--set GROUP.KEY=VALUE]... [-- EXTRA_ARGS...]\n"
    "\n"
    "Computes a FastTree tree of the alignment INPUT (any format seqloom-cli reads)\n"
    "and writes it (Newick) to SAVE, or to standard output. Sample names keep every\n"
    "character; those with blanks or ( ) [ ] ' : ; , are quoted. FastTree's progress\n"
    "goes to standard error. Arguments after -- are passed to FastTree as they are.\n"
    "\n"
    "Options (--set, repeatable):\n"
    "  sequence.ncodes=4|20      nucleotide (4, the default) or protein (20) alignment\n"
    "  sequence.pseudo=BOOL      distance pseudocounts (false)\n"
    "  sequence.quote=BOOL       quote full names (false)\n"
    "  model.ml_model=MODEL      jc or gtr for nucleotides, jtt, wag or lg for proteins\n"
    "                            (a model of the other type gives that type's default)\n"
    "  model.ncat=N              rate categories, 1 for no CAT model (20)\n"
    "  model.second=BOOL         2nd-level top hits heuristic (true)\n"
    "  model.fastest=BOOL        faster neighbor-joining (true)\n"
    "  topology.support=BOOL     SH-like local supports (true)\n"
    "  topology.spr=N            SPR rounds (2)\n"
    "  topology.mlnni=N          ML-NNI rounds, -1 for 2*log(N) (-1)\n"
    "  topology.exhaustive=BOOL  exhaustive NNIs (false)\n";

namespace fs = std::filesystem;

// FastTree cuts names at the characters Newick gives a meaning, so it is given
// a copy of the alignment whose samples are named s1, s2, ... in order, and
// the tree gets the real names back, quoted where Newick needs it. Returns the
// real name of each stand-in.
std::unordered_map<std::string, std::string> write_positional_copy(const fs::path& input, const fs::path& copy) {
    // The optional tells "no marker read yet" from a marker that was read, so the loop can stop
    // with an error at the second one instead of silently using the last.
    std::optional<seqloom::GenePtr> alignment;
    for (const seqloom::GenePtr& gene : seqloom::read_from_path(input)) {
        if (alignment)
            throw seqloom::ValueError("\"" + input.string() +
                                      "\" holds several markers; a tree is computed of one alignment");
        alignment = gene;
    }
    // The tests run from left to right, each making the next one valid: a marker was read, it has
    // a series, and the series has at least one sequence.
    if (!alignment || !(*alignment)->series || (*alignment)->series->empty())
        throw seqloom::ValueError("\"" + input.string() + "\" holds no sequences");
    // A reference into the marker held by alignment, which therefore has to stay in scope until
    // the copy is written.
    const seqloom::SequenceColumn& column = *(*alignment)->series;
    std::unordered_map<std::string, std::string> names;
    std::unordered_set<std::string> seen;
    // Binary mode keeps the line ends as a single '\n' on every platform.
    std::ofstream out(copy, std::ios::binary);
    for (std::size_t i = 0; i < column.size(); ++i) {
        std::string name = seqloom::join_key(column.key(i));
        // Two leaves with the same real name could not be told apart in the finished tree, so a
        // repeated name is refused. insert() stores a copy, which is why name can still be moved
        // into the map below.
        if (!seen.insert(name).second)
            throw seqloom::ValueError("the sample name \"" + name + "\" appears twice in \"" + input.string() + "\"");
        std::string stand_in = std::to_string(i + 1);
        stand_in.insert(0, 1, 's');
        out << '>' << stand_in << '\n' << column.sequence(i) << '\n';
        names.emplace(stand_in, std::move(name));
    }
    // Closed before the test, since a write error such as a full disk may show only when the
    // buffer is flushed. This also puts the whole file on disk before the child process opens it.
    out.close();
    if (!out) throw seqloom::IOError("Cannot write \"" + copy.string() + "\"");
    return names;
}

int tree(const Args& args) {
    std::vector<std::string> positional, extra;
    // Starts with the defaults; each --set changes this object in the order given, and it is
    // copied into the job only after the whole line is read.
    auto params = seqloom::fasttree_params();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Ends the parsing, so later arguments are not checked, not even --help: "tree a.fas --
        // -gamma" gives extra = {"-gamma"}. A "--" in last place leaves extra empty.
        if (a == "--") {
            extra.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (a == "--set" || a.rfind("--set=", 0) == 0) {
            std::string setting;
            if (a == "--set") {
                // Moves on to the value, so the loop does not see it as an argument of its own;
                // reaching the end means that the value is missing.
                if (++i == args.size()) {
                    std::cerr << "seqloom-cli tree: --set needs GROUP.KEY=VALUE\n";
                    return 2;
                }
                setting = args[i];
            } else {
                // Skips the 6 characters of "--set=": "--set=model.ncat=4" leaves "model.ncat=4",
                // whose own '=' is untouched.
                setting = a.substr(6);
            }
            try {
                seqloom::cli::apply_group_setting(*params, setting, "--set");
            } catch (const seqloom::cli::UsageError& e) {
                std::cerr << "seqloom-cli tree: " << e.message << "\n";
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here, as its length is 1; it counts as a file argument. A
            // file whose name begins with a dash has to be given as "./-name".
            std::cerr << "seqloom-cli tree: unknown option '" << a << "' (FastTree's own go after --)\n";
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::optional<std::filesystem::path> save;
    if (positional.size() == 2) save = positional[1];
    seqloom::cli::begin_output_command(save);
    // Declared before job and so destroyed after it: the folder object that holds the copy lives
    // until the tree has been read and written.
    const seqloom::TempDir work(seqloom::run_folder_prefix("tree"));
    const fs::path copy = work.path() / "alignment.fas";
    const auto names = write_positional_copy(positional[0], copy);
    seqloom::PhylogenyApproximation job(copy);
    job.args = extra;
    // The job has a parameter object of its own; the values are carried over as JSON into that
    // object, and the pointer stays as it is.
    seqloom::params_from_json(*job.param, seqloom::params_to_json(*params));
    // Keeps standard output free for the tree, which may be written there when SAVE is absent.
    job.log = seqloom::process_stream("stderr");
    job.launch();
    // fetch() gives the path of the result file, which is read at once, while the job and its
    // folder still exist. The leaves s1, s2, ... then get their real names back through the map.
    const std::string tree = seqloom::rename_newick_leaves(seqloom::read_text_file(*job.fetch()), names);
    seqloom::write_result(tree, save, [](std::string_view text) { std::cout << text << std::flush; });
    return 0;
}

const seqloom::cli::Registration kTree({"tree", "compute a FastTree tree of an alignment", &tree});

}  // namespace
