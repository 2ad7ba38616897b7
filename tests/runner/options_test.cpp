/*
 * Checks how a list of command line words becomes options, without starting a process. Accepted
 * words are compared field by field after parsing, and refused ones must throw UsageError with the
 * exact message. The words exclude the program's own name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/runner/program.h"

namespace {

using runner::Options;
using runner::parse_options;
using runner::UsageError;

// Letters come back in upper case with the optional colon dropped, so "c" and "D:" give C and D,
// and drives keep their order. A lone "-" counts as a script, and after "--" even a word with
// dashes does.
TEST(Options, AcceptedForms) {
    const Options o = parse_options({"script.prg", "--drive", "c=/tmp/c", "--drive=D:=/tmp/d",
                                     "--drive", "e:=/x=y", "--current", "d:"});
    ASSERT_EQ(o.drives.size(), 3U);
    EXPECT_EQ(o.drives[0].first, 'C');
    EXPECT_EQ(o.drives[0].second, "/tmp/c");
    EXPECT_EQ(o.drives[1].first, 'D');
    EXPECT_EQ(o.drives[1].second, "/tmp/d");
    EXPECT_EQ(o.drives[2].first, 'E');
    EXPECT_EQ(o.drives[2].second, "/x=y") << "only the first = splits";
    EXPECT_EQ(o.current, 'D');
    EXPECT_EQ(o.script, "script.prg");

    EXPECT_EQ(parse_options({"--current=e"}).current, 'E');
    EXPECT_EQ(parse_options({"-"}).script, "-");
    EXPECT_FALSE(parse_options({}).script.has_value());
    EXPECT_TRUE(parse_options({"--help"}).help);
    EXPECT_TRUE(parse_options({"--version"}).version);
    EXPECT_EQ(parse_options({"--", "--odd-name"}).script, "--odd-name");
}

// Letters are compared after being raised to upper case, so "c:" collides with "C" and the message
// shows C.
TEST(Options, RefusedForms) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {"unknown option", {"--frobnicate"}, "unknown option: --frobnicate"},
        {"drive without =", {"--drive", "C"}, "--drive needs X=DIR: C"},
        {"drive without value", {"--drive"}, "--drive needs a value"},
        {"drive letter not a letter", {"--drive", "1=/tmp"}, "bad drive letter: 1"},
        {"drive letter too long", {"--drive", "CD=/tmp"}, "bad drive letter: CD"},
        {"drive without folder", {"--drive", "C="}, "--drive needs a folder: C="},
        {"letter mounted twice", {"--drive", "C=/a", "--drive", "c:=/b"}, "drive mounted twice: C"},
        {"bad current", {"--current", "@"}, "bad drive letter: @"},
        {"second script", {"a.prg", "b.prg"}, "a second script: b.prg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            (void)parse_options(row.args);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

}  // namespace
