#include "library/formats/text_io.hpp"

#include <cerrno>
#include <cstring>

#include "core/error.hpp"

namespace seqloom::formats {

namespace {

constexpr std::size_t kBlock = 1 << 20;

[[noreturn]] void io_failure(const std::string& what, const std::string& name) {
    throw IOError(what + " \"" + name + "\": " + std::strerror(errno));
}

}  // namespace

LineReader::LineReader(const std::filesystem::path& path) : name_(path.string()) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) io_failure("Cannot open", name_);
}

LineReader::LineReader(std::string text, std::string name)
    : name_(std::move(name)), buffer_(std::move(text)), eof_(true) {}

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

bool LineReader::fill() {
    if (eof_) return false;
    buffer_.resize(kBlock);
    const std::size_t n = std::fread(buffer_.data(), 1, kBlock, file_);
    if (n < kBlock) {
        if (std::ferror(file_)) io_failure("Cannot read", name_);
        eof_ = true;
    }
    buffer_.resize(n);
    start_ = 0;
    return n > 0;
}

std::optional<std::string_view> LineReader::next() {
    line_.clear();
    bool partial = false;  // line_ holds the beginning of the line
    for (;;) {
        if (start_ >= buffer_.size()) {
            if (!fill()) {
                if (!partial) return std::nullopt;
                ++line_number_;
                return std::string_view(line_);
            }
        }
        if (skip_lf_) {
            skip_lf_ = false;
            if (buffer_[start_] == '\n') {
                ++start_;
                continue;
            }
        }
        const char* begin = buffer_.data() + start_;
        const std::size_t left = buffer_.size() - start_;
        const void* lf = std::memchr(begin, '\n', left);
        const void* cr = std::memchr(begin, '\r', lf ? static_cast<const char*>(lf) - begin : left);
        const char* end = static_cast<const char*>(cr ? cr : lf);
        if (!end) {
            line_.append(begin, left);
            partial = true;
            start_ = buffer_.size();
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(end - begin);
        start_ += length + 1;
        if (*end == '\r') skip_lf_ = true;
        ++line_number_;
        if (partial) {
            line_.append(begin, length);
            return std::string_view(line_);
        }
        return std::string_view(begin, length);
    }
}

std::string normalize_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string read_text(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) io_failure("Cannot open", path.string());
    std::string data;
    char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) data.append(block, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) io_failure("Cannot read", path.string());
    if (data.find('\r') == std::string::npos) return data;
    return normalize_line_ends(data);
}

TextFileWriter::TextFileWriter(const std::filesystem::path& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) io_failure("Cannot write", path.string());
    buffer_.reserve(kBlock);
}

TextFileWriter::~TextFileWriter() {
    if (file_) {
        flush_buffer();
        std::fclose(file_);
    }
}

void TextFileWriter::flush_buffer() {
    if (buffer_.empty()) return;
    const std::size_t n = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    const bool complete = n == buffer_.size();
    buffer_.clear();
    if (!complete) io_failure("Cannot write", path_.string());
}

void TextFileWriter::write(std::string_view text) {
    if (!file_) throw IOError("Cannot write \"" + path_.string() + "\": already closed");
    if (buffer_.size() + text.size() > kBlock) flush_buffer();
    if (text.size() >= kBlock) {
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) io_failure("Cannot write", path_.string());
        return;
    }
    buffer_.append(text);
}

void TextFileWriter::close() {
    if (!file_) return;
    flush_buffer();
    std::FILE* f = file_;
    file_ = nullptr;
    const bool failed = std::ferror(f) || std::fflush(f) != 0;
    if (std::fclose(f) != 0 || failed) io_failure("Cannot write", path_.string());
}

}  // namespace seqloom::formats
