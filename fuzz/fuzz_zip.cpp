// ZIP containers. The first byte chooses the input's meaning:
// - even: the rest is an archive file as it stands (corrupt, truncated, with
//   odd member names...): detection, the archive readers and ZipPath must
//   read it or fail with a named error;
// - odd: the rest describes members, "name\x01text" records separated by
//   "\x00": they are written with the archive writer (names that could leave
//   the root are refused), must read back as written, and the archive and a
//   folder of the same files then go through detection and the readers.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/readers.hpp"
#include "library/formats/zip_path.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMembers = 32;

const fs::path& scratch() {
    static const fs::path* const dir = [] {
        std::string pattern = (fs::temp_directory_path() / "seqloom_fuzz_zip_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* path = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        return path;
    }();
    return *dir;
}

void drain(const PathLike& path) {
    try {
        GeneStream stream = read_from_path(path);
        while (stream.next()) {
        }
    } catch (const Error&) {
    }
    try {
        load_from_path(path);
    } catch (const Error&) {
    }
}

// Walks the folder levels of an archive and reads every file member.
void walk(const ZipPath& level, int depth, std::size_t& budget) {
    if (depth > 4) return;
    for (const ZipPath& child : level.iterdir()) {
        if (budget == 0) return;
        --budget;
        (void)child.name();
        (void)child.stem();
        if (child.is_dir()) {
            walk(child, depth + 1, budget);
        } else if (child.is_file()) {
            try {
                (void)child.read_text();
            } catch (const BadZipFile&) {
            }
        }
    }
}

void raw_archive(std::string_view bytes) {
    const fs::path file = scratch() / "input.zip";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    try {
        std::size_t budget = 256;
        walk(ZipPath::open(file), 0, budget);
    } catch (const Error&) {
    }
    drain(file);
}

void written_archive(std::string_view recipe) {
    std::vector<std::pair<std::string, std::string>> members;
    while (!recipe.empty() && members.size() < kMaxMembers) {
        const std::size_t end = recipe.find('\0');
        const std::string_view record = recipe.substr(0, end);
        const std::size_t split = record.find('\x01');
        members.emplace_back(std::string(record.substr(0, split)),
                             split == std::string_view::npos ? std::string() : std::string(record.substr(split + 1)));
        recipe = end == std::string_view::npos ? std::string_view() : recipe.substr(end + 1);
    }

    const fs::path file = scratch() / "written.zip";
    const fs::path folder = scratch() / "folder";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directory(folder);
    std::vector<std::pair<std::string, std::string>> stored;
    {
        auto archive = ZipArchive::open(file, ZipArchive::Mode::Create);
        for (const auto& [name, text] : members) {
            try {
                archive->add_text(name, text);
            } catch (const UnsafeName&) {
                continue;
            } catch (const BadZipFile&) {
                continue;  // a name already stored
            }
            stored.emplace_back(name, text);
            // The same file in a folder, when the name is one plain component.
            try {
                auto out = open_text_output(join(PathLike(folder), name));
                out->write(text);
                out->close();
            } catch (const Error&) {
            }
        }
        archive->close();
    }
    const ZipPath root = ZipPath::open(file);
    for (const auto& [name, text] : stored) {
        const std::size_t index = root.archive()->locate(name).value_or(~std::size_t{0});
        if (index == ~std::size_t{0}) std::abort();
        ZipPath member(root.archive(), name);
        if (member.read_text() != formats::normalize_line_ends(text)) std::abort();
    }
    std::size_t budget = 256;
    walk(root, 0, budget);
    drain(file);
    drain(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        written_archive(rest);
    else
        raw_archive(rest);
    return 0;
}
