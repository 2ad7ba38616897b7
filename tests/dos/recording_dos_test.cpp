// The recording DOS: it logs what reaches it and answers only what the test told it.
#include "platform/dos/recording_dos.h"

#include <gtest/gtest.h>

#include <string>

#include "extend/dirdrive/dirdrive.h"
#include "platform/runtime/library.h"
#include "platform/runtime/runtime.h"

namespace {

using namespace std::string_literals;

// Scripted answers are used up in order, one per DOS call, and the fixed answer serves once they
// run out: here for the fifth and sixth calls.
TEST(RecordingDos, RecordsTheExactBytesAndAnswersAsScripted) {
    dos::RecordingDos recorder;
    // Declared after the recorder, so it ends before the recorder is destroyed.
    dos::Scope scope(recorder);
    rt::Runtime runtime(rt::SymbolTable{
        {"MKDIR", MKDIR}, {"CHDIR", CHDIR}, {"CURDRIVE", CURDRIVE}, {"CURDIR", CURDIR}});

    recorder.answer_next({true, 0x1234, ""});  // an error above 255: the routine keeps its low byte
    recorder.answer_next({false, 0x0005, ""});
    recorder.answer_next({false, 0x1903, ""});
    recorder.answer_next({false, 0x0100, "SOME\\DIR"});
    recorder.answer_always({true, 0x0003, ""});

    // The s suffix keeps the bytes after the zero in the argument. The recorded path must stop at
    // that zero yet keep its blanks and lower case.
    EXPECT_EQ(runtime.call("MKDIR", {rt::Value::character(" c:\\a b  \0tail"s)}).value.number,
              0x34);
    // With carry clear the answer is 0, whatever AX holds.
    EXPECT_EQ(runtime.call("CHDIR", {rt::Value::character("x")}).value.number, 0);
    EXPECT_EQ(runtime.call("CURDRIVE", {}).value.number, 3);
    EXPECT_EQ(runtime.call("CURDIR", {rt::Value::character("d")}).value.text, "SOME\\DIR");
    EXPECT_EQ(runtime.call("CURDIR", {}).value.text, "");  // the fixed answer: carry set
    EXPECT_EQ(runtime.call("MKDIR", {rt::Value::character("")}).value.number, 3);

    const auto& calls = recorder.calls();
    // Must hold before the calls are indexed below.
    ASSERT_EQ(calls.size(), 6U);
    EXPECT_EQ(calls[0].ah, 0x39);
    EXPECT_EQ(calls[0].path, " c:\\a b  ");
    EXPECT_EQ(calls[1].ah, 0x3B);
    EXPECT_EQ(calls[1].path, "x");
    EXPECT_EQ(calls[2].ah, 0x19);
    EXPECT_EQ(calls[3].ah, 0x47);
    // DL counts drives from A: as 1, so "d" gives 4, and no argument gives 0.
    EXPECT_EQ(calls[3].dl, 4);
    EXPECT_EQ(calls[4].dl, 0);
    EXPECT_EQ(calls[5].ah, 0x39);
    EXPECT_EQ(calls[5].path, "");
}

}  // namespace
