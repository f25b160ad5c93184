/*
 * Turns the shared marker and validation options into settings, and the marker options into
 * changes of the run model. The parse methods return false for an argument they do not know, so a
 * command can chain them with its own options. Once the inputs are loaded, decide_markers enters
 * the Markers step, applies renames before deletions and leaves the step; names are resolved
 * through MarkerLookup.
 */
#include "cli/decision_options.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "cli/options.hpp"

namespace seqloom::cli {

bool MarkerOptions::parse(const std::string& arg, const OptionValue& value) {
    if (arg == "--rename") {
        const std::string& v = value();
        const auto eq = v.find('=');
        // The first '=' splits the value, so a=b=c renames a to b=c. An empty name on either side
        // is refused.
        if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
            throw UsageError{"--rename needs OLD=NEW, not '" + v + "'"};
        renames.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        return true;
    }
    if (arg == "--delete") {
        deletions.push_back(value());
        return true;
    }
    return false;
}

bool ValidationOptions::parse(const std::string& arg, const OptionValue& value) {
    if (arg == "--no-disjoint") {
        params.disjoint = false;
    } else if (arg == "--no-foreign") {
        params.foreign = false;
    } else if (arg == "--outliers") {
        params.outliers = true;
    } else if (arg == "--iqr") {
        const std::string& v = value();
        char* end = nullptr;
        params.iqr = std::strtod(v.c_str(), &end);
        // The negated comparison also refuses NaN, which strtod accepts and which fails every
        // ordering test. Text after the number, as in 20x, leaves `end` short of the terminator.
        if (v.empty() || *end != '\0' || !(params.iqr >= 0))
            throw UsageError{"--iqr needs a number of at least 0, not '" + v + "'"};
    } else {
        return false;
    }
    // Reached only when an option was taken, so a caller can tell given options from untouched
    // defaults.
    set = true;
    return true;
}

MarkerLookup::MarkerLookup(workflow::MarkerDecisions& markers, const MarkerOptions& options) : markers_(markers) {
    for (const auto& [old_name, new_name] : options.renames) renamed_to_[new_name] = old_name;
}

workflow::Charset& MarkerLookup::operator()(const std::string& option, const std::string& name) const {
    for (const auto& charset : markers_.markers)
        if (charset->name == name) return *charset;
    std::string message = option + ": no marker named '" + name + "' in the inputs";
    if (auto it = renamed_to_.find(name); it != renamed_to_.end())
        message += " (it is the new name of '" + it->second + "'; options name markers as read)";
    throw UsageError{message};
}

void decide_markers(const MarkerOptions& options, RunModel& model) {
    workflow::MarkerDecisions& markers = model.markers;
    markers.enter(model.files);
    const MarkerLookup marker(markers, options);
    std::set<std::string> decided;
    auto decide_once = [&](const std::string& name) {
        // The set spans both loops, so renaming and deleting one marker is refused just like
        // renaming it twice.
        if (!decided.insert(name).second)
            throw UsageError{"marker '" + name + "' is renamed or deleted more than once"};
    };
    for (const auto& [old_name, new_name] : options.renames) {
        workflow::Charset& charset = marker("--rename", old_name);
        decide_once(old_name);
        workflow::rename_marker(charset, new_name);
    }
    for (const auto& name : options.deletions) {
        workflow::Charset& charset = marker("--delete", name);
        decide_once(name);
        workflow::delete_marker(charset);
    }
    if (!markers.next_allowed()) {
        // The page's message, on one line.
        std::string message(workflow::kAllMarkersDeleted);
        std::replace(message.begin(), message.end(), '\n', ' ');
        // Line breaks became spaces above; runs of spaces now shrink to one, so a blank line
        // between two sentences leaves a single space.
        message.erase(std::unique(message.begin(), message.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                      message.end());
        throw UsageError{message};
    }
    markers.leave();
}

}  // namespace seqloom::cli
