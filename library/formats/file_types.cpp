#include "library/formats/file_types.hpp"

#include <cerrno>
#include <memory>
#include <system_error>
#include <tuple>

#include "library/formats/format_errors.hpp"
#include "library/formats/path_like.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/zip_path.hpp"

namespace seqloom {

namespace formats {

namespace {

// Bytes one at a time, CR LF and lone CR read as "\n", in small blocks so
// that a test reads no further than it needs and never holds a whole line.
// A test gives up after kBudget bytes (the scanner then reads as the end and
// gave_up() is true): no text format needs that many before deciding, and a
// huge file without line ends (a disk image of zeros) must not be read whole.
class Scanner {
public:
    static constexpr std::size_t kBudget = 64 << 20;

    explicit Scanner(ByteSource& source) : source_(source), buffer_(first_) {}
    Scanner(const Scanner&) = delete;  // buffer_ may point into it
    Scanner& operator=(const Scanner&) = delete;

    bool gave_up() const { return gave_up_; }

    int get() {
        const int c = raw();
        if (c == '\r') {
            if (peek_raw() == '\n') ++pos_;
            return '\n';
        }
        return c;
    }

    // Reads up to and including the next line end.
    void skip_line() {
        for (int c = get(); c != -1 && c != '\n'; c = get()) {
        }
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    // Most tests decide on the first line: a folder of thousands of files is
    // detected by reading a page of each.
    static constexpr std::size_t kFirstBlock = 4096;

    bool fill() {
        if (eof_) return false;
        if (consumed_ >= kBudget) {
            gave_up_ = eof_ = true;
            return false;
        }
        if (consumed_ > 0 && !more_) {
            more_ = std::make_unique<char[]>(kBlock);
            buffer_ = more_.get();
        }
        size_ = source_.read(buffer_, consumed_ == 0 ? kFirstBlock : kBlock);
        consumed_ += size_;
        pos_ = 0;
        eof_ = size_ == 0;
        return !eof_;
    }
    int raw() {
        if (pos_ == size_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    int peek_raw() {
        if (pos_ == size_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }

    ByteSource& source_;
    // The first block lies in the scanner: most files are decided by it, and
    // a folder is detected by scanning each of its files.
    char first_[kFirstBlock];
    std::unique_ptr<char[]> more_;
    char* buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    std::size_t consumed_ = 0;
    bool eof_ = false;
    bool gave_up_ = false;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }
// White space inside a line (the line end is handled by the callers).
bool is_blank(int c) { return c != -1 && c != '\n' && is_ascii_space(static_cast<unsigned char>(c)); }

}  // namespace

bool is_nexus(ByteSource& source) {
    Scanner in(source);
    // NEXUS keywords are case-insensitive, the magic word too (#nexus, #Nexus).
    for (const char expected : std::string_view("#NEXUS")) {
        int c = in.get();
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c != static_cast<unsigned char>(expected)) return false;
    }
    return true;
}

bool is_fasta(ByteSource& source) { return Scanner(source).get() == '>'; }

bool is_phylip(ByteSource& source) {
    // The first line: blanks, digits, blanks, digits, blanks.
    Scanner in(source);
    int c = in.get();
    while (is_blank(c)) c = in.get();
    if (!is_digit(c)) return false;
    while (is_digit(c)) c = in.get();
    if (!is_blank(c)) return false;
    while (is_blank(c)) c = in.get();
    if (!is_digit(c)) return false;
    while (is_digit(c)) c = in.get();
    while (is_blank(c)) c = in.get();
    return (c == -1 && !in.gave_up()) || c == '\n';
}

bool is_tab(ByteSource& source) {
    // The first line with its line end, split at tabs: two or more pieces,
    // none empty. The line end belongs to the last piece.
    Scanner in(source);
    std::size_t tabs = 0;
    std::size_t piece = 0;  // length of the current piece
    for (int c = in.get(); c != -1; c = in.get()) {
        if (c == '\t') {
            if (piece == 0) return false;
            ++tabs;
            piece = 0;
            continue;
        }
        ++piece;
        if (c == '\n') break;
    }
    return tabs >= 1 && piece > 0 && !in.gave_up();
}

bool is_ali(ByteSource& source) {
    // Past comment lines and empty (or blank) lines, the first line is a header.
    Scanner in(source);
    for (;;) {
        int c = in.get();
        if (c == '#') {
            in.skip_line();
            continue;
        }
        if (c == '>') return true;
        while (is_blank(c)) c = in.get();
        if (c != '\n') return false;
    }
}

}  // namespace formats

namespace {

using FileTest = bool (*)(formats::ByteSource&);

bool file_passes(const PathLike& path, FileTest test) {
    auto source = open_bytes(path);
    return test(*source);
}

// Every entry of the folder is a file that passes the File test.
bool every_entry_passes(const PathLike& folder, FileTest test) {
    for (const PathLike& entry : iterdir(folder))
        if (!is_file(entry) || !file_passes(entry, test)) return false;
    return true;
}

FormatTest file_test(FileTest test) {
    return [test](const PathLike& path) { return file_passes(path, test); };
}

FormatTest directory_test(FileTest test) {
    return [test](const PathLike& path) { return every_entry_passes(path, test); };
}

FormatTest archive_test(FileTest test) {
    return [test](const PathLike& path) {
        if (const auto* file = std::get_if<std::filesystem::path>(&path))
            return every_entry_passes(ZipPath::open(*file), test);
        return every_entry_passes(path, test);  // a folder level of an open archive
    };
}

struct TestRegistry {
    std::vector<std::tuple<FileType, FileFormat, FormatTest>> entries;

