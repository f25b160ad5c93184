/*
 * Gives the letter-case and justification choices their texts and applies them to a sequence or
 * label. Padding is reckoned in characters through utf8_length, while letter case works byte by
 * byte.
 */
#include "core/justification.hpp"
#include "core/text_case.hpp"

#include <algorithm>

namespace seqloom {

std::string_view description(TextCase c) {
    switch (c) {
        case TextCase::Unchanged: return "Unchanged";
        case TextCase::Upper: return "Uppercase";
        case TextCase::Lower: return "Lowercase";
    }
    // Reached only by a value that is none of the enum's members.
    return "";
}

std::string_view member_name(TextCase c) {
    switch (c) {
        case TextCase::Unchanged: return "Unchanged";
        case TextCase::Upper: return "Upper";
        case TextCase::Lower: return "Lower";
    }
    return "";
}

std::string apply(TextCase c, std::string_view text) {
    std::string out(text);
    // Sequences are ASCII letters; other bytes (UTF-8 included) stay as they are.
    if (c == TextCase::Upper) {
        for (char& ch : out)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    } else if (c == TextCase::Lower) {
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// NoJust reads "None" here but "NoJust" in member_name, so the two texts are not interchangeable.
std::string_view description(Justification j) {
    switch (j) {
        case Justification::Left: return "Left";
        case Justification::Right: return "Right";
        case Justification::Center: return "Center";
        case Justification::NoJust: return "None";
    }
    return "";
}

std::string_view member_name(Justification j) {
    switch (j) {
        case Justification::Left: return "Left";
        case Justification::Right: return "Right";
        case Justification::Center: return "Center";
        case Justification::NoJust: return "NoJust";
    }
    return "";
}

// The lead byte gives the expected length, and the bytes after it must have the form 10xxxxxx. C3
// A9 counts as one character; C3 41 counts as two.
std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) len = 3;
        else if (b >= 0xF0 && b <= 0xF4) len = 4;
        // Checked first, so that a sequence cut off by the end of the text is not read past it.
        bool valid = i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // After a broken sequence only one byte is skipped, and the next one is tried as a new
        // start.
        i += valid ? len : 1;
        ++count;
    }
    return count;
}

// Pads with spaces to width characters; longer text is returned whole, never cut. The early return
// also keeps the subtraction below from wrapping.
std::string apply(Justification j, std::string_view text, std::size_t width) {
    const std::size_t length = utf8_length(text);
    if (j == Justification::NoJust || length >= width) return std::string(text);
    const std::size_t m = width - length;
    std::size_t left = 0;
    switch (j) {
        case Justification::Left: left = 0; break;
        case Justification::Right: left = m; break;
        // An odd space goes to the left only when width is odd too: length 2 in width 5 gets 2
        // left and 1 right, length 3 in width 6 gets 1 left and 2 right.
        case Justification::Center: left = m / 2 + ((m % 2 == 1 && width % 2 == 1) ? 1 : 0); break;
        case Justification::NoJust: break;
    }
    std::string out;
    // Bytes, not characters: the text's own size plus one byte for each space.
    out.reserve(text.size() + m);
    out.append(left, ' ');
    out.append(text);
    out.append(m - left, ' ');
    return out;
}

}  // namespace seqloom
