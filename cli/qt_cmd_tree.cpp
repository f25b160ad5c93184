// seqloom-cli tree: a FastTree tree of one alignment, computed in a child process.

#include <iostream>
#include <optional>

#include "cli/command.hpp"
#include "cli/options.hpp"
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
            try {
                seqloom::cli::apply_group_setting(*params, setting, "--set");
            } catch (const seqloom::cli::UsageError& e) {
                std::cerr << "seqloom-cli tree: " << e.message << "\n";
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
