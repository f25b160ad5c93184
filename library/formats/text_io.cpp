#include "library/formats/text_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/byte_hits.hpp"
#include "core/cancel.hpp"
#include "core/cpu_features.hpp"
#include "core/error.hpp"
#include "core/large_buffer.hpp"

namespace seqloom::formats {

namespace {

constexpr std::size_t kBlock = 1 << 20;
// read_all() reads at most this much between two cancellation points.
constexpr std::size_t kCancelSlice = std::size_t{64} << 20;

[[noreturn]] void io_failure(const std::string& what, const std::string& name) {
    throw IOError(what + " \"" + name + "\": " + std::strerror(errno), name);
}

}  // namespace

namespace {

// Read straight into the caller's buffer: the readers ask for large blocks,
// and a stdio stream would add a buffer of its own per file opened (detecting
// a folder opens every file in it).
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : ByteSource(path.string()) {
        do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) io_failure("Cannot open", name());
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() override { ::close(fd_); }

    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) io_failure("Cannot read", name());
        }
    }
    std::optional<std::uint64_t> size_hint() const override { return size_; }
    bool size_is_exact() const override { return size_.has_value(); }

private:
    int fd_ = -1;
    std::optional<std::uint64_t> size_;
};

}  // namespace

std::unique_ptr<ByteSource> open_file_source(const std::filesystem::path& path) {
    return std::make_unique<FileSource>(path);
}

LineReader::LineReader(const std::filesystem::path& path) : LineReader(open_file_source(path)) {}

SharedText read_all(ByteSource& source) {
    const auto hint = source.size_hint();
    // One byte more than announced, so that a source of exactly that size ends
    // without another allocation.
    std::size_t capacity = hint && *hint < (std::uint64_t{1} << 62) ? static_cast<std::size_t>(*hint) + 1 : kBlock;
    SharedText text;
    try {
        // Only a size that is a fact is committed up front; a claim costs
        // address space at most.
        text.data = source.size_is_exact() ? text_buffer(capacity) : std::make_shared_for_overwrite<char[]>(capacity);
    } catch (const std::bad_alloc&) {
        capacity = kBlock;  // no real size: grow as the data comes
        text.data = std::make_shared_for_overwrite<char[]>(capacity);
    }
    for (;;) {
        if (text.size == capacity) {
            const std::size_t larger = capacity * 2;
            auto grown = std::make_shared_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), text.data.get(), text.size);
            text.data = std::move(grown);
            capacity = larger;
        }
        // A large file is read in slices, so that a cancel stops it midway.
        cancel_point();
        const std::size_t got =
            source.read(text.data.get() + text.size, std::min(capacity - text.size, kCancelSlice));
        if (got == 0) return text;
        text.size += got;
    }
}

namespace {

bool ends_line(unsigned char c) { return c == '\n' || c == '\r'; }

template <std::size_t Members>
std::size_t until_line_end_plain(const char* text, std::size_t n, const std::array<unsigned char, 8>& set,
                                 std::size_t& count) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0, total = 0;
    for (; i < n && !ends_line(p[i]); ++i) {
        bool hit = false;
        for (std::size_t k = 0; k < Members; ++k) hit |= p[i] == set[k];
        total += hit;
    }
    count = total;
    return i;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] inline __m256i line_ends(__m256i v, __m256i lf, __m256i cr) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr));
}

// One bit per byte of 64: `low` the first 32, `high` the next.
[[gnu::target("avx2")]] inline std::uint64_t byte_mask(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// 64 bytes a step: two loads compared with LF and CR and with each member.
template <std::size_t Members>
[[gnu::target("avx2,popcnt")]] std::size_t until_line_end_avx2(const char* text, std::size_t n,
                                                              const std::array<unsigned char, 8>& set,
                                                              std::size_t& count) {
    __m256i members[Members];
    for (std::size_t k = 0; k < Members; ++k) members[k] = _mm256_set1_epi8(static_cast<char>(set[k]));
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    std::size_t i = 0, total = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 32));
        const __m256i end_low = line_ends(low, lf, cr), end_high = line_ends(high, lf, cr);
        const std::uint64_t found =
            byte_mask(byte_hits::members<Members>(low, members), byte_hits::members<Members>(high, members));
        const __m256i any = _mm256_or_si256(end_low, end_high);
        if (!_mm256_testz_si256(any, any)) {
            const int at = std::countr_zero(byte_mask(end_low, end_high));
            count = total + static_cast<std::size_t>(std::popcount(found & ((std::uint64_t{1} << at) - 1)));
            return i + static_cast<std::size_t>(at);
        }
        total += static_cast<std::size_t>(std::popcount(found));
    }
    std::size_t rest = 0;
    const std::size_t end = i + until_line_end_plain<Members>(text + i, n - i, set, rest);
    count = total + rest;
    return end;
}
#endif

}  // namespace

