// The language run time as the extension routines see it: a symbol table of routines called by
// name, a frame per call that holds the arguments, the extension interface through which a
// routine reads its arguments and hands back its value, and the words that hold the SET switches.
// It knows no routine of its own but those its library adds; it never touches DOS itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/current.h"
#include "platform/runtime/value.h"

namespace rt {

// A routine: no machine-level parameters, no machine-level result.
using Routine = void (*)();

// Names hold at most ten significant characters and match without regard to case.
inline constexpr std::size_t kSignificantChars = 10;
[[nodiscard]] std::string symbol_key(std::string_view name);

class SymbolTable {
  public:
    SymbolTable() = default;
    SymbolTable(std::initializer_list<std::pair<std::string_view, Routine>> entries);

    void add(std::string_view name, Routine routine);
    [[nodiscard]] Routine find(std::string_view name) const;  // nullptr when absent
    [[nodiscard]] std::vector<std::string> names() const;     // keys, in order

  private:
    std::map<std::string, Routine> entries_;
};

// The run time's ON/OFF switches that the switch words hold, by position in those words.
enum class Switch : uint8_t {
    Break = 0,  // Alt-C break; no SET command reaches it
    Alternate,
    Bell,
    Spare,  // the run time's switch between BELL and CENTURY: SET SPARE
    Century,
    Confirm,
    Console,
    Cursor,
    Delimiters,
    Escape,
    Exact,
    Exclusive,
    Fixed,
    Intensity,
    Printer,
    Scoreboard,
    Softseek,
    Unique,
    Wrap,
};
inline constexpr std::size_t kSwitchCount = 19;
using SwitchWords                         = std::array<uint16_t, kSwitchCount>;

// The state every switch has when a program starts.
[[nodiscard]] SwitchWords initial_switch_words();

// The SET keyword of a switch, in full ("" for the break switch).
[[nodiscard]] std::string_view set_keyword(Switch which);

// The switch a SET keyword names: the keyword in full or cut to four letters or more.
[[nodiscard]] std::optional<Switch> find_set_keyword(std::string_view keyword);

struct UndefinedFunction : std::runtime_error {
    explicit UndefinedFunction(const std::string& name)
        : std::runtime_error("undefined function: " + name) {}
};

// One use of the extension interface during a call, as the frame records it.
struct InterfaceCall {
    enum class Op : uint8_t { ParamInfo, ParamText, ReturnInt, ReturnLogical, ReturnText };
    Op op;
    int32_t arg;  // the argument number asked for, or the integer or word handed back
    friend bool operator==(const InterfaceCall&, const InterfaceCall&) = default;
};

// What one call handed back.
struct CallResult {
    Value value;                       // the last value handed back, NIL if none
    std::size_t returned = 0;          // how many values the routine handed back
    std::vector<InterfaceCall> calls;  // the routine's uses of the interface, in order
};

class Runtime {
  public:
    explicit Runtime(SymbolTable symbols);

    [[nodiscard]] const SymbolTable& symbols() const { return symbols_; }

    // Calls a routine by name through the symbol table; throws UndefinedFunction.
    CallResult call(std::string_view name, std::vector<Argument> args);
    // Calls a routine directly with a frame of its own.
    CallResult call(Routine routine, std::vector<Argument> args);

    // The switch words. The SET command writes them; a test may write them directly.
    [[nodiscard]] SwitchWords& switch_words() { return switches_; }
    // SET <keyword> ON|OFF; false when the keyword names no switch.
    bool set(std::string_view keyword, bool on);

    // The frame of the call in progress; throws std::logic_error outside a call.
    struct Frame {
        std::vector<Argument> args;
        Value value;
        std::size_t returned = 0;
        std::vector<InterfaceCall> calls;
    };
    [[nodiscard]] Frame& frame();

  private:
    SymbolTable symbols_;
    SwitchWords switches_;
    std::deque<Frame> frames_;  // a deque: a frame never moves while in use
};

// The run time installed for the calling thread; throws std::logic_error when none is.
[[nodiscard]] Runtime& current();

// Installs a run time for the calling thread for the life of the scope.
using Scope = platform::Installed<Runtime>::Scope;

// ---- The extension interface: what a routine calls during its call. ----

// 0: the number of arguments; n: argument n's type code, 0 past the count.
[[nodiscard]] uint16_t param_info(uint16_t n);
// The NUL-ended text of character or memo argument n (of the variable, for a reference),
// owned by the run time until the routine returns; "" for any other argument.
[[nodiscard]] const char* param_text(uint16_t n);
// Hand back a Numeric that holds the integer.
void return_int(int16_t n);
// Hand back a Logical that holds the word unchanged.
void return_logical(uint16_t word);
// Hand back a Character with the bytes up to the first NUL.
void return_text(const char* text);
// The switch words of the current run time, read-only.
[[nodiscard]] const uint16_t* switch_words();

}  // namespace rt
