#pragma once
// Base of every configurable component (operators, readers, loaders, writers):
// parameters are declared once per class as Fields, inherited along the class
// chain, and every instance owns its own copies.
//
// A class declares its parameters by overriding `schema()` with a function-local
// static that extends its parent's schema:
//
//   static const ParamSchema& class_schema() {
//       static const ParamSchema s = Parent::class_schema().extend({Field("padding", ...)});
//       return s;
//   }
//   const ParamSchema& schema() const override { return class_schema(); }

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/field.hpp"

namespace seqloom {

// The declared parameters of a class chain, in order: the parent's, then the
// class's own.
class ParamSchema {
public:
    ParamSchema() = default;
    // A key already declared along the chain is refused with PreconditionError.
    ParamSchema extend(std::vector<Field> own) const;
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
};

using NamedValues = std::vector<std::pair<std::string, Value>>;

class ConfigurableCallable {
public:
    ConfigurableCallable() = default;
    ConfigurableCallable(const ConfigurableCallable& other);
    ConfigurableCallable& operator=(const ConfigurableCallable& other);
    ConfigurableCallable(ConfigurableCallable&&) = default;
    ConfigurableCallable& operator=(ConfigurableCallable&&) = default;
    virtual ~ConfigurableCallable() = default;

    static const ParamSchema& class_schema();

    // Resets every parameter to its declared state, then assigns the positional
    // values in declaration order and the named ones by key, each validated.
    ConfigurableCallable& update(const std::vector<Value>& positional = {},
                                 const NamedValues& named = {});

    // The current value of a parameter; None when the object has no such parameter.
    Value get(std::string_view key) const;
    bool has_param(std::string_view key) const;
    // Validated assignment; TypeError "Unexpected keyword: {key}" when undeclared.
    void set(std::string_view key, Value value);
    Field& field(std::string_view key) const;
    // The object's own fields, in parameter order.
    const std::vector<std::shared_ptr<Field>>& fields() const;

    // A new root group over the object's own fields: changing a value there
    // changes the object's setting. Writers present their own selection.
    virtual std::shared_ptr<Group> params() const;

protected:
    virtual const ParamSchema& schema() const { return class_schema(); }

    // Typed reads of a parameter's current value.
    const std::string& text_param(std::string_view key) const;
    bool bool_param(std::string_view key) const;

private:
    void ensure_fields() const;
    Field* find_field(std::string_view key) const;

    // Built from the schema on first use, because the most-derived class's schema
    // is not reachable from a base constructor.
    // A base-class constructor may already have built them from its own (shorter)
    // schema; the missing tail is added once the full schema is visible.
    mutable std::vector<std::shared_ptr<Field>> fields_;
    mutable const ParamSchema* built_from_ = nullptr;
};

}  // namespace seqloom
