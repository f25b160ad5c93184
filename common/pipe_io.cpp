/*
 * Gives one end of a channel the behaviour of a text stream. A write becomes one message, while
 * read hides message boundaries by keeping bytes not yet asked for in cache_. The mode fixes the
 * direction, and it is checked before the closed state.
 */
#include "common/pipe_io.hpp"

#include <unistd.h>

#include <utility>

#include "core/value.hpp"

namespace seqloom {

PipeIO::PipeIO(ConnectionPtr connection, std::string_view mode)
    : connection_(std::move(connection)), mode_(mode.empty() ? '\0' : mode[0]), owner_(::getpid()) {
    if (mode != "r" && mode != "w") throw ValueError("Invalid mode: " + Value(mode).quoted());
    require(connection_ != nullptr, "PipeIO needs a connection");
}

void PipeIO::check_open() const {
    if (closed_) throw ValueError("I/O operation on closed pipe");
}

void PipeIO::write(std::string_view text) {
    if (!writable()) throw UnsupportedOperation("not writable");
    check_open();
    connection_->send(text);
}

void PipeIO::writelines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) write(line + "\n");
}

std::string PipeIO::read(std::int64_t size) {
    if (!readable()) throw UnsupportedOperation("not readable");
    check_open();
    // After a fork both processes hold a copy of the cache; the new one drops its copy so that the
    // same text is not read twice.
    if (const pid_t self = ::getpid(); self != owner_) {
        cache_.clear();
        owner_ = self;
    }
    if (size < 0) {
        if (cache_.empty()) cache_ = connection_->recv();
        return std::exchange(cache_, {});
    }
    // With messages "ab" and "cde", read(3) returns "abc" and leaves "de" for the next call.
    const auto wanted = static_cast<std::size_t>(size);
    while (cache_.size() < wanted) cache_ += connection_->recv();
    std::string head = cache_.substr(0, wanted);
    cache_.erase(0, wanted);
    return head;
}

void PipeIO::close() {
    if (closed_) return;
    flush();
    connection_->close();
    closed_ = true;
}

}  // namespace seqloom
