/*
 * Finds the reading frame of a column of sequences by counting stop codons in six frames. A
 * sequence is scanned forwards and as its reverse complement, and the hits are reduced to the
 * combinations of genetic code and frame with at most one stop. column_reading_combinations
 * intersects these over the sequences, and final_column_reading_frame checks a given frame against
 * the result or picks the one left, using the last codons to break a tie. Nothing is shared
 * between calls, and failures leave as exceptions that carry the gene's name.
 */
#include "library/codons/reading_frame_detection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text_utils.hpp"

namespace seqloom {

namespace {

std::string_view member_name(ReadingFrame frame) {
    switch (frame) {
        case ReadingFrame::Unknown: return "Unknown";
        case ReadingFrame::P1: return "P1";
        case ReadingFrame::P2: return "P2";
        case ReadingFrame::P3: return "P3";
        case ReadingFrame::N1: return "N1";
        case ReadingFrame::N2: return "N2";
        case ReadingFrame::N3: return "N3";
    }
    return "";
}

std::string in_quotes(const std::string& name) { return "'" + name + "'"; }

// Index of a frame in kSixFrames.
std::size_t frame_slot(ReadingFrame frame) {
    // Frames 1 to 3 take slots 0 to 2 and frames -1 to -3 take slots 3 to 5: -2 gives 2 + 2 = 4,
    // where kSixFrames holds N2. Unknown has no slot and must not be passed.
    const int v = to_int(frame);
    return v > 0 ? static_cast<std::size_t>(v - 1) : static_cast<std::size_t>(2 - v);
}

// Changes ASCII letters only, independent of the locale, so gaps and other bytes keep their value.
char upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_byte(c);
    return out;
}

// 2-bit codes of the bases in codon-table order (T, C, A, G), either case; 4
// for any other byte. The complement of a code is code ^ 2.
constexpr std::array<std::uint8_t, 256> kBaseCode = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(4);
    const char bases[] = "TCAG";
    for (std::uint8_t i = 0; i < 4; ++i) {
        t[static_cast<unsigned char>(bases[i])] = i;
        // In ASCII a lower-case letter lies 32 above its capital, so both cases get the same code.
        t[static_cast<unsigned char>(bases[i] + 32)] = i;
    }
    return t;
}();

// Tests three bytes against a set of stop codons, ignoring case: codons of
// plain bases through a 64-bit mask, anything else by text.
class StopMatcher {
public:
    explicit StopMatcher(const std::set<std::string>& stops) {
        for (const auto& stop : stops) {
            const std::string u = upper_text(stop);
            if (u.size() != 3) continue;  // can never match three bytes
            const unsigned c0 = kBaseCode[static_cast<unsigned char>(u[0])];
            const unsigned c1 = kBaseCode[static_cast<unsigned char>(u[1])];
            const unsigned c2 = kBaseCode[static_cast<unsigned char>(u[2])];
            // The codes of bases are 0 to 3 and the filler 4 sets a third bit, so the OR stays
            // below 4 only if all three bytes are bases. The three codes then form a number from 0
            // to 63: TAA is 0, 2, 2, which gives 0 * 16 + 2 * 4 + 2 = bit 10.
            if ((c0 | c1 | c2) < 4)
                mask_ |= std::uint64_t{1} << (c0 * 16 + c1 * 4 + c2);
            else
                other_.push_back(u);
        }
    }
    bool empty() const { return mask_ == 0 && other_.empty(); }

