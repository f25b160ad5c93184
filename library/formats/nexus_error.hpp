#pragma once
// The error kind of the NEXUS reader and writer.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace seqloom::formats::nexus {

// A NEXUS text that cannot be read or a stream that cannot be written. The
// message is the reason followed by the file and, when known, the line:
// "Nexus: EOF inside a comment (coi.nex, line 12)"; the reason alone when
// there is no file (text in memory).
class NexusError : public ValueError {
public:
    NexusError(std::string reason, std::string file, std::size_t line = 0)
        : ValueError(compose(reason, file, line), file),
          reason_(std::move(reason)),
          file_(std::move(file)),
          line_(line) {}
    const char* type_name() const noexcept override { return "NexusError"; }

    // The reason alone, without the location.
    const std::string& reason() const { return reason_; }
    const std::string& file() const { return file_; }
    // 1-based; 0 when the failure has no line of its own.
    std::size_t line() const { return line_; }

private:
    static std::string compose(const std::string& reason, const std::string& file, std::size_t line) {
        if (file.empty()) return reason;
        std::string out = reason + " (" + file;
        if (line > 0) out += ", line " + std::to_string(line);
        return out + ")";
    }

    std::string reason_;
    std::string file_;
    std::size_t line_;
};

}  // namespace seqloom::formats::nexus
