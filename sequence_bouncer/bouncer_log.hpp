#pragma once
// The outlier analysis's own log: every run builds a fresh BouncerLog with its
// own handlers, so that successive or concurrent runs never mix their lines.

#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_sink.hpp"

namespace seqloom {

enum class LogLevel { Info = 20, Warning = 30 };

class LogHandler {
public:
    explicit LogHandler(LogLevel level = LogLevel::Info) : level_(level) {}
    virtual ~LogHandler() = default;
    LogLevel level() const { return level_; }
    // Writes one message; called only for messages at or above the level.
    virtual void emit(LogLevel level, std::string_view message) = 0;

private:
    LogLevel level_;
};

// Each message on a line of a stream (standard error for the analysis run on
// its own), flushed at once so that progress shows while the run goes on.
class StreamHandler : public LogHandler {
public:
    explicit StreamHandler(std::ostream& out, LogLevel level = LogLevel::Info);
    void emit(LogLevel level, std::string_view message) override;

private:
    std::ostream& out_;
};

// Each message on a line of the run's log file, which is created (or emptied)
// when the handler is built. IOError naming the file when it cannot be written.
class FileHandler : public LogHandler {
public:
    explicit FileHandler(std::filesystem::path path, LogLevel level = LogLevel::Info);
    void emit(LogLevel level, std::string_view message) override;

private:
    std::filesystem::path path_;
    std::ofstream out_;
};

// Passes each message, as is and ended by a line break, to a text sink, at the
// information level. An empty sink takes nothing.
class PrintHandler : public LogHandler {
public:
    explicit PrintHandler(TextSink out);
    void emit(LogLevel level, std::string_view message) override;

private:
    TextSink out_;
};

class BouncerLog {
public:
    void add_handler(std::unique_ptr<LogHandler> handler);
    void info(std::string_view message) { log(LogLevel::Info, message); }
    void warning(std::string_view message) { log(LogLevel::Warning, message); }
    void log(LogLevel level, std::string_view message);

private:
    std::vector<std::unique_ptr<LogHandler>> handlers_;
};

}  // namespace seqloom
