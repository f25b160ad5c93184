/*
 * Holds the white space rules, sequence storage, entry collection and per-record counting that the
 * text parsers share. A parser appends the pieces of a sequence to a SequenceArena, ends it with
 * take(), and hands the resulting cell with its key to an EntryCollector, which becomes a
 * SequenceColumn at the end. Cells point into the arena's blocks and share their ownership, so
 * they stay valid after the arena is gone. A RecordCounting on the same thread can receive counts
 * for that column, tied to it by its shared cells.
 */
#include "library/formats/record_builder.hpp"

#include "library/formats/format_errors.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/error.hpp"

namespace seqloom::formats {

namespace {

// Length of the Unicode space (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000) that ends `s`, or 0.
std::size_t unicode_space_suffix(std::string_view s) {
    // `at` counts back from the end: at(1) is the last byte.
    const auto n = s.size();
    auto at = [&](std::size_t back) { return static_cast<unsigned char>(s[n - back]); };
    if (n >= 2 && at(2) == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (n >= 3) {
        const unsigned char a = at(3), b = at(2), c = at(1);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
        // The lower bound on `c` is needed because `c <= 0x8A` alone would let ASCII bytes
        // through. U+2003, bytes E2 80 83, matches; E2 80 8B does not.
        if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF) && c >= 0x80) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    }
    return 0;
}

// The mirror of unicode_space_suffix, with the same set of characters; change both together, or
// strip() would treat the two ends of a line differently.
std::size_t unicode_space_prefix(std::string_view s) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto n = s.size();
    if (n >= 2 && at(0) == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (n >= 3) {
        const unsigned char a = at(0), b = at(1), c = at(2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
        if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF) && c >= 0x80) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    }
    return 0;
}

// The smallest block that grow() allocates, 1 MiB.
constexpr std::size_t kMinBlock = 1 << 20;
}  // namespace

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F); }

// Takes off one character per turn, so ASCII and Unicode blanks may be mixed: "AC", a space,
// U+00A0 and a line feed lose 1, 2 and 1 bytes and leave "AC". The result is a view into the same
// storage, empty when all was blank.
std::string_view rstrip_spaces(std::string_view text) {
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last < 0x80) {
            if (!is_ascii_space(last)) break;
            text.remove_suffix(1);
        } else {
            const std::size_t n = unicode_space_suffix(text);
            if (!n) break;
            text.remove_suffix(n);
        }
    }
    return text;
}

std::string_view lstrip(std::string_view text) {
    while (!text.empty()) {
        const auto first = static_cast<unsigned char>(text.front());
        if (first < 0x80) {
            if (!is_ascii_space(first)) break;
            text.remove_prefix(1);
        } else {
            const std::size_t n = unicode_space_prefix(text);
            if (!n) break;
            text.remove_prefix(n);
        }
    }
    return text;
}

// With no size, or a size of 0, there is no block yet and the first append goes through grow().
// The size is a starting capacity, not a limit.
SequenceArena::SequenceArena(std::optional<std::uint64_t> expected) {
    if (!expected || *expected == 0) return;
    try {
        block_ = std::make_shared_for_overwrite<char[]>(static_cast<std::size_t>(*expected));
        capacity_ = static_cast<std::size_t>(*expected);
    } catch (const std::bad_alloc&) {
        // A size no allocation can serve is no real size: grow as data comes.
    }
}

// Shares ownership of the text, so a cell cut from it keeps the whole text alive.
SequenceArena::SequenceArena(const SharedText& text) : block_(text.data), capacity_(text.size), in_place_(true) {}

SequenceArena SequenceArena::for_reader(const LineReader& lines) {
    if (const SharedText* text = lines.shared_text()) return SequenceArena(*text);
    return SequenceArena(lines.size_hint());
}

// With a capacity of 10 MiB, 3 MiB begun and 1 MiB needed, the new block has 8 MiB. Doubling
// leaves room for further appends, so a long sequence is not moved for every line.
void SequenceArena::grow(std::size_t needed) {
    // A new block; the sequence being built moves along, finished ones stay in
    // the old block for as long as their cells live.
    const std::size_t size = std::max({kMinBlock, 2 * (current_ + needed), capacity_ / 2});
    auto block = std::make_shared_for_overwrite<char[]>(size);
    if (current_) std::memcpy(block.get(), block_.get() + used_, current_);
    block_ = std::move(block);
    capacity_ = size;
    used_ = 0;
    // The new block is not the text, so later sequences are copied in rather than begun where they
    // lie.
    in_place_ = false;
}

void SequenceArena::append_new(std::string_view bytes) {
    if (bytes.empty()) return;
    if (in_place_ && current_ == 0) {
        // A sequence begins where its text lies, so that one written on a
        // single line is never moved.
        const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
        // Compared as integers because `bytes` may belong to another buffer, where ordering raw
        // pointers has no defined meaning.
        const auto begin = reinterpret_cast<std::uintptr_t>(block_.get());
        // In ">a\nACGT\nGG\n" the first piece sets used_ to 3 and stays put; "GG" then moves from
        // 8 to 7, and take() returns 6 bytes from 3, leaving used_ at 9.
        if (at >= begin + used_ && at < begin + capacity_) used_ = at - begin;
    }
    // used_ + current_ never exceeds capacity_, so the subtraction cannot wrap. The target is
    // worked out afterwards, because grow() changes both block_ and used_.
    if (capacity_ - used_ - current_ < bytes.size()) grow(bytes.size());
    char* to = block_.get() + used_ + current_;
    // In place the bytes may already be there, or overlap where they go.
    if (to != bytes.data()) std::memmove(to, bytes.data(), bytes.size());
    current_ += bytes.size();
}

