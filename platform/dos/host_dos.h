// The DOS stand-in over host folders: drives A: to Z:, each a mounted host folder, answering
// INT 21h functions 0Eh, 19h, 39h, 3Ah, 3Bh and 47h as MS-DOS does. It keeps the current drive
// and each drive's current directory itself and never changes the process's working directory;
// no text it is given reaches, creates or removes anything outside the mounted folders.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"

namespace dos {

// A drive that cannot be mounted: a letter outside A-Z, a letter mounted twice, or a folder
// that is missing or no directory. The message names the fault.
struct MountError : std::runtime_error {
    explicit MountError(const std::string& what) : std::runtime_error(what) {}
};

class HostDos final : public Machine {
  public:
    // No drive is mounted; C: is current until a drive is selected.
    HostDos();
    // The same over a host layer of the caller's (for instance one that injects faults).
    explicit HostDos(std::shared_ptr<Host> host);
    ~HostDos() override;
    HostDos(const HostDos&)            = delete;
    HostDos& operator=(const HostDos&) = delete;

    // Mounts a host folder as a drive (letter in either case); throws MountError. The folder is
    // opened now, and every later lookup on the drive goes beneath that handle.
    void mount(char letter, const std::filesystem::path& folder);

    void int21(Registers& regs) override;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dos
