/*
 * Reads, prints and compares the one alternative that a Value's variant currently holds. Its type
 * comes from the variant's index, so ValueType and Storage must list their kinds in the same
 * order. The typed accessors convert nothing except integers to double and otherwise throw through
 * wrong_type, which shows the value in its quoted form. Equality is defined for every pair of
 * values, order only among numbers, among texts and among booleans.
 */
#include "core/value.hpp"

#include <charconv>
#include <cmath>

#include "core/error.hpp"

namespace seqloom {

namespace {

[[noreturn]] void wrong_type(const Value& v, ValueType wanted) {
    throw TypeError("value " + v.quoted() + " is not of type " + std::string(type_name(wanted)));
}

// to_chars gives the shortest digits that read back as the same double. Not-a-number and infinity
// leave early because they hold neither "." nor "e" and would gain a ".0". 3.0 prints as "3.0",
// while 1e+30 stays as it is.
std::string format_double(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string_view type_name(ValueType t) {
    switch (t) {
        case ValueType::None: return "NoneType";
        case ValueType::Bool: return "bool";
        case ValueType::Int: return "int";
        case ValueType::Float: return "float";
        case ValueType::Text: return "str";
        case ValueType::TextCase: return "TextCase";
        case ValueType::Justification: return "Justification";
    }
    return "";
}

bool Value::as_bool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    wrong_type(*this, ValueType::Bool);
}

std::int64_t Value::as_int() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    wrong_type(*this, ValueType::Int);
}

double Value::as_double() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    wrong_type(*this, ValueType::Float);
}

// The reference points into this value and lasts only until it is destroyed or assigned.
const std::string& Value::as_text() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    wrong_type(*this, ValueType::Text);
}

TextCase Value::as_text_case() const {
    if (auto* c = std::get_if<TextCase>(&v_)) return *c;
    wrong_type(*this, ValueType::TextCase);
}

Justification Value::as_justification() const {
    if (auto* j = std::get_if<Justification>(&v_)) return *j;
    wrong_type(*this, ValueType::Justification);
}

std::string Value::quoted() const {
    switch (type()) {
        case ValueType::None: return "None";
        case ValueType::Bool: return std::get<bool>(v_) ? "True" : "False";
        case ValueType::Int: return std::to_string(std::get<std::int64_t>(v_));
        case ValueType::Float: return format_double(std::get<double>(v_));
        case ValueType::Text: {
            const auto& s = std::get<std::string>(v_);
            // Double quotes only when the text holds a single quote and no
            // double quote, so that no quote needs escaping.
            const bool dq = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
            const char q = dq ? '"' : '\'';
            std::string out(1, q);
            for (char c : s) {
                // The chosen quote and the backslash are escaped: a text holding both kinds of
                // quote is put in single quotes, and only its single quotes get a backslash.
                if (c == q || c == '\\') out += '\\';
                if (c == '\n') { out += "\\n"; continue; }
                if (c == '\t') { out += "\\t"; continue; }
                out += c;
            }
            out += q;
            return out;
        }
        case ValueType::TextCase:
            return "TextCase." + std::string(member_name(std::get<TextCase>(v_)));
        case ValueType::Justification:
            return "Justification." + std::string(member_name(std::get<Justification>(v_)));
    }
    return "";
}

std::string Value::str() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return quoted();
}

bool operator==(const Value& a, const Value& b) {
    // 1 equals 1.0, but true does not equal 1, since booleans are not numbers here. Within one
    // type the variants compare directly, so not-a-number differs from itself.
    if (a.is_number() && b.is_number() && a.type() != b.type())
        return a.as_double() == b.as_double();
    return a.v_ == b.v_;
}

std::optional<int> compare(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) {
        // Two integers skip the conversion to double, which would merge neighbours beyond 2^53.
        if (a.type() == ValueType::Int && b.type() == ValueType::Int) {
            const auto x = a.as_int(), y = b.as_int();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.as_double(), y = b.as_double();
        // Without this, both tests below would fail and not-a-number would count as equal to every
        // number.
        if (std::isnan(x) || std::isnan(y)) return std::nullopt;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.type() == ValueType::Text && b.type() == ValueType::Text) {
        const int c = a.as_text().compare(b.as_text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.type() == ValueType::Bool && b.type() == ValueType::Bool) {
        return int(a.as_bool()) - int(b.as_bool());
    }
    // Two enumeration members or two None values have no order, even when operator== calls them
    // equal.
    return std::nullopt;
}

}  // namespace seqloom
