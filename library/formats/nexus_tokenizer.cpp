/*
 * Splits NEXUS text into words, "=" and ";", groups them into commands, and decides when a word
 * must be quoted to be read back whole. Tokenizer::next() moves one position and one line counter
 * forward; skip_comment() and read_quoted() advance the same two, so each must be entered at the
 * character it expects. NexusCommands pulls tokens from a tokenizer it only refers to and tracks
 * whether a command is still open. needs_quotes() looks for the same characters that end a plain
 * word in the tokenizer, so the two must change together.
 */
#include "library/formats/nexus_tokenizer.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/cpu_features.hpp"
#include "library/formats/nexus_error.hpp"

namespace seqloom::formats::nexus {

namespace {

constexpr std::string_view kMagic = "#NEXUS";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters that end a plain word.
struct Stops {
    std::array<bool, 256> table{};
    Stops() {
        // The cast keeps bytes from 0x80 up as indexes 128 to 255 where char is signed. "]" is not
        // in the set, so one outside a comment is an ordinary word character.
        for (char c : std::string_view(" \t\n\r\v\f[=;'")) table[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};

const Stops& stops() {
    static const Stops s;
    return s;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const bool magic = text_.size() >= kMagic.size() &&
                       std::equal(kMagic.begin(), kMagic.end(), text_.begin(),
                                  [&](char expected, char c) { return upper(c) == expected; });
    if (!magic) throw NexusError("The input file is not a nexus file", name_);
    pos_ = kMagic.size();
}

// Entered with pos_ still on the opening "[", so the first bracket found raises depth to 1 and no
// "]" can meet depth 0. For [a[b]c] the depth goes 1, 2, 1, 0 and pos_ ends just past the last
// bracket.
void Tokenizer::skip_comment() {
    const std::size_t opened = line_;
    std::size_t depth = 0;
    for (;;) {
        const std::size_t next = text_.find_first_of("[]\n", pos_);
        if (next == std::string_view::npos) {
            pos_ = text_.size();
            throw NexusError("Nexus: EOF inside a comment", name_, opened);
        }
        pos_ = next + 1;
        const char c = text_[next];
        if (c == '\n') {
            ++line_;
        } else if (c == '[') {
            ++depth;
        } else if (--depth == 0) {
            return;
        }
    }
}

// A quote directly followed by another is content; any other one closes the word. After the
// opening quote, it''s' gives it, then one quote, then s.
std::string Tokenizer::read_quoted() {
    const std::size_t opened = line_;
    std::string word;
    for (;;) {
        const std::size_t quote = text_.find('\'', pos_);
        if (quote == std::string_view::npos) {
            pos_ = text_.size();
            throw NexusError("Nexus: EOF inside a quoted value", name_, opened);
        }
        const std::string_view part = text_.substr(pos_, quote - pos_);
        line_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        word.append(part);
        pos_ = quote + 1;
        if (pos_ < text_.size() && text_[pos_] == '\'') {
            word += '\'';
            ++pos_;
            continue;
        }
        return word;
    }
}

std::optional<Token> Tokenizer::next() {
    std::string word;
    bool in_word = false;
    // Kept apart from line_, which may have moved on when the word is returned: the line end that
    // closes a word is counted first, and a comment after it may span lines.
    std::size_t word_line = 0;
    std::size_t word_last = 0;
    const Stops& stop = stops();
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '[') {
            // A comment does not end the word around it: AC[...]GT is ACGT.
            skip_comment();
            continue;
        }
        if (is_space(c)) {
            ++pos_;
            if (c == '\n') ++line_;
            if (in_word) break;
            continue;
        }
        if (c == '=' || c == ';') {
            // The sign stays unread here, so the next call returns it: a=b takes three calls.
            if (in_word) break;
            ++pos_;
            return Token{c == '=' ? Token::Kind::Equals : Token::Kind::Semicolon, std::string(1, c), line_, line_};
        }
        if (c == '\'') {
            if (in_word) break;  // abc'def' is abc, then def
            const std::size_t line = line_;
            ++pos_;
            std::string quoted = read_quoted();
            if (quoted.empty()) continue;
            return Token{Token::Kind::Word, std::move(quoted), line, line_};
        }
        if (!in_word) {
            in_word = true;
            word_line = line_;
        }
        // The branches above have handled the stop characters, so c belongs to the word and the
        // scan can start one further on.
        std::size_t end = pos_ + 1;
        while (end < text_.size() && !stop(text_[end])) ++end;
        word.append(text_.substr(pos_, end - pos_));
        word_last = line_;
        pos_ = end;
    }
    if (in_word) return Token{Token::Kind::Word, std::move(word), word_line, word_last};
    return std::nullopt;
}

std::optional<Command> NexusCommands::next() {
    // Drains the open command so that a leftover argument is not taken for a command name. With
    // none open, argument() returns at once and reads nothing.
    while (argument()) {
    }
    for (;;) {
        std::optional<Token> first = tokens_.next();
        if (!first) return std::nullopt;
        if (first->kind == Token::Kind::Semicolon) continue;  // an empty command
        line_ = first->line;
        open_ = true;
        return Command{std::move(first->text), first->line};
    }
}

std::optional<Token> NexusCommands::argument() {
    // Once the ";" is read, repeated calls stop here instead of eating into the next command.
    if (!open_) return std::nullopt;
    std::optional<Token> token = tokens_.next();
    if (!token) {
        open_ = false;
        throw NexusError("Nexus: EOF inside a command", tokens_.name(), line_);
    }
    if (token->kind == Token::Kind::Semicolon) {
        open_ = false;
        return std::nullopt;
    }
    return token;
}

std::vector<Token> NexusCommands::rest() {
    std::vector<Token> args;
    while (auto token = argument()) args.push_back(std::move(*token));
    return args;
}

#if defined(__SSE2__)
namespace {

// The bytes of v that are Stops characters, as 0xFF.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i stops_in(__m256i v) {
    __m256i hit =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('[')));
    hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(';'))));
    hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\'')));
    // The subtraction wraps, so one unsigned test covers the range: carriage return gives 13 - 9 =
    // 4 and matches, while 14 gives 5 and 8 gives 255, which the minimum turns into 4, unequal to
    // from_tab.
    const __m256i from_tab = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));  // tab to carriage return: at most 4
    return _mm256_or_si256(hit, _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, _mm256_set1_epi8(4)), from_tab));
}

