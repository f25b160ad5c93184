#pragma once
// Small text utilities shared by the whole sequence core.

#include <string>
#include <string_view>

namespace seqloom {

// The text without `prefix` when it starts with it, else unchanged.
std::string_view removeprefix(std::string_view text, std::string_view prefix);

// A count with its noun: "1 marker", "0 markers", "2 markers" (nouns that
// take an "s").
std::string counted(std::size_t n, std::string_view noun);

// Every occurrence of `from` replaced by `to`, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Reversed, then A<->T and C<->G exchanged in either case; other bytes stay.
std::string reverse_complement(std::string_view text);

// Cleans a name down to ASCII letters, digits and single underscores: NFKC,
// then a table of replacements for accented letters, then every run of other
// characters becomes one underscore, with none at either end.
std::string sanitize(std::string_view text);

}  // namespace seqloom
