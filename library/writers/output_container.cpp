#include "library/writers/output_container.hpp"

#include <malloc.h>

#include <cstring>
#include <system_error>

#include "core/error.hpp"
#include "core/large_buffer.hpp"
#include "core/sequence_table.hpp"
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

GenePtr concatenate(SequenceTable table, std::string_view filler, std::string name) {
    require(filler.size() <= 1, "the filler of a concatenation must be one character or empty");
    const auto keys = table.row_keys();
    const std::size_t rows = table.row_count();
    const std::vector<std::string> names = table.column_names();

    // Row lengths first, so that every row is allocated once.
    std::vector<std::size_t> widths, lengths(rows, 0);
    for (const auto& n : names) {
        const SequenceColumn column = table.column(n);
        widths.push_back(column.max_length());
        for (std::size_t r = 0; r < rows; ++r) lengths[r] += filler.empty() ? column.cell(r).size() : widths.back();
    }
    // Taken as they are written, so that the memory of copied columns given
    // back below makes room for them.
    std::vector<std::shared_ptr<char[]>> buffers(rows);
    for (std::size_t r = 0; r < rows; ++r)
        if (lengths[r]) buffers[r] = lazy_buffer(lengths[r]);

    // Column by column: copy, then drop the column, returning freed memory to
    // the system now and then so that the copy does not double the peak.
    std::vector<std::size_t> offsets(rows, 0);
    std::size_t freed = 0;
    for (std::size_t j = 0; j < names.size(); ++j) {
        {
            const SequenceColumn column = table.column(names[j]);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::string_view s = column.sequence(r);
                char* out = buffers[r].get() + offsets[r];
                if (!s.empty()) std::memcpy(out, s.data(), s.size());
                std::size_t written = s.size();
                if (!filler.empty() && written < widths[j]) {
                    std::memset(out + written, filler[0], widths[j] - written);
                    written = widths[j];
                }
                offsets[r] += written;
                freed += s.size();
            }
        }
        table.remove_column(names[j]);
        if (freed > (std::size_t{64} << 20)) {
            ::malloc_trim(0);
            freed = 0;
        }
    }

    std::vector<Cell> cells;
    cells.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        cells.push_back(lengths[r] ? Cell::alias(buffers[r], buffers[r].get(), lengths[r]) : Cell());
    auto gene = make_gene(SequenceColumn(std::move(name), keys,
                                         std::make_shared<const std::vector<Cell>>(std::move(cells))));
    gene->missing.clear();
    gene->gap.clear();
    return gene;
}

void write_text(const PathLike& path, std::string_view text) {
    auto out = open_text_output(path);
    out->write(text);
    out->close();
}

}  // namespace seqloom
