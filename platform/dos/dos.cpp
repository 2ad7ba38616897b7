/*
 * Routes INT 21h calls to the machine installed for the calling thread.
 */
#include "platform/dos/dos.h"

#include <stdexcept>

namespace dos {
Machine& current() {
    return platform::Installed<Machine>::require("no DOS is installed for this thread");
}

void int21(Registers& regs) { current().int21(regs); }

}  // namespace dos
