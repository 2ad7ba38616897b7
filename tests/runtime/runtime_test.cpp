/*
 * Checks the runtime's interface from both sides: what a routine can learn about its arguments,
 * and what the caller gets back from it. Routines take no parameters, so a probe called through
 * the runtime records what it saw in a thread-local variable that the test reads after the call.
 * The remaining tests cover the name rules for routines and SET keywords, the switch words, the
 * printed form of values, and the separation of two runtimes in two threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/runtime.h"

namespace {

// What a probe routine saw of its call, filled in during the call.
struct Seen {
    uint16_t count = 0;
    std::vector<uint16_t> types;  // for 1..count+1
    std::vector<std::string> texts;
};
// Carries the probe's findings out to the test. Being thread-local, it is visible just to the
// thread that made the call.
thread_local Seen seen;

void probe() {
    // Clears the lists first, because they are appended to below and would otherwise still hold
    // the previous call's entries.
    seen       = {};
    seen.count = rt::param_info(0);
    // Goes one past the count on purpose, to record the answer for an argument that was not
    // passed. With two arguments n takes 1, 2 and 3.
    for (uint16_t n = 1; n <= seen.count + 1; ++n) {
        seen.types.push_back(rt::param_info(n));
        const char* text = rt::param_text(n);
        // Copies the characters during the call, so the checks do not depend on how long the
        // pointer stays good. strlen stops the copy at the first NUL.
        seen.texts.emplace_back(text, std::strlen(text));
    }
}

// Wraps a value in shared ownership, the form by_reference() takes.
rt::Variable var(rt::Value v) { return std::make_shared<rt::Value>(std::move(v)); }

TEST(ParamInfo, AnswersTheTypeCodeOfEveryKindByValueAndByReference) {
    const struct {
        const char* name;
        rt::Value value;
        uint16_t by_value;
        // The by-value code plus 0x20 for each kind: 0x200 becomes 0x220, and the empty value's
        // 0x00 becomes 0x20.
        uint16_t by_reference;
    } rows[] = {
        {"character", rt::Value::character("A"), 0x01, 0x21},
        {"memo", rt::Value::memo("A"), 0x41, 0x61},
        {"numeric", rt::Value::numeric(1), 0x02, 0x22},
        {"logical", rt::Value::logical(1), 0x04, 0x24},
        {"date", rt::Value::date(1), 0x08, 0x28},
        {"array", rt::Value::array({rt::Value::numeric(1)}), 0x200, 0x220},
        {"empty", rt::Value::nil(), 0x00, 0x20},
    };
    rt::Runtime runtime({});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One call covers both ways of passing: argument 1 is the value itself, argument 2 a
        // reference to a new variable holding a copy of it.
        runtime.call(probe, {row.value, rt::Argument::by_reference(var(row.value))});
        EXPECT_EQ(seen.count, 2);
        // Stops the test here if the size is wrong, since the lines below index the vector.
        ASSERT_EQ(seen.types.size(), 3U);
        EXPECT_EQ(seen.types[0], row.by_value);
        EXPECT_EQ(seen.types[1], row.by_reference);
        EXPECT_EQ(seen.types[2], 0) << "past the count";
    }
}

TEST(ParamInfo, CountsNoArguments) {
    rt::Runtime runtime({});
    runtime.call(probe, {});
    EXPECT_EQ(seen.count, 0);
    // One entry, not none: the probe also asks about the argument just past a count of 0.
    EXPECT_EQ(seen.types, std::vector<uint16_t>{0});
}

TEST(ParamText, GivesTheTextOfCharacterMemoAndReferencedVariables) {
    rt::Runtime runtime({});
    const rt::Variable referred = var(rt::Value::memo("MEMO VAR "));
    // The fourth argument is built with an explicit length of 5, so the NUL and the "CD" after it
    // really are part of the value. Without the length the string would already end at "AB".
    runtime.call(probe, {rt::Value::character("C:\\A "), rt::Value::memo("m"),
                         rt::Argument::by_reference(referred),
                         rt::Value::character(std::string("AB\0CD", 5)), rt::Value::numeric(7)});
    ASSERT_EQ(seen.texts.size(), 6U);
    EXPECT_EQ(seen.texts[0], "C:\\A ");
    EXPECT_EQ(seen.texts[1], "m");
    EXPECT_EQ(seen.texts[2], "MEMO VAR ");
    EXPECT_EQ(seen.texts[3], "AB") << "the text ends at its first NUL";
    EXPECT_EQ(seen.texts[4], "") << "a numeric argument has no text";
    EXPECT_EQ(seen.texts[5], "") << "past the count";
}

TEST(Returns, IntegerAndLogicalBecomeValuesAndAreCounted) {
    rt::Runtime runtime({});
    auto r = runtime.call([] { rt::return_int(-1); }, {});
    EXPECT_EQ(r.value, rt::Value::numeric(-1));
    EXPECT_EQ(r.returned, 1U);

    r = runtime.call([] { rt::return_logical(0x1234); }, {});
    EXPECT_EQ(r.value.kind, rt::Kind::Logical);
    EXPECT_EQ(r.value.word, 0x1234) << "the word is kept unchanged";
    // Any word other than 0 prints as true, though the word itself is not reduced to 1.
    EXPECT_EQ(rt::display(r.value), ".T.");

    r = runtime.call([] {}, {});
    EXPECT_EQ(r.value, rt::Value::nil()) << "a routine that hands back nothing gives NIL";
    EXPECT_EQ(r.returned, 0U);

    r = runtime.call(
        [] {
            rt::return_int(1);
            rt::return_logical(0);
        },
        {});
    // The count covers both values handed back, even though the second replaces the first.
    EXPECT_EQ(r.returned, 2U);
    EXPECT_EQ(r.value, rt::Value::logical(0)) << "the last value handed back wins";
}

TEST(Frames, TheInterfaceIsReachableOnlyDuringACall) {
    rt::Runtime runtime({});
    // Even with a Scope in place the interface must refuse, because no routine is being called.
    rt::Scope scope(runtime);
    EXPECT_THROW((void)rt::param_info(0), std::logic_error);
    EXPECT_THROW(rt::return_int(0), std::logic_error);
}

TEST(Frames, TwoRunTimesInTwoThreadsDoNotMeet) {
    rt::Runtime a({{"F", [] { rt::return_int(static_cast<int16_t>(rt::param_info(0))); }}});
    rt::Runtime b({{"F", [] { rt::return_int(static_cast<int16_t>(rt::param_info(0))); }}});
    int in_thread = -1;
    std::thread t([&] {
        in_thread = static_cast<int>(
            b.call("F", {rt::Value::numeric(1), rt::Value::numeric(2), rt::Value::numeric(3)})
                .value.number);
    });
    // An EXPECT, because an ASSERT that failed would return while the thread is still joinable,
    // and destroying it then would end the program.
    EXPECT_EQ(a.call("F", {rt::Value::nil()}).value.number, 1);
    // The join must come before in_thread is read, as the other thread writes it.
    t.join();
    EXPECT_EQ(in_thread, 3);
}

TEST(SymbolTable, MatchesNamesWithoutCaseToTenCharacters) {
    int which = 0;
    // Static storage lets the lambdas below use the pointer without capturing it, and a lambda
    // without captures can become a plain function pointer.
    static thread_local int* out;
    out = &which;
    rt::Runtime runtime({{"LONGNAME10", [] { *out = 1; }}, {"MKDIR", [] { *out = 2; }}});
    const struct {
        const char* name;
        int expected;
    } rows[] = {
        {"LONGNAME10", 1}, {"longname10", 1}, {"LongName10AndMore", 1}, {"mkdir", 2}, {"MkDir", 2},
        {"MKDI", 0},       {"MKDIRX", 0},     {"LONGNAME1", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so a name that finds no routine must leave 0 and cannot pass on an
        // earlier row's result.
        which = 0;
        if (row.expected == 0) {
            EXPECT_THROW(runtime.call(row.name, {}), rt::UndefinedFunction);
        } else {
            runtime.call(row.name, {});
        }
        EXPECT_EQ(which, row.expected);
    }
}

// A keyword matches in any case, whole or cut short, but with at least four letters and no letter
// beyond the full word. So CURS and CURSO find position 7, while CUR and CURSORS find nothing.
TEST(SetCommand, KeywordsInFullOrCutToFourLetters) {
    const struct {
        const char* keyword;
        int position;  // -1: no switch
    } rows[] = {
        {"CURSOR", 7}, {"curs", 7},  {"CURSO", 7}, {"CUR", -1},  {"CURSORS", -1},
        {"BELL", 2},   {"BEL", -1},  {"WRAP", 18}, {"EXAC", 10}, {"EXCL", 11},
        {"EXC", -1},   {"CONF", 5},  {"CONS", 6},  {"SPARE", 3}, {"ALTERNATE", 1},
        {"ALTE", 1},   {"SCOR", 15}, {"SOFT", 16}, {"", -1},     {"BREAK", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keyword);
        const auto found = rt::find_set_keyword(row.keyword);
        if (row.position < 0) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(static_cast<int>(*found), row.position);
        }
    }
}

TEST(SetCommand, WritesOneOrZeroIntoItsWordOnly) {
    rt::Runtime runtime({});
    const rt::SwitchWords before = runtime.switch_words();
    EXPECT_EQ(before, rt::initial_switch_words());
    ASSERT_TRUE(runtime.set("CURSOR", false));
    rt::SwitchWords expected = before;
    // Position 7 is the cursor's word. Comparing whole sets shows that the other words stayed as
    // they were.
    expected[7]              = 0;
    EXPECT_EQ(runtime.switch_words(), expected);
    ASSERT_TRUE(runtime.set("CURSOR", true));
    EXPECT_EQ(runtime.switch_words(), before);
    // An unknown keyword is reported by the return value, not by an exception, and changes no
    // word.
    EXPECT_FALSE(runtime.set("NOSUCH", true));
    EXPECT_EQ(runtime.switch_words(), before);
}

// Numbers print without padding or needless decimals, and character values keep their trailing
// blanks.
TEST(Display, PrintsValuesAsTheProgramsShowThem) {
    const struct {
        rt::Value value;
        const char* text;
    } rows[] = {
        {rt::Value::numeric(0), "0"},           {rt::Value::numeric(16), "16"},
        {rt::Value::numeric(-1), "-1"},         {rt::Value::numeric(1.5), "1.5"},
        {rt::Value::numeric(0.1), "0.1"},       {rt::Value::logical(1), ".T."},
        {rt::Value::logical(0), ".F."},         {rt::Value::nil(), "NIL"},
        {rt::Value::character("a b "), "a b "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(rt::display(row.value), row.text);
    }
}

}  // namespace
