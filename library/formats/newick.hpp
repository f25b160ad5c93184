#pragma once
// Newick labels: writing a sample name so that a tree reader gets it back
// whole, and putting names back into a tree computed under stand-in names.

#include <string>
#include <string_view>
#include <unordered_map>

namespace seqloom {

// A label as a Newick tree holds it: as it is when it has no character that
// Newick gives a meaning (blanks and other white space, ( ) [ ] ' : ; ,) and
// is not empty; otherwise between single quotes, a quote inside doubled.
std::string newick_label(std::string_view name);

// The tree with each leaf label found in `names` replaced by the name it maps
// to, written by newick_label. Leaf labels of the tree may be quoted; every
// other character (branch lengths, support values of inner nodes, labels
// that `names` does not know) is kept as it is.
std::string rename_newick_leaves(std::string_view tree, const std::unordered_map<std::string, std::string>& names);

}  // namespace seqloom
