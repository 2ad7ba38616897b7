// What the fuzzers share: a scratch folder of their own, a way to empty a mounted folder, and a
// loud stop when an invariant breaks. Never touches anything outside the scratch folder.
#pragma once

#include "support/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

using support::ScratchDir;

// Empties a folder without removing it; the folder itself must stay (it is mounted).
inline void empty_folder(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
}

// An invariant broke: say which (the pieces of the message in turn) and stop, so that
// libFuzzer keeps the input.
[[noreturn]] inline void broken(std::string_view what, std::string_view subject = {},
                                std::string_view context = {}) {
    std::string message(what);
    message += subject;
    message += context;
    std::fprintf(stderr, "invariant broken: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
