/*
 * Turns a pipe's byte stream into whole messages. A message goes out as a 64-bit length in the
 * machine's own byte order, followed by its bytes; recv reads the length, then exactly that many
 * bytes. make_channel pairs a reading and a writing Connection, and a Connection closes its
 * descriptor when destroyed.
 */
#include "common/channel.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace seqloom {

namespace {

[[noreturn]] void fail_io(const char* what) { throw IOError(std::string(what) + ": " + std::strerror(errno)); }

// Reads exactly `size` bytes; false when the channel ends before the first byte.
bool read_exact(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_io("Cannot read from channel");
        }
        if (n == 0) {
            // An end between messages is normal and left to the caller; after, say, 3 of the 8
            // header bytes it is an error.
            if (done == 0) return false;
            throw EOFError("Channel ended in the middle of a message");
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Connection::~Connection() { close(); }

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Connection::send(std::string_view message) {
    // Held for the whole loop: a message may need several writev calls, and another message must
    // not slip between them.
    std::lock_guard lock(send_mutex_);
    if (fd_ < 0) throw ValueError("Channel is closed");
    std::uint64_t size = message.size();
    iovec parts[2] = {{&size, sizeof size}, {const_cast<char*>(message.data()), message.size()}};
    int first = 0;
    while (first < 2) {
        const ssize_t n = ::writev(fd_, parts + first, 2 - first);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_io("Cannot write to channel");
        }
        // Skips what was written: with an 8-byte header, 5 bytes of text and n = 10, the header is
        // used up and the text part moves on by 2 with 3 left. An empty message ends here too, as
        // 0 >= 0 steps past its part.
        auto left = static_cast<std::size_t>(n);
        while (first < 2 && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

std::string Connection::recv() {
    if (fd_ < 0) throw ValueError("Channel is closed");
    std::uint64_t size = 0;
    if (!read_exact(fd_, reinterpret_cast<char*>(&size), sizeof size)) throw EOFError("Channel ended");
    std::string message(size, '\0');
    if (size > 0 && !read_exact(fd_, message.data(), size))
        throw EOFError("Channel ended in the middle of a message");
    return message;
}

Channel make_channel() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail_io("Cannot create channel");
    return {std::make_shared<Connection>(fds[0]), std::make_shared<Connection>(fds[1])};
}

}  // namespace seqloom
