// Values of the language run time: what a memory variable holds, what a routine is handed and
// what it hands back. A value owns its bytes; character values may hold NUL bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt {

// Type codes the parameter query answers for an argument.
namespace type {
inline constexpr uint16_t Empty       = 0x000;
inline constexpr uint16_t Character   = 0x001;
inline constexpr uint16_t Numeric     = 0x002;
inline constexpr uint16_t Logical     = 0x004;
inline constexpr uint16_t Date        = 0x008;
inline constexpr uint16_t ByReference = 0x020;  // added to the code of what the variable holds
inline constexpr uint16_t Memo        = 0x041;  // a character value kept as a memo
inline constexpr uint16_t Array       = 0x200;
}  // namespace type

enum class Kind : uint8_t { Nil, Character, Memo, Numeric, Logical, Date, Array };

struct Value {
    Kind kind = Kind::Nil;
    std::string text;          // Character, Memo
    double number = 0;         // Numeric
    uint16_t word = 0;         // Logical: false for 0, true otherwise
    int32_t day   = 0;         // Date: days since an epoch of the run time's choosing
    std::vector<Value> items;  // Array

    [[nodiscard]] static Value nil() { return {}; }
    [[nodiscard]] static Value character(std::string bytes);
    [[nodiscard]] static Value memo(std::string bytes);
    [[nodiscard]] static Value numeric(double n);
    [[nodiscard]] static Value logical(uint16_t word);
    [[nodiscard]] static Value date(int32_t day);
    [[nodiscard]] static Value array(std::vector<Value> items);

    [[nodiscard]] uint16_t type_code() const;
    [[nodiscard]] bool is_text() const { return kind == Kind::Character || kind == Kind::Memo; }
    friend bool operator==(const Value&, const Value&) = default;
};

// A memory variable: its value lives here so that a reference can reach it.
using Variable = std::shared_ptr<Value>;

// One argument of a call: a value, or a memory variable passed by reference.
struct Argument {
    Value value;        // used when referent is null
    Variable referent;  // non-null for an argument passed by reference

    Argument() = default;
    Argument(Value v) : value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
    [[nodiscard]] static Argument by_reference(Variable variable);

    [[nodiscard]] const Value& get() const { return referent ? *referent : value; }
    [[nodiscard]] uint16_t type_code() const;
};

// The text a value prints as: numbers in plain decimal, logicals .T./.F., NIL as NIL.
[[nodiscard]] std::string display(const Value& value);

}  // namespace rt
