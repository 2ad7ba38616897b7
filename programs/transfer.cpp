// The transfer program: transfer of documents to and from diskette.
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main(
        {"transfer", "transfer of documents to and from diskette", {{"ISCURSOR", ISCURSOR}}}, argc,
        argv);
}
