// The directory and drive routines against a DOS that records what reaches it and answers as
// the test says: the calls each routine makes, in order, and the number it hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extend/dirdrive/dirdrive.h"
#include "platform/dos/dos.h"
#include "platform/dos/recording_dos.h"
#include "platform/runtime/runtime.h"

namespace {

using Op = rt::InterfaceCall::Op;

// The recording DOS, and beside it how many uses of the run time's interface the routine had
// made when each INT 21h came.
class OrderedDos final : public dos::Machine {
  public:
    dos::RecordingDos recording;
    std::vector<std::size_t> interface_calls_before;

    // Takes the count before passing the call on, so entry i belongs to calls()[i]. It reads the
    // frame of the routine now running, so it has to be reached from within a run-time call.
    void int21(dos::Registers& regs) override {
        interface_calls_before.push_back(rt::current().frame().calls.size());
        recording.int21(regs);
    }
    [[nodiscard]] const std::vector<dos::RecordedCall>& calls() const { return recording.calls(); }
    // The same answer is given to each INT 21h that follows, until the recording is replaced.
    void answer(bool carry, uint16_t ax) { recording.answer_always({carry, ax, {}}); }
};

// A routine and the function number it must put in AH.
struct Routine {
    const char* name;
    uint8_t function;
};
constexpr Routine kPathRoutines[] = {{"CHDIR", 0x3B}, {"MKDIR", 0x39}, {"RMDIR", 0x3A}};

// Each test gets its own DOS and run time, and each call() starts from an empty record, so a row
// can expect exactly one DOS call whatever ran before it.
class Routines : public ::testing::Test {
  protected:
    // A call by name on a fresh record.
    rt::CallResult call(const char* name, std::vector<rt::Argument> args) {
        // The recording is replaced before the answer is set; the other way round, the new object
        // would discard the answer.
        dos_.recording              = dos::RecordingDos{};
        dos_.interface_calls_before = {};
        dos_.answer(carry_, ax_);
        return runtime_.call(name, std::move(args));
    }
    // Carry and AX for the next call(). Left alone they mean success with AX 0; a change takes
    // effect only when call() hands them over.
    bool carry_  = false;
    uint16_t ax_ = 0;
    OrderedDos dos_;
    // Declared after dos_, which it refers to, so that it is also destroyed before it.
    dos::Scope scope_{dos_};
    rt::Runtime runtime_{rt::SymbolTable{
        {"CHDIR", CHDIR}, {"MKDIR", MKDIR}, {"RMDIR", RMDIR}, {"CURDRIVE", CURDRIVE}}};
};

// Wraps the value in a shared Value of its own, standing in for a variable passed with `@`.
// `by_ref({})` passes a default Value.
rt::Argument by_ref(rt::Value v) {
    return rt::Argument::by_reference(std::make_shared<rt::Value>(std::move(v)));
}

// Checks the full sequence of interface calls as well as the result. Only character and memo
// values in the first position count as a path, direct or by reference; anything else must end
// without reaching DOS.
TEST_F(Routines, CallsInOrderForEveryKindOfFirstArgument) {
    const struct {
        const char* name;
        std::vector<rt::Argument> args;
        bool has_path;
    } rows[] = {
        {"character", {rt::Value::character("A")}, true},
        {"memo", {rt::Value::memo("A")}, true},
        {"character by reference", {by_ref(rt::Value::character("A"))}, true},
        {"memo by reference", {by_ref(rt::Value::memo("A"))}, true},
        {"numeric", {rt::Value::numeric(1)}, false},
        {"logical", {rt::Value::logical(1)}, false},
        {"date", {rt::Value::date(1)}, false},
        {"array", {rt::Value::array({rt::Value::character("A")})}, false},
        {"array by reference", {by_ref(rt::Value::array({}))}, false},
        {"numeric by reference", {by_ref(rt::Value::numeric(1))}, false},
        {"empty", {rt::Value::nil()}, false},
        {"further arguments of any type",
         {rt::Value::character("A"), rt::Value::numeric(2), rt::Value::array({}), by_ref({})},
         true},
        {"path in the second argument only", {rt::Value::nil(), rt::Value::character("A")}, false},
    };
    for (const Routine& routine : kPathRoutines) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(routine.name) + ", " + row.name);
            const rt::CallResult r = call(routine.name, row.args);
            // Every row passes at least one argument, so each begins with the query for the count
            // (0) and the one about the first argument (1).
            std::vector<rt::InterfaceCall> expected{{Op::ParamInfo, 0}, {Op::ParamInfo, 1}};
            if (row.has_path) {
                expected.push_back({Op::ParamText, 1});
                // Stops the test here if there is no call, since the next lines index the first
                // one.
                ASSERT_EQ(dos_.calls().size(), 1U);
                EXPECT_EQ(dos_.calls()[0].ah, routine.function);
                EXPECT_EQ(dos_.calls()[0].path, "A");
                // The three are the two ParamInfo queries and the ParamText; ReturnInt has to come
                // after DOS.
                EXPECT_EQ(dos_.interface_calls_before[0], 3U) << "DOS after the text fetch";
                expected.push_back({Op::ReturnInt, 0});
            } else {
                EXPECT_TRUE(dos_.calls().empty()) << "no path: DOS is not asked";
                // The 3 comes from the routine itself: DOS was set to answer success and was never
                // called.
                expected.push_back({Op::ReturnInt, 3});
            }
            EXPECT_EQ(r.calls, expected);
            EXPECT_EQ(r.returned, 1U);
        }
    }
}

