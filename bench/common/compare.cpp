/*
 * Runs the registered benchmarks through a console reporter that also keeps one time per benchmark
 * name, then looks both sides of each comparison up by that name and prints their ratio. The
 * recorder fills while the library runs, so the table can only be built afterwards. A benchmark
 * that was filtered out, failed or never iterated leaves no entry, and its comparisons drop out of
 * the table without an error.
 */
#include "bench/common/compare.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {
namespace {

// The console report, keeping each benchmark's real time per iteration in nanoseconds: the
// median when repetitions give one, else the last run.
class Recorder : public benchmark::ConsoleReporter {
  public:
    // Colour only on a terminal, so that a saved table stays plain text.
    Recorder() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            // Failed runs carry no usable time, and zero iterations would divide by zero below.
            if (run.error_occurred || run.iterations == 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // The name as registered, without the suffixes that options add (min_time, ...).
            std::string name = run.run_name.function_name;
            // An argument is part of the key: function "f" run with 10 is stored as "f/10".
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            // A stored median is never replaced by a plain run; without one, each later repetition
            // overwrites the earlier.
            if (median || !medians_.contains(name)) {
                // The accumulated time is in seconds over all iterations: 0.002 s over 1,000
                // iterations gives 2,000 ns.
                const double ns =
                    run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
                ns_per_iteration_[name] = ns;
                if (median) medians_[name] = true;
            }
        }
    }

    [[nodiscard]] const std::map<std::string, double>& times() const { return ns_per_iteration_; }

  private:
    std::map<std::string, double> ns_per_iteration_;
    std::map<std::string, bool> medians_;
};

std::string figure(double ns) {
    char text[32];
    if (ns >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

}  // namespace

int run(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever remains is a mistake and ends the
    // run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    bool header = false;
    for (const Comparison& c : comparisons) {
        const auto subject  = recorder.times().find(c.subject);
        const auto baseline = recorder.times().find(c.baseline);
        if (subject == recorder.times().end() || baseline == recorder.times().end()) continue;
        // The header waits for the first complete pair, so a run without one prints no empty
        // table.
        if (!header) {
            std::printf("\n| %-50s | %12s | %12s | %8s | %-12s |\n", "comparison", "subject",
                        "baseline", "ratio", "limit");
            std::printf("|%s|%s|%s|%s|%s|\n", std::string(52, '-').c_str(),
                        std::string(14, '-').c_str(), std::string(14, '-').c_str(),
                        std::string(10, '-').c_str(), std::string(14, '-').c_str());
            header = true;
        }
        const double ratio  = subject->second / baseline->second;
        std::string verdict = "-";
        // The unrounded ratio is judged and a ratio equal to the limit passes: 1.504 against 1.5
        // shows as 1.50, yet reads OVER.
        if (c.limit) {
            char text[32];
            std::snprintf(text, sizeof text, "%s %.2f", ratio <= *c.limit ? "within" : "OVER",
                          *c.limit);
            verdict = text;
        }
        std::printf("| %-50s | %12s | %12s | %8.2f | %-12s |\n", c.label.c_str(),
                    figure(subject->second).c_str(), figure(baseline->second).c_str(), ratio,
                    verdict.c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
