/*
 * Gives each configurable object its own copies of the fields its class chain declares, built late
 * because the virtual schema() gives its full answer only once the object is constructed. Lookups
 * by key go through find_field(), which calls ensure_fields() first, and update() drops the copies
 * to start again from the declared state. built_from_ records the schema that fields_ was last
 * filled from.
 */
#include "core/configurable.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace seqloom {

ParamSchema ParamSchema::extend(std::vector<Field> own) const {
    ParamSchema out = *this;
    for (auto& f : own) {
        // The search covers out, which grows with each pass, so a key repeated within own is
        // caught as well.
        const bool taken = std::any_of(out.fields_.begin(), out.fields_.end(),
                                       [&](const Field& g) { return g.key() == f.key(); });
        if (taken)
            throw PreconditionError("parameter '" + f.key() + "' is declared twice along one class chain");
        out.fields_.push_back(std::move(f));
    }
    return out;
}

const ParamSchema& ConfigurableCallable::class_schema() {
    static const ParamSchema empty;
    return empty;
}

ConfigurableCallable::ConfigurableCallable(const ConfigurableCallable& other)
    : built_from_(other.built_from_) {
    fields_.reserve(other.fields_.size());
    for (const auto& f : other.fields_) fields_.push_back(f->copy());
}

ConfigurableCallable& ConfigurableCallable::operator=(const ConfigurableCallable& other) {
    if (this != &other) {
        // Copying into a local first leaves this object as it was if a copy throws.
        std::vector<std::shared_ptr<Field>> copied;
        for (const auto& f : other.fields_) copied.push_back(f->copy());
        fields_ = std::move(copied);
        built_from_ = other.built_from_;
    }
    return *this;
}

void ConfigurableCallable::ensure_fields() const {
    const ParamSchema& full = schema();
    // Schemas are compared by address, so schema() must return the same object on every call, as a
    // function-local static does.
    if (built_from_ == &full) return;
    const auto& declared = full.fields();
    // Starts after the fields already held and so keeps their values: with 2 built by a base
    // constructor and 5 declared, indices 2 to 4 are added. This relies on extend() putting the
    // parent's fields first.
    for (std::size_t i = fields_.size(); i < declared.size(); ++i) fields_.push_back(declared[i].copy());
    built_from_ = &full;
}

const std::vector<std::shared_ptr<Field>>& ConfigurableCallable::fields() const {
    ensure_fields();
    return fields_;
}

Field* ConfigurableCallable::find_field(std::string_view key) const {
    ensure_fields();
    for (const auto& f : fields_)
        if (f->key() == key) return f.get();
    return nullptr;
}

ConfigurableCallable& ConfigurableCallable::update(const std::vector<Value>& positional,
                                                   const NamedValues& named) {
    // Groups that params() returned earlier keep the old Field objects, so changes made there no
    // longer reach this object.
    fields_.clear();
    built_from_ = nullptr;
    ensure_fields();
    if (positional.size() > fields_.size()) throw TypeError("Too many arguments");
    for (std::size_t i = 0; i < positional.size(); ++i) fields_[i]->set_value(positional[i]);
    for (const auto& [key, value] : named) {
        std::size_t index = fields_.size();
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i]->key() == key) index = i;
        // With one positional value, naming the field at index 0 is refused (0 < 1), because it
        // already has its value.
        if (index == fields_.size() || index < positional.size())
            throw TypeError("Unexpected keyword: " + key);
        fields_[index]->set_value(value);
    }
    return *this;
}

Value ConfigurableCallable::get(std::string_view key) const {
    if (auto* f = find_field(key)) return f->value();
    return {};
}

bool ConfigurableCallable::has_param(std::string_view key) const { return find_field(key) != nullptr; }

void ConfigurableCallable::set(std::string_view key, Value value) {
    auto* f = find_field(key);
    if (!f) throw TypeError("Unexpected keyword: " + std::string(key));
    f->set_value(std::move(value));
}

Field& ConfigurableCallable::field(std::string_view key) const {
    auto* f = find_field(key);
    if (!f) throw KeyError(std::string(key));
    return *f;
}

std::shared_ptr<Group> ConfigurableCallable::params() const {
    auto root = Group::create("root");
    // The fields are shared, not copied, and add() makes this root their parent in place of an
    // earlier one. A key that add() refuses, such as label, throws here.
    for (const auto& f : fields()) root->add(f);
    return root;
}

const std::string& ConfigurableCallable::text_param(std::string_view key) const {
    return field(key).value().as_text();
}

bool ConfigurableCallable::bool_param(std::string_view key) const {
    return field(key).value().as_bool();
}

}  // namespace seqloom
