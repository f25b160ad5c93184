/*
 * Checks integers before they become reading frames and builds the texts that lists show for a
 * frame.
 */
#include "core/reading_frame.hpp"

#include "core/error.hpp"

namespace seqloom {

ReadingFrame reading_frame_from_int(int value) {
    if (value < -3 || value > 3)
        throw ValueError(std::to_string(value) + " is not a valid ReadingFrame");
    return static_cast<ReadingFrame>(value);
}

std::string label(ReadingFrame f) {
    const int v = to_int(f);
    // Zero takes the plus sign, so Unknown gives "+0"; one digit is enough for -3..3.
    std::string out(1, v < 0 ? '-' : '+');
    out += static_cast<char>('0' + (v < 0 ? -v : v));
    return out;
}

std::string_view text(ReadingFrame f) {
    switch (f) {
        case ReadingFrame::Unknown: return "unknown";
        // Frame +2 begins its first whole codon at position 1, so the base before it is the last
        // of a codon; +3 leaves two bases over.
        case ReadingFrame::P1: return "starts with 1st codon position";
        case ReadingFrame::P2: return "starts with 3rd codon position";
        case ReadingFrame::P3: return "starts with 2nd codon position";
        case ReadingFrame::N1: return "reverse complement of +1";
        case ReadingFrame::N2: return "reverse complement of +2";
        case ReadingFrame::N3: return "reverse complement of +3";
    }
    return "";
}

std::string to_string(ReadingFrame f) { return label(f) + " (" + std::string(text(f)) + ")"; }

}  // namespace seqloom
