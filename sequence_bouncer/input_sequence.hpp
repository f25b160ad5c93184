#pragma once
// What the outlier analysis reads: a named, one-pass series of (name, sequence)
// records. Files are read into one by the formats layer above this library
// (read_outlier_input, library/diagnostics/outlier_input.hpp), so that a FASTA
// file reads here as it does everywhere else.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sequence_column.hpp"

namespace seqloom {

struct SequenceRecord {
    std::string name;
    std::string sequence;
};

// A named, one-pass series of records.
class InputSequence {
public:
    // Returns the next record, or nullopt at the end.
    using Generator = std::function<std::optional<SequenceRecord>()>;

    InputSequence(std::string name, Generator next) : name(std::move(name)), next_(std::move(next)) {}
    static InputSequence from_records(std::string name, std::vector<SequenceRecord> records);
    // One record per entry, named as the sequence writers name it (sample_name); the
    // column's cells are shared, not copied, until a record is taken.
    static InputSequence from_column(std::string name, const SequenceColumn& column);

    std::optional<SequenceRecord> next() { return next_(); }

    std::string name;

private:
    Generator next_;
};

// The input of one analysis. A default-built input holds nothing, which the
// analysis refuses with InvalidInput.
using BouncerInput = std::variant<std::monostate, InputSequence>;

}  // namespace seqloom
