#include "library/writers/output_container.hpp"

#include <cstring>
#include <system_error>

#include "core/error.hpp"
#include "core/gene_data_frame.hpp"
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

GenePtr concatenate(const GeneDataFrame& frame, std::string name) {
    const SequenceTable& table = frame.dataframe();
    std::vector<SequenceColumn> columns;
    for (const auto& n : table.column_names()) columns.push_back(table.column(n));
    const std::size_t rows = table.row_count();
    std::vector<Cell> cells;
    cells.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::size_t width = 0;
        for (const auto& c : columns) width += c.cell(r).size();
        cells.push_back(Cell::build(width, [&](char* out) {
            for (const auto& c : columns) {
                const auto s = c.sequence(r);
                if (!s.empty()) std::memcpy(out, s.data(), s.size());
                out += s.size();
            }
        }));
    }
    auto gene = make_gene(SequenceColumn(std::move(name), table.row_keys(),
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
