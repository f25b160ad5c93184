#pragma once
// Justification of names to a width, counted in code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace seqloom {

enum class Justification { Left, Right, Center, NoJust };

// "Left", "Right", "Center", "None".
std::string_view description(Justification j);
// The member name ("Left", ..., "NoJust").
std::string_view member_name(Justification j);
// Pads `text` with spaces to `width` code points; a text already that wide or
// wider, and every text under NoJust, comes back unchanged.
std::string apply(Justification j, std::string_view text, std::size_t width);

// Number of UTF-8 code points in `text`; a byte that does not start a valid
// sequence counts as one.
std::size_t utf8_length(std::string_view text);

}  // namespace seqloom
