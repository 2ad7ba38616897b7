// A routine called by name through the install program's symbol table, as the runner calls it,
// against the same routine called through its function pointer with a frame built by hand.
// ISCURSOR takes no argument and never reaches DOS; MKDIR takes one character argument and
// reaches a DOS that answers at once, so that only the run time's share is measured.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/common/compare.h"
#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "programs/install_spec.h"
#include "programs/runner/program.h"

namespace {

// Answers every call at once with carry clear.
class AtOnceDos final : public dos::Machine {
  public:
    void int21(dos::Registers& regs) override { regs.carry = false; }
};

rt::SymbolTable install_table() { return runner::symbol_table(programs::install_spec()); }

std::vector<rt::Argument> arguments_of(std::string_view routine) {
    if (routine == "MKDIR") return {rt::Value::character("C:\\ARCHIVE")};
    return {};
}

void by_name(benchmark::State& state, const char* routine) {
    AtOnceDos machine;
    dos::Scope dos_scope(machine);
    rt::Runtime runtime(install_table());
    const std::vector<rt::Argument> args = arguments_of(routine);
    for (auto _ : state) {
        rt::CallResult result = runtime.call(routine, args);
        if (result.returned != 1) state.SkipWithError("the routine handed back no single value");
        benchmark::DoNotOptimize(result);
    }
}

void by_pointer(benchmark::State& state, rt::Routine routine, const char* name) {
    AtOnceDos machine;
    dos::Scope dos_scope(machine);
    rt::Runtime runtime(install_table());
    const std::vector<rt::Argument> args = arguments_of(name);
    for (auto _ : state) {
        rt::CallResult result = runtime.call(routine, args);
        if (result.returned != 1) state.SkipWithError("the routine handed back no single value");
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        rt::Routine routine;
    } routines[] = {{"ISCURSOR", ISCURSOR}, {"MKDIR", MKDIR}};
    std::vector<bench::Comparison> comparisons;
    for (const auto& r : routines) {
        const std::string name = r.name;
        benchmark::RegisterBenchmark((name + "/by_name").c_str(), by_name, r.name);
        benchmark::RegisterBenchmark((name + "/by_pointer").c_str(), by_pointer, r.routine, r.name);
        comparisons.push_back({name + " by name / by pointer", name + "/by_name",
                               name + "/by_pointer", std::nullopt});
    }
    return bench::run(argc, argv, comparisons);
}
