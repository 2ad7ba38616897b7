// The reports program: reports.
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    // Hands the runner a spec that adds ISCURSOR to the built-in CURDIR.
    return runner::program_main({"reports", "reports", {{"ISCURSOR", ISCURSOR}}}, argc, argv);
}
