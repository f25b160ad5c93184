#include "library/formats/newick.hpp"

namespace seqloom {

namespace {

bool is_special(char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
        case '(': case ')': case '[': case ']': case '\'': case ':': case ';': case ',':
            return true;
        default:
            return false;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the quoted label that begins at `at` (one past its closing
// quote; the tree's end when it is not closed), with its text unquoted.
std::size_t read_quoted(std::string_view tree, std::size_t at, std::string& text) {
    std::size_t i = at + 1;
    while (i < tree.size()) {
        if (tree[i] == '\'') {
            if (i + 1 < tree.size() && tree[i + 1] == '\'') {
                text += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        text += tree[i++];
    }
    return i;
}

}  // namespace

std::string newick_label(std::string_view name) {
    bool plain = !name.empty();
    for (char c : name) plain = plain && !is_special(c);
    if (plain) return std::string(name);
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string rename_newick_leaves(std::string_view tree, const std::unordered_map<std::string, std::string>& names) {
    std::string out;
    out.reserve(tree.size() + tree.size() / 4);
    bool leaf_may_follow = true;  // at the start, and after "(" or ","
    std::size_t i = 0;
    while (i < tree.size()) {
        const char c = tree[i];
        if (leaf_may_follow && is_blank(c)) {
            out += c;
            ++i;
            continue;
        }
        if (leaf_may_follow && c != '(' && c != ')' && c != ',' && c != ';' && c != ':' && c != '[') {
            // A leaf's label: quoted, or up to the next special character.
            std::string label;
            const std::size_t begin = i;
            if (c == '\'') {
                i = read_quoted(tree, i, label);
            } else {
                while (i < tree.size() && !is_special(tree[i])) ++i;
                label.assign(tree.substr(begin, i - begin));
            }
            const auto found = names.find(label);
            if (found != names.end())
                out += newick_label(found->second);
            else
                out.append(tree.substr(begin, i - begin));
            leaf_may_follow = false;
            continue;
        }
        if (c == '\'') {
            // A quoted label of an inner node, kept whole: it may hold any character.
            std::string ignored;
            const std::size_t end = read_quoted(tree, i, ignored);
            out.append(tree.substr(i, end - i));
            i = end;
            leaf_may_follow = false;
            continue;
        }
        if (c == '[') {
            // A comment, kept whole.
            std::size_t end = tree.find(']', i);
            end = end == std::string_view::npos ? tree.size() : end + 1;
            out.append(tree.substr(i, end - i));
            i = end;
            continue;
        }
        out += c;
        leaf_may_follow = c == '(' || c == ',';
        ++i;
    }
    return out;
}

}  // namespace seqloom
