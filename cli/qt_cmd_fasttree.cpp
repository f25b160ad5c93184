// seqloom-cli fasttree: FastTree itself, its arguments passed unchanged.

#include "cli/command.hpp"
#include "engines/phylogeny_approximation.hpp"

namespace {

int fasttree(const seqloom::cli::Args& args) { return seqloom::PhylogenyApproximation::raw(args); }

const seqloom::cli::Registration kFastTree({"fasttree", "run FastTree with the arguments given", &fasttree});

}  // namespace
