/*
 * Records each call before the answer overwrites the registers, then replies from the front of the
 * script or, once that is empty, with a copy of the fixed answer, which so remains for later
 * calls.
 */
#include "platform/dos/recording_dos.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dos {
namespace {
constexpr std::size_t kCurrentDirBytes = 64;  // 47h's buffer, with its NUL
}  // namespace

void RecordingDos::int21(Registers& regs) {
    RecordedCall call;
    call.ah = regs.ah();
    if (regs.ds_dx != nullptr) call.path = regs.ds_dx;
    call.dl = regs.dl();
    calls_.push_back(std::move(call));

    ScriptedAnswer answer = fixed_;
    if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
    }
    if (regs.ah() == static_cast<uint8_t>(Function::GetCurrentDir) && !answer.carry &&
        regs.ds_si != nullptr) {
        // Keeps one byte for the NUL: a directory of 70 characters is cut to 63.
        const std::size_t length = std::min(answer.directory.size(), kCurrentDirBytes - 1);
        std::memcpy(regs.ds_si, answer.directory.data(), length);
        regs.ds_si[length] = '\0';
    }
    regs.carry = answer.carry;
    regs.ax    = answer.ax;
}

}  // namespace dos
