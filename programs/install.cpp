// The install program: installation for a new year, archiving and period closing.
#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main({"install",
                                 "installation for a new year, archiving and period closing",
                                 {{"CHDIR", CHDIR},
                                  {"MKDIR", MKDIR},
                                  {"RMDIR", RMDIR},
                                  {"CURDRIVE", CURDRIVE},
                                  {"ISCURSOR", ISCURSOR}}},
                                argc, argv);
}
