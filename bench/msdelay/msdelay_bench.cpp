// The millisecond delay on a fresh modelled PC (counter 0 just reloaded, interrupts on): ticks
// and fine steps of each count, the modelled duration and its ratio to the request, and what a
// modelled second costs the host. `--table` prints one table; otherwise Google Benchmark runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "extend/msdelay/msdelay.h"
#include "extend/msdelay/msdelay_detail.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

constexpr uint16_t Counts[] = {0,   1,   10,   54,   55,    100,   255,   256,  274,
                               275, 500, 1000, 5000, 10000, 30000, 60000, 65535};

constexpr double MsPerClock = 1000.0 / pc::pit::InputClockHz;

// One delay on a fresh machine; answers the modelled clocks it took.
uint64_t modelled_clocks(uint16_t delay_ms) {
    pc::Machine machine;
    pc::Scope scope(machine);
    MSDELAY(delay_ms);
    return machine.now();
}

void BM_Msdelay(benchmark::State& state) {
    const auto delay_ms = static_cast<uint16_t>(state.range(0));
    uint64_t clocks     = 0;
    for (auto _ : state) {
        clocks = modelled_clocks(delay_ms);
        benchmark::DoNotOptimize(clocks);
    }
    const msdelay::detail::Plan plan = msdelay::detail::plan(delay_ms);
    const double modelled_ms         = static_cast<double>(clocks) * MsPerClock;
    state.counters["ticks"]          = plan.ticks;
    state.counters["fine_steps"]     = plan.fine_steps;
    state.counters["modelled_ms"]    = modelled_ms;
    state.counters["ratio"]          = delay_ms == 0 ? 0.0 : modelled_ms / delay_ms;
    // Seconds of host time per modelled second (a rate of modelled seconds, inverted).
    state.counters["host_s_per_modelled_s"] =
        benchmark::Counter(modelled_ms / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void register_benchmarks() {
    auto* bench = benchmark::RegisterBenchmark("BM_Msdelay", BM_Msdelay);
    for (const uint16_t delay_ms : Counts) bench->Arg(delay_ms);
    bench->Unit(benchmark::kMillisecond);
}

void print_table() {
    std::printf(
        "| requested ms | ticks | fine steps | modelled ms | ratio  | host ms per modelled s |\n");
    std::printf(
        "|-------------:|------:|-----------:|------------:|-------:|-----------------------:|\n");
    for (const uint16_t delay_ms : Counts) {
        const msdelay::detail::Plan plan = msdelay::detail::plan(delay_ms);
        // Repeat until the host time is long enough to measure.
        using Clock          = std::chrono::steady_clock;
        const auto start     = Clock::now();
        uint64_t clocks      = 0;
        uint64_t repetitions = 0;
        do {
            clocks = modelled_clocks(delay_ms);
            ++repetitions;
        } while (Clock::now() - start < std::chrono::milliseconds(200));
        const double host_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
            static_cast<double>(repetitions);
        const double modelled_ms = static_cast<double>(clocks) * MsPerClock;
        if (delay_ms == 0) {
            std::printf("| %12u | %5u | %10u | %11.3f | %6s | %22s |\n", unsigned{delay_ms},
                        unsigned{plan.ticks}, unsigned{plan.fine_steps}, modelled_ms, "-", "-");
        } else {
            std::printf("| %12u | %5u | %10u | %11.3f | %6.4f | %22.3f |\n", unsigned{delay_ms},
                        unsigned{plan.ticks}, unsigned{plan.fine_steps}, modelled_ms,
                        modelled_ms / delay_ms, host_ms / (modelled_ms / 1000.0));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0) {
            print_table();
            return 0;
        }
    }
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
