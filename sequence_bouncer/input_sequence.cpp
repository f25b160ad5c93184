#include "sequence_bouncer/input_sequence.hpp"

#include <istream>
#include <iterator>
#include <memory>

#include "core/error.hpp"

namespace seqloom {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view rstrip(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

InputSequence InputSequence::from_records(std::string name, std::vector<SequenceRecord> records) {
    auto data = std::make_shared<std::vector<SequenceRecord>>(std::move(records));
    auto pos = std::make_shared<std::size_t>(0);
    return InputSequence(std::move(name), [data, pos]() -> std::optional<SequenceRecord> {
        if (*pos >= data->size()) return std::nullopt;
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

std::vector<SequenceRecord> read_fasta_records(std::istream& in, const std::string& source) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw IOError("Cannot read '" + source + "'");
    std::vector<SequenceRecord> records;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at LF, CR LF or a lone CR.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
        if (!line.empty() && line[0] == '>')
            records.push_back({std::string(rstrip(line.substr(1))), {}});
        else if (!records.empty())
            records.back().sequence += rstrip(line);
    }
    if (records.empty()) throw ValueError("No FASTA record in '" + source + "': no line starts with '>'");
    return records;
}

}  // namespace seqloom
