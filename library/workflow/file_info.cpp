#include "library/workflow/file_info.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "library/formats/file_types.hpp"
#include "library/formats/readers.hpp"
#include "library/statistics/byte_counter.hpp"

namespace seqloom::workflow {

namespace {

CharsetPtr measure(const GeneSeries& gene, const std::shared_ptr<DataSet>& samples) {
    auto charset = std::make_shared<Charset>(gene.name());
    std::vector<std::string> present;
    if (gene.series && !gene.series->empty()) {
        const SequenceColumn& column = *gene.series;
        // Missing and gap symbols are the marker's own, compared case-sensitively.
        // Counted many bytes a step: the scan passes over every byte of the inputs.
        const ByteCounter absent(gene.missing + gene.gap);
        const std::vector<std::size_t> lengths = column.lengths();
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const auto count = static_cast<std::size_t>(absent.count_with_gc(column.sequence(i)).first);
            charset->characters += lengths[i];
            charset->characters_missing += count;
            if (lengths[i] != count) present.push_back(join_key(column.key(i)));
        }
        const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
        charset->uniform = *shortest == *longest ? "Yes" : "No";
    } else {
        charset->uniform = "Yes";
    }
    charset->samples = std::make_shared<DataGroup>(samples, present);
    return charset;
}

}  // namespace

FilePtr file_info_from_path(const std::filesystem::path& path,
                            const std::shared_ptr<DataSet>& samples, const Checker& checker, bool keep) {
    require(samples != nullptr, "file_info_from_path: no DataSet");
    // read_from_path would detect again: a folder's detection opens every entry.
    const auto [type, format] = autodetect(path);
    GeneStream stream = (*get_reader(type, format))(path);

    auto file = std::make_shared<File>(path);
    if (keep) file->read = std::make_shared<ReadInput>(ReadInput{stream.id(), stream.source(), {}});
    for (const GenePtr& gene : stream) {
        if (keep) file->read->genes.push_back(gene);
        CharsetPtr charset = measure(*gene, samples);
        const std::string name = charset->name;
        file->charsets.insert_or_assign(name, std::move(charset));
        if (checker) checker();
    }

    if (auto label = formats_short(type, format)) file->format = std::string(*label);
    std::size_t uniform = 0;
    std::vector<const DataGroup*> groups;
    for (const auto& [name, charset] : file->charsets) {
        file->characters += charset->characters;
        file->characters_missing += charset->characters_missing;
        uniform += charset->uniform == "Yes" ? 1 : 0;
        groups.push_back(charset->samples.get());
    }
    file->uniform = uniform == file->charsets.size() ? "Yes" : uniform == 0 ? "No" : "Mixed";
    file->samples = std::make_shared<DataGroup>(samples);
    file->samples->merge(groups);
    return file;
}

}  // namespace seqloom::workflow
