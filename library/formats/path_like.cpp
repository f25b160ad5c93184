/*
 * Offers one set of operations over a path that is either on disk or inside an open archive. The
 * operations hand visit_path() one callable per kind: the disk side uses std::filesystem, the
 * archive side mostly forwards to ZipPath. Reading goes through open_bytes(), which open_lines()
 * builds on, so both drop a leading byte-order mark; the wrapper that does this already reads from
 * the source while it is being built.
 */
#include "library/formats/path_like.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/error.hpp"
#include "core/temp_dir.hpp"
#include "library/formats/format_errors.hpp"

namespace seqloom {

namespace {

// Both callables must return the same type, since auto deduces a single one from the two returns.
// The lambdas in iterdir() return a dummy 0 to agree.
template <typename OnFile, typename OnZip>
auto visit_path(const PathLike& path, OnFile&& on_file, OnZip&& on_zip) {
    if (const auto* p = std::get_if<std::filesystem::path>(&path)) return on_file(*p);
    return on_zip(std::get<ZipPath>(path));
}

// With a trailing slash filename() is empty: data/genes/ has the parent path data/genes, which
// gives genes. The root alone gives an empty string.
std::string file_name(const std::filesystem::path& p) {
    const auto name = p.filename();
    if (!name.empty()) return name.string();
    return p.parent_path().filename().string();  // "dir/" names the folder
}

}  // namespace

std::string path_string(const PathLike& path) {
    return visit_path(path, [](const std::filesystem::path& p) { return p.string(); },
                      [](const ZipPath& z) { return z.string(); });
}

std::string path_name(const PathLike& path) {
    return visit_path(path, [](const std::filesystem::path& p) { return file_name(p); },
                      [](const ZipPath& z) { return z.name(); });
}

std::string path_stem(const PathLike& path) { return stem_of(path_name(path)); }

std::filesystem::path source_path(const PathLike& path) {
    return visit_path(path, [](const std::filesystem::path& p) { return p; },
                      [](const ZipPath& z) { return z.archive()->path() / z.at(); });
}

bool exists(const PathLike& path) {
    return visit_path(
        path,
        [](const std::filesystem::path& p) {
            // The error_code form does not throw: a path whose status cannot be read counts as
            // absent.
            std::error_code ec;
            return std::filesystem::exists(p, ec);
        },
        [](const ZipPath& z) { return z.exists(); });
}

bool is_file(const PathLike& path) {
    return visit_path(
        path,
        [](const std::filesystem::path& p) {
            std::error_code ec;
            return std::filesystem::is_regular_file(p, ec);
        },
        [](const ZipPath& z) { return z.is_file(); });
}

bool is_dir(const PathLike& path) {
    return visit_path(
        path,
        [](const std::filesystem::path& p) {
            std::error_code ec;
            return std::filesystem::is_directory(p, ec);
        },
        [](const ZipPath& z) { return z.is_dir(); });
}

std::vector<PathLike> iterdir(const PathLike& folder) {
    std::vector<PathLike> out;
    visit_path(
        folder,
        [&](const std::filesystem::path& p) {
            std::error_code ec;
            // Opening and stepping both report through ec, and an error ends the loop. The throw
            // comes after it, so a listing that fails halfway is not returned in part.
            std::filesystem::directory_iterator it(p, ec), end;
            // The folders of runs that write here (an export into its own
            // input folder) are not part of the data.
            for (; !ec && it != end; it.increment(ec))
                if (!is_run_folder_name(it->path().filename().native())) out.emplace_back(it->path());
            if (ec) throw IOError("Cannot list " + p.string() + ": " + ec.message(), p.string());
            return 0;
        },
        [&](const ZipPath& z) {
            for (auto& child : z.iterdir()) out.emplace_back(std::move(child));
            return 0;
        });
    return out;
}

PathLike join(const PathLike& folder, std::string_view name) {
    return visit_path(
        folder,
        [&](const std::filesystem::path& p) -> PathLike {
            // Must come before the join: operator/ drops the folder when its right side is an
            // absolute path.
            check_safe_name(name, p.string());
            return p / std::filesystem::path(name);
        },
        [&](const ZipPath& z) -> PathLike { return z / name; });
}

namespace {

// A source without the UTF-8 byte-order mark some editors put at a text's
// start: detection and the readers then see the text as it is meant.
class WithoutByteOrderMark : public formats::ByteSource {
public:
    // The base is initialised before the members, so inner->name() is read while inner still owns
    // the source.
    explicit WithoutByteOrderMark(std::unique_ptr<formats::ByteSource> inner)
        : ByteSource(inner->name()), inner_(std::move(inner)) {
        // One read may return fewer bytes than asked, so this goes on until three are held or the
        // source ends. A two-byte file leaves held_ at 2, and read() hands those bytes out.
        while (held_ < sizeof head_) {
            const std::size_t got = inner_->read(head_ + held_, sizeof head_ - held_);
            if (got == 0) break;
            held_ += got;
        }
        if (held_ == sizeof head_ && std::memcmp(head_, "\xEF\xBB\xBF", sizeof head_) == 0) {
            // Forgets the mark, so read() finds nothing held and goes straight to the inner
            // source.
            held_ = 0;
            skipped_ = true;
        }
    }
    // Held bytes are not mixed with inner ones, so a call may return less than asked with more to
    // come: with #NE held, reads of size 2 give #N, then E, then inner data.
    std::size_t read(char* buffer, std::size_t size) override {
        if (at_ < held_) {
            const std::size_t n = std::min(size, held_ - at_);
            std::memcpy(buffer, head_ + at_, n);
            at_ += n;
            return n;
        }
        return inner_->read(buffer, size);
    }
    std::optional<std::uint64_t> size_hint() const override {
        auto hint = inner_->size_hint();
        // Takes off the three skipped bytes, so 103 becomes 100; a hint below 3 becomes 0, as the
        // unsigned subtraction would wrap.
        if (hint && skipped_) *hint = *hint >= sizeof head_ ? *hint - sizeof head_ : 0;
        return hint;
    }
    bool size_is_exact() const override { return inner_->size_is_exact(); }

private:
    std::unique_ptr<formats::ByteSource> inner_;
    char head_[3] = {};
    std::size_t held_ = 0, at_ = 0;
    bool skipped_ = false;
};

}  // namespace

std::unique_ptr<formats::ByteSource> open_bytes(const PathLike& path) {
    auto source = visit_path(path, [](const std::filesystem::path& p) { return formats::open_file_source(p); },
                             [](const ZipPath& z) { return z.open_bytes(); });
    return std::make_unique<WithoutByteOrderMark>(std::move(source));
}

std::unique_ptr<formats::LineReader> open_lines(const PathLike& path) {
    return std::make_unique<formats::LineReader>(open_bytes(path));
}

std::unique_ptr<formats::TextOutput> open_text_output(const PathLike& path) {
    // The file lambda names the base type so that its TextFileWriter pointer converts to what the
    // function returns.
    return visit_path(
        path,
        [](const std::filesystem::path& p) -> std::unique_ptr<formats::TextOutput> {
            return std::make_unique<formats::TextFileWriter>(p);
        },
        [](const ZipPath& z) { return z.open_write(); });
}

}  // namespace seqloom
