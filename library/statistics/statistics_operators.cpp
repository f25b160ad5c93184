#include "library/statistics/statistics_operators.hpp"

#include <unordered_set>

#include "core/error.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/operators/index_operators.hpp"

namespace seqloom {

GenePtr OpGeneralInfo::call(const GenePtr& gene) {
    if (!merge_keys_) merge_keys_ = std::make_shared<OpIndexMerge>("taxon", "_");
    const GenePtr merged = merge_keys_->call(gene);
    const SequenceColumn& column = *merged->series;
    const ByteSet missing(merged->missing + merged->gap);
    const ByteSet gc("GgCc");
    GeneralInfo measured;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::string taxon = column.key(i).empty() ? std::string() : column.key(i)[0].value_or("");
        if (!seen.insert(taxon).second)
            throw KeyError("Duplicate sample " + taxon + " in gene " + gene->name());
        std::int64_t n_missing = 0, n_gc = 0;
        const std::string_view s = column.sequence(i);
        for (unsigned char c : s) {
            n_missing += missing.contains(c);
            n_gc += gc.contains(c);
        }
        const auto nucleotides = static_cast<std::int64_t>(s.size()) - n_missing;
        if (nucleotides > 0) measured.add(gene->name(), taxon, GeneralInfo::measure(nucleotides, n_missing, n_gc));
    }
    table_ += measured;
    return gene;
}

GenePtr OpGeneralInfoPerFile::call(const GenePtr& gene) {
    require(gene->stream != nullptr, "a gene measured per file must carry its stream");
    const std::uint64_t id = gene->stream->id;
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const PerStream& s) { return s.id == id; });
    if (it == streams_.end()) {
        streams_.push_back({id, gene->stream->source, OpGeneralInfo()});
        it = std::prev(streams_.end());
    }
    it->op.call(gene);
    return gene;
}

std::vector<FileGeneralInfo> OpGeneralInfoPerFile::file_infos() const {
    std::vector<FileGeneralInfo> out;
    for (const auto& s : streams_) {
        FileGeneralInfo info;
        if (s.source) {
            info.filename = s.source->path.filename().string();
            info.file_format = s.source->format;
        }
        info.table = s.op.table();
        out.push_back(std::move(info));
    }
    return out;
}

ReportTable OpGeneralInfoPerFile::get_info() const { return GeneralInfo::by_input_file(file_infos()); }

GenePtr OpGeneralInfoPerGene::call(const GenePtr& gene) {
    auto flag = [&](const char* tag) {
        const Value v = gene->tags.get(tag);
        return v.type() == ValueType::Bool && v.as_bool();
    };
    gene_info_.set(gene->name(), {flag("MafftRealigned"), flag("PaddedLength"), flag("PaddedCodonPosition")});
    return gene;
}

GenePtr OpGeneralInfoTagMafftRealigned::call(const GenePtr& gene) {
    return OpTagSet("MafftRealigned", true).call(gene);
}

GenePtr OpGeneralInfoTagPaddedLength::call(const GenePtr& gene) {
    const auto& column = *gene->series;
    return OpTagSet("PaddedLength", column.max_length() != column.min_length()).call(gene);
}

GenePtr OpGeneralInfoTagPaddedCodonPosition::call(const GenePtr& gene) {
    const int frame = to_int(gene->reading_frame);
    return OpTagSet("PaddedCodonPosition", !(frame == 0 || frame == 1 || frame == -1)).call(gene);
}

}  // namespace seqloom
