/*
 * Runs a script one line at a time, acting on each statement while it is being read, with no tree
 * built first. A line loses its carriage return and its comment, then a fresh Parser works through
 * it from left to right, and values go straight from the reader into printing, an assignment or a
 * call through the run time. The reading position and nesting depth end with the line; the
 * variables live in the Interpreter and carry over to later lines. Faults rise as ScriptError to
 * the loop over the lines, which reports the line number and stops.
 */
#include "programs/runner/script.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runner {
namespace {

// How deep calls may nest inside one statement; deeper is refused, not run off the stack.
constexpr int kMaxNesting = 256;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// The cast matters for bytes above 127: where char is signed they are negative, and passing such a
// value to the cctype functions is undefined.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_name_char(char c) {
    return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The line without its comment: `*` first opens a comment line; `//` and `&&` outside a
// string end the statement.
std::string_view strip_comment(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && line[i] == '*') return {};
    // Holds the quote that opened the current string, or 0 outside one. Only the same quote closes
    // it, so `? "a//b" // c` is cut to `? "a//b" ` and the first pair of slashes stays.
    char quote = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (i + 1 < line.size() &&
                   ((c == '/' && line[i + 1] == '/') || (c == '&' && line[i + 1] == '&'))) {
            return line.substr(0, i);
        }
    }
    // A string left open also ends up here whole; string_literal() reports it later.
    return line;
}

}  // namespace

// A recursive-descent reader of one statement.
class Parser {
  public:
    // The text is only viewed, so the line must outlive the Parser.
    Parser(Interpreter& in, std::string_view text) : in_(in), s_(text) {}

    // Tells the forms apart by what follows the first name: SET with a word after it, an
    // assignment sign, or an opening parenthesis. A blank or comment line does nothing.
    void statement() {
        skip();
        if (done()) return;
        if (peek() == '?') {
            ++pos_;
            print();
            return;
        }
        if (!is_name_start(peek())) fail("syntax error");
        const std::size_t start = pos_;
        const std::string name  = read_name();
        skip();
        // The second test keeps SET usable as an ordinary name: `SET = 1` assigns and `SET(1)`
        // calls, since neither has a name next.
        if (upper(name) == "SET" && !done() && is_name_start(peek())) {
            set_command();
            return;
        }
        if (match(":=") || (peek() == '=' && (++pos_, true))) {
            rt::Value v = expression();
            // The rest of the line is checked before the variable is touched, so `x = 1 2` fails
            // and leaves x as it was.
            end();
            assign(name, std::move(v));
            return;
        }
        if (peek() != '(') fail("syntax error");
        // Goes back to the name so that expression() reads name and arguments together. The call
        // has already run by the time end() looks for stray text after it.
        pos_ = start;  // a bare call
        (void)expression();
        end();
    }

  private:
    [[noreturn]] void fail(const std::string& what) { throw ScriptError(what); }

    [[nodiscard]] bool done() const { return pos_ >= s_.size(); }
    // Answers NUL at the end of the text, so callers can compare the next character without asking
    // done() first.
    [[nodiscard]] char peek() const { return done() ? '\0' : s_[pos_]; }
    void skip() {
        while (!done() && is_blank(s_[pos_])) ++pos_;
    }
    // Moves on only when the whole token is there; a failed match leaves the position alone, so
    // another form can be tried.
    bool match(std::string_view token) {
        if (s_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    void end() {
        skip();
        if (!done()) fail("syntax error");
    }
    std::string read_name() {
        const std::size_t start = pos_;
        while (!done() && is_name_char(s_[pos_])) ++pos_;
        return std::string(s_.substr(start, pos_ - start));
    }

    // Collects the whole line before writing it: in `? 1, X` with X undefined, nothing is printed,
    // not even the 1. A lone `?` prints an empty line, and a trailing comma is a fault because
    // expression() finds nothing to read.
    void print() {
        std::string line;
        skip();
        if (!done()) {
            for (bool first = true;; first = false) {
                const rt::Value v = expression();
                if (!first) line += ' ';
                line += rt::display(v);
                skip();
                if (done()) break;
                if (peek() != ',') fail("syntax error");
                ++pos_;
            }
        }
        in_.out_ << line << '\n';
        in_.out_.flush();
    }

    void set_command() {
        const std::string keyword = read_name();
        skip();
        const std::string state = upper(read_name());
        end();
        if (state != "ON" && state != "OFF") fail("syntax error");
        // The run time decides which keywords exist; one it turns down is reported like any other
        // syntax error.
        if (!in_.runtime_.set(keyword, state == "ON")) fail("syntax error");
    }

    void assign(const std::string& name, rt::Value v) {
        auto& slot = in_.variables_[rt::symbol_key(name)];
        // Only the first assignment makes a Value. Later ones write into the same one, so a
        // pointer handed out by variable() keeps seeing the current value.
        if (!slot) slot = std::make_shared<rt::Value>();
        *slot = std::move(v);
    }

    // Looks up without creating, so reading a name or passing it with `@` needs an earlier
    // assignment.
    rt::Variable variable(const std::string& name) {
        const auto it = in_.variables_.find(rt::symbol_key(name));
        if (it == in_.variables_.end()) fail("undefined variable: " + rt::symbol_key(name));
        return it->second;
    }

    // Chooses the reader by the first character. There are no operators: whatever follows the
    // value is left to the caller, so `1+2` reads 1 and then fails on the rest.
    rt::Value expression() {
        if (depth_ >= kMaxNesting) fail("expression nested too deeply");
        ++depth_;
        // Lowers the depth on return and on a throw alike, so arguments side by side do not add
        // up: `F(G(1))` reaches depth 3, `F(1, 2)` only 2.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        skip();
        if (done()) fail("syntax error");
        const char c = peek();
        if (c == '"' || c == '\'') return string_literal();
        // A point counts as a number only with a digit after it, which leaves `.T.` and `.F.` to
        // the logical reader.
        if (is_digit(c) || c == '-' || (c == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])))
            return number_literal();
        if (c == '.') return logical_literal();
        if (!is_name_start(c)) fail("syntax error");
        const std::string name = read_name();
        skip();
        if (peek() == '(') {
            ++pos_;
            return call(name, arguments());
        }
        // Tested before the variable table, so NIL gives nil even if a variable of that name was
        // assigned.
        if (upper(name) == "NIL") return rt::Value::nil();
        return *variable(name);
    }

