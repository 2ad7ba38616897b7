#include "extend/msdelay/msdelay.h"

#include "extend/msdelay/msdelay_detail.h"
#include "platform/pc/pc.h"

namespace msdelay::detail {

Plan plan(uint16_t delay_ms) {
    Plan result;
    if ((delay_ms >> 8) == 0) {  // below 256: no tick wait
        result.fine_ms = delay_ms;
    } else {
        result.ticks   = static_cast<uint16_t>(delay_ms / TickMs);
        result.fine_ms = static_cast<uint16_t>(delay_ms % TickMs);
    }
    // 126 r as 128 r - 2 r; r is below 256, so 128 r is at most 32640 and fits in 16 bits.
    const auto times128 = static_cast<uint16_t>(result.fine_ms << 7);
    const auto times2   = static_cast<uint16_t>(result.fine_ms << 1);
    result.fine_steps   = static_cast<uint16_t>(times128 - times2);
    return result;
}

void delay(uint16_t delay_ms) {
    const Plan spent = plan(delay_ms);
    if ((delay_ms >> 8) != 0) TICKWAIT(spent.ticks);

    // The fine wait: count changes of counter 0's low byte between passes.
    if (spent.fine_steps == 0) return;  // the timer is not touched
    uint8_t previous = 0;
    uint16_t steps   = 0;
    // Latch once: the first pass reads the held count, every later pass the running count.
    pc::out8(pc::port::PitControl, pc::pit::LatchCounter0);
    do {
        const uint8_t low = pc::in8(pc::port::PitCounter0);
        // The high byte, dropped: so the next read is a low byte again.
        (void)pc::in8(pc::port::PitCounter0);
        if (low != previous) ++steps;
        previous = low;
    } while (steps != spent.fine_steps);
}

void TICKWAIT(uint16_t ticks) {
    if (ticks == 0) return;
    const uint16_t saved = pc::pushf();
    pc::sti();  // the tick count moves only while the timer interrupt is served
    do {
        // A fresh reference each tick; any change of the low word ends the tick, even a reset
        // to 0 at midnight or a jump of several ticks.
        const uint16_t reference = TICKREAD().low;
        while (TICKREAD().low == reference) {
        }
    } while (--ticks != 0);
    if ((saved & pc::flag::Interrupt) == 0) pc::cli();
    pc::popf(saved);
}

TickCount TICKREAD() {
    TickCount count;
    count.high = pc::peek16(pc::bios::DataSegment, pc::bios::TickCountHigh);
    count.low  = pc::peek16(pc::bios::DataSegment, pc::bios::TickCountLow);
    return count;
}

}  // namespace msdelay::detail

extern "C" void MSDELAY(uint16_t delay_ms) { msdelay::detail::delay(delay_ms); }
