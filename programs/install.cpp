// The install program: installation for a new year, archiving and period closing.
#include "programs/install_spec.h"

int main(int argc, char** argv) {
    return runner::program_main(programs::install_spec(), argc, argv);
}