CountedBytes::CountedBytes(std::string_view set) : set_(set) {
    if (!set_.usable()) return;
#if defined(__x86_64__)
    if (cpu_has_avx2()) {
        scan_ = set_.size() <= 4 ? &until_line_end_avx2<4> : &until_line_end_avx2<8>;
        return;
    }
#endif
    scan_ = set_.size() <= 4 ? &until_line_end_plain<4> : &until_line_end_plain<8>;
}

std::size_t CountedBytes::count(std::string_view text) const {
    std::size_t total = 0;
    for (const char c : text) total += members().find(c) != std::string_view::npos;
    return total;
}

// bench_byte_counting (64 MB of 60-byte lines): 6.6 GB/s of lines split and
// counted, in one run.
std::optional<std::string_view> LineReader::next_counting(const CountedBytes& counted, std::size_t& count) {
    if (!counted.usable()) {
        count = 0;
        return next();
    }
    if (skip_lf_ && start_ < size_) {  // the line before ended in CR
        skip_lf_ = false;
        if (data_[start_] == '\n') ++start_;
    }
    if (!skip_lf_ && start_ < size_) {
        const char* begin = data_ + start_;
        std::size_t members = 0;
        const std::size_t length = counted.until_line_end(begin, size_ - start_, members);
        if (length < size_ - start_) {
            const std::size_t at = start_ + length;
            // No CR before `at`: a CR found ahead earlier is this one or
            // already passed, and the search for the next goes on after it.
            if (cr_ == std::string::npos || cr_ <= at) {
                cr_ = std::string::npos;
                cr_scanned_ = std::max(cr_scanned_, at + 1);
            }
            if (data_[at] == '\r') skip_lf_ = true;
            start_ = at + 1;
            count_line();
            count = members;
            return std::string_view(begin, length);
        }
    }
    // A line that runs into the next block, a CR at a block's end, the end.
    const auto line = next();
    count = line ? counted.count(*line) : 0;
    return line;
}

LineReader::LineReader(std::string text, std::string name)
    : name_(std::move(name)), buffer_(std::move(text)), data_(buffer_.data()), size_(buffer_.size()), eof_(true) {}

LineReader::LineReader(SharedText text, std::string name)
    : name_(std::move(name)), shared_(std::move(text)), data_(shared_.data.get()), size_(shared_.size), eof_(true) {}

LineReader::LineReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), name_(source_->name()) {}

LineReader::~LineReader() = default;

std::optional<std::uint64_t> LineReader::size_hint() const {
    if (source_) return source_->size_hint();
    return size_;
}

bool LineReader::fill() {
    if (eof_) return false;
    // Sized once (resizing per block would clear it each time), and no larger
    // than a small file needs: folders of many small files are common.
    if (buffer_.empty()) {
        const auto hint = source_->size_hint();
        buffer_.resize(hint ? std::clamp<std::size_t>(static_cast<std::size_t>(*hint) + 1, 4096, kBlock) : kBlock);
        data_ = buffer_.data();
    }
    cancel_point();
    const std::size_t block = buffer_.size();
    std::size_t n = 0;
    // Fill the whole block: short reads (a ZIP member) are not the end.
    while (n < block) {
        const std::size_t got = source_->read(buffer_.data() + n, block - n);
        if (got == 0) {
            eof_ = true;
            break;
        }
        n += got;
    }
    size_ = n;
    start_ = 0;
    cr_ = std::string::npos;
    cr_scanned_ = 0;
    return n > 0;
}

std::size_t LineReader::cr_before(std::size_t limit) {
    if (cr_ != std::string::npos) {
        if (cr_ >= start_) return cr_ < limit ? cr_ : std::string::npos;
        cr_ = std::string::npos;  // passed
    }
    // Scan ahead in windows: one call covers many short lines, and a long
    // line is scanned while it is still in the cache from the LF search.
    constexpr std::size_t kWindow = 64 << 10;
    if (cr_scanned_ < start_) cr_scanned_ = start_;
    while (cr_scanned_ < limit) {
        const std::size_t to = std::min(size_, std::max(limit, cr_scanned_ + kWindow));
        const void* found = std::memchr(data_ + cr_scanned_, '\r', to - cr_scanned_);
        if (found) {
            cr_ = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
            cr_scanned_ = cr_ + 1;
            return cr_ < limit ? cr_ : std::string::npos;
        }
        cr_scanned_ = to;
    }
    return std::string::npos;
}

