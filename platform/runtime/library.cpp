/*
 * Answers CURDIR by reading an optional drive letter through the extension interface, asking DOS
 * for the path and handing it back as text.
 */
#include "platform/runtime/library.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

namespace {
// 47h answers at most 64 bytes with the final NUL.
constexpr std::size_t kCurrentDirBytes = 64;
}  // namespace

extern "C" void CURDIR() {
    uint8_t drive = 0;  // 0: the current drive; 1 for A:, 2 for B:, ...
    // Bit 0 is set in both Character (001h) and Memo (041h), and stays set when 020h is added for
    // a reference.
    if (rt::param_info(0) >= 1 && (rt::param_info(1) & 1U) != 0) {
        const auto letter = static_cast<unsigned char>(
            std::toupper(static_cast<unsigned char>(*rt::param_text(1))));
        // 'D' gives 68 - 65 + 1 = 4. An empty text yields its NUL here, which fails the test and
        // leaves the current drive.
        if (letter >= 'A' && letter <= 'Z') drive = static_cast<uint8_t>(letter - 'A' + 1);
    }
    std::array<char, kCurrentDirBytes> buffer{};
    dos::Registers regs;
    regs.set_ah(static_cast<uint8_t>(dos::Function::GetCurrentDir));
    regs.set_dl(drive);
    regs.ds_si = buffer.data();
    dos::int21(regs);
    buffer.back() = '\0';
    rt::return_text(regs.carry ? "" : buffer.data());
}
