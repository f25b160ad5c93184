#pragma once
// The value held by a parameter field: nothing, true/false, a 64-bit integer, a
// real number, a text, or one of the enumerations that forms offer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/justification.hpp"
#include "core/text_case.hpp"

namespace seqloom {

enum class ValueType { None, Bool, Int, Float, Text, TextCase, Justification };

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 TextCase, Justification>;

    Value() = default;
    Value(std::nullopt_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(TextCase c) : v_(c) {}
    Value(Justification j) : v_(j) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool is_none() const { return type() == ValueType::None; }
    bool is_number() const { return type() == ValueType::Int || type() == ValueType::Float; }

    // Typed access; each throws TypeError naming the value when it holds another type.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_double() const;  // integers convert
    const std::string& as_text() const;
    TextCase as_text_case() const;
    Justification as_justification() const;

    // The quoted form used in messages: texts in single quotes, None, True/False,
    // numbers plainly, enumeration members as Type.Member.
    std::string quoted() const;
    // The plain form: texts unquoted, everything else as quoted().
    std::string str() const;

    const Storage& storage() const { return v_; }

    friend bool operator==(const Value& a, const Value& b);
    // Orders numbers numerically (integers against reals too), texts by bytes;
    // values of kinds that do not compare give nullopt.
    friend std::optional<int> compare(const Value& a, const Value& b);

private:
    Storage v_;
};

// "NoneType", "bool", "int", "float", "str", "TextCase", "Justification".
std::string_view type_name(ValueType t);

}  // namespace seqloom
