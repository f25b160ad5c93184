#include "library/workflow/file_info.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/by_cells.hpp"
#include "core/error.hpp"
#include "library/formats/file_types.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/readers.hpp"
#include "library/statistics/byte_counter.hpp"

namespace seqloom::workflow {

namespace {

// What one marker's sequences hold, measured apart from the run's sample set
// so that it can be done on the threads that parse the files.
struct Measure {
    std::size_t characters = 0;
    std::size_t characters_missing = 0;
    bool uniform = true;
    // The rows of the samples with a nucleotide, each with its name's
    // DataSet::hash_of: one list, as it is freed on another thread than the
    // one that made it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> present;
};

// A row's sample name: a one-level key is its name; other keys are joined.
bool plain_key(const SampleKey& key) { return key.size() == 1 && key[0]; }

// The symbols a marker's measure counts: its missing and gap symbols,
// compared case-sensitively.
std::string absent_symbols(const GeneSeries& gene) { return gene.missing + gene.gap; }

// `counted`: the absent symbols of each row when the parser counted them.
Measure measure(const GeneSeries& gene, const std::vector<std::size_t>* counted = nullptr) {
    Measure m;
    if (!gene.series || gene.series->empty()) return m;
    const SequenceColumn& column = *gene.series;
    // Without the parser's counts, counted here many bytes a step: the scan
    // passes over every byte of the inputs.
    std::optional<ByteCounter> absent;
    if (!counted) absent.emplace(absent_symbols(gene));
    const std::size_t rows = column.size();
    const std::size_t first = column.sequence(0).size();
    m.present.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string_view sequence = column.sequence(i);
        const auto count = counted ? (*counted)[i] : static_cast<std::size_t>(absent->count(sequence));
        m.characters += sequence.size();
        m.characters_missing += count;
        m.uniform = m.uniform && sequence.size() == first;
        if (sequence.size() == count) continue;
        // Hashed here, beside the parsing, rather than on the thread that
        // files every marker's names into the run's sample set.
        const SampleKey& key = column.key(i);
        m.present.emplace_back(static_cast<std::uint32_t>(i), plain_key(key) ? DataSet::hash_of(*key[0])
                                                                             : DataSet::hash_of(join_key(key)));
    }
    return m;
}

// Measures made where the markers were parsed, found by the sequences they
// measured (shared by every copy of a marker on its way through the stream).
class Measures {
public:
    // On the thread that parsed the marker, with the counts made while parsing
    // when they are of the marker's own symbols.
    void put(const GeneSeries& gene, const std::string& counted) {
        if (!gene.series) return;
        const std::vector<std::size_t>* counts = nullptr;
        if (const formats::RecordCounting* counting = formats::RecordCounting::active())
            if (absent_symbols(gene) == counted) counts = counting->counts_of(*gene.series);
        made_.put(*gene.series, measure(gene, counts));
    }
    // The marker's measure; made here when it was not made beside the parsing.
    Measure take(const GeneSeries& gene) {
        if (gene.series)
            if (std::optional<Measure> m = made_.take(*gene.series)) return std::move(*m);
        return measure(gene);
    }

private:
    ByCells<Measure> made_;
};

// charset_of's lists, kept from one marker to the next.
struct NameScratch {
    std::vector<std::string> joined;
    std::vector<std::string_view> names;
    std::vector<std::uint64_t> hashes;
};

CharsetPtr charset_of(const GeneSeries& gene, const Measure& m, const std::shared_ptr<DataSet>& samples,
                      NameScratch& scratch) {
    auto charset = std::make_shared<Charset>(gene.name());
    charset->characters = m.characters;
    charset->characters_missing = m.characters_missing;
    charset->uniform = m.uniform ? Uniformity::Yes : Uniformity::No;
    // The present samples by name: a one-level key is its name, seen in place
    // (the marker outlives the group's making); other keys are joined first.
    scratch.joined.clear();
    scratch.names.clear();
    scratch.hashes.clear();
    if (!m.present.empty()) {
        const SequenceColumn& column = *gene.series;
        for (const auto& [row, hash] : m.present)
            if (!plain_key(column.key(row))) scratch.joined.push_back(join_key(column.key(row)));
        std::size_t next = 0;
        for (const auto& [row, hash] : m.present) {
            const SampleKey& key = column.key(row);
            scratch.names.push_back(plain_key(key) ? std::string_view(*key[0])
                                                   : std::string_view(scratch.joined[next++]));
            scratch.hashes.push_back(hash);
        }
    }
    charset->samples = std::make_shared<DataGroup>(samples, scratch.names, scratch.hashes);
    return charset;
}

}  // namespace

FilePtr file_info_from_path(const std::filesystem::path& path, const std::shared_ptr<DataSet>& samples,
                            const Checker& checker, bool keep, const std::function<void()>& before_reading) {
    require(samples != nullptr, "file_info_from_path: no DataSet");
    // read_from_path would detect again: a folder's detection opens every entry.
    const auto [type, format] = autodetect(path);
    auto reader = get_reader(type, format);
    // The counting runs on the threads that parse; this thread only files
    // each marker into the run's sample set, which no other thread touches.
    auto measures = std::make_shared<Measures>();
    // The parsers count the usual absent symbols as they split the lines.
    reader->counted = gene_defaults().missing + gene_defaults().gap;
    reader->on_parsed = [measures, counted = reader->counted](const GeneSeries& gene) {
        measures->put(gene, counted);
    };
    if (before_reading) before_reading();
    GeneStream stream = (*reader)(path);

    auto file = std::make_shared<File>(path);
    if (keep) file->read = std::make_shared<ReadInput>(ReadInput{stream.id(), stream.source(), {}});
    NameScratch scratch;
    for (const GenePtr& gene : stream) {
        if (keep) file->read->genes.push_back(gene);
        CharsetPtr charset = charset_of(*gene, measures->take(*gene), samples, scratch);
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
        uniform += charset->uniform == Uniformity::Yes ? 1 : 0;
        groups.push_back(charset->samples.get());
    }
    file->uniform = uniform == file->charsets.size() ? Uniformity::Yes
                    : uniform == 0                    ? Uniformity::No
                                                      : Uniformity::Mixed;
    file->samples = std::make_shared<DataGroup>(samples);
    file->samples->merge(groups);
    return file;
}

}  // namespace seqloom::workflow
