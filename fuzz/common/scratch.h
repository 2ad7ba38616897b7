// What the fuzzers share: a scratch folder of their own under the temporary folder, removed when
// the process ends normally, and a loud stop when an invariant breaks. Never touches anything
// outside the scratch folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

class ScratchDir {
  public:
    explicit ScratchDir(std::string_view prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&)            = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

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
