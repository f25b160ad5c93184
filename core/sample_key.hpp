#pragma once
// Row keys of sequence columns and tables: one value per key level (a level
// value may be absent), and the level names (a name may be absent too).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// What join_key does with an absent level value. The two differ only for
// keys of several levels with a part missing (a sample that a joined marker
// keyed by seqid alone brought into a table keyed by seqid and voucher).
enum class AbsentParts {
    // An empty text between glues, so that every level keeps its place: texts
    // read back level by level need it (tab-separated key columns), and keys
    // compared as texts stay apart ("A1__x" is not "A1_x_").
    Kept,
    // Left out with its glue: the name of a sample in a FASTA or PHYLIP file
    // and in the outlier analysis, where "A1_" would be a stray glue.
    Skipped,
};

// The key's values joined with `glue`, absent values as `absent` says. A
// one-level key is its value (an empty text when absent) either way.
std::string join_key(const SampleKey& key, std::string_view glue = "_", AbsentParts absent = AbsentParts::Kept);

// The name a sample is written under in the single-marker files and known by
// in the outlier analysis: the key's present parts joined with "_".
inline std::string sample_name(const SampleKey& key) { return join_key(key, "_", AbsentParts::Skipped); }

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
