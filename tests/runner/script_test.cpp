/*
 * Runs small scripts through the interpreter and checks everything a run leaves behind: the exit
 * status, the printed text, the error text and the switch words. Each script gets a fresh runtime
 * holding five small routines, so no variable or switch setting carries over from one table row to
 * the next. Scripts that succeed must give status 0 and an empty error stream. Scripts that fail
 * must give status 1, keep what earlier lines printed and name the failing line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/runtime/runtime.h"
#include "programs/runner/script.h"

namespace {

// Routines that show what the runner hands over: the count, and argument 1's and 2's type.
void count_args() { rt::return_int(static_cast<int16_t>(rt::param_info(0))); }
void type_of_1() { rt::return_int(static_cast<int16_t>(rt::param_info(1))); }
void type_of_2() { rt::return_int(static_cast<int16_t>(rt::param_info(2))); }
// Takes the argument's text and hands the same text back, so a script can print what survived the
// trip through the interface.
void text_of_1() { rt::return_text(rt::param_text(1)); }
// Hands back no value at all, which a script sees as NIL.
void nothing() {}

// The switch words are held by value because the runtime they come from ends with run().
struct Outcome {
    int status;
    std::string out;
    std::string err;
    rt::SwitchWords switches;
};

// Runs the script to its end or first fault. Printed values go to the stream given to the
// interpreter, fault messages to the one given to run(), so the two can be checked apart.
Outcome run(const std::string& script) {
    rt::Runtime runtime({{"NARGS", count_args},
                         {"TYPE1", type_of_1},
                         {"TYPE2", type_of_2},
                         {"TEXT1", text_of_1},
                         {"NOTHING", nothing}});
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(script);
    runner::Interpreter interpreter(runtime, out);
    const int status = interpreter.run(in, err, "prog");
    return {status, out.str(), err.str(), runtime.switch_words()};
}

// NARGS(NARGS(...NARGS()...)) with `levels` calls.
std::string nested(int levels) {
    // With levels 2 the loop builds "NARGS(NARGS(" and the return adds "))". The innermost call
    // counts 0 arguments and each call around it counts 1, so any depth above one prints 1.
    std::string text;
    for (int i = 0; i < levels; ++i) text += "NARGS(";
    return text + std::string(static_cast<std::size_t>(levels), ')');
}

TEST(Script, StatementsThatRun) {
    const struct {
        const char* name;
        std::string script;
        // Some results need working out. TYPE1(@c) gives 0x01 + 0x20 = 33 and TYPE1(@n) gives 0x02
        // + 0x20 = 34. In the literals row, "a b " keeps its own trailing blank before the
        // separating one, hence two blanks before x. Both eleven-character names are cut to
        // ABCDEFGHIJ, so they are one variable.
        std::string out;
    } rows[] = {
        {"literals", "? 0, 16, -3, 1.5, .T., .f., NIL, \"a b \", 'x'\n",
         "0 16 -3 1.5 .T. .F. NIL a b  x\n"},
        {"empty print", "?\n", "\n"},
        {"assignment both ways", "x := 'A'\ny = 2\n? x, y\n", "A 2\n"},
        {"names to ten characters", "abcdefghij1 := 1\n? ABCDEFGHIJ2\n", "1\n"},
        {"keywords and names in any case", "nil_ := 1\n? nil, Nil_, NARGS(), nargs()\n",
         "NIL 1 0 0\n"},
        {"no arguments", "? NARGS()\n", "0\n"},
        {"argument left out at the end", "? NARGS(1,), TYPE2(1,)\n", "2 0\n"},
        {"argument left out at the start", "? NARGS(, 1), TYPE1(, 1)\n", "2 0\n"},
        {"by reference adds 0x20", "c := 'x'\nn := 1\n? TYPE1(@c), TYPE1(@n), TYPE1(c)\n",
         "33 34 1\n"},
        {"a routine that hands back nothing", "? NOTHING()\n", "NIL\n"},
        {"bare call", "NARGS(1)\n? 1\n", "1\n"},
        {"star comment", "  * ? 1\n? 2\n", "2\n"},
        {"line comments outside strings", "? 1 // two\n? 2 && three\n? 'a//b&&c'\n",
         "1\n2\na//b&&c\n"},
        {"blank lines", "\n   \n? 1\n", "1\n"},
        {"CR before LF dropped", "? 'a'\r\n? 1\r\n", "a\n1\n"},
        {"other bytes in a string kept", "? TEXT1('a\rb\tc\\d')\n", "a\rb\tc\\d\n"},
        {"backslash is ordinary", "? \"C:\\ARCHIVE\\\"\n", "C:\\ARCHIVE\\\n"},
        {"nested call", "? NARGS(NARGS(), 2)\n", "2\n"},
        {"calls nested to the limit", "? " + nested(256) + "\n", "1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome r = run(row.script);
        // The error text is added to the failure message, since it says which line stopped the
        // script.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

// The cursor word starts at 1, so the rows expecting 0 prove a change, and the third row proves
// that ON undoes OFF. None of these scripts ends in a line feed, so the last line must run without
// one.
TEST(Script, SetWritesTheSwitchWord) {
    const struct {
        const char* script;
        uint16_t cursor;
    } rows[] = {
        {"SET CURSOR OFF", 0},
        {"set curs off", 0},
        {"SET CURSOR OFF\nSet Cursor On", 1},
        {"SET CURSO OFF  // comment", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        const Outcome r = run(row.script);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.switches[static_cast<std::size_t>(rt::Switch::Cursor)], row.cursor);
    }
}

TEST(Script, FaultsStopTheRunWithTheLineNumber) {
    const struct {
        const char* name;
        std::string script;
        std::string out;  // what earlier lines printed stays
        // Names appear in capitals however the script wrote them, so x is reported as X. The
        // nesting row uses 257 calls, one more than the deepest script that runs in the table
        // above.
        std::string err;
    } rows[] = {
        {"undefined function", "? 1\n? MKDIR('X')\n? 2\n", "1\n",
         "prog: line 2: undefined function: MKDIR\n"},
        {"undefined variable", "? x\n", "", "prog: line 1: undefined variable: X\n"},
        {"by reference of an undefined variable", "? NARGS(@y)\n", "",
         "prog: line 1: undefined variable: Y\n"},
        {"unterminated string", "? 'abc\n", "", "prog: line 1: unterminated string\n"},
        {"set without ON or OFF", "SET CURSOR\n", "", "prog: line 1: syntax error\n"},
        {"set with a short keyword", "SET CUR OFF\n", "", "prog: line 1: syntax error\n"},
        {"set with an unknown keyword", "SET NOSUCH ON\n", "", "prog: line 1: syntax error\n"},
        {"set with trailing words", "SET CURSOR OFF NOW\n", "", "prog: line 1: syntax error\n"},
        {"bare name", "x := 1\nx\n", "", "prog: line 2: syntax error\n"},
        {"print missing a value", "? 1,\n", "", "prog: line 1: syntax error\n"},
        {"unclosed call", "? NARGS(1\n", "", "prog: line 1: syntax error\n"},
        {"stray characters", "? 1 2\n", "", "prog: line 1: syntax error\n"},
        {"bad number", "? 12abc\n", "", "prog: line 1: syntax error\n"},
        {"lone minus", "? -\n", "", "prog: line 1: syntax error\n"},
        {"not a statement", "+1\n", "", "prog: line 1: syntax error\n"},
        {"bad logical", "? .X.\n", "", "prog: line 1: syntax error\n"},
        {"calls nested past the limit", "? 1\n? " + nested(257) + "\n", "1\n",
         "prog: line 2: expression nested too deeply\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome r = run(row.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
    }
}

}  // namespace
