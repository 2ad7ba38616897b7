/*
 * Builds the run time's values and describes them as type codes and text. A factory sets the kind
 * and the one field that belongs to it and leaves the rest at their defaults, so two such values
 * of one kind compare equal exactly when that field does. Codes and text are chosen by the kind,
 * and an argument takes its code from the value it holds or refers to.
 */
#include "platform/runtime/value.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace rt {

Value Value::character(std::string bytes) {
    Value v;
    v.kind = Kind::Character;
    v.text = std::move(bytes);
    return v;
}

Value Value::memo(std::string bytes) {
    Value v;
    v.kind = Kind::Memo;
    v.text = std::move(bytes);
    return v;
}

Value Value::numeric(double n) {
    Value v;
    v.kind   = Kind::Numeric;
    v.number = n;
    return v;
}

// The word is kept as given: 1 and 2 both display as .T. but compare unequal.
Value Value::logical(uint16_t word) {
    Value v;
    v.kind = Kind::Logical;
    v.word = word;
    return v;
}

Value Value::date(int32_t day) {
    Value v;
    v.kind = Kind::Date;
    v.day  = day;
    return v;
}

Value Value::array(std::vector<Value> items) {
    Value v;
    v.kind  = Kind::Array;
    v.items = std::move(items);
    return v;
}

uint16_t Value::type_code() const {
    switch (kind) {
        case Kind::Nil: return type::Empty;
        case Kind::Character: return type::Character;
        case Kind::Memo: return type::Memo;
        case Kind::Numeric: return type::Numeric;
        case Kind::Logical: return type::Logical;
        case Kind::Date: return type::Date;
        case Kind::Array: return type::Array;
    }
    return type::Empty;
}

Argument Argument::by_reference(Variable variable) {
    Argument a;
    a.referent = std::move(variable);
    return a;
}

uint16_t Argument::type_code() const {
    const uint16_t code = get().type_code();
    // A character variable passed by reference gives 001h + 020h = 021h. With a null referent the
    // argument counts as passed by value.
    return referent ? static_cast<uint16_t>(code + type::ByReference) : code;
}

namespace {

std::string number_text(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n < 0 ? "-Inf" : "Inf";
    if (n == 0) return "0";  // no "-0"
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);  // shortest round-trip form
    if (ec != std::errc{}) return "?";
    // to_chars writes no NUL, so the end pointer sets the length.
    return {buf, end};
}

}  // namespace

std::string display(const Value& value) {
    switch (value.kind) {
        case Kind::Nil: return "NIL";
        case Kind::Character:
        case Kind::Memo: return value.text;
        case Kind::Numeric: return number_text(value.number);
        case Kind::Logical: return value.word != 0 ? ".T." : ".F.";
        case Kind::Date: return "D" + std::to_string(value.day);
        case Kind::Array: return "{...}";
    }
    return "";
}

}  // namespace rt