// Cannot be mistaken for a prefix length, as those are multiples of 64.
constexpr std::size_t kStopFound = SIZE_MAX;

// The Stops characters among 64 bytes at a time, with 32-byte compares: the
// length of the prefix that holds none of them (a multiple of 64), or
// kStopFound when a block holds one.
[[gnu::target("avx2")]] std::size_t clean_prefix_avx2(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = stops_in(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        const __m256i b = stops_in(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b))) return kStopFound;
    }
    return i;
}

}  // namespace
#endif

bool needs_quotes(std::string_view text) {
    if (text.empty()) return true;
    // Whole sequences pass through here: the characters of the Stops table are
    // tested many bytes at a time where the processor allows it.
    const Stops& stop = stops();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Asked at run time, as the AVX2 function would fault on a processor without those
    // instructions. Of 150 bytes without a stop it covers 128, the 16-byte loop takes i to 144 and
    // the table tests the last 6.
    if (cpu_has_avx2()) {
        i = clean_prefix_avx2(p, n);
        if (i == kStopFound) return true;
    }
    const __m128i space = _mm_set1_epi8(' '), bracket = _mm_set1_epi8('['), equals = _mm_set1_epi8('='),
                  semicolon = _mm_set1_epi8(';'), quote = _mm_set1_epi8('\''), tab = _mm_set1_epi8('\t'),
                  four = _mm_set1_epi8(4);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, bracket));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, semicolon)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, quote));
        // Tab to carriage return: v - '\t' is at most 4 (unsigned).
        const __m128i from_tab = _mm_sub_epi8(v, tab);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab));
        if (_mm_movemask_epi8(hit)) return true;
    }
#endif
    for (; i < n; ++i)
        if (stop(static_cast<char>(p[i]))) return true;
    return false;
}

std::string quote_word(std::string_view text) {
    if (!needs_quotes(text)) return std::string(text);
    std::string out = "'";
    for (char c : text) {
        // Doubling lets read_quoted() turn the pair back into one quote: it's is written 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace seqloom::formats::nexus
