#pragma once
// Exporting a set of inputs through one writer, as the command line and the
// wizard's simplest export do.

#include <filesystem>
#include <functional>
#include <vector>

#include "core/gene_stream.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

// One stream per input (files, folders, archives of any format), each lazily
// read; marker names repeated across inputs fail when the repeat arrives,
// with "Duplicate charsets from "{earlier input}"". `on_parsed`, when given,
// is every reader's hook (see FileReader::on_parsed).
std::vector<GeneStream> read_inputs(const std::vector<std::filesystem::path>& inputs,
                                    const std::function<void(const GeneSeries& gene)>& on_parsed = nullptr);

class Diagnoser;

// Chains the inputs in order, writes them with `writer` into a temporary place
// and moves the result to `destination` only when complete. A Directory
// writer needs a destination that does not exist yet. With a diagnoser, the
// inputs and the writer's filter list get its statistics and outlier taps.
void export_inputs(const std::vector<std::filesystem::path>& inputs, FileWriter& writer,
                   const std::filesystem::path& destination, Diagnoser* diagnoser = nullptr);

}  // namespace seqloom
