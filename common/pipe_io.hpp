#pragma once
// A text stream over one end of a message channel: in a child process, its
// standard output and standard error are PipeIO writers, and its standard input
// a PipeIO reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "common/channel.hpp"
#include "common/text_stream.hpp"

namespace seqloom {

class PipeIO : public TextStream {
public:
    // `mode` is "r" or "w"; anything else is a ValueError "Invalid mode: '{mode}'".
    PipeIO(ConnectionPtr connection, std::string_view mode);

    bool readable() const { return mode_ == 'r'; }
    bool writable() const { return mode_ == 'w'; }

    // One message per call, sent at once.
    void write(std::string_view text) override;
    // One message per line, each followed by a newline.
    void writelines(const std::vector<std::string>& lines);

    // With a negative size: the cached text, or one message when nothing is cached.
    // Otherwise exactly `size` bytes, receiving messages until the cache holds them;
    // the rest stays cached. EOFError when the channel ended.
    std::string read(std::int64_t size = -1);

    void flush() override {}  // writes go out at once
    void close();
    bool closed() const { return closed_; }
    int fileno() const { return connection_->fileno(); }
    const ConnectionPtr& connection() const { return connection_; }

private:
    void check_open() const;

    ConnectionPtr connection_;
    char mode_;
    bool closed_ = false;
    std::string cache_;
    pid_t owner_;  // the cache belongs to the process that filled it
};

}  // namespace seqloom
