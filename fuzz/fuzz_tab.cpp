// The tab parser and the table building on arbitrary text. A table that reads
// must write, read back the same, and write again byte for byte the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/formats/tab.hpp"

using namespace seqloom;
namespace tab = seqloom::formats::tab;

namespace {

std::string describe(const GeneDataFrame& frame) {
    std::string out;
    for (const auto& level : frame.dataframe().levels()) out += (level ? *level : "\x04") + '\x01';
    for (const auto& name : frame.genes()) {
        const GenePtr gene = frame[name];
        out += name + '\x01';
        const auto& column = *gene->series;
        for (std::size_t i = 0; i < column.size(); ++i) {
            for (const auto& value : column.key(i)) out += (value ? *value : "\x04") + '\x02';
            out += std::string(column.sequence(i)) + '\x03';
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The stream reader keeps repeated samples; every marker has every row.
    try {
        GeneStream stream = tab::stream_from_text(text, "fuzz.tsv");
        std::size_t rows = 0;
        bool first = true;
        while (GenePtr gene = stream.next()) {
            if (!first && gene->series->size() != rows) std::abort();
            rows = gene->series->size();
            first = false;
        }
    } catch (const tab::TabFormatError&) {
    }

    GeneDataFrame frame;
    try {
        frame = tab::dataframe_from_text(text, "fuzz.tsv");
    } catch (const tab::TabFormatError&) {
        return 0;
    }
    // Without markers a table has no rows to write, and nothing to compare.
    if (frame.genes().empty()) return 0;
    const std::string written = tab::stream_to_text(frame.to_stream());
    const GeneDataFrame back = tab::dataframe_from_text(written, "written.tsv");
    if (describe(back) != describe(frame)) std::abort();
    if (tab::stream_to_text(back.to_stream()) != written) std::abort();
    return 0;
}
