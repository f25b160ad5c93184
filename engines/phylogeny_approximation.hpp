#pragma once
// The FastTree adapter: computes an approximately-maximum-likelihood tree of one
// alignment with Debian's `fasttree` program. The tree options are a parameter
// tree (sequence, model, topology) that is turned into FastTree's command-line
// options; the tree goes to a result file and FastTree's progress to a log.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text_stream.hpp"
#include "core/field.hpp"
#include "core/temp_dir.hpp"
#include "engines/engine.hpp"

namespace seqloom {

// The name of the child function that runs one FastTree job: [alignment,
// result file, working folder (the result file itself when the tree goes
// straight there), options as JSON, FastTree's extra arguments]. A program
// that calls this has the function registered too.
const char* fasttree_task();

// The FastTree engine: the program $SEQLOOM_FASTTREE, else `fasttree` or
// `FastTree` from the search path; and its output slots.
Engine& fasttree_engine();
std::filesystem::path fasttree_program();

// The tree options with their labels, docs, choices and defaults.
std::shared_ptr<Group> fasttree_params();

// FastTree's options for a tree of options (see the table in the source). A
// model that the alignment type does not offer is replaced by the type's
// default; `note` then tells what was done.
std::vector<std::string> fasttree_options(const Group& params, std::string* note = nullptr);

class PhylogenyApproximation {
public:
    explicit PhylogenyApproximation(std::filesystem::path file);

    std::filesystem::path file;
    std::optional<std::filesystem::path> target;
    std::optional<std::filesystem::path> results;
    TextStreamPtr log;
    std::shared_ptr<Group> param = fasttree_params();
    std::vector<std::string> args;  // further FastTree arguments, before the input
    // A result path of the caller's own; without it the tree goes to "tree" in target.
    std::optional<std::filesystem::path> result;

    // Where the tree goes: `result`, else "tree" in the target; nothing without either.
    std::optional<std::filesystem::path> fetch() const;
    // FastTree's full argument vector for this job (without the program name).
    std::vector<std::string> command(std::string* note = nullptr) const;
    // Runs FastTree in this process; the job must have a result path.
    void run();
    // Runs the job in a child process in a new "fasttree_" working directory;
    // EngineError "FastTree internal error, please check logs." when it fails.
    void launch();

    // A job on `input` with these extra arguments (and options, default ones
    // without), launched; the tree is written to `save`, or to `out` without
    // it. Progress goes to standard error.
    static void quick(const std::filesystem::path& input, const std::optional<std::filesystem::path>& save,
                      const std::vector<std::string>& args, const Group* params, const TextSink& out);
    // FastTree itself with these arguments, sharing this program's standard
    // streams; returns its exit status.
    static int raw(const std::vector<std::string>& args);

private:
    std::shared_ptr<TempDir> work_dir_;
};

}  // namespace seqloom
