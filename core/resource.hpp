#pragma once
// Lookup of the data files installed beside the programs.

#include <filesystem>
#include <string_view>

namespace seqloom {

// The shared data folder: $SEQLOOM_SHARE_DIR when set, else "../share/seqloom"
// relative to the running executable's folder (in the build tree and when
// installed alike).
std::filesystem::path share_dir();

// A data file of the sequence core ("genetic_codes.json").
std::filesystem::path get_resource(std::string_view name);

}  // namespace seqloom
