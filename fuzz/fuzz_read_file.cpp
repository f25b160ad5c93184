// Format detection and every single-file reader and loader on arbitrary bytes:
// each either reads or fails with a named error. A FASTA, PHYLIP or ALI
// marker that reads must also write and read back the same (for valid UTF-8:
// bytes that only form a character once lines are joined may change).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "library/formats/ali.hpp"
#include "library/formats/fasta.hpp"
#include "library/formats/format_errors.hpp"
#include "library/formats/phylip.hpp"
#include "library/formats/readers.hpp"
#include "library/formats/record_builder.hpp"
#include "library/formats/warning_log.hpp"

using namespace seqloom;
namespace fs = std::filesystem;

namespace {

// One scratch folder per process, removed at exit. (A pointer, so that it is
// still there when the exit handler runs.)
const fs::path& scratch() {
    static const fs::path* const dir = [] {
        std::string pattern = (fs::temp_directory_path() / "seqloom_fuzz_read_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* path = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        set_warning_sink([](std::string_view) {});  // NEXUS warnings are expected here
        return path;
    }();
    return *dir;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

using Entries = std::vector<std::pair<SampleKey, std::string>>;

Entries entries_of(const GeneSeries& gene) {
    Entries out;
    const SequenceColumn& column = *gene.series;
    for (std::size_t i = 0; i < column.size(); ++i) out.emplace_back(column.key(i), std::string(column.sequence(i)));
    return out;
}

// Reads `text` from memory; when it reads, the same bytes from a file must
// give the same marker, and a written copy must read back as `expected`.
template <typename FromLines, typename FromPath, typename ToPath, typename Expect>
void round_trip(std::string_view text, const fs::path& file, FromLines from_lines, FromPath from_path, ToPath to_path,
                Expect expect) {
    // A file's UTF-8 byte-order mark is no part of its text; in memory it
    // would be.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    GenePtr gene;
    try {
        formats::LineReader lines{std::string(text), "fuzz"};
        gene = from_lines(lines, std::string("M"));
    } catch (const ParseError&) {
        // The file must fail the same way.
        try {
            from_path(file);
        } catch (const ParseError&) {
            return;
        }
        std::abort();
    }
    if (entries_of(*from_path(file)) != entries_of(*gene)) std::abort();
    if (!valid_utf8(text)) return;
    const fs::path written = scratch() / "written";
    try {
        to_path(*gene, written);
    } catch (const WriteError&) {
        return;  // uneven or empty sequences: refused before writing
    }
    const auto expected = expect(*gene);
    if (!expected) return;
    if (entries_of(*from_path(written)) != *expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = scratch() / "input";
    write_file(file, bytes);

    try {
        autodetect(file);
    } catch (const Error&) {
    }
    // Every single-file reader and loader, whatever detection says.
    for (FileFormat format : kFileFormats) {
        try {
            GeneStream stream = (*get_reader(FileType::File, format))(file);
            while (stream.next()) {
            }
        } catch (const Error&) {
        }
        try {
            (*get_loader(FileType::File, format))(file);
        } catch (const Error&) {
        }
    }

    auto same = [](const GeneSeries& g) { return std::optional<Entries>(entries_of(g)); };
    round_trip(bytes, file, &formats::fasta::gene_from_lines, &formats::fasta::gene_from_path,
               &formats::fasta::gene_to_path, same);
    round_trip(bytes, file, &formats::phylip::gene_from_lines, &formats::phylip::gene_from_path,
               &formats::phylip::gene_to_path, same);
    // ALI writes N and n as "?" and "-" as "*"; a two-level key comes back as
    // one joined name, and a name that ended in white space before its "@"
    // loses it (header lines lose trailing white space): neither can compare.
    round_trip(bytes, file, &formats::ali::gene_from_lines, &formats::ali::gene_from_path, &formats::ali::gene_to_path,
               [](const GeneSeries& g) -> std::optional<Entries> {
                   if (g.series->levels().size() != 1) return std::nullopt;
                   Entries out = entries_of(g);
                   for (const auto& [key, seq] : out)
                       if (formats::rstrip(*key[0]) != *key[0]) return std::nullopt;
                   for (auto& [key, seq] : out)
                       for (char& c : seq) c = (c == 'N' || c == 'n') ? '?' : c == '-' ? '*' : c;
                   return out;
               });
    return 0;
}