// With a count of zero the query about the first argument must be missing too, leaving two
// interface calls where a non-text argument gives three.
TEST_F(Routines, NoArgumentsAsksOnlyForTheCount) {
    for (const Routine& routine : kPathRoutines) {
        SCOPED_TRACE(routine.name);
        const rt::CallResult r = call(routine.name, {});
        EXPECT_EQ(r.calls,
                  (std::vector<rt::InterfaceCall>{{Op::ParamInfo, 0}, {Op::ReturnInt, 3}}));
        EXPECT_TRUE(dos_.calls().empty());
        EXPECT_EQ(r.value, rt::Value::numeric(3));
    }
}

TEST_F(Routines, ThePathReachesDosUnchanged) {
    const struct {
        const char* name;
        std::string text;
        // Differs from text in the NUL row alone: five bytes go in and DOS sees only "AB". That
        // row gives the length explicitly because a plain literal would already end at the NUL.
        // Blanks, case and slashes must arrive as passed, and even 300 characters are not cut.
        std::string at_dos;
    } rows[] = {
        {"empty", "", ""},
        {"trailing blanks of a padded field", "C:\\ARCHIVE   ", "C:\\ARCHIVE   "},
        {"leading blanks", "  ARCHIVE", "  ARCHIVE"},
        {"lower case", "c:\\archive\\x", "c:\\archive\\x"},
        {"up to a NUL", std::string("AB\0CD", 5), "AB"},
        {"drive letter", "D:\\DATA", "D:\\DATA"},
        {"forward slashes and dots", "./a/../b/", "./a/../b/"},
        {"bytes of any value", "\x01\x7f\xe5\xff*?", "\x01\x7f\xe5\xff*?"},
        {"longer than DOS allows", std::string(300, 'X'), std::string(300, 'X')},
    };
    for (const Routine& routine : kPathRoutines) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(routine.name) + ", " + row.name);
            (void)call(routine.name, {rt::Value::character(row.text)});
            ASSERT_EQ(dos_.calls().size(), 1U);
            EXPECT_EQ(dos_.calls()[0].path, row.at_dos);
        }
    }
}

// Carry alone decides between success and failure. Without it the answer is 0 whatever AX holds;
// with it, the low byte of AX: 0x0110 is 272, and 272 & 0xFF gives 16. A failure with 0xFF00
// therefore answers 0, the same number as success.
TEST_F(Routines, AnswerZeroOnSuccessAndTheLowByteOnFailure) {
    const struct {
        const char* name;
        bool carry;
        uint16_t ax;
        double answer;
    } rows[] = {
        {"success, AX left 5 as after make", false, 0x0005, 0},
        {"success, AX anything", false, 0xFFFF, 0},
        {"path not found", true, 3, 3},
        {"access denied", true, 5, 5},
        {"current directory", true, 16, 16},
        {"code above 255: low byte", true, 0x0110, 16},
        {"high bits only", true, 0xFF00, 0},
        {"all bits", true, 0xFFFF, 255},
    };
    for (const Routine& routine : kPathRoutines) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(routine.name) + ", " + row.name);
            // Set before call(), which passes both to the fresh recording.
            carry_                 = row.carry;
            ax_                    = row.ax;
            const rt::CallResult r = call(routine.name, {rt::Value::character("X")});
            EXPECT_EQ(r.value, rt::Value::numeric(row.answer));
            EXPECT_EQ(r.returned, 1U);
        }
    }
}

// CURDRIVE takes no path and asks nothing about its arguments, so each argument set must give the
// same single DOS call and the same single interface call.
TEST_F(Routines, CurDriveAnswersAlAndIgnoresArguments) {
    const std::vector<std::vector<rt::Argument>> argument_sets{
        {}, {rt::Value::character("D:")}, {rt::Value::numeric(1), by_ref(rt::Value::memo("m"))}};
    // The high bytes vary to show that only AL is returned: 0x1902 gives 2, 0x0019 gives 25 and
    // 0xAB07 gives 7.
    for (const uint16_t ax :
         {uint16_t{0x1900}, uint16_t{0x1902}, uint16_t{0x0019}, uint16_t{0xAB07}}) {
        for (const auto& args : argument_sets) {
            SCOPED_TRACE(std::to_string(ax) + " with " + std::to_string(args.size()));
            ax_                    = ax;
            const rt::CallResult r = call("CURDRIVE", args);
            ASSERT_EQ(dos_.calls().size(), 1U);
            EXPECT_EQ(dos_.calls()[0].ah, 0x19);
            EXPECT_EQ(r.value, rt::Value::numeric(ax & 0xFF));
            // The list holds ReturnInt alone, so even a query for the argument count would fail
            // the test.
            EXPECT_EQ(r.calls, (std::vector<rt::InterfaceCall>{{Op::ReturnInt, ax & 0xFF}}))
                << "no parameter query";
        }
    }
}

}  // namespace
