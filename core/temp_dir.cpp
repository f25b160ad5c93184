/*
 * Makes and removes temporary folders, moves paths, and finds the folders that ended runs left
 * behind. run_folder_prefix writes kind, host and process number into a folder name, and
 * run_folder_owner reads them back, so the two must agree on the layout. remove_leftovers relies
 * on that reading, then checks the entry itself and its process before it deletes. Where it cannot
 * tell whether a process still runs, the folder stays.
 */
#include "core/temp_dir.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "core/error.hpp"

namespace seqloom {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRunFolderStart = ".seqloom-";

// The zeroed buffer and the size less one keep the name terminated even if the system cuts it
// short.
std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

// Whether a process of this number exists (or might: one of another user
// that we may not signal exists all the same).
bool process_exists(long pid) {
    // To kill, zero and negative numbers mean process groups, not one process, so they are never
    // passed on; answering true keeps the folder.
    if (pid <= 0) return true;
    // Signal 0 delivers nothing and only tests whether the process could be signalled.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno != ESRCH;
    // A process that has ended but was not yet reaped (a zombie) is gone.
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    // Without a readable stat file a zombie cannot be told apart, so the process counts as
    // existing.
    if (!stat) return true;
    char line[512] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    // "pid (name) S ...": the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    return !(n > 0 && close && close[1] == ' ' && close[2] == 'Z');
}

// The walk stops at the first error with the sum so far, and files whose size cannot be read are
// left out; the result only informs the user.
std::uintmax_t bytes_in(const fs::path& folder) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) {
            const auto size = it->file_size(size_ec);
            if (!size_ec) total += size;
        }
    }
    return total;
}

}  // namespace

TempDir::TempDir(std::string_view prefix, const fs::path& parent) {
    const fs::path folder = parent.empty() ? temp_folder() : parent;
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen characters over the six X's in place, so pattern holds the real
    // name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw IOError("Cannot create a temporary folder in \"" + folder.string() + "\": " + std::strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void move_path(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    auto fail = [&](const std::string& reason) {
        throw IOError("Cannot move \"" + from.string() + "\" to \"" + to.string() + "\": " + reason);
    };
    // Only a move between file systems goes on to copying; any other rename error is final.
    if (error != EXDEV) fail(std::strerror(error));
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link at the target also counts as
    // existing.
    if (fs::exists(fs::symlink_status(to, ec))) fail("it exists");
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(to, ec);
        fail(ec.message());
    }
    fs::remove_all(from, ec);
}

// The process number is asked for on each call, so a forked child names its own folders; the host
// name is looked up once.
std::string run_folder_prefix(std::string_view kind) {
    static const std::string host = host_name();
    return std::string(kRunFolderStart) + std::string(kind) + "-" + host + "-" + std::to_string(::getpid()) + "-";
}

bool is_run_folder_name(std::string_view name) { return name.substr(0, kRunFolderStart.size()) == kRunFolderStart; }

// Reads from both ends, because the host may contain "-". In "zip-my-host-412-a1B2c3" the first
// dash ends the kind and the last starts the random part, a dash and six characters, hence 7. That
// leaves "my-host-412", whose last dash splits host from number.
std::optional<RunFolderOwner> run_folder_owner(std::string_view name) {
    if (!is_run_folder_name(name)) return std::nullopt;
    name.remove_prefix(kRunFolderStart.size());
    // {kind}-{host}-{pid}-XXXXXX: the kind has no "-", the host may.
    const auto kind_end = name.find('-');
    const auto random_start = name.rfind('-');
    if (kind_end == std::string_view::npos || random_start == kind_end || name.size() - random_start != 7)
        return std::nullopt;
    const std::string_view middle = name.substr(kind_end + 1, random_start - kind_end - 1);
    const auto pid_start = middle.rfind('-');
    if (pid_start == std::string_view::npos || pid_start == 0) return std::nullopt;
    const std::string_view digits = middle.substr(pid_start + 1);
    // Nine digits fit even a 32-bit long, so stol below cannot overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    RunFolderOwner owner;
    owner.kind = std::string(name.substr(0, kind_end));
    owner.host = std::string(middle.substr(0, pid_start));
    owner.pid = std::stol(std::string(digits));
    return owner;
}

std::vector<Leftover> remove_leftovers(const fs::path& folder) {
    static const std::string host = host_name();
    std::vector<Leftover> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto owner = run_folder_owner(name);
        // A process number says something only on its own machine, so folders of other hosts are
        // passed by before it is looked up.
        if (!owner || owner->host != host || owner->pid == static_cast<long>(::getpid())) continue;
        struct stat st {};
        // lstat does not follow links, so a link with a matching name is not taken for a folder.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (process_exists(owner->pid)) continue;
        // Measured first, since nothing is left to measure after the removal.
        Leftover leftover{it->path(), bytes_in(it->path())};
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
        if (!remove_ec) removed.push_back(std::move(leftover));
    }
    return removed;
}

std::string removed_text(const Leftover& leftover) {
    std::string text = "Removed the folder of an earlier run that did not finish: ";
    text += leftover.path.string();
    text += " (";
    text += size_text(leftover.bytes);
    text += ')';
    return text;
}

fs::path temp_folder() {
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    // Reached for instance when TMPDIR names something that is not a folder.
    if (ec) folder = "/tmp";
    return folder;
}

// Steps are of 1000: 4200000 becomes 4200 kB, then 4.2 MB. One decimal is shown below 10 and none
// from there on, so 15300 gives "15 kB". From 1000 bytes up the loop runs at least once, which
// makes unit a valid index; it stops at TB however large the value.
std::string size_text(std::uintmax_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

}  // namespace seqloom
