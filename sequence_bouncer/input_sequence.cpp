/*
 * Wraps a record vector or a sequence column in a generator that yields one record per call and
 * then nullopt for good.
 */
#include "sequence_bouncer/input_sequence.hpp"

#include <memory>

namespace seqloom {

InputSequence InputSequence::from_records(std::string name, std::vector<SequenceRecord> records) {
    auto data = std::make_shared<std::vector<SequenceRecord>>(std::move(records));
    // Shared between copies of the generator, so copies of one InputSequence advance together.
    auto pos = std::make_shared<std::size_t>(0);
    return InputSequence(std::move(name), [data, pos]() -> std::optional<SequenceRecord> {
        if (*pos >= data->size()) return std::nullopt;
        // Moves the record out, leaving its slot spent; the position never goes back.
        return std::move((*data)[(*pos)++]);
    });
}

InputSequence InputSequence::from_column(std::string name, const SequenceColumn& column) {
    auto pos = std::make_shared<std::size_t>(0);
    return InputSequence(std::move(name), [column, pos]() -> std::optional<SequenceRecord> {
        if (*pos >= column.size()) return std::nullopt;
        const std::size_t i = (*pos)++;
        return SequenceRecord{sample_name(column.key(i)), std::string(column.sequence(i))};
    });
}

}  // namespace seqloom
