#pragma once
// Readers turn a path into a validated GeneStream; loaders turn it into a
// whole GeneDataFrame. Both are found in registries keyed by (FileType,
// FileFormat), filled once before any thread starts; order of registration is
// order of trial.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/configurable.hpp"
#include "core/file_kind.hpp"
#include "core/gene_data_frame.hpp"
#include "core/gene_stream.hpp"
#include "library/formats/file_types.hpp"
#include "library/formats/gene_io.hpp"
#include "library/formats/path_like.hpp"

namespace seqloom {

class FileReader : public ConfigurableCallable {
public:
    // The pair the reader is registered for, stamped into every stream's Source.
    FileType type() const { return type_; }
    FileFormat format() const { return format_; }
    void set_kind(FileType type, FileFormat format) {
        type_ = type;
        format_ = format;
    }

    // A stream whose source is Source(type, format, path) and whose genes have
    // passed filter().
    GeneStream operator()(const PathLike& path) { return call(path); }
    virtual GeneStream call(const PathLike& path) = 0;
    // Pipes a fresh OpCheckValid; subclasses extend it by calling it first.
    virtual GeneStream filter(GeneStream stream);
    Source source(const PathLike& path) const;

    // Called with every gene as soon as it is parsed, on the thread that
    // parsed it: the files of a folder or an archive are parsed several at a
    // time, so work that concerns one gene alone runs beside the parsing,
    // while the data is fresh. It must be safe to call from several threads
    // at once. Single tables call it on the reading thread.
    std::function<void(const GeneSeries& gene)> on_parsed;
    // Bytes to count in each record's sequence while a file is parsed, for
    // on_parsed to find (formats::RecordCounting::active()->counts_of);
    // empty: none. Only parsers that can count do.
    std::string counted;

protected:
    // The stream with on_parsed called on each gene as it passes.
    GeneStream parsed(GeneStream stream) const;

protected:
    FileReader(FileType type, FileFormat format) : type_(type), format_(format) {}

private:
    FileType type_;
    FileFormat format_;
};

// Readers of the single-marker formats: read(), then filter(). The three
// container behaviours differ only in how they enumerate the files.
class GeneReaderBase : public FileReader {
public:
    GeneStream call(const PathLike& path) override { return filter(read(path)); }
    virtual GeneStream read(const PathLike& path) = 0;
    const formats::GeneIO& module() const { return module_; }

protected:
    GeneReaderBase(FileType type, const formats::GeneIO& module) : FileReader(type, module.format), module_(module) {}

private:
    const formats::GeneIO& module_;
};

// One gene, parsed when the reader is invoked.
class GeneFileReader : public GeneReaderBase {
public:
    explicit GeneFileReader(const formats::GeneIO& module) : GeneReaderBase(FileType::File, module) {}
    GeneStream read(const PathLike& path) override;
};

// One gene per entry of a directory (or a folder level of an archive), in name
// order; each entry is parsed when the stream reaches it.
class GeneDirectoryReader : public GeneReaderBase {
public:
    explicit GeneDirectoryReader(const formats::GeneIO& module) : GeneReaderBase(FileType::Directory, module) {}
    GeneStream read(const PathLike& path) override;
};

// One gene per top-level member of a ZIP archive, in archive order; each member
// is parsed when the stream reaches it, and the stream keeps the archive open.
class GeneArchiveReader : public GeneReaderBase {
public:
    explicit GeneArchiveReader(const formats::GeneIO& module) : GeneReaderBase(FileType::ZipArchive, module) {}
    GeneStream read(const PathLike& path) override;
};

// A tab table; one parameter, `sequence_prefix` (text, "sequence_"), marks the
// sequence columns.
class TabFileReader : public FileReader {
public:
    TabFileReader() : FileReader(FileType::File, FileFormat::Tab) {}
    static const ParamSchema& class_schema();
    GeneStream call(const PathLike& path) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

class NexusReader : public FileReader {
public:
    NexusReader() : FileReader(FileType::File, FileFormat::Nexus) {}
    GeneStream call(const PathLike& path) override;
};

class FileLoader : public ConfigurableCallable {
public:
    FileType type() const { return type_; }
    FileFormat format() const { return format_; }
    void set_kind(FileType type, FileFormat format) {
        type_ = type;
        format_ = format;
    }

    GeneDataFrame operator()(const PathLike& path) { return call(path); }
    virtual GeneDataFrame call(const PathLike& path) = 0;

protected:
    FileLoader(FileType type, FileFormat format) : type_(type), format_(format) {}

private:
    FileType type_;
    FileFormat format_;
};

// The whole tab table at once; `sequence_prefix` as for TabFileReader.
class TabFileLoader : public FileLoader {
public:
    TabFileLoader() : FileLoader(FileType::File, FileFormat::Tab) {}
    static const ParamSchema& class_schema();
    GeneDataFrame call(const PathLike& path) override;

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

class NexusFileLoader : public FileLoader {
public:
    NexusFileLoader() : FileLoader(FileType::File, FileFormat::Nexus) {}
    GeneDataFrame call(const PathLike& path) override;
};

using ReaderFactory = std::function<std::unique_ptr<FileReader>()>;
using LoaderFactory = std::function<std::unique_ptr<FileLoader>()>;

// Registers (or replaces in place) the factory of a pair.
void register_reader(FileType type, FileFormat format, ReaderFactory factory);
void register_loader(FileType type, FileFormat format, LoaderFactory factory);

// A new instance of the registered reader, stamped with the pair;
// ReaderNotFound when there is none.
std::unique_ptr<FileReader> get_reader(FileType type, FileFormat format);
// autodetect, get_reader, then the reader on the path, with `on_parsed` as
// the reader's hook (see FileReader::on_parsed).
GeneStream read_from_path(const PathLike& path, std::function<void(const GeneSeries& gene)> on_parsed = nullptr);
// One stream per input (files, folders, archives of any format), each lazily
// read; marker names repeated across inputs fail when the repeat arrives,
// with "Duplicate charsets from "{earlier input}"". `on_parsed`, when given,
// is every reader's hook.
std::vector<GeneStream> read_inputs(const std::vector<std::filesystem::path>& inputs,
                                    const std::function<void(const GeneSeries& gene)>& on_parsed = nullptr);

// A new instance of the registered loader; LoaderNotFound when there is none.
std::unique_ptr<FileLoader> get_loader(FileType type, FileFormat format);
// autodetect; the loader of the pair when there is one, else the reader's
// stream joined with GeneDataFrame::from_stream (no filler), else LoaderNotFound.
GeneDataFrame load_from_path(const PathLike& path);

}  // namespace seqloom
