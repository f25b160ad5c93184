#pragma once
// Subcommands of seqloom-cli. Each cmd_*.cpp file registers its commands with
// a static Registration; main.cpp lists and dispatches them.

#include <string>
#include <vector>

namespace seqloom::cli {

using Args = std::vector<std::string>;

struct Command {
    std::string name;
    std::string summary;  // one line for the command list
    int (*run)(const Args& args);  // the arguments after the command name
};

// Commands in name order.
const std::vector<Command>& commands();

struct Registration {
    explicit Registration(Command command);
};

}  // namespace seqloom::cli
