#pragma once
// Working out a marker's reading frame from its stop codons: which frames
// (and, under an unknown code, which genetic codes) each sequence allows, which
// all sequences of a column allow together, and how the last codon of every
// sequence settles a tie. Codons are compared without regard to case; gaps and
// other characters stay in place and count as positions.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/genetic_code.hpp"
#include "core/reading_frame.hpp"
#include "core/sequence_column.hpp"

namespace seqloom {

using ReadingFrameSet = std::set<ReadingFrame>;

// The six frames in the order results list them: +1, +2, +3, -1, -2, -3.
inline constexpr ReadingFrame kSixFrames[] = {ReadingFrame::P1, ReadingFrame::P2, ReadingFrame::P3,
                                              ReadingFrame::N1, ReadingFrame::N2, ReadingFrame::N3};

// "ReadingFrame.P2 (+2)": the member's name and value, as messages show it.
std::string frame_text(ReadingFrame frame);
// "{ReadingFrame.P1 (+1), ReadingFrame.P2 (+2)}", frames in the order of kSixFrames.
std::string frames_text(const ReadingFrameSet& frames);

class NoReadingFrames : public Error {
public:
    explicit NoReadingFrames(std::string gene_name);
    const char* type_name() const noexcept override { return "NoReadingFrames"; }
    std::string gene_name;
};

class BadReadingFrame : public Error {
public:
    BadReadingFrame(std::string gene_name, ReadingFrame reading_frame);
    const char* type_name() const noexcept override { return "BadReadingFrame"; }
    std::string gene_name;
    ReadingFrame reading_frame;
};

class AmbiguousReadingFrame : public Error {
public:
    AmbiguousReadingFrame(std::string gene_name, ReadingFrameSet reading_frame_set);
    const char* type_name() const noexcept override { return "AmbiguousReadingFrame"; }
    std::string gene_name;
    ReadingFrameSet reading_frame_set;
};

// A stop codon found in a sequence (upper case) and the frame it lies in.
struct StopCodonHit {
    std::string codon;
    ReadingFrame frame;
    friend bool operator==(const StopCodonHit&, const StopCodonHit&) = default;
};
using StopCodonHits = std::vector<StopCodonHit>;

// Every stop codon of `stops` starting at any position i (i + 3 <= n), in
// frame (i mod 3) + 1; overlapping finds all count.
StopCodonHits detect_stop_codons(std::string_view sequence, const std::set<std::string>& stops);
// The forward search on the reverse complement, its frame +k reported as -k.
StopCodonHits detect_reverse_stop_codons(std::string_view sequence, const std::set<std::string>& stops);

// Frame -> ids of the genetic codes allowed in it.
using FrameTables = std::map<ReadingFrame, std::set<int>>;
// For each of the six frames, every table id except those in which at least
// two of the hits of that frame are stop codons.
FrameTables allowed_translations(const StopCodonHits& hits, const std::map<std::string, std::set<int>>& stop_index);
// The frames whose set of tables is not empty, in the order of kSixFrames.
std::vector<ReadingFrame> choose_frame(const FrameTables& tables);

// The frames a sequence allows: under a given code those with at most one
// stop codon; under Unknown those in which at least one code is allowed.
std::vector<ReadingFrame> detect_reading_frame(std::string_view sequence, GeneticCode code = {});

// A genetic code and a frame under which a sequence may be read.
struct ReadingCombination {
    GeneticCode code;
    ReadingFrame frame = ReadingFrame::Unknown;
    friend bool operator==(const ReadingCombination&, const ReadingCombination&) = default;
    friend bool operator<(const ReadingCombination& a, const ReadingCombination& b) {
        if (a.code.id() != b.code.id()) return a.code.id() < b.code.id();
        return to_int(a.frame) < to_int(b.frame);
    }
};
using ReadingCombinations = std::set<ReadingCombination>;

ReadingCombinations detect_reading_combinations(std::string_view sequence, GeneticCode code = {});

// The last whole codon of the sequence in the frame (for a negative frame, read
// on the reverse complement), or nothing when the sequence is too short or the
// frame is Unknown.
std::optional<std::string> last_codon(std::string_view sequence, ReadingFrame frame);

// Removes every combination under which some sequence of the column does not
// end with a stop codon of that combination's code.
void filter_by_last_codons(const SequenceColumn& column, ReadingCombinations& combinations);

// The combinations that every sequence of the column allows. The column must
// not be empty (PreconditionError).
ReadingCombinations column_reading_combinations(const SequenceColumn& column, GeneticCode code = {});

ReadingFrameSet extract_frames(const ReadingCombinations& combinations);

// The one reading frame of the column (named after its gene), or
// NoReadingFrames, BadReadingFrame or AmbiguousReadingFrame. A given frame is
// checked against the column; an Unknown one is worked out, ties settled by
// the last codons.
ReadingFrame final_column_reading_frame(const SequenceColumn& column, GeneticCode code = {},
                                        ReadingFrame reading_frame = ReadingFrame::Unknown);

}  // namespace seqloom
