// The seven programs as whole processes: their symbol tables, their link sets, their command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These are the file names of the binaries as well as the names they print in their messages, so
// an entry must match both.
const std::vector<std::string> kPrograms{"auxiliary", "reports",  "retail",   "repair",
                                         "install",   "transfer", "invoicing"};

// The result of one process. A status of -1 remains when the pipes could not be made and nothing
// was started.
struct Exit {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads to the end of the stream or the first error, then closes the descriptor, which it takes
// over from the caller. The end comes only once no process holds the write end open.
std::string slurp(int fd) {
    std::string text;
    std::array<char, 4096> buf{};
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// Runs a program with the arguments, the text on its standard input, in the folder cwd.
Exit run(const std::string& program, const std::vector<std::string>& args,
         const std::string& input = "", const fs::path& cwd = fs::current_path()) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const std::string path = std::string(EXT_BIN_DIR) + "/" + program;
    const pid_t pid        = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its own copy of in[1] too; otherwise its standard input would never
        // reach an end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv failed. _exit leaves without running the exit handlers or flushing
        // the buffers copied from the test process; 127 is what a shell reports for a command it
        // cannot find.
        _exit(127);
    }
    // The parent gives up the child's ends. While it held out[1] or err[1], the slurp calls below
    // would wait forever.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Input, output and errors are moved at the same time. A pipe holds a limited amount, so
    // writing everything first could block both sides, the child on a full output and the parent
    // on a full input.
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Gives the child the end of its input; a script read from there would otherwise go on
        // waiting.
        close(in[1]);
    });
    Exit e;
    std::thread reader([&] { e.err = slurp(err[0]); });
    e.out = slurp(out[0]);
    reader.join();
    writer.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by a signal gets 128 plus its number, as in a shell: SIGSEGV, 11 on Linux,
    // gives 139, which cannot be taken for the expected 0, 1 or 2.
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return e;
}

// Gives each test its own temporary folder with c and d inside to mount as drives, and removes it
// afterwards, so directories made by one test cannot affect another.
class Programs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "programs-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the writable string,
        // and tmpl holds the real path afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ / "c");
        fs::create_directory(root_ / "d");
    }
    void TearDown() override { fs::remove_all(root_); }
    // The letter comes with its equals sign, so that tests can vary the spelling: "C=", "d=" and
    // "C:=" are all passed.
    [[nodiscard]] std::string drive(const char* letter_eq, const char* sub) const {
        return std::string(letter_eq) + (root_ / sub).string();
    }
    fs::path root_;
};

// The cursor starts on, and the last switch uses the short form CURS, which must work like CURSOR.
TEST_F(Programs, EveryProgramAnswersTheCursorSwitch) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program);
        const Exit e =
            run(program, {"--drive", drive("C=", "c")},
                "? ISCURSOR()\nSET CURSOR OFF\n? ISCURSOR()\nSET CURS ON\n? ISCURSOR()\n");
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.out, ".T.\n.F.\n.T.\n");
    }
}

TEST_F(Programs, SymbolTablesHoldWhatEachProgramNames) {
    const std::vector<std::string> names{"CHDIR", "MKDIR", "RMDIR", "CURDRIVE", "CURDIR"};
    const struct {
        std::string program;
        std::vector<bool> holds;  // per name above
    } rows[] = {
        {"install", {true, true, true, true, true}},
        {"auxiliary", {false, true, false, false, true}},
        {"reports", {false, false, false, false, true}},
        {"retail", {false, false, false, false, true}},
        {"repair", {false, false, false, false, true}},
        {"transfer", {false, false, false, false, true}},
        {"invoicing", {false, false, false, false, true}},
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(row.program + " " + names[i]);
            const Exit e = run(row.program, {"--drive", drive("C=", "c")},
                               "x := " + names[i] + "('ZZ')\n? 'after'\n");
            if (row.holds[i]) {
                EXPECT_EQ(e.status, 0) << e.err;
                EXPECT_EQ(e.out, "after\n");
            } else {
                EXPECT_EQ(e.status, 1);
                EXPECT_EQ(e.out, "");
                EXPECT_EQ(e.err, row.program + ": line 1: undefined function: " + names[i] + "\n");
            }
        }
    }
}

// The symbols a binary defines, from the linker's point of view.
std::string defined_symbols(const std::string& program) {
    const std::string command = "nm --defined-only " + std::string(EXT_BIN_DIR) + "/" + program;
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) text += buf.data();
    pclose(pipe);
    return text;
}

// Matches the end of an nm line such as "... T CHDIR". The T stands for a global function, and the
// space before it and the newline after the name rule out longer names and C++ mangled ones.
bool defines(const std::string& symbols, const std::string& name) {
    return symbols.find(" T " + name + "\n") != std::string::npos;
}

