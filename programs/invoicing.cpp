// The invoicing program: source documents and invoicing.
#include "extend/switches/switches.h"
#include "programs/runner/program.h"

int main(int argc, char** argv) {
    return runner::program_main(
        {"invoicing", "source documents and invoicing", {{"ISCURSOR", ISCURSOR}}}, argc, argv);
}
