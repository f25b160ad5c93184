/*
 * Lets tests build small inputs in memory, run the outlier analysis on them without output files,
 * and read back what it printed. Sequences go through records() into silent(), whose parameters
 * construct a RecordingBouncer.
 */
#pragma once
// Shared helpers of the outlier analysis tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sequence_bouncer/sequence_bouncer.hpp"

namespace seqloom::testing {

// Keeps the run's console lines in memory, one entry per line.
class RecordingBouncer : public SequenceBouncer {
public:
    // The vector is made before the base class, whose callback needs it; lines_ itself is
    // initialised only afterwards.
    explicit RecordingBouncer(SequenceBouncerParams params)
        : RecordingBouncer(std::move(params), std::make_shared<std::vector<std::string>>()) {}
    const std::vector<std::string>& lines() const { return *lines_; }

private:
    RecordingBouncer(SequenceBouncerParams params, std::shared_ptr<std::vector<std::string>> lines)
        : SequenceBouncer(std::move(params),
                          [lines](std::string_view text) {
                              // One trailing newline is dropped, so "a\n" is stored as "a" and a
                              // bare "\n" as an empty entry.
                              if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
                              lines->emplace_back(text);
                          }),
          lines_(std::move(lines)) {}

    std::shared_ptr<std::vector<std::string>> lines_;
};

inline InputSequence records(const std::string& name, const std::vector<std::string>& seqs,
                             std::vector<std::string> names = {}) {
    std::vector<SequenceRecord> recs;
    // Missing names are filled by position: three sequences with names {"x"} become x, s2, s3.
    for (std::size_t i = 0; i < seqs.size(); ++i)
        recs.push_back({i < names.size() ? names[i] : "s" + std::to_string(i + 1), seqs[i]});
    return InputSequence::from_records(name, std::move(recs));
}

// Parameters of a run that writes nothing.
inline SequenceBouncerParams silent(InputSequence input) {
    SequenceBouncerParams p;
    p.input = std::move(input);
    p.write_none = true;
    p.random_seed = 7;
    return p;
}

}  // namespace seqloom::testing