    // The three bytes at `p`, upper-cased, are a stop codon.
    bool forward(const char* p) const {
        const unsigned c0 = code(p[0]), c1 = code(p[1]), c2 = code(p[2]);
        if ((c0 | c1 | c2) < 4) return (mask_ >> (c0 * 16 + c1 * 4 + c2)) & 1;
        // Checking other_ first spares building a string at each position with a gap or an
        // ambiguous letter when no stop codon could match it.
        return !other_.empty() && is_other(upper_text(std::string_view(p, 3)));
    }
    // The reverse complement of the three bytes at `p` is a stop codon.
    bool reverse(const char* p) const {
        const unsigned c0 = code(p[0]), c1 = code(p[1]), c2 = code(p[2]);
        // Swaps the outer codes and complements all three, which gives the bit of the reverse
        // complement without building it. The bytes TTA (0, 0, 2) become 0, 2, 2, the bit 10 of
        // TAA.
        if ((c0 | c1 | c2) < 4) return (mask_ >> ((c2 ^ 2) * 16 + (c1 ^ 2) * 4 + (c0 ^ 2))) & 1;
        return !other_.empty() && is_other(upper_text(reverse_complement(std::string_view(p, 3))));
    }

private:
    static unsigned code(char c) { return kBaseCode[static_cast<unsigned char>(c)]; }
    bool is_other(const std::string& codon) const {
        return std::find(other_.begin(), other_.end(), codon) != other_.end();
    }

    std::uint64_t mask_ = 0;
    std::vector<std::string> other_;
};

std::set<std::string> stops_of(GeneticCode code) {
    // With an unknown code the search takes the stops of every table together;
    // allowed_translations later sorts out which table a hit counts for.
    if (!code) return genetic_codes().all_stops();
    return std::set<std::string>(code.stops().begin(), code.stops().end());
}

StopCodonHits all_hits(std::string_view sequence, const std::set<std::string>& stops) {
    StopCodonHits hits = detect_stop_codons(sequence, stops);
    StopCodonHits reverse = detect_reverse_stop_codons(sequence, stops);
    hits.insert(hits.end(), std::make_move_iterator(reverse.begin()), std::make_move_iterator(reverse.end()));
    return hits;
}

// Under a given code: the frames holding at most one stop codon.
std::vector<ReadingFrame> frames_with_few_stops(const StopCodonHits& hits) {
    // Only the number of stops matters, not their place: a single stop in the middle of a sequence
    // keeps the frame just as one at the end does.
    std::array<int, 6> count{};
    for (const auto& hit : hits) ++count[frame_slot(hit.frame)];
    std::vector<ReadingFrame> out;
    for (ReadingFrame f : kSixFrames)
        if (count[frame_slot(f)] <= 1) out.push_back(f);
    return out;
}

}  // namespace

std::string frame_text(ReadingFrame frame) {
    return "ReadingFrame." + std::string(member_name(frame)) + " (" + label(frame) + ")";
}

std::string frames_text(const ReadingFrameSet& frames) {
    std::string out = "{";
    bool first = true;
    for (ReadingFrame f : kSixFrames) {
        if (!frames.count(f)) continue;
        if (!first) out += ", ";
        out += frame_text(f);
        first = false;
    }
    return out + "}";
}

// The base class is built before the members, so the message reads the name before it is moved
// away. The two constructors below depend on the same order.
NoReadingFrames::NoReadingFrames(std::string name)
    : Error("No possible reading frames exist for gene " + in_quotes(name)), gene_name(std::move(name)) {}

BadReadingFrame::BadReadingFrame(std::string name, ReadingFrame frame)
    : Error("Bad reading frame for gene " + in_quotes(name) + ": multiple stop codons detected for " +
            frame_text(frame)),
      gene_name(std::move(name)),
      reading_frame(frame) {}

AmbiguousReadingFrame::AmbiguousReadingFrame(std::string name, ReadingFrameSet frames)
    : Error("Ambiguous reading frame for gene " + in_quotes(name) + ": possible values: " + frames_text(frames)),
      gene_name(std::move(name)),
      reading_frame_set(std::move(frames)) {}

