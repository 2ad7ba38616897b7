/*
 * Runs routines by name or by pointer and keeps the state they work on. A call pushes a frame with
 * the arguments; the routine, which takes no parameters, reaches that frame through current() and
 * the interface functions. Those log their use in the frame and store the handed-back value there,
 * and the call moves both into its result. Names and SET keywords are folded to upper case before
 * lookup. The switch words belong to the Runtime, not to a frame, so they keep their state between
 * calls.
 */
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rt {

std::string symbol_key(std::string_view name) {
    // The cut makes longer names that agree in ten characters one key: CUSTOMERLIST and
    // CUSTOMERLINE both become CUSTOMERLI.
    std::string key(name.substr(0, std::min(name.size(), kSignificantChars)));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

SymbolTable::SymbolTable(std::initializer_list<std::pair<std::string_view, Routine>> entries) {
    for (const auto& [name, routine] : entries) add(name, routine);
}

void SymbolTable::add(std::string_view name, Routine routine) {
    // A later entry with the same key replaces the earlier one.
    entries_[symbol_key(name)] = routine;
}

Routine SymbolTable::find(std::string_view name) const {
    const auto it = entries_.find(symbol_key(name));
    return it == entries_.end() ? nullptr : it->second;
}

std::vector<std::string> SymbolTable::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
}

namespace {

struct SwitchInfo {
    std::string_view keyword;
    uint16_t initial;
};

// In position order; the initial states every program starts with.
constexpr std::array<SwitchInfo, kSwitchCount> kSwitches{{
    {"", 1},  // Alt-C break
    {"ALTERNATE", 0}, {"BELL", 0},   {"SPARE", 0},      {"CENTURY", 0}, {"CONFIRM", 0},
    {"CONSOLE", 1},   {"CURSOR", 1}, {"DELIMITERS", 0}, {"ESCAPE", 1},  {"EXACT", 0},
    {"EXCLUSIVE", 1}, {"FIXED", 0},  {"INTENSITY", 1},  {"PRINTER", 0}, {"SCOREBOARD", 1},
    {"SOFTSEEK", 0},  {"UNIQUE", 0}, {"WRAP", 0},
}};

constexpr std::size_t kMinKeywordChars = 4;

}  // namespace

SwitchWords initial_switch_words() {
    SwitchWords words{};
    for (std::size_t i = 0; i < kSwitchCount; ++i) words[i] = kSwitches[i].initial;
    return words;
}

std::string_view set_keyword(Switch which) {
    return kSwitches[static_cast<std::size_t>(which)].keyword;
}

std::optional<Switch> find_set_keyword(std::string_view keyword) {
    const std::string key = [&] {
        std::string k(keyword);
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return k;
    }();
    if (key.size() < kMinKeywordChars && !key.empty()) {
        // Short keywords match only in full (BELL, WRAP).
        for (std::size_t i = 1; i < kSwitchCount; ++i)
            if (kSwitches[i].keyword == key) return static_cast<Switch>(i);
        return std::nullopt;
    }
    if (key.empty()) return std::nullopt;
    // The search starts at 1 because position 0 has an empty keyword. No two keywords share their
    // first four letters, so at most one matches: EXAC finds EXACT and EXCL finds EXCLUSIVE.
    for (std::size_t i = 1; i < kSwitchCount; ++i) {
        const std::string_view full = kSwitches[i].keyword;
        if (key.size() <= full.size() && full.substr(0, key.size()) == key)
            return static_cast<Switch>(i);
    }
    return std::nullopt;
}

Runtime::Runtime(SymbolTable symbols)
    : symbols_(std::move(symbols)), switches_(initial_switch_words()) {}

CallResult Runtime::call(std::string_view name, std::vector<Argument> args) {
    const Routine routine = symbols_.find(name);
    // The error carries the folded, cut key, not the name as the caller wrote it.
    if (routine == nullptr) throw UndefinedFunction(symbol_key(name));
    return call(routine, std::move(args));
}

CallResult Runtime::call(Routine routine, std::vector<Argument> args) {
    // The routine reaches this run time through current() during the call.
    Scope scope(*this);
    frames_.push_back(Frame{std::move(args), Value{}, 0, {}});
    // The destructor drops the frame even when the routine throws, so frames_ holds exactly the
    // calls in progress.
    struct Pop {
        std::deque<Frame>& frames;
        ~Pop() { frames.pop_back(); }
    } pop{frames_};
    routine();
    // Nested calls have popped their own frames by now, so the last one is this call's again. The
    // result is built before pop's destructor runs, while the frame still exists.
    Frame& done = frames_.back();
    return CallResult{std::move(done.value), done.returned, std::move(done.calls)};
}

bool Runtime::set(std::string_view keyword, bool on) {
    const auto which = find_set_keyword(keyword);
    // An unknown keyword leaves the switch words unchanged.
    if (!which) return false;
    switches_[static_cast<std::size_t>(*which)] = on ? 1 : 0;
    return true;
}

Runtime::Frame& Runtime::frame() {
    if (frames_.empty()) throw std::logic_error("the extension interface is used outside a call");
    return frames_.back();
}

Runtime& current() {
    return platform::Installed<Runtime>::require("no run time is installed for this thread");
}

// ---- The extension interface ----

namespace {
// Logs the use before the caller looks at the argument number, so a query past the last argument
// is recorded too. Outside a call, frame() throws and nothing is logged.
Runtime::Frame& record(InterfaceCall::Op op, int32_t arg) {
    Runtime::Frame& frame = current().frame();
    frame.calls.push_back({op, arg});
    return frame;
}
}  // namespace

uint16_t param_info(uint16_t n) {
    const auto& args = record(InterfaceCall::Op::ParamInfo, n).args;
    if (n == 0) return static_cast<uint16_t>(args.size());
    if (n > args.size()) return type::Empty;
    return args[n - 1].type_code();
}

const char* param_text(uint16_t n) {
    const auto& args = record(InterfaceCall::Op::ParamText, n).args;
    if (n == 0 || n > args.size()) return "";
    // For a reference this is the variable's own value, so the pointer returned leads into the
    // variable's text, not into a copy.
    const Value& v = args[n - 1].get();
    return v.is_text() ? v.text.c_str() : "";
}

namespace {
// A second hand-back in one call overwrites the value but still raises the count, so CallResult
// shows that it happened.
void hand_back(InterfaceCall::Op op, int32_t arg, Value v) {
    auto& frame = record(op, arg);
    frame.value = std::move(v);
    ++frame.returned;
}
}  // namespace

void return_int(int16_t n) { hand_back(InterfaceCall::Op::ReturnInt, n, Value::numeric(n)); }
void return_logical(uint16_t word) {
    hand_back(InterfaceCall::Op::ReturnLogical, word, Value::logical(word));
}
void return_text(const char* text) {
    hand_back(InterfaceCall::Op::ReturnText, 0, Value::character(text == nullptr ? "" : text));
}

// Points at the run time's own words, so a later set() shows through a pointer obtained earlier.
const uint16_t* switch_words() { return current().switch_words().data(); }

}  // namespace rt
