/*
 * Runs one registered function in a process that was started as a child and sends its outcome
 * back. child_main returns nothing for an ordinary start; otherwise it reads the JSON arguments
 * from a descriptor, routes standard output and standard error into channels, and looks the
 * function up in a mutex-guarded registry. The outcome leaves as a tag on the control channel and
 * then a payload on the data channel. A function must therefore be registered before child_main is
 * called.
 */
#include "common/child_mode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string_view>

#include <QJsonDocument>
#include <QJsonObject>

#include "common/background_errors.hpp"
#include "common/channel.hpp"
#include "common/pipe_io.hpp"
#include "common/process_codec.hpp"
#include "common/text_stream.hpp"
#include "core/value.hpp"

namespace seqloom {

namespace {

// std::cout or std::cerr of a child, sent to the parent through a stream:
// unbuffered, so that each insertion is one message and the parent sees it
// at once. Only the child process does this; it is that process's output.
class StreamBuffer : public std::streambuf {
public:
    explicit StreamBuffer(TextStreamPtr stream) : stream_(std::move(stream)) {}

protected:
    // No put area is ever set, so characters cannot wait in the buffer. Returning 0 makes the
    // ostream set its bad bit instead of letting the exception out.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        try {
            stream_->write(std::string_view(s, static_cast<std::size_t>(n)));
            return n;
        } catch (...) {
            return 0;  // the stream reports the failure through its state
        }
    }
    // An eof argument carries no character, and as nothing is buffered it simply succeeds; a real
    // character is sent as a one-byte text.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    TextStreamPtr stream_;
};

// Points a standard stream at a buffer for a scope.
class StreamScope {
public:
    StreamScope(std::ostream& stream, std::streambuf* buffer) : stream_(stream), saved_(stream.rdbuf(buffer)) {}
    ~StreamScope() {
        // Flushes while the temporary buffer is still in place, then drops error bits that failed
        // channel writes left, so that the restored buffer starts with a good state.
        stream_.flush();
        stream_.rdbuf(saved_);
        stream_.clear();
    }
    StreamScope(const StreamScope&) = delete;
    StreamScope& operator=(const StreamScope&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* saved_;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, ChildFunction> functions;
};

// Built on first use, so static registration objects in other source files can call in whatever
// order they are initialized.
Registry& registry() {
    static Registry r;
    return r;
}

// Accepts only a whole non-negative number: "12" gives 12, while "", "12x", "-1" and a number too
// large for int give nothing.
std::optional<int> parse_fd(const char* text) {
    int fd = -1;
    const std::string_view s(text);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), fd);
    if (ec != std::errc() || end != s.data() + s.size() || fd < 0) return std::nullopt;
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

QJsonValue call(const std::string& name, const std::string& args_json) {
    // Copied out under the lock and called after it is released, so the function may itself use
    // the registry without a deadlock.
    ChildFunction function;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.functions.find(name);
        if (it == r.functions.end()) throw KeyError("No child function " + Value(name).quoted());
        function = it->second;
    }
    QJsonParseError parsed{};
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(args_json), &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isArray())
        throw ValueError("Arguments of child function " + Value(name).quoted() + " are not a JSON array");
    return function(doc.array());
}

}  // namespace

void register_child_function(const std::string& name, ChildFunction function) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.functions[name] = std::move(function);
}

bool has_child_function(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.functions.count(name) > 0;
}

std::optional<int> child_main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], kChildModeFlag) != 0) return std::nullopt;
    std::optional<int> fds[6];
    // Nine arguments are the executable, the flag, the function's name and six descriptors.
    bool valid = argc == 9;
    for (int i = 0; valid && i < 6; ++i) valid = (fds[i] = parse_fd(argv[3 + i])).has_value();
    if (!valid) {
        std::cerr << argv[0] << ": " << kChildModeFlag << " is for the program's own use\n";
        // A status rather than nothing, so that main() ends here and does not go on as an ordinary
        // start.
        return 2;
    }
    const int control_fd = *fds[0], data_fd = *fds[1], out_fd = *fds[2], err_fd = *fds[3], in_fd = *fds[4],
              args_fd = *fds[5];
    // Programs that the function starts must not hold a channel open.
    for (int fd : {control_fd, data_fd, out_fd, err_fd, in_fd, args_fd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const std::string args_json = read_all(args_fd);
    ::close(args_fd);
    // Standard input is the in channel, whose writing end the program has closed.
    if (in_fd != STDIN_FILENO) {
        ::dup2(in_fd, STDIN_FILENO);
        ::close(in_fd);
    }

    auto control = std::make_shared<Connection>(control_fd);
    auto data = std::make_shared<Connection>(data_fd);
    auto out = std::make_shared<PipeIO>(std::make_shared<Connection>(out_fd), "w");
    auto err = std::make_shared<PipeIO>(std::make_shared<Connection>(err_fd), "w");
    auto& output = process_output();
    const auto console_out = output.get("stdout");
    const auto console_err = output.get("stderr");
    output.set("stdout", out);
    output.set("stderr", err);
    // Declared before the scopes because std::cout and std::cerr point at these buffers until the
    // scopes end.
    StreamBuffer out_buffer(out), err_buffer(err);
    std::optional<StreamScope> out_scope(std::in_place, std::cout, &out_buffer);
    std::optional<StreamScope> err_scope(std::in_place, std::cerr, &err_buffer);

    std::string tag, payload;
    try {
        // Encoding is inside the try as well, so a failure there, an unknown name or bad arguments
        // are reported like an exception of the function itself.
        payload = encode_result(call(argv[2], args_json));
        tag = kResultTag;
    } catch (...) {
        payload = encode_exception(std::current_exception());
        tag = kExceptionTag;
    }
    // Stays 0 even when the function threw: the exception travels as payload, and the parent would
    // take a non-zero status for a crash.
    int status = 0;
    out_scope.reset();
    err_scope.reset();
    try {
        control->send(tag);
        data->send(payload);
    } catch (...) {
        status = 1;  // the program is gone: nobody is left to tell
    }
    // Put back before the channel streams are closed, since writing to a closed PipeIO throws.
    output.set("stdout", console_out);
    output.set("stderr", console_err);
    control->close();
    data->close();
    out->close();
    err->close();
    ::close(STDIN_FILENO);
    return status;
}

}  // namespace seqloom
