/*
 * Narrows errors to those a directory function may answer, through one table that both public
 * functions consult.
 */
#include "platform/dos/errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

namespace dos {
namespace {

struct ErrorList {
    Function function;
    // Shorter lists leave the tail zero-filled, so count must match the errors written; the search
    // stops there.
    std::array<Error, 4> allowed;
    std::size_t count;
    Error fallback;
};

constexpr std::array<ErrorList, 3> kErrorLists = {{
    {Function::MakeDir,
     {Error::FileNotFound, Error::PathNotFound, Error::AccessDenied},
     3,
     Error::AccessDenied},
    {Function::RemoveDir,
     {Error::FileNotFound, Error::PathNotFound, Error::AccessDenied, Error::RemoveCurrentDir},
     4,
     Error::AccessDenied},
    {Function::ChangeDir, {Error::FileNotFound, Error::PathNotFound}, 2, Error::PathNotFound},
}};

[[nodiscard]] const ErrorList* list_of(Function function) {
    const auto* found =
        std::find_if(kErrorLists.begin(), kErrorLists.end(),
                     [function](const ErrorList& l) { return l.function == function; });
    return found == kErrorLists.end() ? nullptr : found;
}

}  // namespace

Error allowed_error(Function function, Error error) {
    const ErrorList* list = list_of(function);
    if (list == nullptr) return error;
    const auto* end = list->allowed.begin() + list->count;
    // RemoveCurrentDir (16) is kept for RemoveDir but becomes AccessDenied (5) for MakeDir.
    return std::find(list->allowed.begin(), end, error) != end ? error : list->fallback;
}

Error from_host_errno(Function function, int host_errno) {
    switch (host_errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        // PathNotFound is on all three lists, so it passes the filter unchanged.
        case EXDEV: return allowed_error(function, Error::PathNotFound);
        default: break;
    }
    const ErrorList* list = list_of(function);
    // EACCES gives 5 for MakeDir but 3 for ChangeDir, whose list lacks AccessDenied.
    return list == nullptr ? Error::AccessDenied : list->fallback;
}

}  // namespace dos
