// The one body behind CHDIR, MKDIR and RMDIR: take the path from the first argument, hand it to
// DOS unchanged with the routine's function, answer 0 or the error code's low byte.
// It never trims, folds, tests or extends the path; DOS reads it up to its first NUL.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace ext {

// What a path routine answers when it has no path (no argument, or a first argument that is
// neither character nor memo): path not found, without asking DOS.
inline constexpr uint16_t kNoPathAnswer = static_cast<uint16_t>(dos::Error::PathNotFound);

void path_routine(dos::Function function);

}  // namespace ext
