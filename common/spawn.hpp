#pragma once
// Starting child programs: always from an argument vector (never a shell), and
// always bound to the life of the program: a child is killed when the thread
// that started it goes away, so no child outlives the program.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text_stream.hpp"

namespace seqloom {

struct SpawnOptions {
    std::filesystem::path program;        // the file to execute
    std::vector<std::string> argv;        // argv[0] first
    std::filesystem::path cwd;            // working directory of the child; empty: inherited
    int stdin_fd = -1;                    // descriptors for the child's 0, 1, 2; -1: inherited
    int stdout_fd = -1;
    int stderr_fd = -1;
    std::vector<int> keep_fds;            // further descriptors the child keeps open
};

// Starts the child and returns its process id. IOError "Cannot run '{program}':
// {reason}" when it cannot be started (missing program, bad working directory).
pid_t spawn(const SpawnOptions& options);

// Waits for the child to end: its exit code, or minus the signal that killed it.
int wait_child(pid_t pid);

// One run of an external program.
struct ProgramCall {
    std::filesystem::path program;
    std::vector<std::string> args;   // without the program name
    std::filesystem::path cwd;       // empty: inherited
    std::filesystem::path stdin_path;  // empty: the null device
    // Where its standard output and standard error go: a FileStream is handed to
    // the program as it is; any other stream is fed, piece by piece as the program
    // writes, from the calling thread; no stream: the null device.
    TextStreamPtr out;
    TextStreamPtr err;
};

// Runs the program to its end and returns its exit status (as wait_child).
int run_program(const ProgramCall& call);

}  // namespace seqloom
