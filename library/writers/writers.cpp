/*
 * Chooses a writer for a pair of file type and format and runs whole conversions with it. A table
 * built on first use maps each pair to a factory, and each lookup makes a new writer, so changing
 * the settings of one does not touch the next. A conversion detects the source, obtains the
 * writer, writes into a staged output and moves it into place, reporting to the text sink on the
 * way.
 */
#include "library/writers/writers.hpp"

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "library/formats/file_types.hpp"
#include "library/formats/gene_io.hpp"
#include "library/formats/readers.hpp"
#include "library/writers/gene_writers.hpp"
#include "library/writers/partition_writers.hpp"
#include "library/writers/staged_output.hpp"
#include "library/writers/matrix_writers.hpp"

namespace seqloom {

namespace {

using Factory = std::function<std::unique_ptr<FileWriter>()>;

// Overrides the current values (not the declared defaults) of a new writer.
std::unique_ptr<FileWriter> with_values(std::unique_ptr<FileWriter> writer, const std::string& missing,
                                        const std::string& gap, const std::string* padding) {
    writer->set("translate_missing", missing);
    writer->set("translate_gap", gap);
    // Null leaves the padding at the default that the writer itself declares.
    if (padding) writer->set("padding", *padding);
    return writer;
}

template <typename Writer, typename... Args>
Factory factory(std::string missing, std::string gap, std::optional<std::string> padding, Args... args) {
    // The constructor arguments are copied into the closure, which lives as long as the table. A
    // GeneIO arrives wrapped in std::cref, so only the reference is copied and the object behind
    // it must live as long too.
    return [=]() {
        return with_values(std::make_unique<Writer>(args...), missing, gap, padding ? &*padding : nullptr);
    };
}

// Holds 15 pairs: three sequence formats with a file, a directory and an archive each make 9, the
// two partition schemes in two containers make 4, and NEXUS and Tab as files make 2.
const std::map<std::pair<FileType, FileFormat>, Factory>& registry() {
    static const auto writers = [] {
        std::map<std::pair<FileType, FileFormat>, Factory> r;
        for (FileFormat format : {FileFormat::Fasta, FileFormat::Phylip, FileFormat::Ali}) {
            const formats::GeneIO& io = *formats::gene_io(format);
            // The same symbol serves as gap and padding below, so Ali output is filled with "*"
            // and the others with "-".
            const std::string gap = format == FileFormat::Ali ? "*" : "-";
            r[{FileType::File, format}] = factory<ConcatenatedWriter>("?", gap, gap, std::cref(io));
            for (FileType container : {FileType::Directory, FileType::ZipArchive})
                r[{container, format}] = factory<MultiFileWriter>("?", gap, gap, container, std::cref(io));
        }
        for (FileType container : {FileType::Directory, FileType::ZipArchive}) {
            r[{container, FileFormat::IQTree}] = factory<IQTreeWriter>("?", "-", "-", container);
            r[{container, FileFormat::PartitionFinder}] = factory<PartitionFinderWriter>("?", "-", "-", container);
        }
        // The single-matrix writers get no padding here and keep their own default.
        r[{FileType::File, FileFormat::Nexus}] = factory<NexusWriter>("?", "-", std::nullopt);
        r[{FileType::File, FileFormat::Tab}] = factory<TabWriter>("?", "-", std::nullopt);
        return r;
    }();
    return writers;
}

}  // namespace

std::unique_ptr<FileWriter> get_writer(FileType type, FileFormat format) {
    const auto& r = registry();
    auto it = r.find({type, format});
    if (it == r.end()) throw WriterNotFound(type, format);
    // Calls the stored factory, so the caller owns a writer that nobody else shares.
    return it->second();
}

void write_to_path(GeneStream stream, const PathLike& path, FileType type, FileFormat format) {
    (*get_writer(type, format))(std::move(stream), path);
}

namespace {

// Tells the input line before the writer is made, so that a pair without a
// writer fails after it, as the conversion reports its steps.
void convert_with(const std::filesystem::path& source, const std::filesystem::path& dest, const std::string& name,
                  const std::function<FileWriter&()>& writer_for, const TextSink& out) {
    const auto [type, format] = autodetect(source);
    send_text(out, "Input: " + source.filename().string() + ": " + std::string(description(type)) + ", " +
                       std::string(description(format)) + "\n");
    // A pair without a writer throws here, before a staging folder is made.
    FileWriter& writer = writer_for();
    // The extension is added by the writer's type and format, so `name` comes without one. A
    // directory target must not exist yet, while a file or an archive is replaced.
    const std::filesystem::path target = dest / (name + get_extension(writer.type(), writer.format()));
    // Written beside the target and moved over it when complete, as an export is.
    StagedOutput staged(target, writer.type() == FileType::Directory);
    for (const Leftover& l : staged.leftovers())
        send_text(out, removed_text(l) + "\n");
    // The sequences are read only now, after the destination has been accepted. If reading or
    // writing throws, the staged output is discarded and the target stays as it was.
    writer(read_from_path(source), staged.path());
    staged.commit();
    // Told only after the commit, so the line never announces an output that was not moved into
    // place.
    send_text(out, "Output: " + target.filename().string() + ": " + std::string(description(writer.type())) + ", " +
                       std::string(description(writer.format())) + "\n");
}

}  // namespace

void convert(const std::filesystem::path& source, const std::filesystem::path& dest, const std::string& name,
             FileType to_type, FileFormat to_format, const TextSink& out) {
    // Declared outside the callback, which returns only a reference: the writer has to live until
    // the conversion is over.
    std::unique_ptr<FileWriter> writer;
    convert_with(
        source, dest, name,
        [&]() -> FileWriter& {
            writer = get_writer(to_type, to_format);
            return *writer;
        },
        out);
}

void convert(const std::filesystem::path& source, const std::filesystem::path& dest, const std::string& name,
             FileWriter& writer, const TextSink& out) {
    // The caller's writer is used with the settings it has now and stays the caller's.
    convert_with(source, dest, name, [&]() -> FileWriter& { return writer; }, out);
}

}  // namespace seqloom
