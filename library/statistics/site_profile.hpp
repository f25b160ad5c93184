#pragma once
// The sites of an aligned marker: which nucleotide states each column holds,
// and from that the variable and parsimony-informative sites.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "library/statistics/byte_counter.hpp"

namespace seqloom {

class SequenceColumn;

// The site figures of one aligned marker.
struct SiteCounts {
    std::int64_t length = 0;       // columns
    std::int64_t variable = 0;     // columns with at least two states
    std::int64_t informative = 0;  // columns with at least two states held by two sequences each
    friend bool operator==(const SiteCounts&, const SiteCounts&) = default;
};

// Per column of a marker whose sequences share one length, the states A, C,
// G and T/U (either case) that occur in it: bits 0 to 3 for a state met once
// or more, bits 4 to 7 for a state met twice or more. Gaps, missing symbols
// and ambiguity codes are no states. Empty entries (samples without a
// sequence) are left aside; sequences of different lengths make the marker
// unaligned, and an unaligned marker has no figures.
//
// A profile is immutable and shares its columns between copies.
class SiteProfile {
public:
    static constexpr std::uint8_t kA = 1, kC = 2, kG = 4, kT = 8;

    // Unaligned.
    SiteProfile() = default;
    // The profile of a marker's sequences, by the fastest path, or by `path`
    // (which the processor must have, see ByteCounter::has_path).
    static SiteProfile of(const SequenceColumn& column);
    static SiteProfile of(const SequenceColumn& column, CountingPath path);
    // The same over plain sequences (tests and benchmarks).
    static SiteProfile of(const std::vector<std::string_view>& sequences, CountingPath path);

    bool aligned() const { return columns_ != nullptr; }
    // Zeros when unaligned.
    const SiteCounts& counts() const { return counts_; }
    // The states of column `i` as described above.
    std::uint8_t column(std::size_t i) const { return (*columns_)[i]; }

    // The profile of both sets of sequences together: unaligned unless both
    // are aligned with the same length.
    SiteProfile merged(const SiteProfile& other) const;

private:
    friend class SiteProfileBuilder;
    explicit SiteProfile(std::vector<std::uint8_t> columns);

    // Counted before the columns move in.
    SiteCounts counts_;
    std::shared_ptr<const std::vector<std::uint8_t>> columns_;
};

// Builds the profile of a marker a sequence at a time, so that the sites are
// counted while the sequence is at hand for its other measures.
class SiteProfileBuilder {
public:
    // By the fastest path, or by `path` (which the processor must have).
    SiteProfileBuilder();
    explicit SiteProfileBuilder(CountingPath path);

    // Adds one sequence of the marker: an empty one is left aside, the first
    // other one sets the length, and one of another length makes the marker
    // unaligned.
    void add(std::string_view sequence);
    // The same, and the sequence's (members of `counter`'s set, G/C bytes)
    // as counter.count_with_gc gives them, counted in the same pass.
    std::pair<std::int64_t, std::int64_t> add_counting(std::string_view sequence, const ByteCounter& counter);
    // The profile of the sequences added since the last finish; starts anew.
    SiteProfile finish();
    // Starts anew, forgetting the sequences added.
    void clear();

private:
    CountingPath path_;
    std::vector<std::uint8_t> columns_;
    bool started_ = false;
    bool aligned_ = true;
};

}  // namespace seqloom
