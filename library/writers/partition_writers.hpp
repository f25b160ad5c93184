#pragma once
// Partition-scheme containers for IQ-TREE and PartitionFinder: a directory or
// ZIP archive holding the concatenated alignment as PHYLIP and a configuration
// file that names every marker's span, or its three codon-position spans.

#include <string>
#include <vector>

#include "core/charset.hpp"
#include "library/writers/file_writer.hpp"

namespace seqloom {

// IQ-TREE's NEXUS sets file.
void write_nexus(const PathLike& path, const std::vector<Charset>& charsets);
// PartitionFinder's configuration file.
void write_cfg(const PathLike& path, const std::vector<Charset>& charsets, const std::string& alignment,
               const std::string& branchlengths = "linked", const std::string& models = "mrbayes",
               const std::string& model_selection = "aicc", const std::string& search = "greedy");

// Shared by both schemes: declares adjust_frames; writes the alignment member
// first, then the configuration member.
class ContainerWriter : public FileWriter {
public:
    static const ParamSchema& class_schema();
    GeneStream filter(GeneStream stream) const override;
    void call(GeneStream stream, const PathLike& path) override;
    bool holds_all_markers() const override { return true; }

protected:
    ContainerWriter(FileType type, FileFormat format) : FileWriter(type, format) {}
    const ParamSchema& schema() const override { return class_schema(); }
    // The configuration member's name and text.
    virtual std::string config_name() const = 0;
    virtual void write_config(const PathLike& member, const std::vector<Charset>& charsets) const = 0;
};

class IQTreeWriter : public ContainerWriter {
public:
    explicit IQTreeWriter(FileType container) : ContainerWriter(container, FileFormat::IQTree) {}
    static const ParamSchema& class_schema();

protected:
    const ParamSchema& schema() const override { return class_schema(); }
    std::vector<std::string> presented() const override;
    // The alignment name up to its first full stop, plus ".nex".
    std::string config_name() const override;
    void write_config(const PathLike& member, const std::vector<Charset>& charsets) const override;
};

class PartitionFinderWriter : public ContainerWriter {
public:
    explicit PartitionFinderWriter(FileType container) : ContainerWriter(container, FileFormat::PartitionFinder) {}
    static const ParamSchema& class_schema();

protected:
    const ParamSchema& schema() const override { return class_schema(); }
    std::vector<std::string> presented() const override;
    std::string config_name() const override { return text_param("cfg_file"); }
    void write_config(const PathLike& member, const std::vector<Charset>& charsets) const override;
};

}  // namespace seqloom
