#pragma once
// Reading and writing text the way every format module does: UTF-8 bytes are
// carried through unchanged (undecodable ones too), LF, CR LF and lone CR all
// read as one line feed, and output lines end with "\n".

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/small_byte_set.hpp"

namespace seqloom::formats {

// Raw bytes of a file, a ZIP member or any other input, read block by block.
class ByteSource {
public:
    explicit ByteSource(std::string name) : name_(std::move(name)) {}
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Up to `size` bytes into `buffer`; 0 only at the end. Read failures throw
    // an error naming the source.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The number of bytes the source announces before reading, when it knows
    // one (a file's size); a hint only, never trusted as a limit.
    virtual std::optional<std::uint64_t> size_hint() const { return std::nullopt; }
    // True when size_hint() is a fact (a regular file's size), not a claim.
    virtual bool size_is_exact() const { return false; }
    // The source as messages show it.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// A file's bytes; IOError naming the file when it cannot be opened.
std::unique_ptr<ByteSource> open_file_source(const std::filesystem::path& path);

// The whole text of a source in one shared buffer, as read (line ends untouched).
struct SharedText {
    std::shared_ptr<char[]> data;
    std::size_t size = 0;
};
// Reads everything in one buffer sized by the source's size hint (grown when
// the hint falls short); read errors as the source gives them.
SharedText read_all(ByteSource& source);

// Up to eight bytes that a LineReader counts in the lines it returns (see
// LineReader::next_counting).
class CountedBytes {
public:
    // The bytes of `set`: usable() is false for an empty set or one of more
    // than eight different bytes.
    explicit CountedBytes(std::string_view set);
    bool usable() const { return set_.usable(); }
    std::string_view members() const { return set_.members(); }
    // Members in `text`, byte by byte.
    std::size_t count(std::string_view text) const;
    // For a usable set: the offset of the first LF or CR in the `n` bytes at
    // `p` (n when there is none), and in `count` the members before it: one
    // pass for both, many bytes a step where the processor can.
    std::size_t until_line_end(const char* p, std::size_t n, std::size_t& count) const {
        return scan_(p, n, set_.padded(), count);
    }

private:
    using Scan = std::size_t (*)(const char*, std::size_t, const std::array<unsigned char, 8>&, std::size_t&);
    SmallByteSet set_;
    Scan scan_ = nullptr;
};

// Reads lines from a file or from text in memory, in large blocks. A line
// returned by next() stays valid until the following call.
class LineReader {
public:
    // IOError naming the file when it cannot be opened.
    explicit LineReader(const std::filesystem::path& path);
    // Text already in memory; `name` is used in messages.
    LineReader(std::string text, std::string name);
    // Any byte source (a ZIP member).
    explicit LineReader(std::unique_ptr<ByteSource> source);
    // Text in a shared buffer. Lines are views into it that stay valid, and
    // the caller may rewrite the buffer before the start of the line last
    // returned (parsers move sequences together in place).
    LineReader(SharedText text, std::string name);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end; nullopt at the end of the text. A
    // final line without a line end is still a line; an empty text has none.
    std::optional<std::string_view> next() {
        // Inline for the common case: the line ends with LF ahead, and the CR
        // search has already passed its end without finding one before it.
        if (!skip_lf_ && start_ < size_) {
            const char* begin = data_ + start_;
            const auto* end = static_cast<const char*>(std::memchr(begin, '\n', size_ - start_));
            if (end) {
                const auto at = static_cast<std::size_t>(end - data_);
                if (cr_ == std::string::npos ? cr_scanned_ >= at : cr_ >= at) {
                    start_ = at + 1;
                    count_line();
                    return std::string_view(begin, static_cast<std::size_t>(end - begin));
                }
            }
        }
        return next_slow();
    }
    // next(), with the number of bytes of `counted` in the line (0 for a set
    // that is not usable): on lines within a block one pass finds the end and
    // counts.
    std::optional<std::string_view> next_counting(const CountedBytes& counted, std::size_t& count);
    // 1-based number of the line last returned.
    std::size_t line_number() const { return line_number_; }
    const std::string& name() const { return name_; }
    // The expected size of the whole text, when known (see ByteSource).
    std::optional<std::uint64_t> size_hint() const;
    // The shared buffer of a reader made from one, else nullptr.
    const SharedText* shared_text() const { return shared_.data ? &shared_ : nullptr; }

private:
    // Counts a line returned; every 64Ki lines a cancellation point, so that
    // a cancel stops the parsing of a large text midway.
    void count_line() {
        if ((++line_number_ & 0xFFFF) == 0) [[unlikely]]
            cancel_point();
    }
    std::optional<std::string_view> next_slow();
    bool fill();  // reads the next block; false at the end of the file
    std::size_t cr_before(std::size_t limit);  // the first CR in [start_, limit), or npos

    std::unique_ptr<ByteSource> source_;
    std::string name_;
    std::string buffer_;     // the block, or the text given as a string
    SharedText shared_;      // the text given as a shared buffer
    const char* data_ = nullptr;  // the text being split: buffer_ or shared_
    std::size_t size_ = 0;   // bytes at data_ in use
    std::size_t start_ = 0;  // unread part of data_ begins here
    // The next CR found ahead (npos: none known) and how far the block has
    // been searched for one.
    std::size_t cr_ = std::string::npos;
    std::size_t cr_scanned_ = 0;
    bool eof_ = false;
    bool skip_lf_ = false;   // the last line ended in CR: a following LF belongs to it
    std::string line_;       // a line that crossed a block boundary
    std::size_t line_number_ = 0;
};

// The whole text of a file with line ends turned into "\n"; IOError naming the
// file when it cannot be read.
std::string read_text(const std::filesystem::path& path);
// The same conversion for text in memory.
std::string normalize_line_ends(std::string_view text);

// Where text is written: a file or a ZIP member. close() completes the output
// and reports failures; an output destroyed without close() is incomplete.
class TextOutput {
public:
    virtual ~TextOutput() = default;
    virtual void write(std::string_view text) = 0;
    // Text that stays valid and unchanged until release_kept(), close() or the
    // end of the output, whichever comes first: an output may send it on
    // without copying it. Sequences written from a table that outlives the
    // output go this way.
    virtual void write_kept(std::string_view text) { write(text); }
    // Whatever went to write_kept may go away after this call.
    virtual void release_kept() {}
    virtual void close() = 0;
    TextOutput& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
};

// Buffered output to a file; close() reports write errors (IOError naming the
// file). Short texts are copied into a buffer, kept texts are gathered as they
// are and written together with it. A writer destroyed without close() writes
// what it buffered unless kept text is among it (that text may be gone with
// whatever failed); it cannot report failures.
class TextFileWriter : public TextOutput {
public:
    explicit TextFileWriter(const std::filesystem::path& path);
    ~TextFileWriter() override;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void write(std::string_view text) override;
    void write_kept(std::string_view text) override;
    void release_kept() override { flush(); }
    TextFileWriter& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    void close() override;

private:
    void check_open() const;
    void add_piece(const char* data, std::size_t size);
    void flush();
    void write_through(const char* data, std::size_t size);

    int fd_ = -1;
    std::filesystem::path path_;
    std::string buffer_;  // copied text; never grows past its capacity between flushes
    struct Piece {
        const char* data;
        std::size_t size;
    };
    std::vector<Piece> pending_;
    std::size_t pending_bytes_ = 0;
    bool kept_pending_ = false;
    int failed_ = 0;  // errno of a failed write, if any
};

}  // namespace seqloom::formats
