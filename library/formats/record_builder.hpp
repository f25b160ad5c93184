#pragma once
// Pieces shared by the FASTA, PHYLIP and ALI modules: white space as their
// reading rules understand it, the storage that sequences are read into, the
// collection of (sample, sequence) entries, and sample names for writing.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sequence_column.hpp"
#include "library/formats/sequence_rows.hpp"
#include "library/formats/text_io.hpp"

namespace seqloom::formats {

// White space: the ASCII blanks (space, tab, line ends, vertical tab, form
// feed, the separators 0x1C to 0x1F) and the Unicode spaces, as UTF-8.
std::string_view rstrip_spaces(std::string_view text);
inline std::string_view rstrip(std::string_view text) {
    // Most lines end in a visible ASCII character: nothing to strip.
    if (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last > 0x20 && last < 0x80) return text;
    }
    return rstrip_spaces(text);
}
std::string_view lstrip(std::string_view text);
inline std::string_view strip(std::string_view text) { return lstrip(rstrip(text)); }
inline bool is_blank(std::string_view line) { return rstrip(line).empty(); }
bool is_ascii_space(unsigned char c);

// Sequences of one file, written into large shared blocks instead of one
// allocation per sequence. Cells are cut from the blocks without copying and
// keep them alive.
//
// Over the file's own text (read whole), sequences are moved together in
// place: a file then costs its own size and nothing more, and a sequence
// that already lies where it belongs is not copied at all.
class SequenceArena {
public:
    // Own blocks; `expected`: an upper bound of the bytes to come, when known.
    explicit SequenceArena(std::optional<std::uint64_t> expected);
    // In place over `text`. Every byte appended from inside the text must lie
    // at or after the position where it is written (true for sequences taken
    // in order from the text), and the caller must not need text before the
    // write position any more.
    explicit SequenceArena(const SharedText& text);
    // In place when the reader has a shared text, else own blocks.
    static SequenceArena for_reader(const LineReader& lines);

    // Appends bytes to the sequence being built.
    void append(std::string_view bytes) {
        // Inline for a sequence already begun that fits where it is.
        if (current_ != 0 && capacity_ - used_ - current_ >= bytes.size()) {
            char* to = block_.get() + used_ + current_;
            // In place the bytes may already be there, or overlap where they go.
            if (to != bytes.data()) std::memmove(to, bytes.data(), bytes.size());
            current_ += bytes.size();
            return;
        }
        append_new(bytes);
    }
    // Ends the sequence being built and returns it.
    Cell take();

private:
    void append_new(std::string_view bytes);
    void grow(std::size_t needed);

    std::shared_ptr<char[]> block_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;     // where the sequence being built begins
    std::size_t current_ = 0;  // bytes of the sequence being built
    bool in_place_ = false;    // block_ is the text being read
};

// Entries in file order; a key seen before keeps its first position and takes
// the later sequence.
class EntryCollector {
public:
    // The entry's position.
    std::size_t add(SampleKey key, Cell cell);
    // The same for a file that may name a sample once: the position and true
    // for a new key; the earlier entry's position and false (nothing taken)
    // for a key seen before.
    std::pair<std::size_t, bool> add_once(SampleKey key, Cell cell);
    std::size_t size() const { return keys_.size(); }
    std::vector<SampleKey>& keys() { return keys_; }
    SequenceColumn column(std::string name, KeyLevels levels) &&;

private:
    void rehash(std::size_t size);

    std::vector<SampleKey> keys_;
    std::vector<Cell> cells_;
    // Open addressing over the entries: slot = entry index + 1, 0 = free.
    std::vector<std::uint32_t> slots_;
    std::vector<std::size_t> hashes_;
};

// Sample names longer than this are refused (a damaged file, or a sequence
// on the name's line), before they are copied about.
constexpr std::size_t kMaxNameBytes = std::size_t{64} << 10;
// ParseError for a name over the limit, naming the file and the line.
void check_name_length(std::string_view name, const std::string& file, std::size_t line);

// The reason for a marker file that names a sample twice, with the lines of
// both when known: "sample "a" is named twice, on lines 1 and 5; ...".
std::string named_twice(const SampleKey& key, std::size_t first_line, std::size_t second_line);

// Counting the bytes of a set in each record's sequence while a file is
// parsed, in the pass that splits its lines, rather than in a pass of its own
// over the sequences afterwards. While one lives on a thread, the parsers
// that run there and can count do, and leave the counts of the file's column
// in it. One file is read per counting.
class RecordCounting {
public:
    // Sets that the white space stripped from a line's end could hold (blanks,
    // bytes past ASCII), or of more than eight bytes, count nothing.
    explicit RecordCounting(std::string_view set);
    ~RecordCounting();
    RecordCounting(const RecordCounting&) = delete;
    RecordCounting& operator=(const RecordCounting&) = delete;

    // The calling thread's counting, when one lives there and can count.
    static RecordCounting* active();
    const CountedBytes& bytes() const { return bytes_; }
    // For parsers: the counts of `column`'s rows, in its order.
    void keep(const SequenceColumn& column, std::vector<std::size_t> counts);
    // The counts of `column`'s rows when its parser counted them, else nullptr.
    const std::vector<std::size_t>* counts_of(const SequenceColumn& column) const;

private:
    CountedBytes bytes_;
    RecordCounting* outer_;
    // The counted column's cells, held so that no other column can take
    // their place in memory while the counts are kept.
    std::shared_ptr<const std::vector<Cell>> cells_;
    std::vector<std::size_t> counts_;
};

// Every row as a record of FASTA's layout: ">" and the sample name on one line,
// the sequence on the next, its pieces passed through `write_piece`.
void write_records(TextOutput& out, const SequenceRows& rows,
                   const std::function<void(std::string_view)>& write_piece);

}  // namespace seqloom::formats