std::optional<std::string_view> LineReader::next_slow() {
    line_.clear();
    bool partial = false;  // line_ holds the beginning of the line
    for (;;) {
        if (start_ >= size_) {
            if (!fill()) {
                if (!partial) return std::nullopt;
                count_line();
                return std::string_view(line_);
            }
        }
        if (skip_lf_) {
            skip_lf_ = false;
            if (data_[start_] == '\n') {
                ++start_;
                continue;
            }
        }
        const char* begin = data_ + start_;
        const std::size_t left = size_ - start_;
        const char* end = static_cast<const char*>(std::memchr(begin, '\n', left));
        const std::size_t cr = cr_before(end ? static_cast<std::size_t>(end - data_) : size_);
        if (cr != std::string::npos) end = data_ + cr;
        if (!end) {
            line_.append(begin, left);
            partial = true;
            start_ = size_;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(end - begin);
        start_ += length + 1;
        if (*end == '\r') skip_lf_ = true;
        count_line();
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

namespace {

// The buffer of the last writer closed on this thread: writing many files one
// after another reuses one buffer instead of faulting in a fresh one each time.
thread_local std::string spare_buffer;

}  // namespace

// Pieces gathered into one write call at most, and kept texts shorter than
// this are copied (a call per few bytes would cost more than the copy).
constexpr std::size_t kMaxPieces = 1024;
constexpr std::size_t kCopyBelow = 256;

TextFileWriter::TextFileWriter(const std::filesystem::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) io_failure("Cannot write", path.string());
    buffer_.swap(spare_buffer);
    buffer_.clear();
    buffer_.reserve(kBlock);
    pending_.reserve(kMaxPieces);
}

TextFileWriter::~TextFileWriter() {
    if (fd_ >= 0) {
        if (!kept_pending_) {
            try {
                flush();
            } catch (const IOError&) {
                // Nobody is left to tell; the output was never completed.
            }
        }
        ::close(fd_);
    }
    buffer_.clear();
    if (buffer_.capacity() > spare_buffer.capacity()) buffer_.swap(spare_buffer);
}

void TextFileWriter::write_through(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = errno != 0 ? errno : EIO;
            io_failure("Cannot write", path_.string());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void TextFileWriter::flush() {
    std::vector<iovec> batch;
    batch.reserve(std::min(pending_.size(), kMaxPieces));
    std::size_t next = 0;
    const auto clear = [&] {
        pending_.clear();
        pending_bytes_ = 0;
        kept_pending_ = false;
        buffer_.clear();
    };
    while (next < pending_.size()) {
        batch.clear();
        for (std::size_t i = next; i < pending_.size() && batch.size() < kMaxPieces; ++i)
            batch.push_back({const_cast<char*>(pending_[i].data), pending_[i].size});
        std::size_t done = 0;
        while (done < batch.size()) {
            const ssize_t n = ::writev(fd_, batch.data() + done, static_cast<int>(batch.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = errno;
                clear();
                failed_ = error != 0 ? error : EIO;
                errno = failed_;
                io_failure("Cannot write", path_.string());
            }
            // A short write leaves part of the batch; carry on where it stopped.
            auto left = static_cast<std::size_t>(n);
            while (done < batch.size() && left >= batch[done].iov_len) left -= batch[done++].iov_len;
            if (left > 0) {
                batch[done].iov_base = static_cast<char*>(batch[done].iov_base) + left;
                batch[done].iov_len -= left;
            }
        }
        next += batch.size();
    }
    clear();
}

void TextFileWriter::add_piece(const char* data, std::size_t size) {
    if (size == 0) return;
    if (!pending_.empty() && pending_.back().data + pending_.back().size == data)
        pending_.back().size += size;
    else
        pending_.push_back({data, size});
    pending_bytes_ += size;
    if (pending_.size() >= kMaxPieces || pending_bytes_ >= kBlock) flush();
}

void TextFileWriter::check_open() const {
    if (fd_ < 0) throw IOError("Cannot write \"" + path_.string() + "\": already closed", path_.string());
}

void TextFileWriter::write(std::string_view text) {
    check_open();
    if (buffer_.size() + text.size() > buffer_.capacity()) flush();
    if (text.size() >= buffer_.capacity()) {
        flush();
        write_through(text.data(), text.size());
        return;
    }
    // Within the capacity: the buffer does not move, so earlier pieces stay valid.
    const char* at = buffer_.data() + buffer_.size();
    buffer_.append(text);
    add_piece(at, text.size());
}

void TextFileWriter::write_kept(std::string_view text) {
    if (text.size() < kCopyBelow) {
        write(text);
        return;
    }
    check_open();
    kept_pending_ = true;
    add_piece(text.data(), text.size());
}

void TextFileWriter::close() {
    if (fd_ < 0) return;
    try {
        flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    const int fd = fd_;
    fd_ = -1;
    // A write that failed earlier still fails the output, even if the caller
    // went on after that error.
    if (::close(fd) != 0) io_failure("Cannot write", path_.string());
    if (failed_ != 0) {
        errno = failed_;
        io_failure("Cannot write", path_.string());
    }
}

}  // namespace seqloom::formats
