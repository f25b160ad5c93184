#pragma once
// Writers of the single-marker formats (FASTA, PHYLIP, ALI): one concatenated
// file, or one file per marker in a directory or a ZIP archive.

#include "library/formats/gene_io.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

// Shared by the single-marker writers: declares drop_empty and adds dropping empty
// entries, merging keys and making lengths uniform to the base chain.
class GeneWriter : public FileWriter {
public:
    static const ParamSchema& class_schema();
    GeneStream filter(GeneStream stream) const override;
    const formats::GeneIO& module() const { return module_; }

protected:
    GeneWriter(FileType type, const formats::GeneIO& module) : FileWriter(type, module.format), module_(module) {}
    const ParamSchema& schema() const override { return class_schema(); }
    std::vector<std::string> presented() const override;

private:
    const formats::GeneIO& module_;
};

// All markers joined by sample and written as one marker to one file.
class ConcatenatedWriter : public GeneWriter {
public:
    explicit ConcatenatedWriter(const formats::GeneIO& module) : GeneWriter(FileType::File, module) {}
    void call(GeneStream stream, const PathLike& path) override;
    bool holds_all_markers() const override { return true; }
};

// One file per marker, named marker name + the format's extension, in a
// directory (created when missing) or a new archive. The container is made
// even when no marker arrives.
class MultiFileWriter : public GeneWriter {
public:
    MultiFileWriter(FileType container, const formats::GeneIO& module) : GeneWriter(container, module) {}
    void call(GeneStream stream, const PathLike& path) override;
};

}  // namespace seqloom
