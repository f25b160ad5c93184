#pragma once
// A scoped replacement of an output slot ("stdout" or "stderr") of the process
// or of an engine. The slot gets back its previous stream when the scope ends,
// normally or by an exception; scopes nest.
//
//   redirect to_log(process_output(), "stdout", log_stream);
//   redirect to_file(engine.output(), "stderr", "progress.txt", "a");

#include <filesystem>
#include <string>
#include <string_view>

#include "common/text_stream.hpp"

namespace seqloom {

class redirect {
public:
    // No destination: nothing is replaced; stream() is the slot's current stream.
    explicit redirect(OutputSlots& owner = process_output(), std::string_view slot = "stdout");
    // The file at `path`, opened with `mode` ("w" or "a") and closed at the end.
    redirect(OutputSlots& owner, std::string_view slot, const std::filesystem::path& path,
             std::string_view mode = "w");
    redirect(OutputSlots& owner, std::string_view slot, const char* path, std::string_view mode = "w")
        : redirect(owner, slot, std::filesystem::path(path), mode) {}
    redirect(OutputSlots& owner, std::string_view slot, TextStreamPtr stream);
    ~redirect();

    redirect(const redirect&) = delete;
    redirect& operator=(const redirect&) = delete;

    // The stream that fills the slot for the length of the scope.
    TextStream& stream() const { return *stream_; }
    const TextStreamPtr& stream_ptr() const { return stream_; }

private:
    void replace(TextStreamPtr destination);

    OutputSlots& owner_;
    std::string slot_;
    TextStreamPtr stream_;
    TextStreamPtr saved_;
    bool replaced_ = false;
    bool opened_ = false;  // the scope opened the file and closes it
};

}  // namespace seqloom
