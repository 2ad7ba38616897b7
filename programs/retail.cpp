// The retail program: retail sales at the till with a fiscal printer.
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main(
        {"retail", "retail sales at the till with a fiscal printer", {{"ISCURSOR", ISCURSOR}}},
        argc, argv);
}
