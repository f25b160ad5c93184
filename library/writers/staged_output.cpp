#include "library/writers/staged_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/error.hpp"

namespace seqloom {

namespace fs = std::filesystem;

StagedOutput::StagedOutput(fs::path destination, bool new_directory, std::string_view prefix)
    : destination_(std::move(destination)), new_directory_(new_directory) {
    std::error_code ec;
    if (destination_.filename().empty()) destination_ = destination_.parent_path();
    if (new_directory_ && fs::exists(fs::symlink_status(destination_, ec)))
        throw ValueError("Destination must be the name of a new directory");
    fs::path folder = destination_.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec))
        throw IOError("Cannot write \"" + destination_.string() + "\": its folder does not exist");
    try {
        temporary_ = std::make_unique<TempDir>(prefix, folder);
    } catch (const IOError& e) {
        // The reason, after the folder, as the message of this output.
        const std::string why = e.what();
        throw IOError("Cannot write in \"" + folder.string() + "\": " + why.substr(why.rfind(": ") + 2));
    }
    staged_ = temporary_->path() / destination_.filename();
}

StagedOutput::~StagedOutput() = default;

void StagedOutput::commit() {
    std::error_code ec;
    if (new_directory_ && fs::exists(fs::symlink_status(destination_, ec)))
        throw ValueError("Destination must be the name of a new directory");
    if (!fs::exists(fs::symlink_status(staged_, ec)))
        throw IOError("Nothing was written for \"" + destination_.string() + "\"");
    // rename() replaces a file atomically and refuses to replace a directory
    // with a file (or a non-empty directory), which keeps such a destination.
    if (std::rename(staged_.c_str(), destination_.c_str()) != 0)
        throw IOError("Cannot move the output to \"" + destination_.string() + "\": " + std::strerror(errno));
    temporary_.reset();
}

}  // namespace seqloom
