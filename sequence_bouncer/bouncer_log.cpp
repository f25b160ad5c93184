/*
 * Fans each message of a BouncerLog out to its handlers, in the order they were added, and lets
 * each write it as one line to its own destination.
 */
#include "sequence_bouncer/bouncer_log.hpp"

#include <ostream>

#include "core/error.hpp"

namespace seqloom {

StreamHandler::StreamHandler(std::ostream& out, LogLevel level) : LogHandler(level), out_(out) {}

void StreamHandler::emit(LogLevel, std::string_view message) {
    out_ << message << '\n';
    out_.flush();
}

// path_ is declared before out_, so the stream opens from the member that has already taken over
// the argument.
FileHandler::FileHandler(std::filesystem::path path, LogLevel level)
    : LogHandler(level), path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
    if (!out_) throw IOError("Cannot write the log file '" + path_.string() + "'");
}

void FileHandler::emit(LogLevel, std::string_view message) {
    out_ << message << '\n';
    out_.flush();
    // Tested after the flush, because a failed write may show only once the buffer is emptied.
    if (!out_) throw IOError("Cannot write the log file '" + path_.string() + "'");
}

PrintHandler::PrintHandler(TextSink out) : LogHandler(LogLevel::Info), out_(std::move(out)) {}

void PrintHandler::emit(LogLevel, std::string_view message) {
    if (!out_) return;
    // Joined with its line break first, so the sink gets each line in a single call.
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line += '\n';
    out_(line);
}

void BouncerLog::add_handler(std::unique_ptr<LogHandler> handler) { handlers_.push_back(std::move(handler)); }

void BouncerLog::log(LogLevel level, std::string_view message) {
    // Levels compare by their numbers: a handler at Warning (30) skips Info (20) and takes
    // Warning.
    for (const auto& h : handlers_)
        if (static_cast<int>(level) >= static_cast<int>(h->level())) h->emit(level, message);
}

}  // namespace seqloom
