/*
 * Turns names, messages and sequences into other texts without changing any shared state; results
 * are new strings, except that removeprefix returns a view into its argument. Cleaning a name is
 * the involved part: pure ASCII is filtered in one pass, while other text is first repaired by
 * valid_utf8, normalised by utf8proc, then mapped code point by code point through the replacement
 * table. Both paths follow the same rule for underscores, so a change to one belongs in the other
 * too.
 */
#include "core/text_utils.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace seqloom {

std::string counted(std::size_t n, std::string_view noun) {
    std::string text = std::to_string(n);
    text += ' ';
    text += noun;
    if (n != 1) text += 's';
    return text;
}

std::string_view removeprefix(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position and pos would not advance, so the loop below
    // would not end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search resumes behind the match in the source text, so matches do not overlap and
    // inserted text is not searched again: "aaa" with "aa" to "b" gives "ba".
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::string reverse_complement(std::string_view text) {
    // Built on the first call and only read afterwards. It starts as the identity, so a byte
    // without a partner maps to itself.
    static const auto table = [] {
        std::array<char, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
        const std::pair<char, char> pairs[] = {{'A', 'T'}, {'C', 'G'}, {'a', 't'}, {'c', 'g'}};
        for (auto [x, y] : pairs) {
            t[static_cast<unsigned char>(x)] = y;
            t[static_cast<unsigned char>(y)] = x;
        }
        return t;
    }();
    std::string out(text.size(), '\0');
    // Fills from the back while reading forwards: "AACg" becomes "cGTT". The cast keeps bytes from
    // 0x80 up from becoming negative indexes where char is signed.
    for (std::size_t i = 0, n = text.size(); i < n; ++i) out[n - 1 - i] = table[static_cast<unsigned char>(text[i])];
    return out;
}

namespace {

// Replacements applied after NFKC; note the deliberate asymmetries (Æ -> Ae
// but æ -> a, Ù -> U but ù -> ue), kept for names users already have.
struct Replacement {
    char32_t from;
    const char* to;
};
// Keys are single composed code points, which is why sanitize asks for composition: "u" followed
// by a combining diaeresis reaches the table as one "ü".
constexpr Replacement kReplacements[] = {
    {U'À', "A"},  {U'Á', "A"},  {U'Â', "A"},  {U'Ã', "A"},  {U'Å', "A"},  {U'Ä', "Ae"}, {U'Æ', "Ae"},
    {U'Ç', "C"},  {U'È', "E"},  {U'É', "E"},  {U'Ê', "E"},  {U'Ë', "E"},  {U'Ì', "I"},  {U'Í', "I"},
    {U'Î', "I"},  {U'Ï', "I"},  {U'Ð', "D"},  {U'Ñ', "N"},  {U'Ò', "O"},  {U'Ó', "O"},  {U'Ô', "O"},
    {U'Õ', "O"},  {U'Ø', "O"},  {U'Ö', "Oe"}, {U'Ù', "U"},  {U'Ú', "U"},  {U'Û', "U"},  {U'Ü', "Ue"},
    {U'Ý', "Y"},  {U'Ÿ', "Y"},  {U'Š', "S"},  {U'Ž', "Z"},  {U'Œ', "OE"}, {U'à', "a"},  {U'á', "a"},
    {U'â', "a"},  {U'ã', "a"},  {U'å', "a"},  {U'æ', "a"},  {U'ä', "ae"}, {U'ç', "c"},  {U'è', "e"},
    {U'é', "e"},  {U'ê', "e"},  {U'ë', "e"},  {U'ì', "i"},  {U'í', "i"},  {U'î', "i"},  {U'ï', "i"},
    {U'ð', "d"},  {U'ñ', "n"},  {U'ò', "o"},  {U'ó', "o"},  {U'ô', "o"},  {U'õ', "o"},  {U'ö', "oe"},
    {U'ù', "ue"}, {U'ú', "ue"}, {U'û', "ue"}, {U'ü', "ue"}, {U'ý', "y"},  {U'ÿ', "y"},  {U'š', "s"},
    {U'ž', "z"},  {U'œ', "oe"}, {U'ß', "ss"}, {U'ƒ', "f"},  {U'¡', "i"},  {U'¢', "c"},  {U'×', "x"},
};

const char* replacement(char32_t c) {
    for (const auto& r : kReplacements)
        if (r.from == c) return r.to;
    return nullptr;
}

bool ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD,
// which the cleaning treats as a separator like any other symbol.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Steps over one byte only, so decoding picks up again at the next possible start: "a",
        // 0xFF, "b" keeps both letters and sanitizes to "a_b".
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            ++p;
            --left;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        p += n;
        left -= n;
    }
    return out;
}

}  // namespace

std::string sanitize(std::string_view text) {
    // ASCII text is its own NFKC form and holds nothing of the replacement
    // table: clean it directly (sample names are almost always ASCII).
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out;
        out.reserve(text.size());
        // A separator is only remembered here and written before the next kept character. Leading
        // and trailing symbols therefore leave nothing: "  S1 (b) " gives "S1_b", and a text of
        // symbols alone gives an empty string.
        bool pending_separator = false;
        for (char c : text) {
            if (!ascii_alnum(static_cast<unsigned char>(c))) {
                pending_separator = true;
                continue;
            }
            if (pending_separator && !out.empty()) out += '_';
            pending_separator = false;
            out += c;
        }
        return out;
    }
    const std::string valid = valid_utf8(text);
    utf8proc_uint8_t* normalised = nullptr;
    // Compatibility mapping also unfolds forms such as "²" to "2", so "Müller ²" ends as
    // "Mueller_2". The length is passed explicitly, so a zero byte inside the text does not end
    // it.
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                     static_cast<utf8proc_ssize_t>(valid.size()), &normalised,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
    // utf8proc allocates the buffer with malloc and leaves it to the caller, hence free as the
    // deleter.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(normalised, &std::free);
    if (size < 0) return std::string();  // cannot happen on valid UTF-8

    std::string out;
    bool pending_separator = false;
    auto emit = [&](char c) {
        if (pending_separator && !out.empty()) out += '_';
        pending_separator = false;
        out += c;
    };
    const utf8proc_uint8_t* p = normalised;
    utf8proc_ssize_t left = size;
    while (left > 0) {
        utf8proc_int32_t cp;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) break;
        p += n;
        left -= n;
        const auto c = static_cast<char32_t>(cp);
        if (const char* r = replacement(c)) {
            for (const char* q = r; *q; ++q) emit(*q);
        } else if (ascii_alnum(c)) {
            emit(static_cast<char>(c));
        } else {
            pending_separator = true;
        }
    }
    return out;
}

}  // namespace seqloom
