#pragma once
// Text streams and output slots. Console output of long tasks is written to a
// replaceable stream so that it can be shown live in a log: the process has a
// "stdout" and a "stderr" slot, and each engine has a pair of its own. Nothing
// is rerouted behind anyone's back: std::cout and std::cerr stay the
// console's, and only what is written to a slot follows the slot.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace seqloom {

// A writable text stream. Each write passes its text on whole: nothing is split,
// joined or added.
class TextStream {
public:
    virtual ~TextStream() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() {}
};

using TextStreamPtr = std::shared_ptr<TextStream>;

// Throws ValueError "Invalid mode: '{mode}'" unless `mode` is "w" or "a".
void check_file_mode(std::string_view mode);

// A file opened by name, "w" (truncate) or "a" (append), written without
// buffering so that a reader sees every piece at once. Child programs are
// given its descriptor directly.
class FileStream : public TextStream {
public:
    explicit FileStream(std::filesystem::path path, std::string_view mode = "w");
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void write(std::string_view text) override;
    void close();
    bool closed() const { return fd_ < 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Collects everything written to it; safe to write from several threads.
class StringStream : public TextStream {
public:
    void write(std::string_view text) override;
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// A pair of named slots, "stdout" and "stderr", each holding one stream.
// A slot is shared by every thread of the process.
class OutputSlots {
public:
    OutputSlots(TextStreamPtr out, TextStreamPtr err);
    ~OutputSlots() = default;
    OutputSlots(const OutputSlots&) = delete;
    OutputSlots& operator=(const OutputSlots&) = delete;

    // ValueError "Invalid slot: '{slot}'" for any other name.
    TextStreamPtr get(std::string_view slot) const;
    void set(std::string_view slot, TextStreamPtr stream);

private:
    TextStreamPtr& at(std::string_view slot);
    mutable std::mutex mutex_;
    TextStreamPtr out_;
    TextStreamPtr err_;
};

// The process's own slots. At start they hold the console (std::cout and
// std::cerr, through the same buffers, so that the order of what is printed
// both ways is kept). A child process fills them with the pipes to its
// parent.
OutputSlots& process_output();

// A stream that writes to whatever fills the process's slot `slot` at the moment
// of each write; engines start with these in their own slots.
TextStreamPtr process_stream(std::string_view slot);

// Writes to the process's "stdout" / "stderr" slot.
void print_out(std::string_view text);
void print_err(std::string_view text);

}  // namespace seqloom
