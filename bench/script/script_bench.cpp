// A script of 10,000 MKDIR and RMDIR statements (5,000 names, each made then removed) run by the
// install program, against a small program making the same raw system calls; both as whole
// processes, started and waited for. Before timing, the script is run once with each result
// printed, and every statement must have answered 0.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/compare.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 5000;  // 10,000 statements

std::string name_of(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04d", i);
    return name;
}

// The script; `print` puts each call in a ? statement, else each is a bare call.
std::string script_text(bool print) {
    std::string text;
    const std::string head = print ? "? " : "";
    for (int i = 0; i < kPairs; ++i) {
        text += head + "MKDIR(\"C:\\" + name_of(i) + "\")\n";
        text += head + "RMDIR(\"C:\\" + name_of(i) + "\")\n";
    }
    return text;
}

// Runs a program with its standard output to `out`, standard error to /dev/null; its exit
// status, or -1 when it did not exit.
int run(const std::vector<std::string>& argv, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid         = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Setup {
    support::ScratchDir scratch{"bench-script"};
    fs::path drive  = scratch.path() / "drive";
    fs::path script = scratch.path() / "dirs.prg";
    fs::path output = scratch.path() / "out.txt";
    bool sound      = false;

    Setup() {
        fs::create_directory(drive);
        const fs::path printing = scratch.path() / "printing.prg";
        std::ofstream(printing, std::ios::binary) << script_text(true);
        std::ofstream(script, std::ios::binary) << script_text(false);
        const int status = run(
            {INSTALL_PROGRAM, "--drive", "C=" + drive.string(), printing.string()}, output.c_str());
        std::ifstream printed(output);
        std::stringstream text;
        text << printed.rdbuf();
        std::string zeros;
        for (int i = 0; i < 2 * kPairs; ++i) zeros += "0\n";
        sound = status == 0 && text.str() == zeros && fs::is_empty(drive);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void install_script(benchmark::State& state) {
    Setup& s = setup();
    if (!s.sound) {
        state.SkipWithError("the printing run of the script did not answer 0 everywhere");
        return;
    }
    const std::vector<std::string> argv{INSTALL_PROGRAM, "--drive", "C=" + s.drive.string(),
                                        s.script.string()};
    for (auto _ : state) {
        if (run(argv, "/dev/null") != 0 || !fs::is_empty(s.drive)) {
            state.SkipWithError("the install program failed");
            break;
        }
    }
}

void raw_program(benchmark::State& state) {
    Setup& s = setup();
    const std::vector<std::string> argv{RAW_PROGRAM, s.drive.string(), std::to_string(kPairs)};
    for (auto _ : state) {
        if (run(argv, "/dev/null") != 0 || !fs::is_empty(s.drive)) {
            state.SkipWithError("the raw program failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("script/install", install_script)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("script/raw", raw_program)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    return bench::run(argc, argv,
                      {{"10,000 statements, whole process: install / raw", "script/install",
                        "script/raw", std::nullopt}});
}
