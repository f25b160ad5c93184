/*
 * Implements the streams that text can go to and the pair of slots that decides which one receives
 * it. print_out and print_err look up the process's slot on every call, so a replaced stream takes
 * effect at once. The slot lock covers only the lookup or the exchange, not the writing; a stream
 * written from several threads needs its own lock, as StringStream has.
 */
#include "common/text_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/error.hpp"
#include "core/value.hpp"

namespace seqloom {

void check_file_mode(std::string_view mode) {
    if (mode != "w" && mode != "a") throw ValueError("Invalid mode: " + Value(mode).quoted());
}

FileStream::FileStream(std::filesystem::path path, std::string_view mode) : path_(std::move(path)) {
    // Checked before open, so a wrong mode neither creates nor truncates a file.
    check_file_mode(mode);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == "w" ? O_TRUNC : O_APPEND);
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0)
        throw IOError("Cannot open " + Value(path_.string()).quoted() + " for writing: " +
                      std::strerror(errno));
}

FileStream::~FileStream() { close(); }

void FileStream::write(std::string_view text) {
    if (fd_ < 0) throw ValueError("I/O operation on closed file " + Value(path_.string()).quoted());
    // write may accept only a part: if 4 of 10 bytes go out, the next round sends the other 6. An
    // interrupted call is simply repeated.
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOError("Cannot write to " + Value(path_.string()).quoted() + ": " + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FileStream::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the file closed, so a second close or the destructor does nothing and a later write
    // throws.
    fd_ = -1;
}

void StringStream::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_ += text;
}

std::string StringStream::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

OutputSlots::OutputSlots(TextStreamPtr out, TextStreamPtr err) : out_(std::move(out)), err_(std::move(err)) {}

// Takes no lock itself; get and set hold the mutex while they use the reference.
TextStreamPtr& OutputSlots::at(std::string_view slot) {
    if (slot == "stdout") return out_;
    if (slot == "stderr") return err_;
    throw ValueError("Invalid slot: " + Value(slot).quoted());
}

TextStreamPtr OutputSlots::get(std::string_view slot) const {
    std::lock_guard lock(mutex_);
    // The shared pointer is copied under the lock, so the stream stays alive for its user even if
    // the slot is refilled meanwhile.
    return const_cast<OutputSlots*>(this)->at(slot);
}

void OutputSlots::set(std::string_view slot, TextStreamPtr stream) {
    std::lock_guard lock(mutex_);
    at(slot) = std::move(stream);
}

namespace {

// The console, through the standard streams themselves: a failed write
// shows in the stream's state, where the command line looks for it.
class ConsoleStream : public TextStream {
public:
    explicit ConsoleStream(std::ostream& stream) : stream_(stream) {}
    void write(std::string_view text) override {
        stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    void flush() override { stream_.flush(); }

private:
    std::ostream& stream_;
};

}  // namespace

OutputSlots& process_output() {
    // Never destroyed: a thread may still write to a slot while the process ends.
    static auto* slots =
        new OutputSlots(std::make_shared<ConsoleStream>(std::cout), std::make_shared<ConsoleStream>(std::cerr));
    return *slots;
}

namespace {

// Holds the slot's name and not its stream, so it follows each later replacement. It must not fill
// the process slot it names: its write would look itself up without end.
class ProcessSlotStream : public TextStream {
public:
    explicit ProcessSlotStream(std::string slot) : slot_(std::move(slot)) {}
    void write(std::string_view text) override { process_output().get(slot_)->write(text); }
    void flush() override { process_output().get(slot_)->flush(); }

private:
    std::string slot_;
};

}  // namespace

TextStreamPtr process_stream(std::string_view slot) {
    // An unknown name fails here and not at the first write.
    process_output().get(slot);  // refuses unknown slots
    return std::make_shared<ProcessSlotStream>(std::string(slot));
}

void print_out(std::string_view text) { process_output().get("stdout")->write(text); }
void print_err(std::string_view text) { process_output().get("stderr")->write(text); }

}  // namespace seqloom
