// MKDIR then RMDIR of one name through the whole stack (by name through the install program's
// symbol table, the routine, INT 21h, the host-folder DOS, the host), against raw mkdir and
// rmdir system calls on the same folder. The parent folder holds 0, 10, 1,000 or 100,000 host
// entries in mixed case, made once per process; the stack's cost should not grow with them.
// After each stack run, a change made on the host must be seen at once: a folder made there
// in lower case makes MKDIR of its name fail, and once it is removed there CHDIR to it fails.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/compare.h"
#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_dos.h"
#include "platform/runtime/runtime.h"
#include "programs/install_spec.h"
#include "programs/runner/program.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr int16_t kAccessDenied = 5;
constexpr int16_t kPathNotFound = 3;
const std::vector<int> kEntryCounts{0, 10, 1000, 100000};

rt::SymbolTable install_table() { return runner::symbol_table(programs::install_spec()); }

// A visible 8.3 host name for entry i, its letters in mixed case: "bQzA.dAT".
std::string mixed_case_name(uint32_t i) {
    std::string name;
    uint32_t rest = i;
    for (int letter = 0; letter < 4; ++letter) {
        name += static_cast<char>('a' + rest % 26);
        rest /= 26;
    }
    name += ".dat";
    uint32_t pattern = i * 2654435761U;  // which letters are upper case
    for (char& c : name) {
        if (c != '.' && (pattern & 1U) != 0) c = static_cast<char>(c - 'a' + 'A');
        pattern >>= 1;
    }
    return name;
}

// The drive C: and its folders S0, S10, ...: each made with its entries when first asked for.
class Drive {
  public:
    static Drive& get() {
        static Drive drive;
        return drive;
    }
    [[nodiscard]] const fs::path& root() const { return scratch_.path(); }

    const fs::path& parent(int entries) {
        auto found = parents_.find(entries);
        if (found != parents_.end()) return found->second;
        const fs::path folder = root() / ("S" + std::to_string(entries));
        fs::create_directory(folder);
        for (int i = 0; i < entries; ++i) {
            const fs::path file = folder / mixed_case_name(static_cast<uint32_t>(i));
            const int fd        = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::perror(file.c_str());
                std::exit(1);
            }
            ::close(fd);
        }
        return parents_.emplace(entries, folder).first->second;
    }

  private:
    Drive() : scratch_("bench-dirs") {}
    support::ScratchDir scratch_;
    std::map<int, fs::path> parents_;
};

int16_t answer(rt::Runtime& runtime, const char* routine, const std::vector<rt::Argument>& args) {
    return static_cast<int16_t>(runtime.call(routine, args).value.number);
}

void stack_pair(benchmark::State& state, int entries) {
    Drive& drive          = Drive::get();
    const fs::path parent = drive.parent(entries);
    dos::HostDos host;
    host.mount('C', drive.root());
    dos::Scope dos_scope(host);
    rt::Runtime runtime(install_table());
    const std::string folder = "C:\\S" + std::to_string(entries);
    const std::vector<rt::Argument> path{rt::Value::character(folder + "\\BENCH")};

    for (auto _ : state) {
        if (answer(runtime, "MKDIR", path) != 0 || answer(runtime, "RMDIR", path) != 0) {
            state.SkipWithError("MKDIR or RMDIR did not answer 0");
            break;
        }
    }

    // A change on the host is seen at once, whatever the stand-in keeps of the folder.
    const fs::path probe = parent / "probe";
    const std::vector<rt::Argument> probe_path{rt::Value::character(folder + "\\PROBE")};
    if (::mkdir(probe.c_str(), 0755) != 0) {
        state.SkipWithError("the host refused to make the probe folder");
        return;
    }
    const int16_t made_on_host = answer(runtime, "MKDIR", probe_path);
    ::rmdir(probe.c_str());
    const int16_t removed_on_host = answer(runtime, "CHDIR", probe_path);
    if (made_on_host != kAccessDenied || removed_on_host != kPathNotFound)
        state.SkipWithError("a change made on the host was not seen at once");
}

void raw_pair(benchmark::State& state, int entries) {
    const std::string path = (Drive::get().parent(entries) / "BENCH").string();
    for (auto _ : state) {
        if (::mkdir(path.c_str(), 0777) != 0 || ::rmdir(path.c_str()) != 0) {
            state.SkipWithError("mkdir or rmdir failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench::Comparison> comparisons;
    for (const int entries : kEntryCounts) {
        const std::string n     = std::to_string(entries);
        const std::string stack = "pair/stack/" + n;
        const std::string raw   = "pair/raw/" + n;
        benchmark::RegisterBenchmark(stack.c_str(), stack_pair, entries);
        benchmark::RegisterBenchmark(raw.c_str(), raw_pair, entries);
        comparisons.push_back({"MKDIR+RMDIR, " + n + " entries: stack / raw", stack, raw, 1.5});
    }
    for (const int entries : kEntryCounts) {
        if (entries <= 10) continue;
        const std::string n = std::to_string(entries);
        comparisons.push_back(
            {"stack, " + n + " entries / 10 entries", "pair/stack/" + n, "pair/stack/10", 1.5});
        comparisons.push_back(
            {"raw, " + n + " entries / 10 entries", "pair/raw/" + n, "pair/raw/10", std::nullopt});
    }
    return bench::run(argc, argv, comparisons);
}
