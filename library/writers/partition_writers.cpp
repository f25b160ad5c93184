/*
 * Turns a stream of markers into a container with one concatenated PHYLIP alignment and a
 * configuration file describing where each marker lies in it. ContainerWriter::call() does the
 * shared work: it filters the stream, collects the spans while the markers pass, joins them in a
 * table, writes the alignment and then hands the spans to the subclass's write_config(). The
 * subclasses only choose names and the configuration syntax. The spans are right only if they are
 * measured on the same filtered markers that the table is built from.
 */
#include "library/writers/partition_writers.hpp"

#include "core/gene_data_frame.hpp"
#include "library/formats/phylip.hpp"
#include "library/operators/operators.hpp"
#include "library/writers/output_container.hpp"

namespace seqloom {

namespace {

Field adjust_frames_field() {
    return Field("adjust_frames",
                 {.label = "Adjust reading frames",
                  .doc = "Genes with negative reading frames are reverse-complemented.\n"
                         "Pad coding sequences to start with first codon position.",
                  .type = ValueType::Bool,
                  .default_value = true});
}

}  // namespace

// Lists the whole span of every marker first and the codon sets after them, so a marker with a
// reading frame is described twice. With one marker of frame 0 and one of frame 1, the file gets
// two whole spans and then codon sets for the second marker only.
void write_nexus(const PathLike& path, const std::vector<Charset>& charsets) {
    std::string text = "#NEXUS\n\nBEGIN SETS;\n\n";
    for (const auto& c : charsets) text += "charset " + c.text() + "\n";
    text += "\n";
    for (const auto& c : charsets) {
        if (c.frame == 0) continue;
        for (const auto& set : c.codon_sets()) text += "charset " + set.text() + "\n";
        text += "\n";
    }
    text += "END;\n";
    write_text(path, text);
}

void write_cfg(const PathLike& path, const std::vector<Charset>& charsets, const std::string& alignment,
               const std::string& branchlengths, const std::string& models, const std::string& model_selection,
               const std::string& search) {
    std::string blocks;
    // Unlike in the NEXUS file, a marker with a reading frame is listed only by its codon sets,
    // without its whole span, so its sites are not named by two kinds of block. Frame 0 gives one
    // line for the whole marker.
    for (const auto& c : charsets) {
        if (c.frame == 0) {
            blocks += c.text() + "\n";
            continue;
        }
        for (const auto& set : c.codon_sets()) blocks += set.text() + "\n";
    }
    // The comment lines are part of the format PartitionFinder users know,
    // spelling included.
    std::string text = "\n## ALIGNMENT FILE ##\n";
    text += "alignment = " + alignment + ";\n\n";
    text += "## BRANCHLENGTHS: linked | unlinked ##\n";
    text += "branchlengths = " + branchlengths + ";\n\n";
    text += "## MODELS OF EVOLUTION: all | allx | mrbayes | beast | gamma | gammai | <list> ##\n";
    text += "models = " + models + ";\n\n";
    text += "# MODEL SELECCTION: AIC | AICc | BIC #\n";
    text += "model_selection = " + model_selection + ";\n\n";
    text += "## DATA BLOCKS: see manual for how to define ##\n";
    text += "[data_blocks]\n\n";
    text += blocks;
    text += "\n\n";
    text += "## SCHEMES, search: all | user | greedy | rcluster | rclusterf | kmeans ##\n";
    text += "[schemes]\n";
    text += "search = " + search + ";\n";
    write_text(path, text);
}

const ParamSchema& ContainerWriter::class_schema() {
    static const ParamSchema s = FileWriter::class_schema().extend({adjust_frames_field()});
    return s;
}

// Prepares the markers so that they can be joined side by side. The frame steps come last and can
// change a marker's length, so spans must be measured after this method, as call() does.
GeneStream ContainerWriter::filter(GeneStream stream) const {
    stream = FileWriter::filter(std::move(stream));
    stream = stream.pipe(std::make_shared<OpIndexMerge>());
    stream = stream.pipe(std::make_shared<OpMakeUniform>(text_param("padding")));
    if (bool_param("adjust_frames")) {
        // Sites added to complete a frame are filled with the missing symbol when one is set,
        // otherwise with the padding. With "?" and "-" the filler is "?"; with an empty
        // translate_missing it is "-".
        const std::string& missing = text_param("translate_missing");
        // Reversing comes before padding, so the padding step meets genes already turned to the
        // forward strand.
        stream = stream.pipe(std::make_shared<OpReverseNegativeReadingFrames>());
        stream = stream.pipe(std::make_shared<OpPadReadingFrames>(missing.empty() ? text_param("padding") : missing));
    }
    return stream;
}

void ContainerWriter::call(GeneStream stream, const PathLike& path) {
    const std::string alignment = text_param("alignment");
    const std::string config = config_name();
    OutputContainer container(type(), path);
    // Both names are checked before anything is written.
    const PathLike alignment_member = container.member(alignment);
    const PathLike config_member = container.member(config);

    auto charsets = std::make_shared<OpExtractCharsets>();  // fresh: spans start at 1
    // The extractor is the last step of the pipe, so it sees each marker as it enters the table:
    // merged, padded and frame-adjusted. Placed earlier, its spans could disagree with the
    // alignment's columns.
    GeneStream filtered = apply_filters(std::move(stream)).pipe(charsets);
    // Building the table draws the markers through the extractor, which is why the charsets are
    // read only further down.
    const SequenceTable table = GeneDataFrame::from_stream(filtered).take_dataframe();
    formats::phylip::rows_to_path(formats::JoinedRows(table, text_param("padding")), alignment_member);
    write_config(config_member, charsets->charsets());
    // Comes after both members are written, because an archive reaches its path only here.
    container.close();
}

const ParamSchema& IQTreeWriter::class_schema() {
    static const ParamSchema s = ContainerWriter::class_schema().extend({
        Field("alignment", {.label = "Alignment File",
                            .doc = "The name for the PHYLIP alignment file.\n"
                                   "The NEXUS configuration file will have the same base name.",
                            .type = ValueType::Text,
                            .default_value = "alignment.phy"}),
    });
    return s;
}

std::vector<std::string> IQTreeWriter::presented() const {
    return {"alignment", "case", "padding", "translate_missing", "translate_gap", "adjust_frames", "sanitize"};
}

std::string IQTreeWriter::config_name() const {
    const std::string& alignment = text_param("alignment");
    // "alignment.phy" gives "alignment.nex" and "genes.v2.phy" gives "genes.nex". Without a full
    // stop find() returns npos, so the whole name is kept and ".nex" added.
    return alignment.substr(0, alignment.find('.')) + ".nex";
}

void IQTreeWriter::write_config(const PathLike& member, const std::vector<Charset>& charsets) const {
    write_nexus(member, charsets);
}

const ParamSchema& PartitionFinderWriter::class_schema() {
    static const ParamSchema s = ContainerWriter::class_schema().extend({
        Field("alignment", {.label = "Alignment File",
                            .doc = "The name for the PHYLIP alignment file.",
                            .type = ValueType::Text,
                            .default_value = "alignment.phy"}),
        Field("cfg_file", {.label = "Configuration File",
                           .doc = "The name for the PartitionFinder configuration file.",
                           .type = ValueType::Text,
                           .default_value = "partition_finder.cfg"}),
    });
    return s;
}

std::vector<std::string> PartitionFinderWriter::presented() const {
    return {"alignment", "cfg_file", "case", "padding", "translate_missing", "translate_gap", "adjust_frames",
            "sanitize"};
}

void PartitionFinderWriter::write_config(const PathLike& member, const std::vector<Charset>& charsets) const {
    // The alignment is referred to by its bare member name, since both files lie in the same
    // container. The other settings keep the defaults of write_cfg().
    write_cfg(member, charsets, text_param("alignment"));
}

}  // namespace seqloom
