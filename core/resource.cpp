#include "core/resource.hpp"

#include <cstdlib>
#include <system_error>

namespace seqloom {

namespace fs = std::filesystem;

fs::path share_dir() {
    if (const char* env = std::getenv("SEQLOOM_SHARE_DIR"); env && *env) return fs::path(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path beside = exe.parent_path().parent_path() / "share" / "seqloom";
        if (fs::is_directory(beside, ec)) return beside;
    }
#ifdef SEQLOOM_BUILD_SHARE_DIR
    return fs::path(SEQLOOM_BUILD_SHARE_DIR);
#else
    return fs::path("share") / "seqloom";
#endif
}

fs::path get_resource(std::string_view name) {
    return share_dir() / "library" / "resources" / fs::path(name);
}

}  // namespace seqloom
