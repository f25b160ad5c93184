/*
 * Supplies the small derived values of the run's records: missing fractions, display labels, file
 * names and the combined marker map. The files own their marker maps, and charsets() gathers them
 * into a new map on each call, so the result shares the marker records but does not follow files
 * added or removed later.
 */
#include "library/workflow/concatenation.hpp"

namespace seqloom::workflow {

const char* uniformity_text(Uniformity uniformity) {
    switch (uniformity) {
        case Uniformity::Yes: return "Yes";
        case Uniformity::Mixed: return "Mixed";
        case Uniformity::No: break;
    }
    return "No";
}

namespace {
// An input without characters gives 0.0 instead of a division by zero.
double fraction(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}
}  // namespace

// `translation` copies the member `name`, which is declared first and so is already set; the
// parameter is moved from by then.
Charset::Charset(std::string name_) : name(std::move(name_)), translation(name) {}

double Charset::missing() const {
    return fraction(characters_missing, characters);
}

File::File(std::filesystem::path path_) : path(std::move(path_)) {}

std::string File::name() const {
    std::filesystem::path p = path;
    // "data/" names the folder "data".
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    return p.filename().string();
}

double File::missing() const {
    return fraction(characters_missing, characters);
}

Concatenation::Concatenation() : samples(std::make_shared<DataSet>()) {}

CharsetMap Concatenation::charsets() const {
    CharsetMap out;
    for (const auto& [path, file] : files)
        for (const auto& [name, charset] : file->charsets) out.insert_or_assign(name, charset);
    return out;
}

void Concatenation::remove_file(const File& file) {
    // The map may hold the last pointer to the file, so a caller that needs `file` afterwards must
    // own one itself.
    files.erase(file.path);
}

std::optional<std::string_view> formats_short(FileType type, FileFormat format) {
    if (type == FileType::File) {
        switch (format) {
            case FileFormat::Tab:
                return "Tabfile";
            case FileFormat::Nexus:
                return "Nexus";
            case FileFormat::Ali:
                return "Ali";
            case FileFormat::Fasta:
                return "Fasta";
            case FileFormat::Phylip:
                return "Phylip";
            default:
                return std::nullopt;
        }
    }
    // Reached for every type other than a single file; Tab and Nexus have no label here.
    switch (format) {
        case FileFormat::Ali:
            return "Multi-Ali";
        case FileFormat::Fasta:
            return "Multi-Fasta";
        case FileFormat::Phylip:
            return "Multi-Phylip";
        default:
            return std::nullopt;
    }
}

}  // namespace seqloom::workflow
