#pragma once
// Tokens and commands of a NEXUS text. The tokenizer knows only what the
// reader needs: "=" and ";" as punctuation, white space, nested [comments] and
// 'quoted words' with '' standing for one quote.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seqloom::formats::nexus {

struct Token {
    enum class Kind { Word, Equals, Semicolon };
    Kind kind = Kind::Word;
    std::string text;  // the word's content; "=" or ";" for punctuation
    std::size_t line = 0;       // where the token starts
    std::size_t last_line = 0;  // where it ends (a quoted word may span lines)

    bool is_word() const { return kind == Kind::Word; }
};

class Tokenizer {
public:
    // `text` is the whole file with "\n" line ends; NexusError "The input file
    // is not a nexus file" unless it starts with "#NEXUS" in any case.
    Tokenizer(std::string_view text, std::string name);

    // The next token; nullopt at the end of the text. NexusError when the text
    // ends inside a comment or a quoted word.
    std::optional<Token> next();
    const std::string& name() const { return name_; }
    // Line of the text's current position.
    std::size_t line() const { return line_; }

private:
    void skip_comment();
    // Reads a quoted word after its opening quote; the content may be empty.
    std::string read_quoted();

    std::string_view text_;
    std::string name_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// A command's name (as written) and the line on which it starts.
struct Command {
    std::string name;
    std::size_t line = 0;
};

// Reads commands from a tokenizer: next() starts a command, argument() pulls
// its arguments one by one up to the ";", so that a large MATRIX is never
// held as tokens.
class NexusCommands {
public:
    explicit NexusCommands(Tokenizer& tokens) : tokens_(tokens) {}
    // Skips what is left of the current command and starts the next one;
    // nullopt at the end of the text.
    std::optional<Command> next();
    // The current command's next argument; nullopt at its ";". NexusError
    // "Nexus: EOF inside a command" when the text ends before the ";".
    std::optional<Token> argument();
    // Every argument left in the current command.
    std::vector<Token> rest();
    const std::string& name() const { return tokens_.name(); }
    // The line on which the current command started.
    std::size_t line() const { return line_; }

private:
    Tokenizer& tokens_;
    std::size_t line_ = 0;  // where the current command started
    bool open_ = false;     // a command has started and its ";" is not read yet
};

// `text` as a NEXUS word: quoted (quotes doubled) when the reader would
// otherwise split or drop it, unchanged otherwise.
std::string quote_word(std::string_view text);
// True when quote_word would quote the text.
bool needs_quotes(std::string_view text);

}  // namespace seqloom::formats::nexus
