// The benchmarks' shared main: runs the registered benchmarks with the usual console report, then
// prints one table row per comparison, a subject's time per iteration against its baseline's,
// both measured in this run, with their ratio and, where one is set, whether it stays within
// its limit. Reports only; it never fails a run on a figure.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Comparison {
    std::string label;            // what the row shows
    std::string subject;          // a registered benchmark's name, without option suffixes
    std::string baseline;         // the benchmark it is measured against
    std::optional<double> limit;  // the largest subject / baseline ratio wanted, if any
};

// Initialises the benchmark library from the command line, runs what its filter selects and
// prints the comparisons whose two sides ran. Answers the process's exit status.
int run(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace bench
