// The errors each directory service may answer, and the one table that turns a host refusal
// into a DOS error. Pure functions over numbers; nothing here touches the host.
#pragma once

#include "platform/dos/dos.h"

namespace dos {

// The error a function answers for `error`: the error itself when it is on the function's list,
// else the list's default (make directory 2, 3, 5 -> 5; remove directory 2, 3, 5, 16 -> 5;
// change directory 2, 3 -> 3). Functions without a list answer the error unchanged.
[[nodiscard]] Error allowed_error(Function function, Error error);

// A host errno met while serving `function`: ENOENT, ENOTDIR, ELOOP and EXDEV (the kernel's
// refusal to leave the drive) mean absent, path not found; any other refusal is the function's
// default. The answer is already filtered through allowed_error.
[[nodiscard]] Error from_host_errno(Function function, int host_errno);

}  // namespace dos
