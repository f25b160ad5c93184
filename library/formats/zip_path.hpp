#pragma once
// ZIP archives as containers of marker files: an open archive shared by every
// path into it, and ZipPath, the path of a member or folder level inside one.
//
// An archive stays open for as long as any ZipPath, member reader or stream
// over it lives. Archives are read and written through libzip; members are
// written uncompressed ("stored").

#include <compare>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/temp_dir.hpp"
#include "library/formats/text_io.hpp"

struct zip;

namespace seqloom {

class ZipArchive : public std::enable_shared_from_this<ZipArchive> {
public:
    enum class Mode {
        Read,    // an existing archive, read only
        Create,  // a new archive, replacing any file at the path when closed
        Append,  // an existing archive that gets further members
    };
    // What a file holds, as far as its end-of-central-directory record tells.
    enum class Probe { NotZip, Zip };

    // BadZipFile naming the archive when it cannot be opened.
    static std::shared_ptr<ZipArchive> open(const std::filesystem::path& path, Mode mode = Mode::Read);
    // Zip when the file ends with a ZIP directory record (even if the
    // archive later proves corrupt), NotZip otherwise; IOError when the
    // file cannot be read at all.
    static Probe probe(const std::filesystem::path& path);

    // An archive being written that was not closed is discarded: nothing is
    // written at its path.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::filesystem::path& path() const { return path_; }
    Mode mode() const { return mode_; }

    // Member names as stored, in archive order (folder entries end in "/").
    std::size_t member_count() const { return names_.size(); }
    const std::string& member_name(std::size_t index) const { return names_.at(index); }
    // The first member of that name.
    std::optional<std::size_t> locate(std::string_view name) const;

    // The member's bytes, block by block; BadZipFile when the member cannot be
    // read (encrypted, corrupt, truncated). The reader keeps the archive open.
    std::unique_ptr<formats::ByteSource> open_member(std::size_t index) const;

    // A new stored member with the text written to the returned output; it
    // joins the archive when the output is closed. The name must not be in
    // the archive yet (BadZipFile). Read-only archives refuse (BadZipFile).
    std::unique_ptr<formats::TextOutput> create_member(std::string name);
    // The same for text at hand.
    void add_text(std::string name, std::string_view text);

    // Writes the archive to its path (a new archive with no member is still
    // written, as an empty archive); BadZipFile on failure. Closing twice does
    // nothing.
    void close();

private:
    ZipArchive(std::filesystem::path path, Mode mode, zip* handle);
    void add_staged(std::string name, const std::filesystem::path& staged);
    std::filesystem::path staging_file();
    void discard();
    std::string describe_error() const;

    std::filesystem::path path_;
    Mode mode_;
    zip* handle_ = nullptr;
    std::uintmax_t file_size_ = 0;  // of the archive when opened
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> first_index_;
    std::unique_ptr<TempDir> staging_;  // members being written, until close()
    std::size_t staged_count_ = 0;

    friend class ZipMemberOutput;
};

// A member or folder level of an open archive. The root is the empty level;
// folder levels end in "/". Two ZipPaths are equal when they belong to the
// same archive and name the same member; they order by member name.
class ZipPath {
public:
    ZipPath(std::shared_ptr<ZipArchive> archive, std::string at = {});
    // The root of the archive at `path`, opened for reading.
    static ZipPath open(const std::filesystem::path& path);

    const std::shared_ptr<ZipArchive>& archive() const { return archive_; }
    // The member name ("" for the root).
    const std::string& at() const { return at_; }

    // The child `name` of this folder level: a folder when the archive has one
    // of that name, else a file. Names that could leave the archive root ("",
    // ".", "..", "/", "\", NUL) raise UnsafeName.
    ZipPath operator/(std::string_view name) const;
    // The children of this folder level in archive order: one entry per file
    // member (a repeated name is listed again) and one per folder, explicit or
    // implied by deeper members. ValueError on a file.
    std::vector<ZipPath> iterdir() const;

    // The last component, without a folder's trailing "/".
    std::string name() const;
    // The name without its last extension (see stem_of).
    std::string stem() const;
    bool exists() const;
    bool is_file() const;
    bool is_dir() const;

    // The member's bytes; BadZipFile when it is not a file of the archive.
    std::unique_ptr<formats::ByteSource> open_bytes() const;
    // The member's text with line ends turned into "\n".
    std::string read_text() const;
    // A new member at this name (see ZipArchive::create_member).
    std::unique_ptr<formats::TextOutput> open_write() const;

    // "{archive path}/{member}", as messages show it.
    std::string string() const;

    friend bool operator==(const ZipPath& a, const ZipPath& b) {
        return a.archive_ == b.archive_ && a.at_ == b.at_;
    }
    friend std::strong_ordering operator<=>(const ZipPath& a, const ZipPath& b) { return a.at_ <=> b.at_; }

private:
    ZipPath(std::shared_ptr<ZipArchive> archive, std::string at, std::optional<std::size_t> index);
    std::optional<std::size_t> member_index() const;

    std::shared_ptr<ZipArchive> archive_;
    std::string at_;
    // The member iterdir found, so that members of one name stay apart.
    std::optional<std::size_t> index_;
};

// The file-name rule for marker names: without the last full stop and what
// follows, unless that full stop is the first or last character.
std::string stem_of(std::string_view file_name);

// Refuses (UnsafeName) a file or member name from data that could place a
// file outside the chosen folder or archive root.
void check_safe_name(std::string_view name, std::string_view container);

}  // namespace seqloom
