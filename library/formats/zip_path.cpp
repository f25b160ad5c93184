/*
 * Reads and writes ZIP archives through libzip and lets paths walk the member names as folders and
 * files. For reading, a path resolves its name to a member index, and the archive checks the sizes
 * announced for it before handing out a byte source. For writing, text goes to a staging file that
 * joins the archive when its output is closed; the archive itself is written by
 * ZipArchive::close(), and one destroyed earlier drops its additions. Sources, outputs and paths
 * share ownership of the archive, so it outlives them.
 */
#include "library/formats/zip_path.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unordered_set>

#include "library/formats/format_errors.hpp"

namespace seqloom {

namespace {

// The text is copied before zip_error_fini, because the string libzip returns belongs to the error
// object and ends with it.
std::string libzip_message(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Deflate cannot expand data by much more than a factor of 1032, so a size
// announced beyond that is a lie (or a bomb) and not worth reserving.
constexpr std::uint64_t kMaxRatio = 1100;

// A member that expands past this many times its compressed size, and past
// kBombFloor, is taken for a ZIP bomb: real alignments compress some 3 to 50
// times, and deflate cannot go much beyond 1032.
constexpr std::uint64_t kBombRatio = 1000;
constexpr std::uint64_t kBombFloor = std::uint64_t{16} << 20;

std::string bomb_message(const std::string& name, const std::string& why) {
    return "Cannot read " + name + ": it looks like a ZIP bomb (" + why + "); it is not read";
}

// The memory the system can still give (MemAvailable), when it says.
std::optional<std::uint64_t> available_memory() {
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    // Without this file, as on systems other than Linux, the amount stays unknown and open_member
    // skips its comparison with free memory.
    if (!info) return std::nullopt;
    char line[256];
    std::optional<std::uint64_t> bytes;
    while (std::fgets(line, sizeof line, info))
        if (unsigned long long kb = 0; std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            // The line "MemAvailable:    2048 kB" gives 2,097,152 bytes; the blank in the scan
            // format matches a run of spaces of whatever length.
            bytes = static_cast<std::uint64_t>(kb) * 1024;
            break;
        }
    std::fclose(info);
    return bytes;
}

class ZipMemberSource : public formats::ByteSource {
public:
    ZipMemberSource(std::shared_ptr<const ZipArchive> archive, zip_file_t* file, std::string name,
                    std::optional<std::uint64_t> size, std::optional<std::uint64_t> limit)
        : ByteSource(std::move(name)), archive_(std::move(archive)), file_(file), size_(size), limit_(limit) {}
    // The body runs before archive_ is destroyed, so the member is closed before what may be the
    // last reference to its archive goes.
    ~ZipMemberSource() override { zip_fclose(file_); }

    std::size_t read(char* buffer, std::size_t size) override {
        const zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0) throw BadZipFile("Cannot read " + name() + ": " + zip_file_strerror(file_), name());
        // The total includes the block just read, so the check below trips at most one block past
        // the limit. At the end of the member n is 0, which is also what ByteSource expects there.
        read_ += static_cast<std::uint64_t>(n);
        // A member that declared a small size may still expand without end:
        // reading stops at the limit, in bounded time and memory.
        if (limit_ && read_ > *limit_)
            throw BadZipFile(bomb_message(name(), "it expands past " + std::to_string(kBombRatio) +
                                                      " times its compressed size"),
                             name());
        return static_cast<std::size_t>(n);
    }
    std::optional<std::uint64_t> size_hint() const override { return size_; }

private:
    std::shared_ptr<const ZipArchive> archive_;  // keeps the archive open
    zip_file_t* file_;
    std::optional<std::uint64_t> size_;
    std::optional<std::uint64_t> limit_;
    std::uint64_t read_ = 0;
};

// The 22-byte end record of an archive without members (libzip removes the
// file instead of writing one).
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

// Whether a file begins with one of the signatures an archive starts with:
// a member's local header, or the end record of an empty archive.
bool starts_as_zip(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char head[4] = {};
    // A file shorter than four bytes fails the n == 4 test, whatever it begins with.
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return n == 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8));
}

