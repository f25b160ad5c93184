/*
 * Turns a path into genes: readers give a stream labelled with a Source, loaders a whole table.
 * Single-marker formats go through parse_one, at once for a file and lazily, entry by entry, for
 * folders and archives; tab tables and NEXUS go through read_table, which chooses between a disk
 * path and the text of an archive member. On both routes the on_parsed hook sees a gene before the
 * validity check of filter(), which comes last. Set the hook, `counted` and the kind before
 * reading, because a stream already made does not see later changes.
 */
#include "library/formats/readers.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "core/field.hpp"
#include "library/formats/nexus.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/tab.hpp"
#include "library/operators/basic_operators.hpp"
#include "library/operators/check_operators.hpp"

namespace seqloom {

namespace {

// The genes of `inner`, in a stream labelled with the reader's Source.
GeneStream with_source(GeneStream inner, Source source) {
    // The lambda holds its own `inner` and is mutable so that next() can advance it; genes pass
    // through untouched, and just the label is new.
    return GeneStream([inner]() mutable { return inner.next(); }, std::move(source));
}

// The name that orders directory entries (the file name, byte-wise).
bool by_name(const PathLike& a, const PathLike& b) { return path_name(a) < path_name(b); }

// Files of a folder are parsed this many at a time, ahead of the caller.
std::size_t reading_threads() {
    // hardware_concurrency() may return 0 when the number is unknown; then, as with 1, lazy_genes
    // uses no workers. A machine with 16 threads gets 4.
    static const std::size_t n = std::min<std::size_t>(std::thread::hardware_concurrency(), 4);
    return n;
}

// Parses one file with `read` and hands the gene to `on_parsed`, counting
// the bytes of `counted` (when given) while it parses.
GenePtr parse_one(const PathLike& entry, GenePtr (*read)(const PathLike&),
                  const std::function<void(const GeneSeries&)>& on_parsed, const std::string& counted) {
    // Has to live until after the on_parsed call below: the hook finds the counts through
    // RecordCounting::active(), which sees this object only while it exists on this thread.
    std::optional<formats::RecordCounting> counting;
    // Without a hook nobody would read the counts, so none are made.
    if (on_parsed && !counted.empty()) counting.emplace(counted);
    GenePtr gene = read(entry);
    if (on_parsed && gene) on_parsed(*gene);
    return gene;
}

GeneStream lazy_genes(std::vector<PathLike> entries, const formats::GeneIO& module, Source source,
                      std::function<void(const GeneSeries&)> on_parsed, std::string counted) {
    // Separate files can be parsed at once; archive members share their archive.
    const bool files = std::all_of(entries.begin(), entries.end(),
                                   [](const PathLike& e) { return std::holds_alternative<std::filesystem::path>(e); });
    // Ten files on a machine with 16 threads get 4 workers; a single file, or the members of an
    // archive, get 0.
    const std::size_t workers = files && entries.size() > 1 && reading_threads() > 1 ? reading_threads() : 0;
    auto items = std::make_shared<std::vector<PathLike>>(std::move(entries));
    // The lambda takes this function pointer instead of `module`, so the stream does not refer
    // back to the reader that made it.
    auto read = module.gene_from_path;
    return ordered_parallel(
        items->size(),
        [items, read, on_parsed, counted = std::move(counted)](std::size_t i) {
            // Release the entry as it is read: an archive closes with its last member.
            const PathLike entry = std::move((*items)[i]);
            // An index can be read once only, since its entry has just been moved out of the
            // shared list.
            return parse_one(entry, read, on_parsed, counted);
        },
        workers, 2 * workers, std::move(source));
}

// Tab and NEXUS modules read filesystem paths; a member is read as text.
template <typename FromPath, typename FromText>
auto read_table(const PathLike& path, FromPath&& from_path, FromText&& from_text) {
    // The two callables must return the same type, as `auto` deduces a single one for both
    // branches.
    if (const auto* file = std::get_if<std::filesystem::path>(&path)) return from_path(*file);
    const auto& member = std::get<ZipPath>(path);
    return from_text(member.read_text(), member.string());
}

// Shared by the tab reader and the tab loader, so that both take the same parameter with the same
// default.
Field prefix_field() {
    FieldOptions options;
    options.type = ValueType::Text;
    options.default_value = Value(std::string(formats::tab::kDefaultSequencePrefix));
    return Field("sequence_prefix", std::move(options));
}

}  // namespace

GeneStream FileReader::filter(GeneStream stream) { return stream.pipe(std::make_shared<OpCheckValid>()); }

GeneStream FileReader::parsed(GeneStream stream) const {
    if (!on_parsed) return stream;
    // The hook is copied into the operator, as the stream may be read after the reader is gone.
    return stream.pipe(std::make_shared<OpApplyToGene>([hook = on_parsed](const GenePtr& gene) {
        // A null gene skips the hook but is still passed on.
        if (gene) hook(*gene);
        return gene;
    }));
}

Source FileReader::source(const PathLike& path) const { return Source{type_, format_, source_path(path)}; }

GeneStream GeneFileReader::read(const PathLike& path) {
    // Parsing happens here and not in the stream, so a parse error comes out of read() itself.
    std::vector<GenePtr> genes{parse_one(path, module().gene_from_path, on_parsed, counted)};
    return GeneStream::from_genes(std::move(genes), source(path));
}

GeneStream GeneDirectoryReader::read(const PathLike& path) {
    // Listing only names; each file is parsed when the stream reaches it.
    std::vector<PathLike> entries = iterdir(path);
    // Byte order puts "m10" before "m2"; entries with equal names keep their listing order.
    std::stable_sort(entries.begin(), entries.end(), by_name);
    return lazy_genes(std::move(entries), module(), source(path), on_parsed, counted);
}

GeneStream GeneArchiveReader::read(const PathLike& path) {
    // A path on disk is opened as an archive; a ZipPath is already inside one and serves as the
    // root itself.
    const PathLike root = std::holds_alternative<std::filesystem::path>(path)
                              ? PathLike(ZipPath::open(std::get<std::filesystem::path>(path)))
                              : path;
    // The label uses the caller's `path`, not `root`, and the members are deliberately left
    // unsorted.
    return lazy_genes(iterdir(root), module(), source(path), on_parsed, counted);
}

const ParamSchema& TabFileReader::class_schema() {
    static const ParamSchema schema = FileReader::class_schema().extend({prefix_field()});
    return schema;
}

GeneStream TabFileReader::call(const PathLike& path) {
    const std::string prefix = text_param("sequence_prefix");
    GeneStream stream = read_table(
        path, [&](const std::filesystem::path& p) { return formats::tab::stream_from_path(p, prefix); },
        [&](const std::string& text, const std::string& name) {
            return formats::tab::stream_from_text(text, name, prefix);
        });
    // The order matters: the label first, then the hook, then the check, so the hook also sees
    // genes that the check may go on to reject.
    return filter(parsed(with_source(std::move(stream), source(path))));
}

GeneStream NexusReader::call(const PathLike& path) {
    GeneStream stream = read_table(
        path, [](const std::filesystem::path& p) { return formats::nexus::stream_from_path(p); },
        [](const std::string& text, const std::string& name) {
            // A member is turned into a whole table before its first gene is streamed.
            return formats::nexus::dataframe_from_text(text, name).to_stream();
        });
    return filter(parsed(with_source(std::move(stream), source(path))));
}

const ParamSchema& TabFileLoader::class_schema() {
    static const ParamSchema schema = FileLoader::class_schema().extend({prefix_field()});
    return schema;
}

GeneDataFrame TabFileLoader::call(const PathLike& path) {
    const std::string prefix = text_param("sequence_prefix");
    return read_table(
        path, [&](const std::filesystem::path& p) { return formats::tab::dataframe_from_path(p, prefix); },
        [&](const std::string& text, const std::string& name) {
            return formats::tab::dataframe_from_text(text, name, prefix);
        });
}

GeneDataFrame NexusFileLoader::call(const PathLike& path) {
    return read_table(
        path, [](const std::filesystem::path& p) { return formats::nexus::dataframe_from_path(p); },
        [](const std::string& text, const std::string& name) {
            return formats::nexus::dataframe_from_text(text, name);
        });
}

}  // namespace seqloom
