#pragma once
// Reading frames -3..3 of a coding marker (0 = unknown). Frame +k starts codons
// at 0-based positions k-1, k+2, ...; frame -k is frame +k of the reverse complement.

#include <string>
#include <string_view>

namespace seqloom {

enum class ReadingFrame : int { Unknown = 0, P1 = 1, P2 = 2, P3 = 3, N1 = -1, N2 = -2, N3 = -3 };

inline int to_int(ReadingFrame f) { return static_cast<int>(f); }
// The member of an integer value; ValueError for any other integer.
ReadingFrame reading_frame_from_int(int value);
// "+1", ..., "-3", and "+0" for Unknown.
std::string label(ReadingFrame f);
// "starts with 1st codon position", ..., "unknown".
std::string_view text(ReadingFrame f);
// "{label} ({text})", as lists show it.
std::string to_string(ReadingFrame f);

// Every member, in declaration order: Unknown, +1, +2, +3, -1, -2, -3.
inline constexpr ReadingFrame kReadingFrames[] = {ReadingFrame::Unknown, ReadingFrame::P1,
                                                  ReadingFrame::P2,      ReadingFrame::P3,
                                                  ReadingFrame::N1,      ReadingFrame::N2,
                                                  ReadingFrame::N3};

}  // namespace seqloom
