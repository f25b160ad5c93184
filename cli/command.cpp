/*
 * Keeps the program's command list, which static Registration objects fill and which is sorted
 * again by name after each insertion.
 */
#include "cli/command.hpp"

#include <algorithm>

namespace seqloom::cli {

namespace {
std::vector<Command>& registry() {
    // Built on first use, so registrations in other translation units may run in whatever order.
    static std::vector<Command> commands;
    return commands;
}
}  // namespace

const std::vector<Command>& commands() { return registry(); }

Registration::Registration(Command command) {
    auto& all = registry();
    all.push_back(std::move(command));
    std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

}  // namespace seqloom::cli
