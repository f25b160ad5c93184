#pragma once
// One-way message channels between the program and a child process: a pipe on
// which every message keeps its boundaries (a length header, then the bytes).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace seqloom {

// The other end of a channel was closed: nothing more will arrive.
SEQLOOM_ERROR_KIND(EOFError, Error);
// A stream was asked for an operation its mode does not allow.
SEQLOOM_ERROR_KIND(UnsupportedOperation, Error);

// One end of a channel; owns its descriptor.
class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one message; safe to call from several threads.
    void send(std::string_view message);
    // Blocks until one whole message has arrived; EOFError when the channel ended.
    std::string recv();

    int fileno() const { return fd_; }
    bool closed() const { return fd_ < 0; }
    void close();

private:
    int fd_;
    std::mutex send_mutex_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

struct Channel {
    ConnectionPtr reader;
    ConnectionPtr writer;
};

// A new channel. Both descriptors are close-on-exec, so that no program started
// meanwhile by another thread holds an end open by accident.
Channel make_channel();

}  // namespace seqloom
