#pragma once
// What the command line needs to know of the inputs before it exports them:
// each marker's name, where it comes from, whether its sequences share one
// length and whether it has any sample with data.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/gene_series.hpp"
#include "pipeline/export_stream.hpp"

namespace seqloom {

struct ScannedMarker {
    std::string name;       // as read
    std::size_t input = 0;  // index of the input that holds it
    bool uniform = true;    // all its sequences have one length
    bool has_samples = false;
};

// True when some sequence holds a character that is neither one of the gene's
// missing symbols nor its gap: the marker has at least one sample.
bool has_samples(const GeneSeries& gene);

// Reads every input once, in order, calling `check` after each marker. A
// marker name that an earlier input already brought fails with "Duplicate
// charsets from "{earlier input}""; a second marker of one name within one
// input replaces the first. With `keep`, the markers read are also kept
// there, one entry per input, as an export can take them.
std::vector<ScannedMarker> scan_markers(const std::vector<std::filesystem::path>& inputs,
                                        const std::function<void()>& check = {},
                                        std::vector<ReadInput>* keep = nullptr);

}  // namespace seqloom
