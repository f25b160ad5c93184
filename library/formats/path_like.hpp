#pragma once
// The path that readers, writers and format modules take: a filesystem path
// or a ZipPath inside an open archive, with the few operations they need.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "library/formats/text_io.hpp"
#include "library/formats/zip_path.hpp"

namespace seqloom {

using PathLike = std::variant<std::filesystem::path, ZipPath>;

// The path as messages show it.
std::string path_string(const PathLike& path);
// The last component (a file or member name).
std::string path_name(const PathLike& path);
// The name without its last extension: the marker name of a single-marker file.
std::string path_stem(const PathLike& path);
// The filesystem path that a stream's Source records (for a member, the
// archive path joined with the member name).
std::filesystem::path source_path(const PathLike& path);

bool exists(const PathLike& path);
// A regular file (following links) or a file member.
bool is_file(const PathLike& path);
bool is_dir(const PathLike& path);

// The entries of a folder: directory entries in the order the file system
// lists them (without the folders of runs, is_run_folder_name), or a folder
// level's children in archive order. IOError naming
// the folder when it cannot be listed.
std::vector<PathLike> iterdir(const PathLike& folder);

// The child `name` of a folder; UnsafeName for a name that could leave the
// folder ("", ".", "..", "/", "\", NUL).
PathLike join(const PathLike& folder, std::string_view name);

// Reading and writing text under the shared conventions. A UTF-8 byte-order
// mark at the start of a file or member is not part of its text.
std::unique_ptr<formats::ByteSource> open_bytes(const PathLike& path);
std::unique_ptr<formats::LineReader> open_lines(const PathLike& path);
// Creates or truncates the file (or adds the member) and returns its output.
std::unique_ptr<formats::TextOutput> open_text_output(const PathLike& path);

}  // namespace seqloom
