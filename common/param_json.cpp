/*
 * Converts between a parameter tree and nested JSON objects, recursing once per group. Writing
 * goes by the type of the value held, reading by the declared type of the field, which may be
 * absent and then lets the JSON kind decide.
 */
#include "common/param_json.hpp"

#include <cmath>

#include "core/error.hpp"

namespace seqloom {

namespace {

QJsonValue to_json(const Value& v) {
    switch (v.type()) {
        case ValueType::None: return QJsonValue();
        case ValueType::Bool: return v.as_bool();
        case ValueType::Int: return static_cast<qint64>(v.as_int());
        case ValueType::Float: return v.as_double();
        case ValueType::Text: return QString::fromStdString(v.as_text());
        case ValueType::TextCase:
        case ValueType::Justification: break;
    }
    throw TypeError("value " + v.quoted() + " cannot be passed on as JSON");
}

Value from_json(const QJsonValue& j, const Field& field) {
    const auto wrong = [&] {
        return TypeError("value for field " + Value(field.key()).quoted() + " has the wrong JSON kind");
    };
    const auto type = field.type();
    // Null clears a field whatever its type; the type checks below apply to real values only.
    if (j.isNull() || j.isUndefined()) return Value();
    if (j.isBool()) {
        if (type && *type != ValueType::Bool) throw wrong();
        return j.toBool();
    }
    if (j.isString()) {
        if (type && *type != ValueType::Text) throw wrong();
        return j.toString().toStdString();
    }
    if (j.isDouble()) {
        const double d = j.toDouble();
        // JSON has one number kind, so integers are told apart here. The bound is 2^53, below
        // which a double holds every integer exactly. 3.0 becomes the integer 3 for an Int or
        // untyped field and stays a double for a Float one; 2.5 is a double when untyped and a
        // TypeError for Int.
        const bool integral = std::trunc(d) == d && std::abs(d) < 9.007199254740992e15;
        if (type == ValueType::Float || (!type && !integral)) return d;
        if ((!type || type == ValueType::Int) && integral) return static_cast<std::int64_t>(d);
        throw wrong();
    }
    // Arrays and objects end up here; no field takes them.
    throw wrong();
}

}  // namespace

QJsonObject params_to_json(const Group& group) {
    QJsonObject object;
    for (const auto& child : group) {
        const auto key = QString::fromStdString(child->key());
        if (child->is_group())
            object.insert(key, params_to_json(static_cast<const Group&>(*child)));
        else
            object.insert(key, to_json(static_cast<const Field&>(*child).value()));
    }
    return object;
}

// Children without a key in `values` keep what they have. Values are assigned one by one, so those
// set before a failing key stay set.
void params_from_json(Group& group, const QJsonObject& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string key = it.key().toStdString();
        if (!group.contains(key)) throw KeyError("no child for key " + Value(key).quoted());
        ParamNode& child = group.at(key);
        if (child.is_group()) {
            if (!it.value().isObject()) throw TypeError("group " + Value(key).quoted() + " needs a JSON object");
            params_from_json(static_cast<Group&>(child), it.value().toObject());
        } else {
            auto& field = static_cast<Field&>(child);
            field.set_value(from_json(it.value(), field));
        }
    }
}

}  // namespace seqloom
