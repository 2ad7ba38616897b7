// The MS-DOS services the routines and the run time's library reach through INT 21h.
// A routine loads registers and calls int21(); whichever DOS is installed for the current
// scope answers (the host-folder DOS, or a test double). This header never touches the host.
#pragma once

#include <cstdint>

#include "platform/current.h"

namespace dos {

// INT 21h function numbers (AH on entry).
enum class Function : uint8_t {
    SelectDrive   = 0x0E,  // DL = drive (0 = A:); AL = number of drive letters
    CurrentDrive  = 0x19,  // AL = current drive (0 = A:)
    MakeDir       = 0x39,  // DS:DX = NUL-ended path
    RemoveDir     = 0x3A,  // DS:DX = NUL-ended path
    ChangeDir     = 0x3B,  // DS:DX = NUL-ended path
    GetCurrentDir = 0x47,  // DL = drive (0 = current, 1 = A:); DS:SI = 64-byte buffer
};

// Error numbers in AX when carry is set.
enum class Error : uint16_t {
    InvalidFunction  = 1,
    FileNotFound     = 2,
    PathNotFound     = 3,
    AccessDenied     = 5,
    InvalidDrive     = 15,
    RemoveCurrentDir = 16,
};

// The registers an INT 21h call reads and writes. DS:DX and DS:SI are flat pointers here.
struct Registers {
    uint16_t ax       = 0;
    uint16_t dx       = 0;
    const char* ds_dx = nullptr;  // path text for 39h/3Ah/3Bh
    char* ds_si       = nullptr;  // 64-byte answer buffer for 47h
    bool carry        = false;

    [[nodiscard]] uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    [[nodiscard]] uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
    [[nodiscard]] uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
};

// Whatever answers INT 21h for a scope.
class Machine {
  public:
    virtual ~Machine()                  = default;
    virtual void int21(Registers& regs) = 0;
};

// The DOS installed for the calling thread; throws std::logic_error when none is.
[[nodiscard]] Machine& current();

// Installs a DOS for the calling thread for the life of the scope; restores the previous one.
using Scope = platform::Installed<Machine>::Scope;

// INT 21h on the current DOS.
void int21(Registers& regs);

}  // namespace dos
