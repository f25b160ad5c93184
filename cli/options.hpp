#pragma once
// Small helpers shared by the seqloom-cli commands that configure writers.

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/configurable.hpp"
#include "core/file_kind.hpp"

namespace seqloom::cli {

// A command line that does not fit the command's usage.
struct UsageError {
    std::string message;
};

// The value of the option being parsed; UsageError when the command line ends.
using OptionValue = std::function<const std::string&()>;

// Reads a command line: `option(arg, value)` takes an option it knows and
// says so; "-h" or "--help" prints `usage` and gives false; "--" ends the
// options; any other word starting with "-" is a UsageError; the other words
// are the inputs.
bool read_command_line(const std::vector<std::string>& args, const char* usage,
                       std::vector<std::filesystem::path>& inputs,
                       const std::function<bool(const std::string& arg, const OptionValue& value)>& option);

// By member name, case-insensitive ("ZipArchive", "fasta").
std::optional<FileType> file_type_from_name(std::string_view name);
std::optional<FileFormat> file_format_from_name(std::string_view name);

// Applies "KEY=VALUE" settings to a configurable, each parsed to its field's
// type and validated; UsageError naming the setting when the key is unknown.
void apply_settings(ConfigurableCallable& target, const std::vector<std::string>& settings);

// Applies "GROUP.KEY=VALUE" to a parameter tree, the value parsed to the
// field's type as --set does for writers. UsageError naming the option
// (`option`, e.g. "--tree-set") and what is wrong.
void apply_group_setting(Group& params, const std::string& setting, const std::string& option);

// Prints "{type name}: {message}" on standard error; returns 1.
int report_failure(const std::exception& error);

}  // namespace seqloom::cli
