#pragma once
// Lookup of the data files installed beside the programs.

#include <filesystem>
#include <string_view>

namespace seqloom {

// The shared data folder: $SEQLOOM_SHARE_DIR when set, else "../share/seqloom"
// next to the running executable, else the build tree's copy.
std::filesystem::path share_dir();

// A data file of the sequence core ("genetic_codes.json").
std::filesystem::path get_resource(std::string_view name);

}  // namespace seqloom
