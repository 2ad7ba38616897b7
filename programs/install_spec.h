// The install program as its symbol table sees it: the routines its code names. The program
// itself, and the benchmarks and fuzzers that call routines the way it does, share this.
#pragma once

#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

namespace programs {

inline const runner::ProgramSpec& install_spec() {
    static const runner::ProgramSpec spec{
        "install",
        "installation for a new year, archiving and period closing",
        {{"CHDIR", CHDIR},
         {"MKDIR", MKDIR},
         {"RMDIR", RMDIR},
         {"CURDRIVE", CURDRIVE},
         {"ISCURSOR", ISCURSOR}}};
    return spec;
}

}  // namespace programs
