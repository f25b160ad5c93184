/*
 * Holds the argument loop that commands share and the conversion of option text into file kinds
 * and typed parameters. read_command_line walks the words and offers each possible option to the
 * command's callback, which pulls a value through OptionValue if it needs one. Mistakes in the
 * command line are thrown as UsageError, which is not a std::exception and therefore needs a
 * handler of its own.
 */
#include "cli/options.hpp"

#include <iostream>

#include "core/error.hpp"

namespace seqloom::cli {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Folds ASCII letters only, which keeps the result independent of the locale.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

}  // namespace

std::optional<FileType> file_type_from_name(std::string_view name) {
    for (FileType t : kFileTypes)
        if (same_ignoring_case(member_name(t), name)) return t;
    return std::nullopt;
}

std::optional<FileFormat> file_format_from_name(std::string_view name) {
    for (FileFormat f : kFileFormats)
        if (same_ignoring_case(member_name(f), name)) return f;
    return std::nullopt;
}

void apply_settings(ConfigurableCallable& target, const std::vector<std::string>& settings) {
    for (const auto& setting : settings) {
        // The first '=' separates key and value, so the value may contain more of them or be
        // empty. Settings take effect in order, and those before a bad one stay applied when it
        // throws.
        const auto eq = setting.find('=');
        if (eq == std::string::npos) throw UsageError{"--set needs KEY=VALUE, not '" + setting + "'"};
        const std::string key = setting.substr(0, eq);
        if (!target.has_param(key)) {
            std::string known;
            for (const auto& f : target.fields()) known += (known.empty() ? "" : ", ") + f->key();
            throw UsageError{"unknown parameter '" + key + "' (this writer has: " + known + ")"};
        }
        Field& field = target.field(key);
        field.set_value(value_from_text(field, std::string_view(setting).substr(eq + 1)));
    }
}

void apply_group_setting(Group& params, const std::string& setting, const std::string& option) {
    const auto eq = setting.find('=');
    const auto dot = setting.find('.');
    // The dot has to come before the '=': model=1.5 has its only dot in the value and is refused.
    if (eq == std::string::npos || dot == std::string::npos || dot > eq)
        throw UsageError{option + " needs GROUP.KEY=VALUE, not '" + setting + "'"};
    // For topology.spr=4 the dot is at 8 and the '=' at 12, so the key is the 12 - 8 - 1 = 3
    // characters from position 9, spr.
    const std::string group = setting.substr(0, dot), key = setting.substr(dot + 1, eq - dot - 1);
    std::string groups;
    for (const auto& child : params.children())
        if (child->is_group()) groups += (groups.empty() ? "" : ", ") + child->key();
    if (!params.contains(group) || !params.at(group).is_group())
        throw UsageError{option + ": no option group '" + group + "' (" + groups + ")"};
    Group& g = params.group(group);
    if (!g.contains(key) || g.at(key).is_group()) throw UsageError{option + ": no option '" + group + "." + key + "'"};
    try {
        Field& field = g.field(key);
        field.set_value(value_from_text(field, std::string_view(setting).substr(eq + 1)));
    } catch (const Error& e) {
        // Rethrown as a UsageError so that a bad value counts as a command-line mistake and the
        // message names the option and field.
        throw UsageError{option + " " + group + "." + key + ": " + e.what()};
    }
}

bool read_command_line(const std::vector<std::string>& args, const char* usage,
                       std::vector<std::filesystem::path>& inputs,
                       const std::function<bool(const std::string& arg, const OptionValue& value)>& option) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const OptionValue value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            // Advances the loop's own index, so the word taken as a value is not read again as an
            // option or input. Each call consumes one word, hence a callback must call it once per
            // value.
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return false;
        }
        if (arg == "--") {
            inputs.insert(inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // Comes before the test for a leading dash, since that test treats whatever the callback
        // declined as unknown. A lone "-" passes both and becomes an input.
        if (option(arg, value)) continue;
        if (arg.size() > 1 && arg[0] == '-') throw UsageError{"unknown option '" + arg + "'"};
        inputs.emplace_back(arg);
    }
    return true;
}

int report_failure(const std::exception& error) {
    std::cout.flush();
    if (const auto* e = dynamic_cast<const Error*>(&error))
        std::cerr << e->type_name() << ": " << e->what() << "\n";
    else
        std::cerr << "Error: " << error.what() << "\n";
    return 1;
}

}  // namespace seqloom::cli
