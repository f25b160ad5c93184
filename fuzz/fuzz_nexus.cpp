// The NEXUS tokenizer, command executor and table building on arbitrary text.
// Whatever reads without error and is accepted by the writer must read back as
// the same markers, samples and sequences.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/formats/nexus.hpp"
#include "library/formats/warning_log.hpp"

using namespace seqloom;
namespace nexus = seqloom::formats::nexus;

namespace {

std::string describe(const GeneDataFrame& frame) {
    std::string out;
    for (const auto& name : frame.genes()) {
        const GenePtr gene = frame[name];
        out += name + '\x01';
        const auto& column = *gene->series;
        for (std::size_t i = 0; i < column.size(); ++i) {
            out += join_key(column.key(i)) + '\x02';
            out += std::string(column.sequence(i)) + '\x03';
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        set_warning_sink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    GeneDataFrame frame;
    try {
        frame = nexus::dataframe_from_text(text, "fuzz.nex");
    } catch (const nexus::NexusError&) {
        return 0;
    }
    // Justification and separator vary with the input so that all are exercised.
    const Justification justification = static_cast<Justification>(size % 4);
    const std::string_view separator = size % 8 < 4 ? " " : "\t";
    std::string written;
    try {
        written = nexus::stream_to_text(frame.to_stream(), justification, separator);
    } catch (const nexus::NexusError&) {
        return 0;  // uneven or empty sequences: refused, nothing to compare
    }
    // No catch here: what the writer produced must read, and read the same.
    const GeneDataFrame back = nexus::dataframe_from_text(written, "written.nex");
    if (describe(back) != describe(frame)) std::abort();
    return 0;
}