Cell SequenceArena::take() {
    if (current_ == 0) return Cell();
    Cell cell = Cell::alias(block_, block_.get() + used_, current_);
    // The next sequence begins behind this one, so bytes already handed out in a cell are not
    // written again.
    used_ += current_;
    current_ = 0;
    return cell;
}

std::size_t EntryCollector::add(SampleKey key, Cell cell) {
    // `cell` is passed as a copy, because it is still needed below when the key is a repeat.
    // Adding a, b, a returns 0, 1, 0, and a ends with the third sequence.
    auto [position, added] = add_once(std::move(key), cell);
    if (!added) cells_[position] = std::move(cell);
    return position;
}

std::pair<std::size_t, bool> EntryCollector::add_once(SampleKey key, Cell cell) {
    const std::size_t hash = SampleKeyHash{}(key);
    // Keeps the table at most half full, so the probe below always meets a free slot. It starts at
    // 64 slots, and the 33rd entry (2 * 33 > 64) takes it to 128; sizes stay powers of two, as the
    // mask requires.
    if (2 * (keys_.size() + 1) > slots_.size()) rehash(std::max<std::size_t>(64, 2 * slots_.size()));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            slots_[i] = static_cast<std::uint32_t>(keys_.size() + 1);
            break;
        }
        // Comparing the stored hash first spares most key comparisons.
        if (hashes_[slot - 1] == hash && keys_[slot - 1] == key) return {slot - 1, false};
    }
    hashes_.push_back(hash);
    keys_.push_back(std::move(key));
    cells_.push_back(std::move(cell));
    return {cells_.size() - 1, true};
}

void check_name_length(std::string_view name, const std::string& file, std::size_t line) {
    // A name of exactly 65536 bytes still passes.
    if (name.size() > kMaxNameBytes)
        throw ParseError("a sample name of " + std::to_string(name.size()) +
                             " bytes; names over 64 KiB are refused (is the file damaged, or a sequence on the "
                             "name's line?)",
                         file, line);
}

std::string named_twice(const SampleKey& key, std::size_t first_line, std::size_t second_line) {
    // A tagged ALI key reads as written: "seqid@tag".
    std::string name = key.empty() || !key[0] ? std::string() : *key[0];
    // Levels that are absent or empty add no "@".
    for (std::size_t i = 1; i < key.size(); ++i)
        if (key[i] && !key[i]->empty()) name += "@" + *key[i];
    std::string reason = "sample \"" + name + "\" is named twice";
    if (first_line && second_line)
        reason += ", on lines " + std::to_string(first_line) + " and " + std::to_string(second_line);
    return reason + "; a marker file names each sample once";
}

// Places the entries again from their stored hashes, without comparing keys, since they are
// already distinct. `size` must be a power of two larger than the number of entries.
void EntryCollector::rehash(std::size_t size) {
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < hashes_.size(); ++k) {
        std::size_t i = hashes_[k] & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = static_cast<std::uint32_t>(k + 1);
    }
}

SequenceColumn EntryCollector::column(std::string name, KeyLevels levels) && {
    // The collector is spent after this: the index is cleared and the keys and cells move into the
    // column.
    slots_ = {};
    hashes_ = {};
    return SequenceColumn(std::move(name), std::move(levels), std::move(keys_), std::move(cells_));
}

namespace {
thread_local RecordCounting* active_counting = nullptr;
}  // namespace

// Remembers the counting that was active before, so that countings can nest. One unsuitable byte
// empties the whole set: "N-" can be counted, "N " counts nothing.
RecordCounting::RecordCounting(std::string_view set) : bytes_(set), outer_(active_counting) {
    for (const char c : set)
        if (static_cast<unsigned char>(c) >= 0x80 || is_ascii_space(static_cast<unsigned char>(c)))
            bytes_ = CountedBytes({});
    active_counting = this;
}

// Countings on a thread must end in the reverse order of their start, or the wrong one would
// become active again.
RecordCounting::~RecordCounting() { active_counting = outer_; }

// Looks at the innermost counting only; if that one cannot count, an outer one is not used
// instead.
RecordCounting* RecordCounting::active() {
    return active_counting && active_counting->bytes_.usable() ? active_counting : nullptr;
}

void RecordCounting::keep(const SequenceColumn& column, std::vector<std::size_t> counts) {
    require(counts.size() == column.size(), "RecordCounting::keep: one count per row");
    cells_ = column.shared_cells();
    counts_ = std::move(counts);
}

const std::vector<std::size_t>* RecordCounting::counts_of(const SequenceColumn& column) const {
    // Compares the identity of the cells, not their contents: a column sharing them matches, an
    // equal one with cells of its own does not. Before keep() there is no match.
    return cells_ && column.shared_cells() == cells_ ? &counts_ : nullptr;
}

void write_records(TextOutput& out, const SequenceRows& rows,
                   const std::function<void(std::string_view)>& write_piece) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.write(">");
        out.write(sample_name(rows.key(i)));
        out.write("\n");
        // `write_piece` has to write to `out` itself; nothing is put between pieces, so "AC" and
        // "GT" written unchanged give the line "ACGT".
        rows.for_each_piece(i, write_piece);
        out.write("\n");
    }
}

}  // namespace seqloom::formats
