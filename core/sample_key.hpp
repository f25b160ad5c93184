#pragma once
// Row keys of sequence columns and tables: one value per key level (a level
// value may be absent), and the level names (a name may be absent too).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace seqloom {

using KeyValue = std::optional<std::string>;
using SampleKey = std::vector<KeyValue>;
using KeyLevels = std::vector<std::optional<std::string>>;

// A one-level key.
inline SampleKey make_key(std::string value) { return SampleKey{KeyValue(std::move(value))}; }

// Level by level, first level first; an absent value sorts before any text,
// texts by code point (UTF-8 byte order).
inline bool key_less(const SampleKey& a, const SampleKey& b) { return a < b; }

// The key's values joined with `glue`, absent values as empty texts.
std::string join_key(const SampleKey& key, std::string_view glue = "_");

struct SampleKeyHash {
    std::size_t operator()(const SampleKey& key) const noexcept {
        std::size_t h = key.size();
        for (const auto& v : key) {
            const std::size_t x = v ? std::hash<std::string>{}(*v) : 0x9e3779b97f4a7c15ull;
            h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return h;
    }
};

// True when a key occurs twice in `keys`. `slots` is scratch space that the
// caller may keep between calls (an open-addressing index of the keys, so
// that no key is copied).
bool repeats_a_key(const std::vector<SampleKey>& keys, std::vector<std::uint32_t>& slots);

}  // namespace seqloom
