#pragma once
// Letter-case choice for sequences.

#include <string>
#include <string_view>

namespace seqloom {

enum class TextCase { Unchanged, Upper, Lower };

// "Unchanged", "Uppercase", "Lowercase".
std::string_view description(TextCase c);
// The member name, as written in code and on the command line ("Upper").
std::string_view member_name(TextCase c);
// Applies the member's rule; Unchanged returns the text as it is.
std::string apply(TextCase c, std::string_view text);

}  // namespace seqloom
