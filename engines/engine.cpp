/*
 * Runs external programs and moves text between files and the caller, turning failures into errors
 * whose messages quote the program or path. Engine::call checks the program with require, hands
 * over the streams currently in the engine's slots and judges the returned status. The free
 * functions use no engine state.
 */
#include "engines/engine.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QSaveFile>

#include "common/spawn.hpp"
#include "core/value.hpp"

namespace seqloom {

Engine::Engine(std::string title, std::string package)
    : title_(std::move(title)),
      package_(std::move(package)),
      output_(process_stream("stdout"), process_stream("stderr")) {}

const std::filesystem::path& Engine::require(const std::filesystem::path& program) const {
    // The path is tested as given, without a search through PATH.
    if (::access(program.c_str(), X_OK) != 0)
        throw EngineNotFound(title_ + " program " + Value(program.string()).quoted() +
                             " is not installed; install the Debian package " + Value(package_).quoted() +
                             " (scripts/install-deps does)");
    return program;
}

void Engine::call(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd) {
    require(program);
    ProgramCall call;
    call.program = program;
    call.args = args;
    call.cwd = cwd;
    // The slots are read for each call, so a redirection counts for the calls made while it is in
    // place.
    call.out = output_.get("stdout");
    call.err = output_.get("stderr");
    const int status = run_program(call);
    if (status != 0) {
        // A negative status stands for a signal: -9 reads "signal 9", while 1 reads "exit status
        // 1".
        const std::string how = status > 0 ? "exit status " + std::to_string(status)
                                           : "signal " + std::to_string(-status);
        throw EngineError(title_ + " program " + Value(program.filename().string()).quoted() + " failed with " +
                          how);
    }
}

std::unique_ptr<TempDir> make_work_dir(const std::string& kind) { return std::make_unique<TempDir>(run_folder_prefix(kind)); }

void require_readable(const std::filesystem::path& path) {
    std::error_code ec;
    // On Linux a directory can be opened as a stream, so it is refused first. With the error code,
    // a path that does not exist gives false here and fails at the open below.
    if (std::filesystem::is_directory(path, ec))
        throw IOError("Cannot read " + Value(path.string()).quoted() + ": it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOError("Cannot read " + Value(path.string()).quoted() + ": " + std::strerror(errno));
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOError("Cannot read " + Value(path.string()).quoted() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_result(const std::string& text, const std::optional<std::filesystem::path>& save, const TextSink& print) {
    // Empty text counts as not ended, so it is written as a single line break.
    const bool ended = !text.empty() && text.back() == '\n';
    if (!save) {
        send_text(print, text);
        if (!ended) send_text(print, "\n");
        return;
    }
    // Written beside the destination, then moved over it: a failure leaves it as it was.
    QSaveFile out(QString::fromStdString(save->string()));
    bool ok = out.open(QIODevice::WriteOnly);
    ok = ok && out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    ok = ok && (ended || out.write("\n", 1) == 1);
    // commit() does the move into place and is not reached when an earlier step failed. The reason
    // is read before cancelWriting, which can replace the error text.
    if (!ok || !out.commit()) {
        const std::string reason = out.errorString().toStdString();
        out.cancelWriting();
        throw IOError("Cannot write " + Value(save->string()).quoted() + ": " + reason);
    }
}

}  // namespace seqloom
