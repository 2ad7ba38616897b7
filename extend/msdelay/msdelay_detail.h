// The inside of the millisecond delay, for the delay module itself and its own tests only: no
// other code calls these. MSDELAY (msdelay.h) is the one entry.
#pragma once

#include <cstdint>

namespace msdelay::detail {

// A delay reckons a BIOS tick as 55 ms and a millisecond of fine wait as 126 steps of counter 0.
inline constexpr uint16_t TickMs     = 55;
inline constexpr uint16_t StepsPerMs = 126;

// How a delay of delay_ms is spent: whole ticks first (only from 256 ms up), then the fine wait.
struct Plan {
    uint16_t ticks                     = 0;  // delay_ms / 55 from 256 ms up, else 0
    uint16_t fine_ms                   = 0;  // delay_ms itself below 256 ms, else delay_ms mod 55
    uint16_t fine_steps                = 0;  // 126 * fine_ms
    bool operator==(const Plan&) const = default;
};

[[nodiscard]] Plan plan(uint16_t delay_ms);

// The tick count's two words, as TICKREAD reads them.
struct TickCount {
    uint16_t high = 0;
    uint16_t low  = 0;
};

// The body of MSDELAY: the tick wait, then the fine wait.
void delay(uint16_t delay_ms);

// Waits for ticks changes of the tick count's low word, with interrupts enabled, then leaves
// the interrupt flag as it was. 0 returns at once without touching the flag.
void TICKWAIT(uint16_t ticks);

// Reads the BIOS tick count: the high word, then the low word. No other effect.
[[nodiscard]] TickCount TICKREAD();

}  // namespace msdelay::detail
