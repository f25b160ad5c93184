#pragma once
// What the outlier analysis reads: a named, one-pass series of (name, sequence)
// records, a FASTA file given by its path, or an open text stream.

#include <filesystem>
#include <functional>
#include <iosfwd>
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

// An open text stream and the name it goes by (a file name, "stdin").
struct OpenTextFile {
    std::istream* stream = nullptr;
    std::string name;
};

// The input of one analysis. A default-built input holds nothing, which the
// analysis refuses with InvalidInput.
using BouncerInput = std::variant<std::monostate, InputSequence, std::string, std::filesystem::path, OpenTextFile>;

// FASTA records of a text stream, in file order (duplicates kept): a record
// opens at a line starting with ">" and is named by the rest of that line
// without trailing white space; its sequence lines lose their trailing white
// space and are joined; blank lines and anything before the first ">" are
// skipped. LF, CR LF and lone CR all end lines. ValueError naming `source`
// when there is no record at all.
std::vector<SequenceRecord> read_fasta_records(std::istream& in, const std::string& source);

}  // namespace seqloom
