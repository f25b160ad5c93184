#pragma once
// Parameter primitives: a Field holds one validated value with its metadata, a
// Group is a node of a parameter tree. Forms are built from these trees, and
// readers, writers, operators and engines declare their settings with them.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"

namespace seqloom {

class Group;

// Any further named attribute given at construction, stored unchanged.
using ExtraAttributes = std::vector<std::pair<std::string, Value>>;

// True for a letter or underscore followed by letters, digits or underscores.
bool is_identifier(std::string_view key);

// Common part of fields and groups.
class ParamNode {
public:
    virtual ~ParamNode() = default;

    const std::string& key() const { return key_; }
    // Reads as the key while no label is set.
    const std::string& label() const { return label_ ? *label_ : key_; }
    void set_label(std::string label) { label_ = std::move(label); }
    const std::optional<std::string>& doc() const { return doc_; }
    void set_doc(std::optional<std::string> doc) { doc_ = std::move(doc); }

    // The group this node was last added to, if it still exists.
    std::shared_ptr<Group> parent() const { return parent_.lock(); }

    // Further attributes; absent ones read as None.
    Value extra(std::string_view name) const;
    bool has_extra(std::string_view name) const;
    void set_extra(std::string name, Value value);
    const ExtraAttributes& extras() const { return extras_; }

    virtual bool is_group() const = 0;

protected:
    explicit ParamNode(std::string key);

    std::string key_;
    std::optional<std::string> label_;
    std::optional<std::string> doc_;
    ExtraAttributes extras_;
    std::weak_ptr<Group> parent_;

    friend class Group;
};

// One allowed value of a field and the text a form shows for it.
struct Choice {
    Value value;
    std::string text;
};

// Construction settings of a field, applied in this order: label, type, list,
// range, default (which also assigns the value), value, then the extras.
struct FieldOptions {
    std::optional<std::string> label{};
    std::optional<std::string> doc{};
    std::optional<ValueType> type{};
    std::vector<Choice> list{};
    std::optional<Value> lower{};
    std::optional<Value> upper{};
    std::optional<Value> default_value{};
    std::optional<Value> value{};
    ExtraAttributes extra{};
};

class Field : public ParamNode {
public:
    explicit Field(std::string key, FieldOptions options = {});

    const Value& value() const { return value_; }
    // Validates, then stores; a refused value leaves the previous one in place.
    void set_value(Value value);

    const std::optional<ValueType>& type() const { return type_; }
    void set_type(ValueType type) { type_ = type; }
    const std::vector<Choice>& list() const { return list_; }
    const std::optional<Value>& lower() const { return lower_; }
    const std::optional<Value>& upper() const { return upper_; }
    const std::optional<Value>& default_value() const { return default_; }

    // The display text of a value of the list, or its plain form.
    std::string choice_text(const Value& value) const;

    // A new field with the same attributes and no parent.
    std::shared_ptr<Field> copy() const;

    bool is_group() const override { return false; }

    // A field compares with a plain value by its value.
    friend bool operator==(const Field& f, const Value& v) { return f.value_ == v; }

private:
    void validate(const Value& value) const;

    std::optional<ValueType> type_;
    std::vector<Choice> list_;
    std::optional<Value> lower_;
    std::optional<Value> upper_;
    std::optional<Value> default_;
    Value value_;
};

// A value for `field` from text, as forms and the command line give it: true/
// false (also yes/no, on/off, 1/0) for flags, numbers, texts, enumeration
// members by name or description (case-insensitive), and for a field with a
// list, a choice by its value or its display text (case-insensitive). The
// result is validated by the field. ValueError when the text does not fit.
Value value_from_text(const Field& field, std::string_view text);

// The values of a parameter tree: a field's key maps to its value, a group's
// key to the entries of its own children, in child order.
struct ParamDump {
    struct Entry {
        std::string key{};
        Value value{};                  // fields
        std::vector<Entry> children{};  // groups
        bool is_group = false;
    };
    std::vector<Entry> entries;

    const Entry* find(std::string_view key) const;
    Entry* find(std::string_view key);
};

struct GroupOptions {
    std::optional<std::string> label{};
    std::optional<std::string> doc{};
    std::vector<std::shared_ptr<ParamNode>> children{};
    ExtraAttributes extra{};
};

class Group : public ParamNode, public std::enable_shared_from_this<Group> {
public:
    static std::shared_ptr<Group> create(std::string key, GroupOptions options = {});

    // Appends a child, or replaces in place the child that has the same key, and
    // becomes its parent.
    void add(std::shared_ptr<ParamNode> child);
    // Clears the child's parent and removes it; KeyError when absent.
    void remove(std::string_view key);

    bool contains(std::string_view key) const;
    // Child by key: KeyError (the key) when absent.
    ParamNode& at(std::string_view key) const;
    // Child by member name: KeyError when absent.
    ParamNode& child(std::string_view name) const;
    Field& field(std::string_view key) const;
    Group& group(std::string_view key) const;
    // Sets a child field's value (validated); TypeError when there is no such field.
    void assign(std::string_view key, Value value);

    const std::vector<std::shared_ptr<ParamNode>>& children() const { return children_; }
    auto begin() const { return children_.begin(); }
    auto end() const { return children_.end(); }

    ParamDump dumps() const;
    void loads(const ParamDump& data);

    bool is_group() const override { return true; }

private:
    explicit Group(std::string key) : ParamNode(std::move(key)) {}
    std::ptrdiff_t index_of(std::string_view key) const;
    void load_entries(const std::vector<ParamDump::Entry>& entries);
    std::vector<ParamDump::Entry> dump_entries() const;

    std::vector<std::shared_ptr<ParamNode>> children_;
};

}  // namespace seqloom
