#pragma once
// The export's choices that do not need a display: the writer for a scheme and
// compression, whether trees may be asked for, the default name, the save
// filter and extension, and which destinations are allowed.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_kind.hpp"
#include "library/writers/file_scheme.hpp"

namespace seqloom {

// The compression list is open only for schemes that write a directory; any
// other scheme is written uncompressed.
bool compression_allowed(FileScheme scheme);
FileCompression effective_compression(FileScheme scheme, FileCompression compression);

// One marker as the tree rule sees it.
struct MarkerState {
    std::string name;
    bool kept = true;      // not marked for deletion
    bool aligned = false;  // marked for alignment
    bool uniform = false;  // all its sequences have one length
};
// The kept markers that are neither marked for alignment nor uniform, in
// order. Trees may be asked for only when there is none.
std::vector<std::string> markers_blocking_trees(const std::vector<MarkerState>& markers);
bool trees_available(const std::vector<MarkerState>& markers);

// Local time as year, month, day, "T", hours, minutes, seconds: "20211203T153012".
std::string export_timestamp(std::time_t when = std::time(nullptr));
// The stem of the input when there is exactly one, else "sequences".
std::string default_base_name(const std::vector<std::filesystem::path>& inputs);
// The base name, followed by "_" and the time stamp when there is one.
std::string default_export_name(const std::string& base, const std::optional<std::string>& timestamp);

// The extension of the writer's output: the format's for a File, ".zip" for a
// ZipArchive, none for a Directory.
std::string export_extension(FileType container, FileFormat format);
// The save dialog's one filter: "{scheme label} (*{extension})".
std::string export_filter(FileScheme scheme, FileCompression compression);
// The chosen path with its extension (the last component's part from its last
// dot) replaced by `extension`, or `extension` appended when it has none;
// unchanged when `extension` is empty.
std::filesystem::path with_export_extension(const std::filesystem::path& chosen, const std::string& extension);
// The path with "_" and the time stamp appended to its last component: before
// its extension when `before_extension` and it has one, else at its end.
std::filesystem::path with_timestamp(const std::filesystem::path& path, const std::string& timestamp,
                                     bool before_extension);

// A Directory writer, or a File writer with trees, needs a destination that is
// a new directory; a single file or an archive may replace an existing file.
bool needs_new_directory(FileType container, bool trees);
// ValueError "Destination must be the name of a new directory" when the
// destination must be a new directory and something is there; ValueError
// "Destination "{target}" is a directory" when a file would replace a folder.
void check_destination(const std::filesystem::path& target, FileType container, bool trees);

}  // namespace seqloom
