#include "library/writers/export.hpp"

#include <map>
#include <memory>

#include "library/diagnostics/diagnoser.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/writers/staged_output.hpp"

namespace seqloom {

namespace fs = std::filesystem;

std::vector<GeneStream> read_inputs(const std::vector<fs::path>& inputs,
                                    const std::function<void(const GeneSeries& gene)>& on_parsed) {
    // Marker name -> index of the input that brought it first.
    auto owners = std::make_shared<std::map<std::string, std::size_t>>();
    std::vector<GeneStream> streams;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto check = std::make_shared<OpApplyToGene>([owners, inputs, i](const GenePtr& gene) {
            auto [it, inserted] = owners->try_emplace(gene->name(), i);
            if (!inserted && it->second != i)
                throw DuplicateCharsets(inputs[it->second].string());
            return gene;
        });
        streams.push_back(read_from_path(inputs[i], on_parsed).pipe(check));
    }
    return streams;
}

void export_inputs(const std::vector<fs::path>& inputs, FileWriter& writer, const fs::path& destination,
                   Diagnoser* diagnoser) {
    StagedOutput staged(destination, writer.type() == FileType::Directory);
    std::vector<GeneStream> streams = read_inputs(inputs, diagnoser ? diagnoser->input_parsed_hook() : nullptr);
    if (diagnoser) {
        streams = diagnoser->pipe_input_streams(std::move(streams));
        diagnoser->modify_writer_filters(writer);
    }
    try {
        writer(GeneStream::chain(std::move(streams)), staged.path());
    } catch (const IOError& e) {
        throw IOError(as_destination_error(e.what(), destination), destination.string());
    }
    if (diagnoser) diagnoser->finish();
    staged.commit();
}

}  // namespace seqloom