StopCodonHits detect_stop_codons(std::string_view sequence, const std::set<std::string>& stops) {
    StopCodonHits hits;
    const StopMatcher matcher(stops);
    if (matcher.empty() || sequence.size() < 3) return hits;
    const char* p = sequence.data();
    // Stepping by one byte covers the three forward frames in a single pass: in CTAAG the stop TAA
    // starts at i = 1 and so lies in frame 1 % 3 + 1 = 2. Writing i + 3 on the left avoids an
    // unsigned subtraction that could wrap.
    for (std::size_t i = 0; i + 3 <= sequence.size(); ++i)
        if (matcher.forward(p + i))
            hits.push_back({upper_text(sequence.substr(i, 3)), reading_frame_from_int(static_cast<int>(i % 3) + 1)});
    return hits;
}

StopCodonHits detect_reverse_stop_codons(std::string_view sequence, const std::set<std::string>& stops) {
    StopCodonHits hits;
    const StopMatcher matcher(stops);
    const std::size_t n = sequence.size();
    if (matcher.empty() || n < 3) return hits;
    const char* p = sequence.data();
    // Walk the reverse complement from its start, as a forward search there would.
    for (std::size_t j = 0; j + 3 <= n; ++j) {
        // j counts from the start of the reverse complement and i is where the same three bytes
        // begin in the sequence. With n = 7, j = 0 reads bytes 4 to 6 as frame -1, and j = 4 reads
        // bytes 0 to 2 as frame -2.
        const std::size_t i = n - (j + 3);
        if (matcher.reverse(p + i))
            hits.push_back({upper_text(reverse_complement(sequence.substr(i, 3))),
                            reading_frame_from_int(-(static_cast<int>(j % 3) + 1))});
    }
    return hits;
}

FrameTables allowed_translations(const StopCodonHits& hits, const std::map<std::string, std::set<int>>& stop_index) {
    std::array<std::map<int, int>, 6> counts;
    for (const auto& hit : hits) {
        const auto it = stop_index.find(hit.codon);
        if (it == stop_index.end()) continue;
        // A hit counts once for each table in which its codon is a stop. One TAA and one TGA in a
        // frame thus rule out the tables that have both as stops, while a table with only TAA
        // stays at one and remains allowed.
        for (int id : it->second) ++counts[frame_slot(hit.frame)][id];
    }
    FrameTables out;
    for (ReadingFrame f : kSixFrames) {
        // Starts from the full set, so a frame without hits keeps every table. All six frames get
        // an entry, even if its set ends up empty.
        std::set<int> allowed = genetic_codes().all_ids();
        for (const auto& [id, count] : counts[frame_slot(f)])
            if (count >= 2) allowed.erase(id);
        out[f] = std::move(allowed);
    }
    return out;
}

std::vector<ReadingFrame> choose_frame(const FrameTables& tables) {
    std::vector<ReadingFrame> out;
    for (ReadingFrame f : kSixFrames) {
        const auto it = tables.find(f);
        if (it != tables.end() && !it->second.empty()) out.push_back(f);
    }
    return out;
}

std::vector<ReadingFrame> detect_reading_frame(std::string_view sequence, GeneticCode code) {
    const StopCodonHits hits = all_hits(sequence, stops_of(code));
    // Under a given code the hits are stops of that code alone, so a plain count per frame is
    // enough. Under an unknown code they mix the stops of all tables and have to be counted per
    // table.
    if (code) return frames_with_few_stops(hits);
    return choose_frame(allowed_translations(hits, genetic_codes().stop_index()));
}

ReadingCombinations detect_reading_combinations(std::string_view sequence, GeneticCode code) {
    const StopCodonHits hits = all_hits(sequence, stops_of(code));
    ReadingCombinations out;
    if (code) {
        for (ReadingFrame f : frames_with_few_stops(hits)) out.insert({code, f});
        return out;
    }
    for (const auto& [frame, ids] : allowed_translations(hits, genetic_codes().stop_index()))
        for (int id : ids) out.insert({GeneticCode::from_id(id), frame});
    return out;
}

