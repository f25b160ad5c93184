// The reader and loader registries and the functions that use them.

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "library/formats/format_errors.hpp"
#include "library/formats/readers.hpp"
#include "library/operators/basic_operators.hpp"

namespace seqloom {

namespace {

// Pairs of file type and format are mapped to factories in two tables, one for readers and one for
// loaders. Each table is a function-local static that fills itself with the built-in entries on
// first use, and the register functions then change that same table. A path goes through
// autodetect to a pair, from the pair to a factory, and from there to a fresh object that gets its
// pair through set_kind before it is handed out. Loading a data frame can fall back from the
// loaders to the readers.
template <typename Factory>
struct Registry {
    std::vector<std::tuple<FileType, FileFormat, Factory>> entries;

    // Replaces the factory of a pair that is already present, so a pair has at most one entry and
    // a later registration overrides a built-in one.
    void add(FileType type, FileFormat format, Factory factory) {
        for (auto& [t, f, existing] : entries) {
            if (t == type && f == format) {
                existing = std::move(factory);
                return;
            }
        }
        entries.emplace_back(type, format, std::move(factory));
    }
    // The result points into the vector, so it must not be kept across an add(), which may
    // reallocate the entries. Null means that the pair is not registered.
    const Factory* find(FileType type, FileFormat format) const {
        for (const auto& [t, f, factory] : entries)
            if (t == type && f == format) return &factory;
        return nullptr;
    }
};

template <typename Reader>
ReaderFactory gene_reader(FileFormat format) {
    // Looked up once, when the entry is made; the factory keeps only the pointer, so the module
    // must outlive it.
    const formats::GeneIO* module = formats::gene_io(format);
    return [module] { return std::make_unique<Reader>(*module); };
}

Registry<ReaderFactory>& readers() {
    static Registry<ReaderFactory> registry = [] {
        Registry<ReaderFactory> r;
        for (FileFormat f : {FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali})
            r.add(FileType::File, f, gene_reader<GeneFileReader>(f));
        for (FileFormat f : {FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali})
            r.add(FileType::Directory, f, gene_reader<GeneDirectoryReader>(f));
        for (FileFormat f : {FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali})
            r.add(FileType::ZipArchive, f, gene_reader<GeneArchiveReader>(f));
        r.add(FileType::File, FileFormat::Nexus, [] { return std::make_unique<NexusReader>(); });
        r.add(FileType::File, FileFormat::Tab, [] { return std::make_unique<TabFileReader>(); });
        return r;
    }();
    return registry;
}

Registry<LoaderFactory>& loaders() {
    static Registry<LoaderFactory> registry = [] {
        Registry<LoaderFactory> r;
        r.add(FileType::File, FileFormat::Tab, [] { return std::make_unique<TabFileLoader>(); });
        r.add(FileType::File, FileFormat::Nexus, [] { return std::make_unique<NexusFileLoader>(); });
        return r;
    }();
    return registry;
}

}  // namespace

void register_reader(FileType type, FileFormat format, ReaderFactory factory) {
    readers().add(type, format, std::move(factory));
}

void register_loader(FileType type, FileFormat format, LoaderFactory factory) {
    loaders().add(type, format, std::move(factory));
}

std::unique_ptr<FileReader> get_reader(FileType type, FileFormat format) {
    const ReaderFactory* factory = readers().find(type, format);
    if (!factory) throw ReaderNotFound(type, format);
    auto reader = (*factory)();
    reader->set_kind(type, format);
    return reader;
}

GeneStream read_from_path(const PathLike& path, std::function<void(const GeneSeries& gene)> on_parsed) {
    const auto [type, format] = autodetect(path);
    auto reader = get_reader(type, format);
    // Set before the reader is called, since the reader itself is gone once this function returns
    // the stream.
    reader->on_parsed = std::move(on_parsed);
    return (*reader)(path);
}

std::vector<GeneStream> read_inputs(const std::vector<std::filesystem::path>& inputs,
                                    const std::function<void(const GeneSeries& gene)>& on_parsed) {
    // Marker name -> index of the input that brought it first.
    auto owners = std::make_shared<std::map<std::string, std::size_t>>();
    std::vector<GeneStream> streams;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The checks share one owners map but hold their own copy of inputs, so they stay valid
        // after the caller's vector is gone.
        auto check = std::make_shared<OpApplyToGene>([owners, inputs, i](const GenePtr& gene) {
            // The first gene of a name claims it for its input. If inputs 0 and 1 both bring
            // "cox1" and 0 comes first, the gene from 1 finds owner 0 and the error names
            // inputs[0]; a repeat within input 0 passes here.
            auto [it, inserted] = owners->try_emplace(gene->name(), i);
            if (!inserted && it->second != i) throw DuplicateCharsets(inputs[it->second].string());
            return gene;
        });
        streams.push_back(read_from_path(inputs[i], on_parsed).pipe(check));
    }
    return streams;
}

std::unique_ptr<FileLoader> get_loader(FileType type, FileFormat format) {
    const LoaderFactory* factory = loaders().find(type, format);
    if (!factory) throw LoaderNotFound(type, format);
    auto loader = (*factory)();
    loader->set_kind(type, format);
    return loader;
}

GeneDataFrame load_from_path(const PathLike& path) {
    const auto [type, format] = autodetect(path);
    // A loader wins over a reader for the same pair. With the built-in entries, a Tab file takes
    // this branch, while a Fasta file has no loader and is joined from its reader's stream below.
    if (loaders().find(type, format)) return (*get_loader(type, format))(path);
    if (readers().find(type, format)) return GeneDataFrame::from_stream((*get_reader(type, format))(path));
    throw LoaderNotFound(type, format);
}

}  // namespace seqloom
