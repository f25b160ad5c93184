/*
 * Runs an export as one pass: inputs become streams, are chained and written to a staged path, and
 * then committed.
 */
#include "library/writers/export.hpp"

#include "library/diagnostics/diagnoser.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/writers/staged_output.hpp"

namespace seqloom {

namespace fs = std::filesystem;

void export_inputs(const std::vector<fs::path>& inputs, FileWriter& writer, const fs::path& destination,
                   Diagnoser* diagnoser) {
    StagedOutput staged(destination, writer.type() == FileType::Directory);
    std::vector<GeneStream> streams = read_inputs(inputs, diagnoser ? diagnoser->input_parsed_hook() : nullptr);
    if (diagnoser) {
        streams = diagnoser->pipe_input_streams(std::move(streams));
        // The writer walks its filter list when called, so the list has to be changed before that.
        diagnoser->modify_writer_filters(writer);
    }
    try {
        writer(GeneStream::chain(std::move(streams)), staged.path());
    } catch (const IOError& e) {
        throw IOError(as_destination_error(e.what(), destination), destination.string());
    }
    // Finishing comes before the commit, so an exception here leaves commit() uncalled.
    if (diagnoser) diagnoser->finish();
    staged.commit();
}

}  // namespace seqloom
