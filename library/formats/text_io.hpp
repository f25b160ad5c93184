#pragma once
// Reading and writing text the way every format module does: UTF-8 bytes are
// carried through unchanged (undecodable ones too), LF, CR LF and lone CR all
// read as one line feed, and output lines end with "\n".

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seqloom::formats {

// Reads lines from a file or from text in memory, in large blocks. A line
// returned by next() stays valid until the following call.
class LineReader {
public:
    // IOError naming the file when it cannot be opened.
    explicit LineReader(const std::filesystem::path& path);
    // Text already in memory (a ZIP member); `name` is used in messages.
    LineReader(std::string text, std::string name);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end; nullopt at the end of the text. A
    // final line without a line end is still a line; an empty text has none.
    std::optional<std::string_view> next();
    // 1-based number of the line last returned.
    std::size_t line_number() const { return line_number_; }
    const std::string& name() const { return name_; }

private:
    bool fill();  // reads the next block; false at the end of the file

    std::FILE* file_ = nullptr;
    std::string name_;
    std::string buffer_;
    std::size_t start_ = 0;  // unread part of buffer_ begins here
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

// Buffered output to a file; close() reports write errors (IOError naming the
// file). A writer that is destroyed without close() discards nothing it
// buffered but cannot report failures.
class TextFileWriter {
public:
    explicit TextFileWriter(const std::filesystem::path& path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void write(std::string_view text);
    TextFileWriter& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    void close();

private:
    void flush_buffer();

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    std::string buffer_;
};

}  // namespace seqloom::formats