    // There are no escapes: the text runs to the next quote of the same kind, so `"it's"` holds an
    // apostrophe.
    rt::Value string_literal() {
        const char quote      = s_[pos_++];
        const std::size_t end = s_.find(quote, pos_);
        if (end == std::string_view::npos) fail("unterminated string");
        std::string bytes(s_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return rt::Value::character(std::move(bytes));
    }

    rt::Value number_literal() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        while (!done() && is_digit(peek())) ++pos_;
        // The point is taken only with a digit behind it; in `5.` the number ends at 5 and the
        // caller meets the point.
        if (peek() == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
            ++pos_;
            while (!done() && is_digit(peek())) ++pos_;
        }
        const std::string_view text = s_.substr(start, pos_ - start);
        double n                    = 0;
        const auto [ptr, ec]        = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc{} || ptr != text.data() + text.size() || text == "-")
            fail("syntax error");
        // Refuses `12AB` and `1e5`, which would otherwise stop quietly after the digits.
        if (!done() && is_name_char(peek())) fail("syntax error");
        return rt::Value::numeric(n);
    }

    rt::Value logical_literal() {
        const std::string token = upper(s_.substr(pos_, 3));
        if (token == ".T.") {
            pos_ += 3;
            return rt::Value::logical(1);
        }
        if (token == ".F.") {
            pos_ += 3;
            return rt::Value::logical(0);
        }
        fail("syntax error");
    }

    // After the opening parenthesis: arguments up to the closing one. An argument left out is
    // NIL; `F()` passes none.
    std::vector<rt::Argument> arguments() {
        std::vector<rt::Argument> args;
        skip();
        if (match(")")) return args;
        for (;;) {
            skip();
            if (peek() == ',' || peek() == ')') {
                // Nothing is consumed here, so the comma or parenthesis is still there for the
                // checks below: `F(,1)` passes NIL and 1, `F(1,)` passes 1 and NIL.
                args.emplace_back(rt::Value::nil());
            } else if (peek() == '@') {
                ++pos_;
                skip();
                if (!is_name_start(peek())) fail("syntax error");
                // Hands over the variable's own shared Value instead of a copy of what it holds.
                args.push_back(rt::Argument::by_reference(variable(read_name())));
            } else {
                args.emplace_back(expression());
            }
            skip();
            if (match(")")) return args;
            if (!match(",")) fail("syntax error");
        }
    }

    rt::Value call(const std::string& name, std::vector<rt::Argument> args) {
        try {
            // Only a name the run time cannot find becomes a ScriptError; other exceptions pass
            // through unchanged.
            return in_.runtime_.call(name, std::move(args)).value;
        } catch (const rt::UndefinedFunction& e) {
            fail(e.what());
        }
    }

    Interpreter& in_;
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_       = 0;
};

Interpreter::Interpreter(rt::Runtime& runtime, std::ostream& out) : runtime_(runtime), out_(out) {}

void Interpreter::run_line(std::string_view line) {
    // getline cuts at the line feed only, so a script with CR LF endings leaves a carriage return,
    // which skip() does not count as a blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Parser(*this, strip_comment(line)).statement();
}

int Interpreter::run(std::istream& script, std::ostream& err, std::string_view program) {
    std::string line;
    for (unsigned long number = 1; std::getline(script, line); ++number) {
        try {
            run_line(line);
        } catch (const ScriptError& e) {
            // Earlier output goes out first, so it comes before the message when both streams
            // share a destination.
            out_.flush();
            err << program << ": line " << number << ": " << e.what() << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace runner
