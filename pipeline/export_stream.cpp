#include "pipeline/export_stream.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "library/diagnostics/diagnoser.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/basic_operators.hpp"

namespace seqloom {

GeneStream build_export_stream(const std::vector<std::filesystem::path>& inputs, const ExportDecisions& decisions,
                               Diagnoser* diagnoser, ExportProgress progress, std::vector<ReadInput>* read) {
    std::vector<GeneStream> streams;
    if (read) {
        require(read->size() == inputs.size(), "the markers read must come one list per input");
        // Taken, not shared: a marker that only the stream holds can be
        // rewritten where it lies (see Operator::take).
        for (ReadInput& input : *read)
            streams.push_back(GeneStream::from_genes(std::exchange(input.genes, {}), input.source, input.id));
    } else {
        // The inputs' statistics count each marker's bytes on the thread that
        // parsed it, while they are fresh.
        streams = read_inputs(inputs, diagnoser ? diagnoser->input_parsed_hook() : nullptr);
    }
    if (diagnoser) streams = diagnoser->pipe_input_streams(std::move(streams));
    // Each input is read (and measured) on a second thread while the markers
    // before it are written.
    for (auto& stream : streams) stream = prefetched(std::move(stream));
    if (decisions.aligned_cache && !decisions.aligned.empty()) {
        GeneStream aligned = read_from_path(*decisions.aligned_cache).pipe_new<OpFilterGenes>(decisions.aligned);
        if (diagnoser) aligned = diagnoser->pipe_aligned_stream(std::move(aligned));
        streams.insert(streams.begin(), std::move(aligned));
    }
    auto names = std::make_shared<std::unordered_set<std::string>>();
    auto pass = [names, progress = std::move(progress)](const GenePtr& gene) {
        if (!names->insert(gene->name()).second)
            throw ValueError("Two markers would be exported as \"" + gene->name() + "\"");
        if (progress) progress(*gene);
        return gene;
    };
    return GeneStream::chain(std::move(streams))
        .pipe_new<OpChainGenes>()
        .pipe_new<OpUpdateMetadata>(decisions.metas)
        .pipe_new<OpTranslateGenes>(decisions.translation)
        .pipe_new<OpApplyToGene>(std::move(pass));
}

}  // namespace seqloom
