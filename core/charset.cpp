/*
 * Formats column spans as text and works out which codon position each of a charset's first three
 * columns holds.
 */
#include "core/charset.hpp"

#include "core/text_utils.hpp"

namespace seqloom {

std::string CodonSet::text() const {
    return name + " = " + std::to_string(position) + "-" + std::to_string(position_end) + "\\3;";
}

std::string Charset::text() const {
    return name + " = " + std::to_string(position) + "-" + std::to_string(position_end()) + ";";
}

std::array<CodonSet, 3> Charset::codon_sets() const {
    std::array<std::string, 3> names;
    for (int i = 0; i < 3; ++i) names[i] = replace_all(codons[i], "**", name);
    auto mod3 = [](long x) { return ((x % 3) + 3) % 3; };
    std::array<CodonSet, 3> out;
    for (long o = 0; o < 3; ++o) {
        // Length 10, frame 2: offset 0 gives (0 + 2) % 3 = 2, the third name. A negative frame
        // counts back from the end: length 10, frame -1 gives 9 % 3 = 0.
        const long c = frame > 0 ? mod3(o + (4 - frame)) : mod3(length - (-frame) - o);
        out[o] = CodonSet{names[c], position + o, position_end()};
    }
    return out;
}

}  // namespace seqloom
