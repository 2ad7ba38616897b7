// The millisecond delay: holds the program for a number of milliseconds, counted in whole BIOS
// timer ticks and in changes of the timer's counter 0. Machine-level code calls it directly; it
// is no run-time function, keeps no state, calls neither DOS nor the run time, never reprograms
// the timer and leaves the interrupt flag as it found it.
#pragma once

#include <cstdint>

extern "C" {
void MSDELAY(uint16_t delay_ms);  // busy-waits delay_ms milliseconds; 0 returns at once
}
