#include "common/text_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "core/error.hpp"
#include "core/value.hpp"

namespace seqloom {

void check_file_mode(std::string_view mode) {
    if (mode != "w" && mode != "a") throw ValueError("Invalid mode: " + Value(mode).quoted());
}

FileStream::FileStream(std::filesystem::path path, std::string_view mode) : path_(std::move(path)) {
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

TextStreamPtr& OutputSlots::at(std::string_view slot) {
    if (slot == "stdout") return out_;
    if (slot == "stderr") return err_;
    throw ValueError("Invalid slot: " + Value(slot).quoted());
}

TextStreamPtr OutputSlots::get(std::string_view slot) const {
    std::lock_guard lock(mutex_);
    return const_cast<OutputSlots*>(this)->at(slot);
}

void OutputSlots::set(std::string_view slot, TextStreamPtr stream) {
    std::lock_guard lock(mutex_);
    at(slot) = std::move(stream);
}

namespace {

// The console as it was before the slots took over std::cout and std::cerr.
class ConsoleStream : public TextStream {
public:
    explicit ConsoleStream(std::streambuf* buffer) : buffer_(buffer) {}
    void write(std::string_view text) override {
        buffer_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    }
    void flush() override { buffer_->pubsync(); }

private:
    std::streambuf* buffer_;
};

// Unbuffered, so that each insertion reaches the slot's stream as one write and
// a redirection takes effect at once.
class SlotBuffer : public std::streambuf {
public:
    SlotBuffer(const OutputSlots& slots, const char* slot) : slots_(slots), slot_(slot) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        try {
            slots_.get(slot_)->write(std::string_view(s, static_cast<std::size_t>(n)));
            return n;
        } catch (...) {
            return 0;  // the stream reports the failure through its state
        }
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override {
        try {
            slots_.get(slot_)->flush();
            return 0;
        } catch (...) {
            return -1;
        }
    }

private:
    const OutputSlots& slots_;
    const char* slot_;
};

class ProcessOutput : public OutputSlots {
public:
    ProcessOutput()
        : OutputSlots(std::make_shared<ConsoleStream>(std::cout.rdbuf()),
                      std::make_shared<ConsoleStream>(std::cerr.rdbuf())),
          out_buffer_(*this, "stdout"),
          err_buffer_(*this, "stderr") {
        std::cout.flush();
        std::cout.rdbuf(&out_buffer_);
        std::cerr.rdbuf(&err_buffer_);
    }

    void set(std::string_view slot, TextStreamPtr stream) override {
        OutputSlots::set(slot, std::move(stream));
        // A failed write to the previous stream must not silence the next one.
        (slot == "stdout" ? static_cast<std::ostream&>(std::cout) : std::cerr).clear();
    }

private:
    SlotBuffer out_buffer_;
    SlotBuffer err_buffer_;
};

}  // namespace

OutputSlots& process_output() {
    // Never destroyed: std::cout keeps pointing at its buffers until the very end.
    static auto* slots = new ProcessOutput();
    return *slots;
}

namespace {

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
    process_output().get(slot);  // refuses unknown slots
    return std::make_shared<ProcessSlotStream>(std::string(slot));
}

void print_out(std::string_view text) { process_output().get("stdout")->write(text); }
void print_err(std::string_view text) { process_output().get("stderr")->write(text); }

}  // namespace seqloom
