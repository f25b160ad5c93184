#pragma once
// The format tests' fixtures folder; their temporary folders and files come
// from the helpers every test shares.

#include <filesystem>
#include <string_view>

#include "support/files.hpp"

namespace seqloom::test {

inline std::filesystem::path fixture(std::string_view name) {
    return std::filesystem::path(SEQLOOM_TEST_DATA) / "formats" / name;
}

}  // namespace seqloom::test
