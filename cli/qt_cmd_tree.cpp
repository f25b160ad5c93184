// seqloom-cli tree: a FastTree tree of one alignment, computed in a child process.

#include <iostream>
#include <optional>

#include "cli/command.hpp"
#include "core/error.hpp"
#include "engines/phylogeny_approximation.hpp"

namespace {

using seqloom::cli::Args;

constexpr const char* kUsage =
    "Usage: seqloom-cli tree INPUT [SAVE] [--set GROUP.KEY=VALUE]... [-- EXTRA_ARGS...]\n"
    "\n"
    "Computes a FastTree tree of the alignment INPUT and writes it (Newick) to SAVE,\n"
    "or to standard output. FastTree's progress goes to standard error. Arguments\n"
    "after -- are passed to FastTree as they are.\n"
    "\n"
    "Options (--set, repeatable):\n"
    "  sequence.ncodes=4|20      nucleotide (4, the default) or protein (20) alignment\n"
    "  sequence.pseudo=BOOL      distance pseudocounts (false)\n"
    "  sequence.quote=BOOL       quote full names (false)\n"
    "  model.ml_model=MODEL      jc or gtr for nucleotides, jtt, wag or lg for proteins\n"
    "                            (a model of the other type gives that type's default)\n"
    "  model.ncat=N              rate categories, 1 for no CAT model (20)\n"
    "  model.second=BOOL         2nd-level top hits heuristic (true)\n"
    "  model.fastest=BOOL        faster neighbor-joining (true)\n"
    "  topology.support=BOOL     SH-like local supports (true)\n"
    "  topology.spr=N            SPR rounds (2)\n"
    "  topology.mlnni=N          ML-NNI rounds, -1 for 2*log(N) (-1)\n"
    "  topology.exhaustive=BOOL  exhaustive NNIs (false)\n";

// The text of a --set value as the field's type.
seqloom::Value parse_value(const seqloom::Field& field, const std::string& text) {
    using seqloom::ValueType;
    const auto type = field.type().value_or(ValueType::Text);
    if (type == ValueType::Bool) {
        if (text == "true" || text == "yes" || text == "1") return true;
        if (text == "false" || text == "no" || text == "0") return false;
        throw seqloom::ValueError("'" + text + "' is not true or false");
    }
    if (type == ValueType::Int) {
        std::size_t used = 0;
        long long n = 0;
        try {
            n = std::stoll(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size()) throw seqloom::ValueError("'" + text + "' is not a whole number");
        return n;
    }
    return text;
}

// Applies "GROUP.KEY=VALUE"; an error message, or empty when applied.
std::string apply_setting(seqloom::Group& params, const std::string& setting) {
    const auto eq = setting.find('=');
    const auto dot = setting.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq)
        return "--set needs GROUP.KEY=VALUE, not '" + setting + "'";
    const std::string group = setting.substr(0, dot), key = setting.substr(dot + 1, eq - dot - 1);
    if (!params.contains(group) || !params.at(group).is_group())
        return "no option group '" + group + "' (sequence, model or topology)";
    auto& g = params.group(group);
    if (!g.contains(key) || g.at(key).is_group()) return "no option '" + group + "." + key + "'";
    try {
        auto& field = g.field(key);
        field.set_value(parse_value(field, setting.substr(eq + 1)));
    } catch (const seqloom::Error& e) {
        return group + "." + key + ": " + e.what();
    }
    return {};
}

int tree(const Args& args) {
    std::vector<std::string> positional, extra;
    auto params = seqloom::fasttree_params();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            extra.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--set" || a.rfind("--set=", 0) == 0) {
            std::string setting;
            if (a == "--set") {
                if (++i == args.size()) {
                    std::cerr << "seqloom-cli tree: --set needs GROUP.KEY=VALUE\n";
                    return 2;
                }
                setting = args[i];
            } else {
                setting = a.substr(6);
            }
            if (auto problem = apply_setting(*params, setting); !problem.empty()) {
                std::cerr << "seqloom-cli tree: " << problem << "\n";
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "seqloom-cli tree: unknown option '" << a << "' (FastTree's own go after --)\n";
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::optional<std::filesystem::path> save;
    if (positional.size() == 2) save = positional[1];
    seqloom::PhylogenyApproximation::quick(positional[0], save, extra, params.get(),
                                           [](std::string_view text) { std::cout << text << std::flush; });
    return 0;
}

const seqloom::cli::Registration kTree({"tree", "compute a FastTree tree of an alignment", &tree});

}  // namespace
