/*
 * Keeps a table with one column per marker, plus a metadata list and an index from name to list
 * position. Markers enter through add_gene, which joins a new column or passes a known name to
 * merge_gene; from_stream feeds it a whole stream and to_stream turns the columns back into genes.
 * Sequences live in the table alone: metadata entries have their series cleared, and operator[]
 * reunites the two.
 */
#include "core/gene_data_frame.hpp"

#include "core/value.hpp"

namespace seqloom {

GeneDataFrame::GeneDataFrame(SequenceTable table, const GeneSeries& settings) : table_(std::move(table)) {
    for (const auto& name : table_.column_names()) {
        GeneSeries meta = settings;
        meta.series.reset();
        meta.stream.reset();
        index_.emplace(name, meta_.size());
        meta_.push_back(std::move(meta));
    }
}

std::vector<std::string> GeneDataFrame::genes() const {
    // index_ has no order, so each name is put at its meta_ position, which a later merge leaves
    // unchanged.
    std::vector<std::string> out(meta_.size());
    for (const auto& [name, i] : index_) out[i] = name;
    return out;
}

GenePtr GeneDataFrame::operator[](std::string_view name) const {
    auto it = index_.find(std::string(name));
    if (it == index_.end() || !table_.contains(name))
        throw KeyError("Gene " + Value(name).quoted() + " not found");
    auto gene = std::make_shared<GeneSeries>(meta_[it->second]);
    gene->series = table_.column(name);
    return gene;
}

void GeneDataFrame::add_gene(const GeneSeries& gene) {
    if (contains(gene.name())) {
        merge_gene(gene);
        return;
    }
    GeneSeries meta = gene;
    meta.series.reset();
    meta.stream.reset();
    // The join comes before index_ and meta_ grow, so a failed join cannot leave a name without a
    // column.
    table_.join(*gene.series);  // leaves the table as it was when it throws
    index_.emplace(gene.name(), meta_.size());
    meta_.push_back(std::move(meta));
}

void GeneDataFrame::merge_gene(const GeneSeries& gene) {
    const std::string& name = gene.name();
    GenePtr existing = (*this)[name];
    if (!existing->same_metadata(gene))
        throw BadGeneJoin(existing, std::make_shared<GeneSeries>(gene),
                          "Incompatible metadata for duplicate gene " + Value(name).quoted());
    // Samples A and B stacked with C give one column of three; stacked with B again, the repeated
    // key is refused.
    SequenceColumn stacked = SequenceColumn::stack(*existing->series, *gene.series);
    if (stacked.has_duplicate_keys())
        throw BadGeneJoin(existing, std::make_shared<GeneSeries>(gene),
                          "Duplicate index for duplicate gene " + Value(name).quoted());
    // The column is swapped in a copy, so table_ keeps the old column if the join throws.
    SequenceTable merged = table_;
    merged.remove_column(name);
    merged.join(stacked);
    table_ = std::move(merged);
}

GeneDataFrame GeneDataFrame::from_stream(GeneStream& stream, std::string_view filler) {
    require(filler.size() <= 1, "the filler of a table must be one character or empty");
    GeneDataFrame frame;
    while (GenePtr g = stream.next()) frame.add_gene(*g);
    if (filler.size() == 1) {
        // Refill every column in table order; removing and re-joining keeps the
        // rows, since each refilled column has exactly the table's rows.
        SequenceTable filled;
        for (const auto& name : frame.table_.column_names())
            filled.join(fill_empty(frame.table_.column(name), filler[0]));
        frame.table_ = std::move(filled);
    }
    return frame;
}

GeneDataFrame GeneDataFrame::from_stream(GeneStream&& stream, std::string_view filler) {
    return from_stream(stream, filler);
}

GeneStream GeneDataFrame::to_stream() const {
    // The stream reads a snapshot, so later changes to this frame do not reach it.
    auto frame = std::make_shared<const GeneDataFrame>(*this);
    auto names = std::make_shared<std::vector<std::string>>(table_.column_names());
    auto index = std::make_shared<std::size_t>(0);
    return GeneStream([frame, names, index]() -> GenePtr {
        if (*index >= names->size()) return nullptr;
        return (*frame)[(*names)[(*index)++]];
    });
}

SequenceTable GeneDataFrame::take_dataframe() && {
    SequenceTable table = std::move(table_);
    // A moved-from table has no promised content, so it is reset to match the cleared metadata and
    // index.
    table_ = SequenceTable();
    meta_.clear();
    index_.clear();
    return table;
}

}  // namespace seqloom
