#pragma once
// The wizard's record of one run: the loaded files, the markers (character
// sets) each holds with their statistics, and the decisions the steps make
// about each marker. Marker records are shared: a decision written by one step
// is seen by every later one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_kind.hpp"
#include "core/gene_stream.hpp"
#include "core/ordered_map.hpp"
#include "library/workflow/data_set.hpp"

namespace seqloom::workflow {

// Whether the sequences of a marker (or the markers of a file) have one length.
enum class Uniformity { No, Yes, Mixed };
// The lists' text: "No", "Yes" or "Mixed".
const char* uniformity_text(Uniformity uniformity);

// One marker as loaded from one file.
struct Charset {
    // A new marker record: no pending rename or deletion, no marks.
    explicit Charset(std::string name);

    // The name as read: the marker's key in every map of the run.
    std::string name;
    // All characters of all sequences, missing and gap symbols included.
    std::size_t characters = 0;
    std::size_t characters_missing = 0;
    // Yes when all sequences have one length.
    Uniformity uniform = Uniformity::No;
    // Samples with at least one character that is neither missing nor gap.
    DataGroupPtr samples;
    // The pending new name: equal to `name` for no change, absent for deletion.
    std::optional<std::string> translation;
    bool aligned = false;  // marked for alignment
    bool split = false;    // marked for codon subsetting

    std::size_t nucleotides() const { return characters - characters_missing; }
    // characters_missing / characters; 0.0 without characters.
    double missing() const;
    // The pending name, or the name as read for a marker marked for deletion.
    const std::string& display_name() const { return translation ? *translation : name; }
    // Not marked for deletion.
    bool kept() const { return translation.has_value(); }
    // The number of samples of `samples` (0 without a group).
    std::size_t sample_count() const { return samples ? samples->length() : 0; }
};
using CharsetPtr = std::shared_ptr<Charset>;
// Marker name (as read) -> marker, in reading order.
using CharsetMap = OrderedMap<std::string, CharsetPtr>;

}  // namespace seqloom::workflow

namespace seqloom {

// The markers of one input as a scan read them (with the reading stream's id
// and source), so that an export can take them without reading the input
// again.
struct ReadInput {
    std::uint64_t id = 0;
    std::optional<Source> source;
    std::vector<GenePtr> genes;
};

}  // namespace seqloom

namespace seqloom::workflow {

// One loaded path.
struct File {
    explicit File(std::filesystem::path path);

    // The path as given by the user; the file's key in Concatenation::files.
    std::filesystem::path path;
    // The short format label (formats_short).
    std::optional<std::string> format;
    std::size_t characters = 0;
    std::size_t characters_missing = 0;
    // Yes when every marker is, Mixed when some are.
    Uniformity uniform = Uniformity::No;
    // The union of the markers' sample groups.
    DataGroupPtr samples;
    CharsetMap charsets;
    // The markers as read, when the scan was asked to keep them.
    std::shared_ptr<ReadInput> read;

    // The last component of the path.
    std::string name() const;
    std::size_t nucleotides() const { return characters - characters_missing; }
    double missing() const;
    std::size_t sample_count() const { return samples ? samples->length() : 0; }
};
using FilePtr = std::shared_ptr<File>;

struct PathHash {
    std::size_t operator()(const std::filesystem::path& p) const noexcept {
        return std::filesystem::hash_value(p);
    }
};
using FileMap = OrderedMap<std::filesystem::path, FilePtr, PathHash>;

// Everything loaded in one run.
class Concatenation {
  public:
    Concatenation();

    // Path -> file, in the order the files were added.
    FileMap files;
    // The set every sample group of this run is defined on.
    std::shared_ptr<DataSet> samples;

    // Every marker of every file: files in order, markers in file order.
    // Names are unique across loaded files (the import refuses a repeat).
    CharsetMap charsets() const;
    // Forgets the file of that path. Its samples stay in the DataSet; counts
    // merge only the groups of the files still loaded.
    void remove_file(const File& file);
};

// The short label of a container kind and format: "Tabfile", "Nexus", "Ali",
// "Fasta", "Phylip" for single files, "Multi-Ali", "Multi-Fasta",
// "Multi-Phylip" for directories and ZIP archives; absent for other pairs.
std::optional<std::string_view> formats_short(FileType type, FileFormat format);

}  // namespace seqloom::workflow
