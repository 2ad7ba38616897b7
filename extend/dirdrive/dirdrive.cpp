/*
 * CHDIR and RMDIR only choose the DOS function for the shared path body; CURDRIVE takes no path,
 * so it calls DOS itself and returns AL.
 */
#include "extend/dirdrive/dirdrive.h"

#include "extend/dirdrive/path_routine.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

extern "C" void CHDIR() { ext::path_routine(dos::Function::ChangeDir); }

extern "C" void RMDIR() { ext::path_routine(dos::Function::RemoveDir); }

extern "C" void CURDRIVE() {
    dos::Registers regs;
    regs.set_ah(static_cast<uint8_t>(dos::Function::CurrentDrive));
    dos::int21(regs);
    rt::return_int(static_cast<int16_t>(regs.al()));
}
