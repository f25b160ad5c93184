// Run folders: names that say whose they are, and the removal of those left
// by processes that ended without cleaning up.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/temp_dir.hpp"

namespace seqloom {
namespace {

namespace fs = std::filesystem;

// A process number that was in use a moment ago and is free now.
long ended_pid() {
    // The child leaves through _exit, so it runs none of the exit handlers it inherited and
    // flushes none of the buffered output. Waiting for it matters: until it is reaped, its number
    // still counts as in use.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Reads the host back out of a prefix the module made itself, so the folder names built below
// spell it the same way. The six letters complete the prefix to a name that can be parsed.
std::string host_of_this_machine() {
    const auto owner = run_folder_owner(run_folder_prefix("x") + "abcdef");
    return owner ? owner->host : std::string();
}

TEST(RunFolders, NamesSayWhoseTheyAre) {
    const std::string prefix = run_folder_prefix("staging");
    EXPECT_TRUE(is_run_folder_name(prefix + "Ab12Cd"));
    const auto owner = run_folder_owner(prefix + "Ab12Cd");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->kind, "staging");
    EXPECT_EQ(owner->pid, static_cast<long>(::getpid()));
    EXPECT_FALSE(owner->host.empty());

    // A host with dashes is kept whole; names of other shapes are no run's.
    const auto dashed = run_folder_owner(".seqloom-zip-build-node-7-4242-XyZ123");
    ASSERT_TRUE(dashed);
    // The kind is cut from the front, the ending and the process number from the back; what
    // remains between them is the host.
    EXPECT_EQ(dashed->host, "build-node-7");
    EXPECT_EQ(dashed->pid, 4242);
    // In turn: no leading dot, a letter in the process number, an ending of three characters, no
    // host, other separators, and an ordinary file.
    for (const char* name : {"seqloom-zip-h-1-abcdef", ".seqloom-zip-h-x1-abcdef", ".seqloom-zip-h-1-abc",
                             ".seqloom-zip-1-abcdef", ".seqloom_export_abcdef", "coi.fas"})
        EXPECT_FALSE(run_folder_owner(name)) << name;
    EXPECT_TRUE(is_run_folder_name(".seqloom-anything"));
    EXPECT_FALSE(is_run_folder_name("seqloom-anything"));
}

TEST(RunFolders, OnlyTheFoldersOfEndedRunsOfThisMachineAreRemoved) {
    const TempDir folder("seqloom_leftovers_test_");
    const std::string host = host_of_this_machine();
    const long gone = ended_pid();
    auto make = [&](const std::string& name, std::size_t bytes) {
        fs::create_directories(folder.path() / name / "sub");
        // The temporary stream closes at the end of the statement, so the bytes are written before
        // sizes are taken. The file sits in a subfolder, so measuring has to descend.
        std::ofstream(folder.path() / name / "sub" / "data", std::ios::binary) << std::string(bytes, 'A');
        return folder.path() / name;
    };
    const fs::path dead = make(".seqloom-staging-" + host + "-" + std::to_string(gone) + "-Abc123", 2500);
    const fs::path alive = make(".seqloom-staging-" + host + "-" + std::to_string(::getppid()) + "-Abc123", 10);
    const fs::path mine = make(run_folder_prefix("zip") + "Abc123", 10);
    // The number has ended here, but that says nothing about a process on another machine, so the
    // folder stays.
    const fs::path elsewhere = make(".seqloom-staging-another-host-" + std::to_string(gone) + "-Abc123", 10);
    const fs::path user = make("results", 10);
    // A link named like a leftover is not followed nor removed.
    const fs::path link = folder.path() / (".seqloom-staging-" + host + "-" + std::to_string(gone) + "-Lnk123");
    fs::create_directory_symlink(user, link);

    const std::vector<Leftover> removed = remove_leftovers(folder.path());
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].path, dead);
    EXPECT_EQ(removed[0].bytes, 2500u);
    EXPECT_FALSE(fs::exists(dead));
    for (const fs::path& kept : {alive, mine, elsewhere, user / "sub" / "data"}) EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(remove_leftovers(folder.path() / "missing").empty());
}

TEST(RunFolders, SizesReadAsPeopleSayThem) {
    EXPECT_EQ(size_text(0), "0 bytes");
    EXPECT_EQ(size_text(1), "1 byte");
    EXPECT_EQ(size_text(999), "999 bytes");
    // Units step by 1000 and not 1024: 4200 / 1000 is 4.2.
    EXPECT_EQ(size_text(4200), "4.2 kB");
    EXPECT_EQ(size_text(190000000), "190 MB");
}

}  // namespace
}  // namespace seqloom
