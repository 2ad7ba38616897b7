// The auxiliary program: auxiliary functions: goods and customer files, prices, stock-taking,
// operator access, export.
#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main({"auxiliary",
                                 "auxiliary functions: goods and customer files, prices, "
                                 "stock-taking, operator access, export",
                                 {{"MKDIR", MKDIR}, {"ISCURSOR", ISCURSOR}}},
                                argc, argv);
}