std::string printable(std::string_view name) {
    std::string out;
    for (char c : name) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
        // negative and be escaped too. A line feed comes out as \x0a, and other bytes pass
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Writes one member to a staging file; on close() the file joins the archive.
class ZipMemberOutput : public formats::TextOutput {
public:
    // Members are initialised in the order of their declaration, so staged_ must stay declared
    // before writer_, which opens the file at that path.
    ZipMemberOutput(std::shared_ptr<ZipArchive> archive, std::string name, std::filesystem::path staged)
        : archive_(std::move(archive)), name_(std::move(name)), staged_(std::move(staged)), writer_(staged_) {}
    void write(std::string_view text) override { writer_.write(text); }
    void write_kept(std::string_view text) override { writer_.write_kept(text); }
    void release_kept() override { writer_.release_kept(); }
    // The staging file must be complete before the archive takes it: if closing the writer throws,
    // the member is not added. A second call does nothing, even after add_staged has failed, and
    // an output destroyed without close() leaves no member.
    void close() override {
        if (closed_) return;
        writer_.close();
        closed_ = true;
        archive_->add_staged(name_, staged_);
    }

private:
    std::shared_ptr<ZipArchive> archive_;
    std::string name_;
    std::filesystem::path staged_;
    formats::TextFileWriter writer_;
    bool closed_ = false;
};

// Cuts at the last dot, so "aln.tar.gz" gives "aln.tar". Names such as ".hidden", "name." and
// "name" come back whole, which keeps the stem of a non-empty name from being empty.
std::string stem_of(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return std::string(file_name);
    return std::string(file_name.substr(0, dot));
}

void check_safe_name(std::string_view name, std::string_view container) {
    // The explicit length of 3 keeps the NUL byte in the searched set; a plain literal would end
    // before it. Separators are refused, so callers must pass one component at a time.
    const bool unsafe = name.empty() || name == "." || name == ".." ||
                        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (unsafe) throw UnsafeName(printable(name), std::string(container));
}

// ---------------------------------------------------------------------------
// ZipArchive

ZipArchive::ZipArchive(std::filesystem::path path, Mode mode, zip* handle)
    : path_(std::move(path)), mode_(mode), handle_(handle) {
    std::error_code ec;
    // A new archive may have no file yet; the error_code form keeps that from throwing, and the
    // size then counts as 0.
    file_size_ = std::filesystem::file_size(path_, ec);
    if (ec) file_size_ = 0;
    const zip_int64_t count = zip_get_num_entries(handle_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(handle_, static_cast<zip_uint64_t>(i), 0);
        // A name libzip cannot give is kept as an empty string rather than skipped, so that
        // positions in names_ stay equal to libzip's member indexes.
        names_.emplace_back(name ? name : "");
        // emplace leaves an existing key alone, so of several members with one name, locate()
        // finds the first.
        first_index_.emplace(names_.back(), names_.size() - 1);
    }
}

std::shared_ptr<ZipArchive> ZipArchive::open(const std::filesystem::path& path, Mode mode) {
    int flags = 0;
    switch (mode) {
        case Mode::Read: flags = ZIP_RDONLY; break;
        case Mode::Create: flags = ZIP_CREATE | ZIP_TRUNCATE; break;
        case Mode::Append: flags = 0; break;
    }
    int code = 0;
    zip* handle = zip_open(path.c_str(), flags, &code);
    // Failing to open or read the file, or to get memory, says nothing about its content; other
    // errors in Read mode are reported as damage.
    if (!handle && mode == Mode::Read && code != ZIP_ER_OPEN && code != ZIP_ER_READ && code != ZIP_ER_MEMORY)
        throw BadZipFile("Cannot read " + path.string() + ": damaged ZIP archive (" + libzip_message(code) + ")",
                         path.string());
    if (!handle)
        throw BadZipFile("Cannot open ZIP archive " + path.string() + ": " + libzip_message(code), path.string());
    return std::shared_ptr<ZipArchive>(new ZipArchive(path, mode, handle));
}

ZipArchive::Probe ZipArchive::probe(const std::filesystem::path& path) {
    int code = 0;
    zip* handle = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (handle) {
        // The handle served only to see whether libzip accepts the file; discarding frees it
        // without writing.
        zip_discard(handle);
        return Probe::Zip;
    }
    switch (code) {
        case ZIP_ER_NOZIP:
            // No directory record, but it starts as an archive does: a
            // truncated or damaged archive, which reading reports as such.
            return starts_as_zip(path) ? Probe::Zip : Probe::NotZip;
        // These failures leave the question open, so they throw instead of answering NotZip.
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_MEMORY:
            throw IOError("Cannot read " + path.string() + ": " + libzip_message(code), path.string());
        default:
            // The directory record is there but the archive is broken: it is
            // meant as an archive, and reading it reports what is wrong.
            return Probe::Zip;
    }
}

ZipArchive::~ZipArchive() { discard(); }

// The handle goes first because its pending sources refer to files in the staging folder. Repeated
// calls are harmless, which lets the destructor run it after close().
void ZipArchive::discard() {
    if (handle_) {
        zip_discard(handle_);
        handle_ = nullptr;
    }
    staging_.reset();
}

std::string ZipArchive::describe_error() const { return handle_ ? zip_strerror(handle_) : "archive closed"; }

std::optional<std::size_t> ZipArchive::locate(std::string_view name) const {
    const auto it = first_index_.find(std::string(name));
    if (it == first_index_.end()) return std::nullopt;
    return it->second;
}

std::unique_ptr<formats::ByteSource> ZipArchive::open_member(std::size_t index) const {
    const std::string label = path_.string() + "/" + (index < names_.size() ? names_[index] : "?");
    if (!handle_) throw BadZipFile("Cannot read " + label + ": archive closed", label);
    // The count of unchanged entries leaves out members added since opening: they have a place in
    // names_ but cannot be read until the archive is written and opened again.
    if (mode_ == Mode::Create || index >= names_.size() ||
        index >= static_cast<std::size_t>(zip_get_num_entries(handle_, ZIP_FL_UNCHANGED)))
        throw BadZipFile("Cannot read " + label + ": no such member", label);
    zip_stat_t st;
    zip_stat_init(&st);
    std::optional<std::uint64_t> size;
    // The announced size sizes the reader's storage, so only a believable one
    // is passed on: compressed data within the archive file, and no more
    // expansion than deflate can give.
    std::optional<std::uint64_t> limit;
    if (zip_stat_index(handle_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        (st.valid & ZIP_STAT_COMP_SIZE)) {
        // The floor rules for small members: 1,000 compressed bytes would allow 1,000,000, so the
        // limit is 16,777,216 instead. From 16,778 compressed bytes on, the ratio decides.
        limit = std::max(kBombFloor, st.comp_size * kBombRatio);
        // Refused before anything is read: a declared expansion no real
        // alignment has, or more than the system's free memory.
        if (st.size > *limit)
            throw BadZipFile(bomb_message(label, std::to_string(st.size) + " bytes from " +
                                                     std::to_string(st.comp_size) + " compressed"),
                             label);
        if (const auto free = available_memory(); free && st.size > *free)
            throw BadZipFile("Cannot read " + label + ": it expands to " + std::to_string(st.size) +
                                 " bytes, more than the free memory (" + std::to_string(*free) + " bytes)",
                             label);
        // An implausible size only loses its hint, and the member is still read under the limit.
        // For 100 compressed bytes announced as 1,000,000, 1,000,000 / 1100 is 909, above 100, so
        // no size is passed on.
        if (st.comp_size <= file_size_ && st.size / kMaxRatio <= st.comp_size) size = st.size;
    }
    zip_file_t* file = zip_fopen_index(handle_, index, 0);
    if (!file) throw BadZipFile("Cannot read " + label + ": " + describe_error(), label);
    return std::make_unique<ZipMemberSource>(shared_from_this(), file, label, size, limit);
}

std::filesystem::path ZipArchive::staging_file() {
    // The folder is made for the first member written, so an archive that is only read needs none.
    if (!staging_) {
        try {
            staging_ = std::make_unique<TempDir>(run_folder_prefix("zip"));
        } catch (const IOError&) {
            throw IOError("Cannot write " + path_.string() + ": no temporary folder for its members", path_.string());
        }
    }
    // Numbered names let a member "a/b.fa" be staged without subfolders, and keep outputs open at
    // the same time in separate files.
    return staging_->path() / ("member_" + std::to_string(staged_count_++));
}

std::unique_ptr<formats::TextOutput> ZipArchive::create_member(std::string name) {
    const std::string label = path_.string();
    if (mode_ == Mode::Read || !handle_) throw BadZipFile("Cannot write to " + label + ": not open for writing", label);
    // Every component of the member name must stay inside the archive.
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // For "a/b.fa" this checks "a", then "b.fa"; at the last component slash is npos and
        // substr clamps the length to the rest. A leading, doubled or trailing slash yields an
        // empty component and is refused.
        check_safe_name(std::string_view(name).substr(start, slash - start), label);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Fails early, before any text is staged. add_staged checks again, since two outputs for one
    // name can be open together and the first to close takes it.
    if (locate(name)) throw BadZipFile("Member " + name + " already exists in " + label, label);
    return std::make_unique<ZipMemberOutput>(shared_from_this(), std::move(name), staging_file());
}

void ZipArchive::add_text(std::string name, std::string_view text) {
    auto out = create_member(std::move(name));
    out->write(text);
    out->close();
}

void ZipArchive::add_staged(std::string name, const std::filesystem::path& staged) {
    const std::string label = path_.string();
    if (!handle_) throw BadZipFile("Cannot write to " + label + ": archive closed", label);
    if (locate(name)) throw BadZipFile("Member " + name + " already exists in " + label, label);
    // Start 0 and length -1 mean the whole file. libzip reads it when the archive is closed, so
    // the staging file has to survive until then.
    zip_source_t* source = zip_source_file(handle_, staged.c_str(), 0, -1);
    if (!source) throw BadZipFile("Cannot write " + label + ": " + describe_error(), label);
    const zip_int64_t index = zip_file_add(handle_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip owns the source only after a successful add; on failure it is still ours to free.
        zip_source_free(source);
        throw BadZipFile("Cannot write " + label + ": " + describe_error(), label);
    }
    if (zip_set_file_compression(handle_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        throw BadZipFile("Cannot write " + label + ": " + describe_error(), label);
    // The index is the size before the push, and the name is copied here before the next line
    // moves it away.
    first_index_.emplace(name, names_.size());
    names_.push_back(std::move(name));
}

void ZipArchive::close() {
    if (!handle_) return;
    if (mode_ == Mode::Read) {
        discard();
        return;
    }
    const std::string label = path_.string();
    if (mode_ == Mode::Create && names_.empty()) {
        // The handle is released first, so libzip is done with the path before the end record is
        // written there.
        discard();
        formats::TextFileWriter out(path_);
        out.write(std::string_view(kEmptyArchive, sizeof kEmptyArchive));
        out.close();
        return;
    }
    if (zip_close(handle_) != 0) {
        // A failed zip_close leaves the handle alive. The reason has to be taken from it now,
        // because discard() frees it.
        const std::string reason = describe_error();
        discard();
        throw BadZipFile("Cannot write " + label + ": " + reason, label);
    }
    // A successful zip_close has already freed the handle; clearing it keeps discard() from
    // freeing it again, which leaves just the staging folder to remove.
    handle_ = nullptr;
    discard();
}

// ---------------------------------------------------------------------------
// ZipPath

ZipPath::ZipPath(std::shared_ptr<ZipArchive> archive, std::string at)
    : archive_(std::move(archive)), at_(std::move(at)) {}

ZipPath::ZipPath(std::shared_ptr<ZipArchive> archive, std::string at, std::optional<std::size_t> index)
    : archive_(std::move(archive)), at_(std::move(at)), index_(index) {}

ZipPath ZipPath::open(const std::filesystem::path& path) { return ZipPath(ZipArchive::open(path)); }

std::string ZipPath::string() const { return archive_->path().string() + "/" + at_; }

std::optional<std::size_t> ZipPath::member_index() const {
    // An index from iterdir() wins over the name, so each of several members with the same name
    // opens its own data.
    if (index_) return index_;
    if (at_.empty()) return std::nullopt;
    return archive_->locate(at_);
}

ZipPath ZipPath::operator/(std::string_view name) const {
    check_safe_name(name, string());
    std::string base = at_;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string child = base + std::string(name);
    // The folder reading is tried first: with a member "a/b.fa", "a" becomes "a/". A name that
    // matches nothing still gives a path, which open_write() can create.
    ZipPath folder(archive_, child + "/");
    if (folder.exists()) return folder;
    return ZipPath(archive_, std::move(child));
}

std::vector<ZipPath> ZipPath::iterdir() const {
    if (!is_dir()) throw ValueError("Not a folder: " + string());
    std::vector<ZipPath> children;
    std::unordered_set<std::string> folders_seen;
    for (std::size_t i = 0; i < archive_->member_count(); ++i) {
        const std::string& name = archive_->member_name(i);
        // Skips names outside this folder and the folder's own entry, whose name equals at_. Under
        // "a/", the members "a/x.fa", "a/b/y.fa" and "a/b/z.fa" give the file "a/x.fa" and, once,
        // the folder "a/b/".
        if (name.size() <= at_.size() || name.compare(0, at_.size(), at_) != 0) continue;
        const std::size_t slash = name.find('/', at_.size());
        if (slash == std::string::npos) {
            children.push_back(ZipPath(archive_, name, i));
        } else {
            std::string folder = name.substr(0, slash + 1);
            if (folders_seen.insert(folder).second) children.push_back(ZipPath(archive_, std::move(folder)));
        }
    }
    return children;
}

std::string ZipPath::name() const {
    if (at_.empty()) return archive_->path().filename().string();
    std::string_view s = at_;
    if (s.back() == '/') s.remove_suffix(1);
    const std::size_t slash = s.rfind('/');
    return std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
}

std::string ZipPath::stem() const { return stem_of(name()); }

bool ZipPath::exists() const {
    if (at_.empty() || index_) return true;
    if (at_.back() != '/') return archive_->locate(at_).has_value();
    // A folder exists when some member name begins with it, so it needs no entry of its own.
    for (std::size_t i = 0; i < archive_->member_count(); ++i)
        if (archive_->member_name(i).compare(0, at_.size(), at_) == 0) return true;
    return false;
}

bool ZipPath::is_file() const { return !at_.empty() && at_.back() != '/' && exists(); }

bool ZipPath::is_dir() const { return at_.empty() || (at_.back() == '/' && exists()); }

std::unique_ptr<formats::ByteSource> ZipPath::open_bytes() const {
    // The root and folders have no index here, even when the archive holds an entry for the
    // folder, and so end in the error below.
    const auto index = is_file() ? member_index() : std::nullopt;
    if (!index) throw BadZipFile("Cannot read " + string() + ": not a file of the archive", string());
    return archive_->open_member(*index);
}

std::string ZipPath::read_text() const {
    auto source = open_bytes();
    std::string data;
    char block[1 << 16];
    while (const std::size_t n = source->read(block, sizeof block)) data.append(block, n);
    // Text without a CR already has its final line ends and is returned without building a second
    // string.
    if (data.find('\r') == std::string::npos) return data;
    return formats::normalize_line_ends(data);
}

// create_member refuses the root, a folder path with its trailing slash, and a name already in the
// archive.
std::unique_ptr<formats::TextOutput> ZipPath::open_write() const { return archive_->create_member(at_); }

}  // namespace seqloom
