/*
 * Stages a file under a temporary name and renames it on commit; an object destroyed without a
 * successful commit removes its temporary instead. The text file adds a stream on top, which must
 * be closed before the rename.
 */
#include "sequence_bouncer/bouncer_outputs.hpp"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "core/error.hpp"

namespace seqloom::bouncer {

namespace {
std::atomic<unsigned> temp_counter{0};
}

AtomicOutput::AtomicOutput(std::filesystem::path target) : target_(std::move(target)) {
    temp_ = target_;
    // Appending to the full path keeps the file in the target's folder, so the rename stays within
    // it. The process id separates processes, the counter objects within one.
    temp_ += ".seqloom-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter++);
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

void AtomicOutput::commit() {
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) throw IOError("Cannot write '" + target_.string() + "': " + ec.message());
    committed_ = true;
}

OutputTextFile::OutputTextFile(std::filesystem::path target)
    : file_(std::move(target)), out_(file_.temporary(), std::ios::binary | std::ios::trunc) {
    if (!out_) throw IOError("Cannot create '" + file_.target().string() + "'");
}

void OutputTextFile::commit() {
    // Closing flushes the rest, so a late write failure stops the commit.
    out_.close();
    if (!out_) throw IOError("Cannot write '" + file_.target().string() + "'");
    file_.commit();
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // A field a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace seqloom::bouncer