TEST(LinkSets, ModulesLinkedIntoEachBinary) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string symbols = defined_symbols(program);
        // An empty listing would satisfy the checks for absent modules below, so the test stops
        // here first.
        ASSERT_FALSE(symbols.empty());
        EXPECT_TRUE(defines(symbols, "ISCURSOR"));
        // Both sides are truth values, so a module linked where it does not belong fails just like
        // a missing one.
        EXPECT_EQ(defines(symbols, "MSDELAY"), program != "invoicing");
        EXPECT_EQ(defines(symbols, "MKDIR"), program == "install" || program == "auxiliary");
        EXPECT_EQ(defines(symbols, "CHDIR"), program == "install");
        EXPECT_EQ(defines(symbols, "RMDIR"), program == "install");
        EXPECT_EQ(defines(symbols, "CURDRIVE"), program == "install");
    }
}

// One process runs all the lines, so state carries over. The second MKDIR returns 5 because names
// ignore case and the directory exists; RMDIR returns 16 because CHDIR made it the current one, so
// it must still be on disk at the end.
TEST_F(Programs, InstallRunsTheRoadOfOneCall) {
    const Exit e = run("install", {"--drive", drive("C=", "c")},
                       "? MKDIR(\"C:\\ARCHIVE\")\n? MKDIR(\"c:\\archive\")\n? CHDIR(\"ARCHIVE\")\n"
                       "? CURDIR()\n? RMDIR(\"C:\\ARCHIVE\")\n? ISCURSOR()\nSET CURSOR OFF\n"
                       "? ISCURSOR()\n? CURDRIVE()\n");
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "0\n5\n0\nARCHIVE\n16\n.T.\n.F.\n2\n");
    EXPECT_TRUE(fs::is_directory(root_ / "c" / "ARCHIVE"));
}

// Drives are numbered from A as 0, so C prints 2 and D prints 3. Without --current, C is taken
// even when mounted second, and failing that the lowest letter, here D although E came first. In
// the last row --current precedes its --drive, so the letter can be checked only after the whole
// line is parsed.
TEST_F(Programs, DrivesAndTheCurrentDrive) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* out;
    } rows[] = {
        {"C: preferred", {"--drive", drive("d=", "d"), "--drive", drive("C:=", "c")}, "2\n"},
        {"else the lowest letter",
         {"--drive", drive("E=", "c"), "--drive", drive("D=", "d")},
         "3\n"},
        {"--current",
         {"--drive", drive("C=", "c"), "--drive", drive("D=", "d"), "--current", "d:"},
         "3\n"},
        {"options after the script",
         {"-", "--current=D", "--drive=D=" + (root_ / "d").string()},
         "3\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Exit e = run("install", row.args, "? CURDRIVE()\n");
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.out, row.out);
    }
}

// With no --drive, the folder the process starts in serves as C, so MKDIR must create NEW there.
TEST_F(Programs, WithoutDrivesCIsTheWorkingDirectory) {
    const Exit e = run("install", {}, "? MKDIR('NEW'), CURDRIVE()\n", root_ / "c");
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "0 2\n");
    EXPECT_TRUE(fs::is_directory(root_ / "c" / "NEW"));
}

TEST_F(Programs, ScriptFromAFile) {
    const fs::path script = root_ / "s.prg";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(script) << "? CURDIR('C'), 1\n";
    const Exit e = run("reports", {"--drive", drive("C=", "c"), script.string()});
    EXPECT_EQ(e.status, 0) << e.err;
    // CURDIR at the root prints nothing, which leaves the space that separates two printed values,
    // and then the 1.
    EXPECT_EQ(e.out, " 1\n");
}

// A refused command line ends with status 2, unlike the 1 of a script error. The script would
// create MADE on its first line, so the missing directory shows that it was not run.
TEST_F(Programs, RefusedCommandLinesRunNothing) {
    const fs::path script = root_ / "s.prg";
    std::ofstream(script) << "? MKDIR('MADE')\n";
    const std::string c = drive("C=", "c");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* names;  // the message names this
    } rows[] = {
        {"unknown option", {"--bogus", c, script.string()}, "--bogus"},
        {"missing folder", {"--drive", drive("C=", "nosuch"), script.string()}, "nosuch"},
        {"folder is a file", {"--drive", "C=" + script.string(), script.string()}, "s.prg"},
        {"bad letter", {"--drive", "1=" + (root_ / "c").string(), script.string()}, "1"},
        {"letter mounted twice", {"--drive", c, "--drive", drive("c=", "d"), script.string()}, "C"},
        {"current not mounted", {"--drive", c, "--current", "E", script.string()}, "E:"},
        {"unreadable script", {"--drive", c, (root_ / "none.prg").string()}, "none.prg"},
        {"script is a folder", {"--drive", c, (root_ / "d").string()}, "cannot read the script"},
        {"second script", {"--drive", c, script.string(), script.string()}, "second script"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Exit e = run("install", row.args);
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.out, "");
        EXPECT_NE(e.err.find(row.names), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(root_ / "c" / "MADE"));
    }
}

TEST(HelpAndVersion, PrintToStandardOutput) {
    for (const auto& program : kPrograms) {
        SCOPED_TRACE(program);
        const Exit help = run(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 can match only at the very start, so this tests a prefix without
        // searching the rest.
        EXPECT_EQ(help.out.rfind("usage: " + program + " [--drive X=DIR]", 0), 0U) << help.out;
        const Exit version = run(program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out.rfind(program + " ", 0), 0U) << version.out;
        EXPECT_EQ(version.err, "");
    }
}

}  // namespace
