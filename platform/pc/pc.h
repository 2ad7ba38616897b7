// The PC as machine-level code sees it: I/O ports, the interrupt flag and the BIOS data area.
// A routine calls these accessors; they act on the machine installed for the calling thread's
// scope (pc::Scope). Nothing here knows which routines exist, and this header never names the
// machine's inner workings: code that delays or polls sees only ports, flags and memory words.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/current.h"

namespace pc {

// I/O port numbers.
namespace port {
inline constexpr uint16_t PitCounter0 = 0x40;  // counter 0 data: reads alternate low, high byte
inline constexpr uint16_t PitControl  = 0x43;  // control word (write only)
}  // namespace port

// The timer (8253/8254) as the BIOS programs it, and its control word at port 43h:
//   bits 7-6  counter select   00 counter 0, 01 counter 1, 10 counter 2, 11 read-back (8254)
//   bits 5-4  access           00 latch the count, 01 low byte, 10 high byte, 11 low then high
//   bits 3-1  mode             0-5 (mode 3 is the square wave the BIOS uses for counter 0)
//   bit  0    BCD              0 binary
// With access 00 (a latch command) bits 3-0 are ignored.
namespace pit {
inline constexpr uint32_t InputClockHz  = 1'193'182;  // one clock is 0.838 us
inline constexpr uint32_t Reload        = 65'536;     // counter 0's reload (written as 0)
inline constexpr uint8_t SelectMask     = 0xC0;       // bits 7-6
inline constexpr uint8_t SelectCounter0 = 0x00;
inline constexpr uint8_t AccessMask     = 0x30;  // bits 5-4
inline constexpr uint8_t AccessLatch    = 0x00;
inline constexpr uint8_t LatchCounter0  = 0x04;  // 00 00 010 0: counter 0, latch (bits 3-0 ignored)
}  // namespace pit

// The BIOS data area (segment 0040h) and the words of it the timer interrupt keeps.
namespace bios {
inline constexpr uint16_t DataSegment   = 0x0040;
inline constexpr uint16_t TickCountLow  = 0x006C;    // low word of the 32-bit tick count
inline constexpr uint16_t TickCountHigh = 0x006E;    // high word
inline constexpr uint16_t MidnightFlag  = 0x0070;    // byte set when the count passes midnight
inline constexpr uint32_t TicksPerDay   = 0x1800B0;  // the count wraps to 0 on reaching this
}  // namespace bios

// The processor's flags word as PUSHF stores it.
namespace flag {
inline constexpr uint16_t Reserved  = 0x0002;  // bit 1, always 1
inline constexpr uint16_t Interrupt = 0x0200;  // bit 9, IF: maskable interrupts are served
}  // namespace flag

// A wait ran past the clock budget set on the machine: it would otherwise never end.
class BudgetExceeded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An access the machine does not model (another port, another control word, other memory).
class Unmodelled : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class Machine;

// The machine installed for the calling thread; throws std::logic_error when none is.
[[nodiscard]] Machine& current();

// Installs a machine for the calling thread for the life of the scope; restores the previous one.
using Scope = platform::Installed<Machine>::Scope;

// IN AL,DX and OUT DX,AL.
[[nodiscard]] uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);

// CLI, STI, PUSHF (the flags word, IF at bit 9) and POPF.
void cli();
void sti();
[[nodiscard]] uint16_t pushf();
void popf(uint16_t flags);

// One 16-bit read of memory at segment:offset (little-endian, in one access).
[[nodiscard]] uint16_t peek16(uint16_t segment, uint16_t offset);

}  // namespace pc
