#pragma once
// Where multi-file and partition writers put their members: a directory
// (created when missing; its parent must exist) or a new ZIP archive.

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/file_kind.hpp"
#include "core/gene_series.hpp"
#include "library/formats/path_like.hpp"

namespace seqloom {

class SequenceTable;

class OutputContainer {
public:
    // Directory or ZipArchive; PreconditionError for File.
    OutputContainer(FileType type, const PathLike& path);
    // The member `name`; UnsafeName when the name could leave the container.
    PathLike member(std::string_view name) const;
    // Writes an archive to its path; a directory needs nothing.
    void close();

private:
    PathLike root_;
    std::shared_ptr<ZipArchive> archive_;
};

// The text of a file member or a filesystem file, created or truncated.
void write_text(const PathLike& path, std::string_view text);

}  // namespace seqloom