std::optional<std::string> last_codon(std::string_view sequence, ReadingFrame frame) {
    if (frame == ReadingFrame::Unknown) return std::nullopt;
    const int v = to_int(frame);
    // Frames +k and -k both skip k - 1 bases, counted from the end where reading starts.
    const std::size_t offset = static_cast<std::size_t>(v < 0 ? -v : v) - 1;
    const std::size_t n = sequence.size();
    if (n < offset + 3) return std::nullopt;
    const std::size_t leftover = (n - offset) % 3;
    // With n = 11 and frame +2 the offset is 1 and (11 - 1) % 3 = 1 base is left over, so the
    // codon starts at 11 - 1 - 3 = 7.
    if (v > 0) return std::string(sequence.substr(n - leftover - 3, 3));
    // The end of the reverse complement is the start of the sequence, so the leftover bases are
    // skipped there: for n = 11 and frame -2 the bytes 1 to 3 are taken.
    return reverse_complement(sequence.substr(leftover, 3));
}

void filter_by_last_codons(const SequenceColumn& column, ReadingCombinations& combinations) {
    for (std::size_t i = 0; i < column.size() && !combinations.empty(); ++i) {
        const std::string_view sequence = column.sequence(i);
        for (auto it = combinations.begin(); it != combinations.end();) {
            const auto codon = last_codon(sequence, it->frame);
            const auto& stops = it->code.stops();
            // A sequence too short for a whole codon in this frame gives no codon, which removes
            // the combination as well.
            const bool ends_with_stop =
                codon && std::find(stops.begin(), stops.end(), upper_text(*codon)) != stops.end();
            // erase returns the iterator after the removed element, so the loop must not advance
            // `it` a second time.
            it = ends_with_stop ? std::next(it) : combinations.erase(it);
        }
    }
}

ReadingCombinations column_reading_combinations(const SequenceColumn& column, GeneticCode code) {
    require(!column.empty(), "reading combinations need a column with at least one sequence");
    ReadingCombinations out = detect_reading_combinations(column.sequence(0), code);
    // An intersection can only shrink, so the scan ends as soon as nothing is left.
    for (std::size_t i = 1; i < column.size() && !out.empty(); ++i) {
        const ReadingCombinations next = detect_reading_combinations(column.sequence(i), code);
        ReadingCombinations both;
        // Needs both ranges sorted by the same operator<, which the sets ensure; code id and frame
        // must both agree for a combination to stay.
        std::set_intersection(out.begin(), out.end(), next.begin(), next.end(), std::inserter(both, both.end()));
        out = std::move(both);
    }
    return out;
}

ReadingFrameSet extract_frames(const ReadingCombinations& combinations) {
    ReadingFrameSet out;
    for (const auto& c : combinations) out.insert(c.frame);
    return out;
}

ReadingFrame final_column_reading_frame(const SequenceColumn& column, GeneticCode code, ReadingFrame reading_frame) {
    // Answers an empty column with this error before column_reading_combinations would fail its
    // precondition.
    if (column.empty()) throw AmbiguousReadingFrame(column.name(), {});
    ReadingCombinations combinations = column_reading_combinations(column, code);
    ReadingFrameSet frames = extract_frames(combinations);
    if (frames.empty()) throw NoReadingFrames(column.name());
    // A given frame is only confirmed or refused here. The last codons are not consulted, so
    // sequences need not end in a stop.
    if (reading_frame != ReadingFrame::Unknown) {
        if (frames.count(reading_frame)) return reading_frame;
        throw BadReadingFrame(column.name(), reading_frame);
    }
    // One frame is an answer even if several genetic codes remain possible for it.
    if (frames.size() == 1) return *frames.begin();
    filter_by_last_codons(column, combinations);
    frames = extract_frames(combinations);
    // The last codons can remove every candidate, so the set is tested for emptiness again. If +1
    // and +3 were tied and the sequences end in a stop only in +1, that frame is returned; if both
    // still fit, the tie is an error.
    if (frames.empty()) throw NoReadingFrames(column.name());
    if (frames.size() > 1) throw AmbiguousReadingFrame(column.name(), std::move(frames));
    return *frames.begin();
}

}  // namespace seqloom
