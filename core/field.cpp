/*
 * Implements a tree of validated settings and the ways values get into it. Assignments, whether
 * from a constructor, Group::assign() or Group::loads(), end in Field::set_value(), which
 * validates before it stores. Groups own their children through shared pointers, while children
 * point back weakly, so a tree has no ownership cycle. Dumps carry only keys and values, so
 * loading one needs a tree that already has the matching children. value_from_text() turns typed
 * text into a value for a field but does not assign it.
 */
#include "core/field.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/error.hpp"

namespace seqloom {

namespace {

void check_key(const std::string& key) {
    if (!is_identifier(key))
        throw TypeError("key " + Value(key).quoted() + " is not a valid string identifier");
}

// Member names of a group; a child may not take one of them as its key.
constexpr std::array kGroupMembers = {"key",    "label",  "doc",    "parent", "extra",
                                      "add",    "remove", "at",     "child",  "field",
                                      "group",  "assign", "dumps",  "loads",  "children",
                                      "contains", "create", "is_group"};

}  // namespace

// Compares against ASCII ranges, so the result does not depend on the locale. The empty test must
// come first because key[0] is read next.
bool is_identifier(std::string_view key) {
    if (key.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(key[0])) return false;
    return std::all_of(key.begin() + 1, key.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// The check reads key_ because the parameter has been moved from by then. It runs in the shared
// base, so neither a field nor a group can be built with a bad key.
ParamNode::ParamNode(std::string key) : key_(std::move(key)) { check_key(key_); }

// An attribute stored as None reads the same as an absent one; has_extra() tells them apart.
Value ParamNode::extra(std::string_view name) const {
    for (const auto& [k, v] : extras_)
        if (k == name) return v;
    return {};
}

bool ParamNode::has_extra(std::string_view name) const {
    return std::any_of(extras_.begin(), extras_.end(), [&](const auto& e) { return e.first == name; });
}

void ParamNode::set_extra(std::string name, Value value) {
    for (auto& [k, v] : extras_)
        if (k == name) {
            v = std::move(value);
            return;
        }
    extras_.emplace_back(std::move(name), std::move(value));
}

// Type, list and bounds must be in place before the default and the value are assigned, since
// set_value() checks against them. With default 3 and value 5, value() reads 5 and default_value()
// still reads 3. With neither given, the value stays None and is not validated.
Field::Field(std::string key, FieldOptions options) : ParamNode(std::move(key)) {
    label_ = std::move(options.label);
    doc_ = std::move(options.doc);
    type_ = options.type;
    list_ = std::move(options.list);
    lower_ = std::move(options.lower);
    upper_ = std::move(options.upper);
    if (options.default_value) {
        default_ = *options.default_value;
        set_value(*options.default_value);
    }
    if (options.value) set_value(std::move(*options.value));
    for (auto& [name, v] : options.extra) set_extra(std::move(name), std::move(v));
}

// Checks type, then list, then bounds, and the first failure decides the error. The type must
// match exactly, so a field with a declared type other than None refuses None, and a Float field
// refuses an Int.
void Field::validate(const Value& value) const {
    const std::string head = "new value " + value.quoted() + " for field " + Value(key_).quoted();
    if (type_ && value.type() != *type_)
        throw TypeError(head + " not of type " + std::string(type_name(*type_)));
    if (!list_.empty() && std::none_of(list_.begin(), list_.end(),
                                       [&](const Choice& c) { return c.value == value; }))
        throw ValueError(head + " not in list");
    auto cmp = [&](const Value& bound) {
        // An empty result means the two values have no order, which is reported as a type error
        // rather than taken as out of range.
        auto c = compare(value, bound);
        if (!c) throw TypeError(head + " cannot be compared with " + bound.str());
        return *c;
    };
    // Both bounds are inclusive, and a bound of None counts as no bound: with 1 and 10, the values
    // 1 and 10 pass while 0 and 11 are refused.
    if (lower_ && !lower_->is_none() && cmp(*lower_) < 0)
        throw ValueError(head + " is less than " + lower_->str());
    if (upper_ && !upper_->is_none() && cmp(*upper_) > 0)
        throw ValueError(head + " is more than " + upper_->str());
}

void Field::set_value(Value value) {
    validate(value);
    value_ = std::move(value);
}

std::string Field::choice_text(const Value& value) const {
    for (const auto& c : list_)
        if (c.value == value) return c.text;
    return value.str();
}

std::shared_ptr<Field> Field::copy() const {
    auto f = std::make_shared<Field>(*this);
    // The copy constructor also copied the weak parent link, but no group lists the new field.
    f->parent_.reset();
    return f;
}

const ParamDump::Entry* ParamDump::find(std::string_view key) const {
    for (const auto& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

ParamDump::Entry* ParamDump::find(std::string_view key) {
    for (auto& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

std::shared_ptr<Group> Group::create(std::string key, GroupOptions options) {
    // The constructor is private, which rules out make_shared. A shared_ptr must own the group
    // before add() runs, or weak_from_this() would give the children an empty parent.
    std::shared_ptr<Group> g(new Group(std::move(key)));
    g->label_ = std::move(options.label);
    g->doc_ = std::move(options.doc);
    // Extras go in before the children so that add() can refuse a child whose key matches one of
    // them.
    for (auto& [name, v] : options.extra) g->set_extra(std::move(name), std::move(v));
    for (auto& child : options.children) g->add(std::move(child));
    return g;
}

// Returns -1 when absent, hence the signed type. At most one child can match, because add()
// replaces a child with the same key.
std::ptrdiff_t Group::index_of(std::string_view key) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->key() == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void Group::add(std::shared_ptr<ParamNode> child) {
    if (!child) throw TypeError("new child None is not a Field or Group");
    const auto& key = child->key();
    if (std::find(kGroupMembers.begin(), kGroupMembers.end(), key) != kGroupMembers.end() ||
        has_extra(key))
        throw ValueError("new child key " + Value(key).quoted() + " conflicts with Group dir");
    // Must come before the moves below, which leave child empty. A node that another group still
    // lists now reports this group as its parent.
    child->parent_ = weak_from_this();
    if (auto i = index_of(key); i >= 0)
        children_[static_cast<std::size_t>(i)] = std::move(child);
    else
        children_.push_back(std::move(child));
}

void Group::remove(std::string_view key) {
    auto i = index_of(key);
    if (i < 0) throw KeyError(std::string(key));
    // The child may outlive its removal through another shared_ptr, so its link is cleared before
    // the erase.
    children_[static_cast<std::size_t>(i)]->parent_.reset();
    children_.erase(children_.begin() + i);
}

bool Group::contains(std::string_view key) const { return index_of(key) >= 0; }

ParamNode& Group::at(std::string_view key) const {
    auto i = index_of(key);
    if (i < 0) throw KeyError(std::string(key));
    return *children_[static_cast<std::size_t>(i)];
}

ParamNode& Group::child(std::string_view name) const {
    auto i = index_of(name);
    if (i < 0)
        throw KeyError("Group has no child " + Value(name).quoted());
    return *children_[static_cast<std::size_t>(i)];
}

Field& Group::field(std::string_view key) const {
    auto& node = at(key);
    // Nodes are either fields or groups, so this test is what makes the static_cast below valid.
    // An absent key has already thrown KeyError in at().
    if (node.is_group())
        throw TypeError("Group " + Value(key_).quoted() + " has no Field " + Value(key).quoted());
    return static_cast<Field&>(node);
}

Group& Group::group(std::string_view key) const {
    auto& node = at(key);
    if (!node.is_group()) throw TypeError("child " + Value(key).quoted() + " is not a Group");
    return static_cast<Group&>(node);
}

void Group::assign(std::string_view key, Value value) {
    auto i = index_of(key);
    // Uses index_of() rather than field() so that an absent key gives the same TypeError as a key
    // that names a group.
    if (i < 0 || children_[static_cast<std::size_t>(i)]->is_group())
        throw TypeError("Group " + Value(key_).quoted() + " has no Field " + Value(key).quoted());
    static_cast<Field&>(*children_[static_cast<std::size_t>(i)]).set_value(std::move(value));
}

std::vector<ParamDump::Entry> Group::dump_entries() const {
    std::vector<ParamDump::Entry> out;
    out.reserve(children_.size());
    for (const auto& child : children_) {
        ParamDump::Entry e;
        e.key = child->key();
        if (child->is_group()) {
            // The flag tells a group without children from a field, as both have an empty children
            // list.
            e.is_group = true;
            e.children = static_cast<const Group&>(*child).dump_entries();
        } else {
            e.value = static_cast<const Field&>(*child).value();
        }
        out.push_back(std::move(e));
    }
    return out;
}

ParamDump Group::dumps() const { return ParamDump{dump_entries()}; }

// Entries are applied in order and children without an entry keep their values. If one is refused,
// those before it stay applied.
void Group::load_entries(const std::vector<ParamDump::Entry>& entries) {
    for (const auto& e : entries) {
        auto i = index_of(e.key);
        if (i < 0) throw KeyError("no child for key " + Value(e.key).quoted());
        auto& node = *children_[static_cast<std::size_t>(i)];
        // The node in the tree, not the entry's is_group flag, decides how the entry is read.
        if (node.is_group())
            static_cast<Group&>(node).load_entries(e.children);
        else
            static_cast<Field&>(node).set_value(e.value);
    }
}

void Group::loads(const ParamDump& data) { load_entries(data.entries); }

namespace {

// Changes ASCII letters only; other bytes, such as those of UTF-8 text, pass through as they are.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Returns nullopt when the text does not fit the type, leaving the error message to
// value_from_text(), which knows the field.
std::optional<Value> parse_typed(ValueType type, std::string_view text) {
    const std::string low = lowered(text);
    switch (type) {
        case ValueType::Bool:
            if (low == "true" || low == "yes" || low == "on" || low == "1") return Value(true);
            if (low == "false" || low == "no" || low == "off" || low == "0") return Value(false);
            return std::nullopt;
        case ValueType::Int: {
            std::int64_t v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            // The whole text must be used up: "12" gives 12, but "12x" stops at the x and is
            // refused. from_chars also takes no leading space or plus sign, and reports a number
            // too large for 64 bits through ec.
            if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return Value(v);
        }
        case ValueType::Float: {
            double v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return Value(v);
        }
        // Uses the original text, not low, so its case is kept.
        case ValueType::Text: return Value(text);
        case ValueType::TextCase:
            for (TextCase c : {TextCase::Unchanged, TextCase::Upper, TextCase::Lower})
                if (low == lowered(member_name(c)) || low == lowered(description(c))) return Value(c);
            return std::nullopt;
        case ValueType::Justification:
            for (Justification j : {Justification::Left, Justification::Right, Justification::Center,
                                    Justification::NoJust})
                if (low == lowered(member_name(j)) || low == lowered(description(j))) return Value(j);
            return std::nullopt;
        case ValueType::None: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Looks for a matching choice before parsing, so display text works for a choice of any type. For
// an Int field with the choice 2 shown as "Two", "two" matches by display text, while "2" is
// parsed and then found in the list. Bounds are not checked here but in set_value(), when the
// value is stored.
Value value_from_text(const Field& field, std::string_view text) {
    // A choice by its exact value first, then by its display text.
    for (const auto& choice : field.list())
        if (choice.value.type() == ValueType::Text && choice.value.as_text() == text) return choice.value;
    for (const auto& choice : field.list())
        if (lowered(choice.text) == lowered(text)) return choice.value;
    std::optional<Value> value;
    // The declared type wins, then the type of the current value, then plain text: an untyped
    // field that holds 5 reads "7" as an Int, and one that holds None reads it as text.
    if (field.type()) {
        value = parse_typed(*field.type(), text);
    } else if (field.value().type() != ValueType::None) {
        value = parse_typed(field.value().type(), text);
    } else {
        value = Value(text);
    }
    if (!value)
        throw ValueError("'" + std::string(text) + "' is not a valid value for " + field.key() + " (" +
                         std::string(type_name(field.type().value_or(field.value().type()))) + ")");
    for (const auto& choice : field.list())
        if (choice.value == *value) return choice.value;
    // Reached only when no choice equals the parsed value, so a field with a list refuses it and
    // names the display texts.
    if (!field.list().empty()) {
        std::string choices;
        for (const auto& choice : field.list())
            choices += (choices.empty() ? "" : ", ") + choice.text;
        throw ValueError("'" + std::string(text) + "' is not one of the choices for " + field.key() + ": " + choices);
    }
    return *value;
}

}  // namespace seqloom
