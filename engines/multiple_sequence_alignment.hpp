#pragma once
// The MAFFT adapter: aligns the sequences of one FASTA file with the engine
// programs of Debian's `mafft` package, in a working directory of its own,
// with the arguments that MAFFT's driver would pass for the chosen strategy.
// The result is the FASTA alignment in the file "pre" of that directory.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/text_stream.hpp"
#include "core/field.hpp"
#include "core/temp_dir.hpp"
#include "engines/engine.hpp"
#include "engines/mafft_vars.hpp"

namespace seqloom {

// The name of the child function that runs one MAFFT job: [input file,
// working folder, strategy] and, optionally, the file that receives the
// alignment. A program that calls this has the function registered too.
const char* mafft_task();

// The MAFFT engine: its programs' folder ($SEQLOOM_MAFFT_LIBEXEC, else Debian's
// /usr/lib/mafft/lib/mafft) and its output slots.
Engine& mafft_engine();
std::filesystem::path mafft_program(const std::string& name);

// MAFFT writes its alignments in lower case: gives each residue of `aligned`
// (FASTA, rewritten in place) the case it has in `input`, record by record in
// order. An alignment whose records or residues do not match the input's one
// for one is left as it is.
void restore_case(const std::filesystem::path& input, const std::filesystem::path& aligned);

class MultipleSequenceAlignment {
public:
    explicit MultipleSequenceAlignment(std::filesystem::path file);

    std::filesystem::path file;
    // The working directory; made (a "mafft" run folder) when absent at run time.
    std::optional<std::filesystem::path> target;
    // The working directory once the run has finished.
    std::optional<std::filesystem::path> results;
    // Where the engine's progress goes; no stream: the engine's own slots stay.
    TextStreamPtr log;
    std::shared_ptr<Group> params = mafft_params();
    MafftVars vars;

    // Runs the job in this process, one program after the other, each in the
    // working directory. Ends with four closing lines (strategy, results
    // folder) in the log; without a log, where the engine's output goes.
    void run();
    // Copies the alignment to `destination`; EngineError "No results to fetch."
    // before a successful run.
    void fetch(const std::filesystem::path& destination) const;
    // Runs the job in a child process in a new working directory and waits for it;
    // EngineError "MAFFT internal error, please check logs." when the child fails.
    void launch();

    // A job on `input` with `strategy`, launched; the alignment is written to
    // `save`, or to `out` without it. Progress goes to standard error.
    static void quick(const std::filesystem::path& input, const std::optional<std::filesystem::path>& save,
                      const std::string& strategy, const TextSink& out);
    static void fftns1(const std::filesystem::path& input, const std::optional<std::filesystem::path>& save,
                       const TextSink& out);
    static void ginsi(const std::filesystem::path& input, const std::optional<std::filesystem::path>& save,
                      const TextSink& out);

    // The script that run() would carry out for an input of this size.
    MafftScript script(long sequences, long length) const;

private:
    std::shared_ptr<TempDir> work_dir_;  // a directory this job made
};

}  // namespace seqloom
