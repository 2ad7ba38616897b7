// MKDIR on its own: the auxiliary program links this module and nothing else of the directory
// routines; the directory and drive module links the same object.
#include "extend/dirdrive/dirdrive.h"
#include "extend/dirdrive/path_routine.h"

extern "C" void MKDIR() { ext::path_routine(dos::Function::MakeDir); }
