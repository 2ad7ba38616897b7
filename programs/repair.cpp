// The repair program: checks and repair of the data.
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main(
        {"repair", "checks and repair of the data", {{"ISCURSOR", ISCURSOR}}}, argc, argv);
}
