#include "core/resource.hpp"

#include <cstdlib>
#include <system_error>

namespace seqloom {

namespace fs = std::filesystem;

fs::path share_dir() {
    if (const char* env = std::getenv("SEQLOOM_SHARE_DIR"); env && *env) return fs::path(env);
    // Built and installed programs alike keep their data in ../share/seqloom
    // (build/bin beside build/share, PREFIX/bin beside PREFIX/share). There is
    // deliberately no fallback to the build tree: an installed program with a
    // broken data folder must say so, not quietly read the developer's files.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path().parent_path() / "share" / "seqloom";
    return fs::path("share") / "seqloom";
}

fs::path get_resource(std::string_view name) {
    return share_dir() / "library" / "resources" / fs::path(name);
}

}  // namespace seqloom