    void add(FileType type, FileFormat format, FormatTest test) {
        for (auto& [t, f, existing] : entries) {
            if (t == type && f == format) {
                existing = std::move(test);
                return;
            }
        }
        entries.emplace_back(type, format, std::move(test));
    }
};

TestRegistry& test_registry() {
    static TestRegistry registry = [] {
        TestRegistry r;
        r.add(FileType::File, FileFormat::Nexus, file_test(&formats::is_nexus));
        r.add(FileType::File, FileFormat::Fasta, file_test(&formats::is_fasta));
        r.add(FileType::File, FileFormat::Phylip, file_test(&formats::is_phylip));
        r.add(FileType::File, FileFormat::Tab, file_test(&formats::is_tab));
        r.add(FileType::File, FileFormat::Ali, file_test(&formats::is_ali));
        r.add(FileType::Directory, FileFormat::Fasta, directory_test(&formats::is_fasta));
        r.add(FileType::Directory, FileFormat::Phylip, directory_test(&formats::is_phylip));
        r.add(FileType::Directory, FileFormat::Ali, directory_test(&formats::is_ali));
        r.add(FileType::ZipArchive, FileFormat::Fasta, archive_test(&formats::is_fasta));
        r.add(FileType::ZipArchive, FileFormat::Phylip, archive_test(&formats::is_phylip));
        r.add(FileType::ZipArchive, FileFormat::Ali, archive_test(&formats::is_ali));
        return r;
    }();
    return registry;
}

}  // namespace

void register_test(FileType type, FileFormat format, FormatTest test) {
    test_registry().add(type, format, std::move(test));
}

std::vector<FileFormat> registered_tests(FileType type) {
    std::vector<FileFormat> out;
    for (const auto& [t, f, test] : test_registry().entries)
        if (t == type) out.push_back(f);
    return out;
}

FileType autodetect_type(const PathLike& path) {
    if (const auto* zip = std::get_if<ZipPath>(&path)) {
        if (zip->is_dir()) return FileType::Directory;
        if (zip->is_file()) return FileType::File;
        throw FileNotFound(zip->string());
    }
    const auto& file = std::get<std::filesystem::path>(path);
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found ||
        (ec && (ec.value() == ENOENT || ec.value() == ENOTDIR || ec.value() == ELOOP)))
        throw FileNotFound(file.string());
    if (ec) throw IOError("Cannot access " + file.string() + ": " + ec.message(), file.string());
    if (std::filesystem::is_directory(status)) return FileType::Directory;
    if (std::filesystem::is_regular_file(status))
        return ZipArchive::probe(file) == ZipArchive::Probe::Zip ? FileType::ZipArchive : FileType::File;
    throw UnknownFileType(file.string());
}

namespace {

constexpr const char* kFormatsRead =
    "FASTA, PHYLIP, ALI, NEXUS or a tab-separated table, or a folder or ZIP archive of FASTA, PHYLIP or ALI files";

// Why a file is none of the formats, from its first bytes.
std::string file_reason(const PathLike& path) {
    auto source = open_bytes(path);
    unsigned char head[4] = {};
    std::size_t n = 0;
    while (n < sizeof head) {
        const std::size_t got = source->read(reinterpret_cast<char*>(head) + n, sizeof head - n);
        if (got == 0) break;
        n += got;
    }
    if (n == 0) return "the file is empty";
    const bool utf16_mark = n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    const bool utf16_text = n >= 2 && ((head[0] != 0 && head[1] == 0) || (head[0] == 0 && head[1] != 0));
    if (utf16_mark || utf16_text) return "it is UTF-16 text; save it as UTF-8";
    return std::string("it is not a format Seqloom reads (") + kFormatsRead + ")";
}

std::string special_file(const std::filesystem::path& path) {
    std::error_code ec;
    switch (std::filesystem::status(path, ec).type()) {
        case std::filesystem::file_type::fifo: return "a named pipe";
        case std::filesystem::file_type::socket: return "a socket";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block: return "a device";
        case std::filesystem::file_type::directory: return "a folder (markers are read from the folder itself, not from folders in it)";
        case std::filesystem::file_type::not_found: return "a link that leads nowhere";
        default: return "not a file";
    }
}

// Why a folder or an archive is none of the formats: the first entry that
// stops it, or the mix of formats of its files.
std::string container_reason(const PathLike& path, FileType type) {
    // An archive is opened once, for its member names and its root.
    const PathLike folder = type == FileType::ZipArchive && std::holds_alternative<std::filesystem::path>(path)
                                ? PathLike(ZipPath::open(std::get<std::filesystem::path>(path)))
                                : path;
    if (const auto* root = std::get_if<ZipPath>(&folder); root && type == FileType::ZipArchive) {
        const auto& archive = root->archive();
        for (std::size_t i = 0; i < archive->member_count(); ++i) {
            const std::string& name = archive->member_name(i);
            if (!name.empty() && (name.front() == '/' || name == ".." || name.rfind("../", 0) == 0 ||
                                  name.find("/../") != std::string::npos))
                return "its member \"" + name + "\" would leave the archive";
        }
    }
    const std::vector<PathLike> entries = iterdir(folder);
    for (const PathLike& entry : entries) {
        if (is_file(entry)) continue;
        if (const auto* p = std::get_if<std::filesystem::path>(&entry)) {
            const std::string name = p->filename().string();
            return "\"" + name + "\" in it is " + special_file(*p);
        }
        const std::string name = path_string(entry);
        return "\"" + name + "\" in it is a folder (markers are read from the archive's root)";
    }
    for (const PathLike& entry : entries) {
        bool known = false;
        for (const auto& [t, format, test] : test_registry().entries)
            known = known || (t == FileType::File && test(entry));
        if (!known) return "its file \"" + path_string(entry) + "\": " + file_reason(entry);
    }
    return "its files are not all of one format (FASTA, PHYLIP or ALI); put each format in a folder of its own";
}

}  // namespace

FileFormat autodetect_format(const PathLike& path, FileType type) {
    for (const auto& [t, format, test] : test_registry().entries)
        if (t == type && test(path)) return format;
    std::string reason;
    try {
        reason = type == FileType::File ? file_reason(path) : container_reason(path, type);
    } catch (const Error&) {
        // The reason is a courtesy: without it, the plain message.
        throw UnknownFileFormat(path_string(path));
    }
    throw UnknownFileFormat(path_string(path), reason);
}

std::pair<FileType, FileFormat> autodetect(const PathLike& path) {
    const FileType type = autodetect_type(path);
    return {type, autodetect_format(path, type)};
}

std::string get_extension(FileType type, FileFormat format) {
    return std::string(extension(type).value_or(extension(format)));
}

}  // namespace seqloom
