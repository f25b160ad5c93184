/*
 * Holds the rules that turn a scheme, a compression and the inputs into a destination name, and
 * checks that destination before an export. The naming functions work on the path's text alone;
 * only check_destination looks at the disk. They share the helpers above them, so that "out/" and
 * "out" are treated as the same name.
 */
#include "pipeline/export_options.hpp"

#include <system_error>

#include "core/error.hpp"
#include "library/formats/file_types.hpp"
#include "library/writers/staged_output.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

// The last component's extension starts at its last dot.
std::size_t extension_start(const std::string& name) {
    const auto dot = name.rfind('.');
    // The result always suits substr: "a.tar.gz" gives 5, ".nex" gives 0, and a name without a dot
    // gives its full length.
    return dot == std::string::npos ? name.size() : dot;
}

fs::path with_name(const fs::path& path, const std::string& name) {
    return path.has_parent_path() ? path.parent_path() / name : fs::path(name);
}

std::string last_component(const fs::path& path) {
    // "out/" names the folder "out".
    return path.filename().empty() ? path.parent_path().filename().string() : path.filename().string();
}

fs::path without_trailing_separator(const fs::path& path) {
    return path.filename().empty() && path.has_parent_path() ? path.parent_path() : path;
}

}  // namespace

bool compression_allowed(FileScheme scheme) { return container(scheme) == FileType::Directory; }

FileCompression effective_compression(FileScheme scheme, FileCompression compression) {
    return compression_allowed(scheme) ? compression : FileCompression::Uncompressed;
}

// Markers that are not kept never block, and an empty list blocks nothing, so trees_available is
// true for it.
std::vector<std::string> markers_blocking_trees(const std::vector<MarkerState>& markers) {
    std::vector<std::string> blocking;
    for (const auto& m : markers)
        if (m.kept && !m.aligned && !m.uniform) blocking.push_back(m.name);
    return blocking;
}

bool trees_available(const std::vector<MarkerState>& markers) { return markers_blocking_trees(markers).empty(); }

std::string export_timestamp(std::time_t when) {
    std::tm local{};
    // Fills the caller's struct, unlike localtime, whose result is shared between threads.
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &local);
    return buf;
}

std::string default_base_name(const std::vector<fs::path>& inputs) {
    if (inputs.size() != 1) return "sequences";
    // Drops the last extension only: "data/coi.tar.gz" gives "coi.tar".
    return without_trailing_separator(inputs.front()).stem().string();
}

std::string default_export_name(const std::string& base, const std::optional<std::string>& timestamp) {
    return timestamp ? base + "_" + *timestamp : base;
}

std::string export_extension(FileType container, FileFormat format) { return get_extension(container, format); }

std::string export_filter(FileScheme scheme, FileCompression compression) {
    // The effective compression is used so that the filter of a single-file scheme does not change
    // with a compression it ignores.
    const FileType type = output_container(scheme, effective_compression(scheme, compression));
    return std::string(label(scheme)) + " (*" + export_extension(type, format(scheme)) + ")";
}

fs::path with_export_extension(const fs::path& chosen, const std::string& extension) {
    // Without an extension the path is returned untouched, trailing separator included.
    if (extension.empty()) return chosen;
    const fs::path path = without_trailing_separator(chosen);
    std::string name = last_component(path);
    // Replaces what follows the last dot: "out.fas" with ".nex" becomes "out.nex".
    name = name.substr(0, extension_start(name)) + extension;
    return with_name(path, name);
}

fs::path with_timestamp(const fs::path& path, const std::string& timestamp, bool before_extension) {
    const fs::path p = without_trailing_separator(path);
    const std::string name = last_component(p);
    // With the stamp "T1", "out.nex" becomes "out_T1.nex" before the extension and "out.nex_T1"
    // otherwise.
    std::size_t at = before_extension ? extension_start(name) : name.size();
    if (at == 0) at = name.size();  // ".nex" is a name, not an extension
    return with_name(p, name.substr(0, at) + "_" + timestamp + name.substr(at));
}

bool needs_new_directory(FileType container, bool trees) {
    return container == FileType::Directory || (container == FileType::File && trees);
}

void check_destination(const fs::path& target, FileType container, bool trees) {
    // Nothing reads this code: it selects the overloads that do not throw, and a path that cannot
    // be queried counts as not being a directory.
    std::error_code ec;
    if (needs_new_directory(container, trees)) {
        // symlink_status does not follow links, so even a dangling link counts as a name already
        // taken.
        if (fs::exists(fs::symlink_status(target, ec)))
            throw ValueError("Destination must be the name of a new directory");
        output_destination(target);
    } else if (fs::is_directory(output_destination(target), ec)) {
        throw ValueError("Destination \"" + target.string() + "\" is a directory");
    }
}

}  // namespace seqloom
