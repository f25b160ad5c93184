#pragma once
// The stream that an export writes: every input read again, the aligned
// markers in place of the ones read, the codon settings, the renames and
// deletions, and a hook that sees every marker on its way to the writer.

#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/gene_stream.hpp"
#include "library/operators/gene_operators.hpp"
#include "library/workflow/concatenation.hpp"

namespace seqloom {

class Diagnoser;

// What the earlier steps decided, keyed by the markers' names as read.
struct ExportDecisions {
    // Name as read -> new name, or nothing for a deleted marker; markers
    // without an entry keep their names.
    OpTranslateGenes::Translation translation;
    // The folder of aligned markers ("{name as read}.fas" each), if any.
    std::optional<std::filesystem::path> aligned_cache;
    // The markers marked for alignment and kept; only these are taken from
    // the cache.
    std::unordered_set<std::string> aligned;
    // Genetic code, reading frame and codon-set names of the markers marked
    // for codon subsetting.
    GeneMetas metas;
};

// Sees each marker that passed every decision, under its final name; may
// raise to stop the export.
using ExportProgress = std::function<void(const GeneSeries& gene)>;

// The inputs through the diagnoser's input taps (when there is one), after the
// aligned markers of the cache through its aligned tap, chained; then only the
// first marker of each name, the codon settings, the renames and deletions,
// and `progress`. Two markers that would leave with one name fail with
// ValueError "Two markers would be exported as "{name}"". Marker names that
// repeat across inputs fail as read_inputs makes them. With `read` (one entry
// per input, in order), its markers stand for the inputs, which are not read;
// the stream takes them out of `read` (leaving its lists empty).
GeneStream build_export_stream(const std::vector<std::filesystem::path>& inputs, const ExportDecisions& decisions,
                               Diagnoser* diagnoser, ExportProgress progress, std::vector<ReadInput>* read = nullptr);

}  // namespace seqloom
