#pragma once
// Exporting a set of inputs through one writer, as the command line and the
// wizard's simplest export do.

#include <filesystem>
#include <functional>
#include <vector>

#include "core/gene_stream.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

class Diagnoser;

// Chains the inputs in order, writes them with `writer` into a temporary place
// and moves the result to `destination` only when complete. A Directory
// writer needs a destination that does not exist yet. With a diagnoser, the
// inputs and the writer's filter list get its statistics and outlier taps.
void export_inputs(const std::vector<std::filesystem::path>& inputs, FileWriter& writer,
                   const std::filesystem::path& destination, Diagnoser* diagnoser = nullptr);

}  // namespace seqloom
