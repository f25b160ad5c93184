#pragma once
// The child side of Process: functions that can run in a child process, found by
// name, and the hook with which a program's main() lets a child start take over.
//
//   int main(int argc, char** argv) {
//       if (auto status = seqloom::child_main(argc, argv)) return *status;
//       ...
//   }
//
// A child is a new start of the program's own executable with the arguments
// "--seqloom-child NAME CONTROL DATA OUT ERR IN ARGS": the function's name, the
// descriptors of the five channels and of a file holding the function's
// arguments as a JSON array.

#include <functional>
#include <optional>
#include <string>

#include <QJsonArray>
#include <QJsonValue>

namespace seqloom {

inline constexpr const char* kChildModeFlag = "--seqloom-child";

// Takes the function's arguments and returns its result; both travel as JSON.
using ChildFunction = std::function<QJsonValue(const QJsonArray& args)>;

// Registers a function under a name; the last registration of a name wins.
void register_child_function(const std::string& name, ChildFunction function);
bool has_child_function(const std::string& name);

// Registration from a static object at namespace scope, so that the child, a new
// start of the same executable, knows the function too.
struct ChildFunctionRegistration {
    ChildFunctionRegistration(const std::string& name, ChildFunction function) {
        register_child_function(name, std::move(function));
    }
};

// When the program was started as a child, runs the named function and returns
// the exit status to end with; otherwise returns nothing and does nothing.
std::optional<int> child_main(int argc, char** argv);

}  // namespace seqloom
