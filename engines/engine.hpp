#pragma once
// What the MAFFT and FastTree adapters share: their error kinds, the engine
// programs with their own pair of output slots, and writing a result.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text_stream.hpp"
#include "core/error.hpp"
#include "core/temp_dir.hpp"
#include "core/text_sink.hpp"

namespace seqloom {

// An engine failed, or its results were asked for before it ran.
SEQLOOM_ERROR_KIND(EngineError, Error);
// An engine program is not installed.
SEQLOOM_ERROR_KIND(EngineNotFound, EngineError);

// An external engine: a set of programs whose standard output and standard
// error go to the engine's own "stdout" and "stderr" slots (at first, the
// process's own). Redirect a slot with `redirect(engine.output(), ...)`.
class Engine {
public:
    // `title` names the engine in messages, `package` is the Debian package
    // that installs it.
    Engine(std::string title, std::string package);

    OutputSlots& output() { return output_; }
    const std::string& title() const { return title_; }

    // EngineNotFound naming the package when the program is not executable.
    const std::filesystem::path& require(const std::filesystem::path& program) const;

    // Runs one program to its end in `cwd`, its input from the null device, its
    // output into the slots. EngineError when it fails.
    void call(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::filesystem::path& cwd = {});

private:
    std::string title_;
    std::string package_;
    OutputSlots output_;
};

// A new run folder of this kind (run_folder_prefix) in the system's temporary folder,
// removed with the object.
std::unique_ptr<TempDir> make_work_dir(const std::string& kind);

// Writes `text`, ended by a line break, to the file `save` (made or replaced as
// a whole: written beside it first, then moved into place), or to `print`
// without a file.
void write_result(const std::string& text, const std::optional<std::filesystem::path>& save,
                  const TextSink& print);

// IOError "Cannot read '{path}': {reason}" unless the file can be opened for reading.
void require_readable(const std::filesystem::path& path);

// The whole content of a file; IOError naming it when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

}  // namespace seqloom
