#pragma once
// MAFFT's engine programs run directly, as the adapter calls them for the
// automatic strategy, without Seqloom's child process around them: the
// floor that the alignment benchmarks compare with.

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/spawn.hpp"
#include "common/text_stream.hpp"
#include "engines/mafft_vars.hpp"
#include "engines/multiple_sequence_alignment.hpp"

namespace seqloom::bench {

// Aligns `input` in the existing, empty folder `work`.
inline void mafft_direct(const std::filesystem::path& input, const std::filesystem::path& work) {
    const auto null = std::make_shared<FileStream>("/dev/null", "w");
    MafftVars vars;
    vars.apply_strategy("auto");
    std::filesystem::copy_file(input, work / "infile");
    auto report = std::make_shared<StringStream>();
    const EngineCall count = countlen_call();
    if (run_program({mafft_program(count.program), count.args(), work, {}, report, null}) != 0)
        throw std::runtime_error("countlen failed");
    const auto [sequences, length] = parse_countlen(report->text());
    for (const auto& c : mafft_script(vars, sequences, length).calls) {
        TextStreamPtr out = null;
        if (!c.stdout_file.empty()) out = std::make_shared<FileStream>(work / c.stdout_file, "w");
        if (run_program({mafft_program(c.program), c.args(), work, {}, out, null}) != 0)
            throw std::runtime_error(c.program + " failed");
    }
}

}  // namespace seqloom::bench
