/*
 * Keeps the writer in step with the chosen scheme and compression, and reduces charsets to the
 * states that decide whether trees can be computed.
 */
#include "pipeline/export_choices.hpp"

#include "engines/phylogeny_approximation.hpp"
#include "pipeline/export_options.hpp"

namespace seqloom {

ExportChoices::ExportChoices() : phylo_params(fasttree_params()), scheme_(file_schemes().front()) {
    writer_ = scheme_writer(scheme_, compression_);
}

void ExportChoices::choose(FileScheme scheme, FileCompression compression) {
    const FileCompression effective = effective_compression(scheme, compression);
    // Compared before the members change. For a single-file scheme both sides are Uncompressed, so
    // another compression keeps the writer and its edited parameters.
    const bool same = scheme == scheme_ && effective == effective_compression(scheme_, compression_);
    scheme_ = scheme;
    compression_ = compression;
    if (!same) writer_ = scheme_writer(scheme_, effective);
}

std::vector<std::string> ExportChoices::phylo_blocking(const std::vector<workflow::CharsetPtr>& markers,
                                                       const std::set<std::string>& aligned) {
    std::vector<MarkerState> states;
    states.reserve(markers.size());
    // Only Uniformity::Yes counts as one length; any other value blocks unless the marker is
    // aligned.
    for (const auto& charset : markers)
        states.push_back({charset->name, charset->kept(), aligned.count(charset->name) > 0,
                          charset->uniform == workflow::Uniformity::Yes});
    return markers_blocking_trees(states);
}

}  // namespace seqloom
