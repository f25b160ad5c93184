/*
 * Gives writers one way to place their members, whether the output is a plain directory or a new
 * ZIP archive. Paths from member() must be written before close(), which finishes an archive.
 */
#include "library/writers/output_container.hpp"

#include <system_error>

#include "core/error.hpp"
#include "library/formats/zip_path.hpp"

namespace seqloom {

namespace fs = std::filesystem;

OutputContainer::OutputContainer(FileType type, const PathLike& path) : root_(path) {
    require(type != FileType::File, "an output container is a directory or an archive");
    const auto* fs_path = std::get_if<fs::path>(&path);
    require(fs_path != nullptr, "output containers are made in the file system");
    if (type == FileType::Directory) {
        std::error_code ec;
        if (!fs::is_directory(*fs_path, ec)) {
            fs::create_directory(*fs_path, ec);
            if (ec) throw IOError("Cannot create directory \"" + fs_path->string() + "\": " + ec.message());
        }
        return;
    }
    // From here the root is the inside of the archive rather than its file path, so member() joins
    // names the same way for both kinds.
    archive_ = ZipArchive::open(*fs_path, ZipArchive::Mode::Create);
    root_ = ZipPath(archive_);
}

PathLike OutputContainer::member(std::string_view name) const {
    check_safe_name(name, path_string(root_));
    return join(root_, name);
}

void OutputContainer::close() {
    if (archive_) archive_->close();
}

void write_text(const PathLike& path, std::string_view text) {
    auto out = open_text_output(path);
    out->write(text);
    out->close();
}

}  // namespace seqloom
