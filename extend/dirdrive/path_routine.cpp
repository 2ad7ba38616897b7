/*
 * Turns the caller's first argument into one DOS call and returns exactly one number, whether or
 * not that call was made.
 */
#include "extend/dirdrive/path_routine.h"

#include "platform/runtime/runtime.h"

namespace ext {

void path_routine(dos::Function function) {
    const uint16_t count = rt::param_info(0);
    const char* path     = nullptr;
    // The count is checked first, so argument 1 is queried only when present.
    if (count >= 1 && (rt::param_info(1) & 1U) != 0) path = rt::param_text(1);

    uint16_t answer = kNoPathAnswer;
    if (path != nullptr) {
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(function));
        regs.ds_dx = path;
        dos::int21(regs);
        // AX is read as an error code only when carry is set.
        answer = regs.carry ? static_cast<uint16_t>(regs.ax & 0xFF) : 0;
    }
    rt::return_int(static_cast<int16_t>(answer));
}

}  // namespace ext
