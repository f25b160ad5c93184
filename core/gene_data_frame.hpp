#pragma once
// Several markers joined side by side by sample, with each marker's metadata.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/gene_series.hpp"
#include "core/gene_stream.hpp"
#include "core/sequence_table.hpp"

namespace seqloom {

// A marker that cannot be merged into a table.
class BadGeneJoin : public Error {
public:
    BadGeneJoin(GenePtr existing, GenePtr adding, const std::string& message)
        : Error(message), existing(std::move(existing)), adding(std::move(adding)) {}
    const char* type_name() const noexcept override { return "BadGeneJoin"; }
    GenePtr existing;
    GenePtr adding;
};

class GeneDataFrame {
public:
    GeneDataFrame() = default;
    // Every column of `table` gets metadata copied from `settings` (whose
    // series is ignored).
    GeneDataFrame(SequenceTable table, const GeneSeries& settings);

    const SequenceTable& dataframe() const { return table_; }
    // Marker names in the order they were first added.
    std::vector<std::string> genes() const;
    bool contains(std::string_view name) const { return index_.count(std::string(name)) != 0; }

    // A copy of the marker's metadata holding its column of the table;
    // KeyError "Gene '{name}' not found" when absent.
    GenePtr operator[](std::string_view name) const;

    // Adds one marker, merging it with a present one of the same name. On
    // failure the table is left as it was.
    void add_gene(const GeneSeries& gene);

    // Adds every gene of the stream, then, with a one-character filler, fills
    // every column (missing samples become filler runs as long as the marker's
    // longest sequence, shorter ones are padded on the right).
    static GeneDataFrame from_stream(GeneStream& stream, std::string_view filler = "");
    static GeneDataFrame from_stream(GeneStream&& stream, std::string_view filler = "");

    // A new stream (fresh id, no source) over the columns in table order.
    GeneStream to_stream() const;

    // Hands the table over, leaving this frame empty; for consumers that free
    // columns as they go.
    SequenceTable take_dataframe() &&;

private:
    void merge_gene(const GeneSeries& gene);

    SequenceTable table_;
    std::vector<GeneSeries> meta_;                      // series always absent
    std::unordered_map<std::string, std::size_t> index_;  // name -> meta_ index
};

}  // namespace seqloom
