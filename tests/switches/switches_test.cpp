/*
 * Checks the switch query routines against the runtime's switch words, which they read and hand
 * back as a Logical. The words are changed in two ways: by SET lines run through the interpreter,
 * and by writing them directly to reach values SET does not produce. The query table and the
 * switch words share one numbering, so a position picks out both a query and its word.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "extend/switches/switches.h"
#include "platform/runtime/runtime.h"
#include "programs/runner/script.h"

namespace {

using Op = rt::InterfaceCall::Op;

// Every query's answer, in position order; each must hand back exactly one Logical.
std::vector<uint16_t> answers(rt::Runtime& runtime) {
    std::vector<uint16_t> words;
    for (const rt::Routine query : ext::kSwitchQueries) {
        const rt::CallResult r = runtime.call(query, {});
        // An EXPECT lets the loop go on, so the result has one word per query even when a check
        // fails.
        EXPECT_EQ(r.returned, 1U);
        EXPECT_EQ(r.value.kind, rt::Kind::Logical);
        words.push_back(r.value.word);
    }
    return words;
}

TEST(SwitchQueries, AnswerTheInitialStatesRightAfterStart) {
    rt::Runtime runtime({});
    // The states that start on are at positions 0, 6, 7, 9, 11, 13 and 15.
    const std::vector<uint16_t> on_at_start{1, 0, 0, 0, 0, 0, 1, 1, 0, 1,
                                            0, 1, 0, 1, 0, 1, 0, 0, 0};
    EXPECT_EQ(answers(runtime), on_at_start);
    // Ties a named routine to its place in the table, so a shifted table is caught here.
    EXPECT_EQ(ext::kSwitchQueries[7], &ISCURSOR);
}

TEST(SwitchQueries, EachSetCommandMovesItsOwnQueryAndNoOther) {
    rt::Runtime runtime({});
    std::ostringstream out;
    runner::Interpreter interpreter(runtime, out);
    // Starts at 1 because position 0, the break switch, has no SET command.
    for (std::size_t position = 1; position < rt::kSwitchCount; ++position) {
        const std::string keyword(rt::set_keyword(static_cast<rt::Switch>(position)));
        SCOPED_TRACE(keyword);
        // Three steps give a change in both directions whatever the starting state: OFF to ON,
        // then ON to OFF.
        for (const char* state : {"OFF", "ON", "OFF"}) {
            // Taken before the command runs, with one entry then changed, so the comparison also
            // catches a command that moves another switch.
            std::vector<uint16_t> expected = answers(runtime);
            expected[position]             = std::string(state) == "ON" ? 1 : 0;
            interpreter.run_line("SET " + keyword + " " + state);
            EXPECT_EQ(answers(runtime), expected) << state;
        }
        // Puts the switch back to its starting state, since the same runtime serves the next
        // keyword.
        interpreter.run_line("SET " + keyword +
                             (rt::initial_switch_words()[position] ? " ON" : " OFF"));
    }
    EXPECT_EQ(answers(runtime)[0], 1) << "no SET command reaches the break switch";
}

TEST(SwitchQueries, HandTheWordBackUnchanged) {
    rt::Runtime runtime({});
    for (std::size_t position = 0; position < rt::kSwitchCount; ++position) {
        SCOPED_TRACE(position);
        for (const uint16_t word :
             {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
            // Written directly because SET stores just 0 or 1. A query that reduced its answer to
            // true or false would turn 2 or 0x8000 into 1 and fail here.
            runtime.switch_words()[position] = word;
            const rt::CallResult r           = runtime.call(ext::kSwitchQueries[position], {});
            EXPECT_EQ(r.value, rt::Value::logical(word));
            EXPECT_EQ(rt::display(r.value), word != 0 ? ".T." : ".F.");
        }
    }
}

TEST(SwitchQueries, MakeOneCallAndIgnoreArguments) {
    // Registered by name, so the calls below go through the symbol table as a script's call would.
    rt::Runtime runtime({{"ISCURSOR", ISCURSOR}});
    const std::vector<std::vector<rt::Argument>> argument_sets{
        {},
        {rt::Value::character("X")},
        {rt::Value::numeric(0), rt::Value::logical(0), rt::Value::nil()},
        {rt::Argument::by_reference(std::make_shared<rt::Value>(rt::Value::memo("m"))),
         rt::Value::date(1), rt::Value::array({})},
    };
    // Both states are tried, so a query that gave a fixed answer would fail one of them.
    for (const uint16_t cursor : {uint16_t{1}, uint16_t{0}}) {
        runtime.switch_words()[static_cast<std::size_t>(rt::Switch::Cursor)] = cursor;
        for (const auto& args : argument_sets) {
            SCOPED_TRACE(args.size());
            const rt::SwitchWords before = runtime.switch_words();
            const rt::CallResult r       = runtime.call("ISCURSOR", args);
            EXPECT_EQ(r.value, rt::Value::logical(cursor));
            // The call record must hold this single entry, so a query that also asked for its
            // arguments would fail even with the right answer.
            EXPECT_EQ(r.calls, (std::vector<rt::InterfaceCall>{{Op::ReturnLogical, cursor}}));
            EXPECT_EQ(runtime.switch_words(), before) << "a query writes no switch";
        }
    }
    // Every other query has the same single call.
    for (std::size_t position = 0; position < rt::kSwitchCount; ++position) {
        SCOPED_TRACE(position);
        const rt::CallResult r =
            runtime.call(ext::kSwitchQueries[position], {rt::Value::numeric(1)});
        // The size is asserted first because the next line reads entry 0.
        ASSERT_EQ(r.calls.size(), 1U);
        EXPECT_EQ(r.calls[0].op, Op::ReturnLogical);
    }
}

}  // namespace
