#pragma once
// One marker (the type names call it a gene): its sequences and metadata.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/attr_dict.hpp"
#include "core/file_kind.hpp"
#include "core/genetic_code.hpp"
#include "core/reading_frame.hpp"
#include "core/sequence_column.hpp"

namespace seqloom {

using CodonNames = std::array<std::string, 3>;

// The published defaults of the metadata ("**" stands for the marker name).
struct GeneDefaults {
    CodonNames codon_names{"**_1st", "**_2nd", "**_3rd"};
    std::string missing = "Nn?";
    std::string gap = "-";
};
inline const GeneDefaults& gene_defaults() {
    static const GeneDefaults d;
    return d;
}

// Where a stream's genes come from.
struct Source {
    FileType type;
    FileFormat format;
    std::filesystem::path path;
    friend bool operator==(const Source&, const Source&) = default;
};

// What a gene remembers of the stream that last yielded it.
struct StreamOrigin {
    std::uint64_t id = 0;
    std::optional<Source> source;
};

class GeneSeries;
using GenePtr = std::shared_ptr<GeneSeries>;

class GeneSeries {
public:
    GeneSeries() = default;
    explicit GeneSeries(SequenceColumn series) : series(std::move(series)) {}

    std::optional<SequenceColumn> series;
    GeneticCode genetic_code;
    ReadingFrame reading_frame = ReadingFrame::Unknown;
    CodonNames codon_names = gene_defaults().codon_names;
    std::string missing = gene_defaults().missing;
    std::string gap = gene_defaults().gap;
    // Set by the stream that yields the gene, never by the gene itself.
    std::shared_ptr<const StreamOrigin> stream;
    AttrDict tags;

    // The column's name; PreconditionError when the gene has no column.
    const std::string& name() const;
    void set_name(std::string name);

    // Same metadata and tags, and a new column object over the same sequences.
    GenePtr copy() const;
    // True when the metadata that a merge compares are equal.
    bool same_metadata(const GeneSeries& other) const;
};

template <typename... Args>
GenePtr make_gene(Args&&... args) {
    return std::make_shared<GeneSeries>(std::forward<Args>(args)...);
}

}  // namespace seqloom
