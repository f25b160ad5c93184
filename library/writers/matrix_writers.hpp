#pragma once
// Writers of the formats that hold every marker in one matrix: interleaved
// NEXUS and the tab-separated table.

#include "library/writers/file_writer.hpp"

namespace seqloom {

class NexusWriter : public FileWriter {
public:
    NexusWriter() : FileWriter(FileType::File, FileFormat::Nexus) {}
    static const ParamSchema& class_schema();
    // Merges keys, joins every marker (missing samples filled with `padding`),
    // drops markers with nothing but empty entries and adjusts frames.
    GeneStream filter(GeneStream stream) const override;
    void call(GeneStream stream, const PathLike& path) override;
    bool holds_all_markers() const override { return true; }

protected:
    const ParamSchema& schema() const override { return class_schema(); }
    std::vector<std::string> presented() const override;
};

class TabWriter : public FileWriter {
public:
    TabWriter() : FileWriter(FileType::File, FileFormat::Tab) {}
    static const ParamSchema& class_schema();
    GeneStream filter(GeneStream stream) const override;
    void call(GeneStream stream, const PathLike& path) override;
    bool holds_all_markers() const override { return true; }

protected:
    const ParamSchema& schema() const override { return class_schema(); }
    std::vector<std::string> presented() const override;
};

}  // namespace seqloom
