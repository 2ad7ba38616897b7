/*
 * Counts processor cycles and derives the timer clocks, the counter 0 count and the timer
 * interrupts from that one number. An access first checks the budget, so that running out changes
 * nothing, then takes effect at the current time, and only then advances the clock. Advancing
 * takes the timer interrupts that fall due, or holds one pending while interrupts are off, until
 * sti, popf or set_interrupt_flag turns them on. The tick count lives in the BIOS data bytes, so
 * peek16 sees the same value as tick_count.
 */
#include "platform/pc/machine.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace pc {
namespace {

// A count of 0 is loaded as 65536; in mode 3 the count falls by 2 each clock, through the
// whole range twice per output period.
constexpr uint64_t HalfPeriodClocks = pit::Reload / 2;

// A 32-bit value at a byte offset of the BIOS data area, little-endian.
uint32_t load32(const uint8_t* data) {
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

void store32(uint8_t* data, uint32_t value) {
    for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The deadline starts at 0, so without this call the first access with a cost would throw.
Machine::Machine(Costs costs) : costs_(costs) { set_budget(DefaultBudgetClocks); }

// ---- Time, the budget and the timer interrupt

void Machine::check_budget(uint64_t cycles) const {
    // Subtracting avoids the overflow that adding to cycles_ could cause. It relies on cycles_
    // never passing the deadline, which holds because time advances only by an amount checked here
    // first. Ending exactly on the deadline is allowed.
    if (cycles > deadline_cycles_ - cycles_) {
        throw BudgetExceeded("the PC ran past its clock budget at clock " + std::to_string(now()) +
                             " (budget ends at clock " +
                             std::to_string(deadline_cycles_ / CyclesPerClock) +
                             "): a wait that does not end?");
    }
}

void Machine::set_budget(uint64_t clocks) {
    // A budget too large to express in cycles becomes the largest deadline instead of wrapping
    // round to an early one.
    const uint64_t room = (std::numeric_limits<uint64_t>::max() - cycles_) / CyclesPerClock;
    deadline_cycles_ =
        clocks >= room ? std::numeric_limits<uint64_t>::max() : cycles_ + clocks * CyclesPerClock;
}

uint64_t Machine::counter0_elapsed() const { return now() + counter0_offset_; }

void Machine::advance(uint64_t cycles) {
    const uint64_t before = counter0_elapsed();
    // Whole cycles are kept, so fractions of a clock add up: two port reads of 38 cycles last 9.5
    // clocks, not twice 4.
    cycles_ += cycles;
    const uint64_t after = counter0_elapsed();
    // Counter 0's output rises, and IRQ0 with it, each time the count is reloaded.
    for (uint64_t reload = before / pit::Reload + 1; reload <= after / pit::Reload; ++reload) {
        // The interrupt is stamped with the clock of its reload, not with the end of the step. A
        // step from 65530 to 65540 elapsed clocks takes reload 1, at 65536; the next step starts
        // looking at reload 2, so none is taken twice. With an offset of 100, reload 1 falls at
        // clock 65436.
        const uint64_t at_clock = reload * pit::Reload - counter0_offset_;
        if (interrupt_flag()) {
            take_timer_interrupt(at_clock);
        } else {
            irq0_pending_ = true;  // the controller holds one; later ones are lost
        }
    }
}

void Machine::elapse(uint64_t clocks) {
    // This must come before the multiplication: a wrapped product could be small enough to pass
    // the budget check.
    if (clocks > std::numeric_limits<uint64_t>::max() / CyclesPerClock) {
        throw BudgetExceeded("the PC was asked to run for more clocks than it can count");
    }
    check_budget(clocks * CyclesPerClock);
    advance(clocks * CyclesPerClock);
}

// The BIOS timer interrupt: one more tick, and at 24 hours back to 0 with the midnight flag set.
void Machine::take_timer_interrupt(uint64_t at_clock) {
    irq0_pending_  = false;
    uint32_t ticks = load32(&bios_data_[bios::TickCountLow]) + 1;
    // Testing for equality is enough, because set_tick_count refuses larger values and the count
    // otherwise grows by one here. From 0x1800AF the next tick gives 0.
    if (ticks == bios::TicksPerDay) {
        ticks                          = 0;
        bios_data_[bios::MidnightFlag] = 1;
    }
    store32(&bios_data_[bios::TickCountLow], ticks);
    record_at(at_clock, EventKind::TimerInterrupt, 0, 0);
}

// ---- The log

void Machine::record(EventKind kind, uint16_t port, uint8_t byte) {
    record_at(now(), kind, port, byte);
}

void Machine::record_at(uint64_t clock, EventKind kind, uint16_t port, uint8_t byte) {
    if (logging_) log_.push_back(Event{clock, kind, port, byte, interrupt_flag()});
}

// ---- Ports

uint8_t Machine::in8(uint16_t port) {
    check_budget(costs_.port_read_cycles);
    if (port != port::PitCounter0) {
        throw Unmodelled("read of port " + std::to_string(port) + ", which the PC does not model");
    }
    const uint16_t count = count_held_ ? held_count_ : counter0();
    // Low byte first, then high: a held 0x1234 reads as 0x34, then 0x12. Without a hold each read
    // samples the live count, so the two bytes belong to different moments. A latch does not reset
    // the flip-flop, so callers must read in pairs.
    const uint8_t byte   = static_cast<uint8_t>(read_high_next_ ? count >> 8 : count & 0xFF);
    if (read_high_next_) count_held_ = false;  // the high byte releases a hold
    read_high_next_ = !read_high_next_;
    record(EventKind::PortRead, port, byte);
    advance(costs_.port_read_cycles);
    return byte;
}

void Machine::out8(uint16_t port, uint8_t value) {
    check_budget(costs_.port_write_cycles);
    const bool latch_counter0 = port == port::PitControl &&
                                (value & pit::SelectMask) == pit::SelectCounter0 &&
                                (value & pit::AccessMask) == pit::AccessLatch;
    if (!latch_counter0) {
        throw Unmodelled("write of " + std::to_string(value) + " to port " + std::to_string(port) +
                         ", which the PC does not model (it latches counter 0 only)");
    }
    if (!count_held_) {  // a second latch while a hold is pending is ignored
        held_count_ = counter0();
        count_held_ = true;
    }
    record(EventKind::PortWrite, port, value);
    advance(costs_.port_write_cycles);
}

uint16_t Machine::counter0() const {
    // The count runs 0, 65534, 65532 and so on down to 2, then again from 0 at 32768 elapsed
    // clocks. The final modulo turns the full 65536 into 0.
    const uint64_t into_half = counter0_elapsed() % HalfPeriodClocks;
    return static_cast<uint16_t>((pit::Reload - 2 * into_half) % pit::Reload);
}

uint16_t Machine::counter0_phase() const {
    return static_cast<uint16_t>(counter0_elapsed() % pit::Reload);
}

void Machine::set_counter0_phase(uint16_t clocks_since_reload) {
    // A negative difference wraps modulo 65536, which is also the reload period. At clock 70000 a
    // phase of 100 gives the offset 61172, and 131172 modulo 65536 is 100.
    counter0_offset_ = static_cast<uint16_t>(clocks_since_reload - now() % pit::Reload);
}

// ---- The flags

void Machine::set_flags(uint16_t flags) { flags_ = static_cast<uint16_t>(flags | flag::Reserved); }

void Machine::cli() {
    check_budget(costs_.flag_cycles);
    set_flags(static_cast<uint16_t>(flags_ & ~flag::Interrupt));
    record(EventKind::Cli);
    advance(costs_.flag_cycles);
}

void Machine::sti() {
    check_budget(costs_.flag_cycles);
    set_flags(flags_ | flag::Interrupt);
    record(EventKind::Sti);
    // The held interrupt is taken before the clock moves, so it counts ahead of a reload that
    // falls within this instruction. Three reloads missed while interrupts were off add one tick,
    // not three.
    if (irq0_pending_) take_timer_interrupt(now());
    advance(costs_.flag_cycles);
}

uint16_t Machine::pushf() {
    check_budget(costs_.flag_cycles);
    const uint16_t flags = flags_;
    record(EventKind::Pushf);
    advance(costs_.flag_cycles);
    return flags;
}

void Machine::popf(uint16_t flags) {
    check_budget(costs_.flag_cycles);
    set_flags(flags);
    record(EventKind::Popf);
    // Flags saved while interrupts were off leave the interrupt pending.
    if (interrupt_flag() && irq0_pending_) take_timer_interrupt(now());
    advance(costs_.flag_cycles);
}

void Machine::set_interrupt_flag(bool enabled) {
    set_flags(enabled ? flags_ | flag::Interrupt
                      : static_cast<uint16_t>(flags_ & ~flag::Interrupt));
    if (enabled && irq0_pending_) {
        // The tick still counts, but a test control must leave no event in the log.
        const bool was_logging = logging_;
        logging_               = false;
        take_timer_interrupt(now());
        logging_ = was_logging;
    }
}

// ---- Memory

uint16_t Machine::peek16(uint16_t segment, uint16_t offset) {
    check_budget(costs_.memory_read_cycles);
    // Different pairs can name one byte: 0040:006C and 0000:046C are both linear 0x46C. A word
    // starting at the area's last byte is refused, as its second byte lies outside.
    const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    if (linear < BiosDataBase || linear + 1 >= BiosDataBase + BiosDataSize) {
        throw Unmodelled("read of memory at " + std::to_string(segment) + ":" +
                         std::to_string(offset) + ", outside the BIOS data area the PC models");
    }
    const uint32_t at    = linear - BiosDataBase;
    const uint16_t value = static_cast<uint16_t>(bios_data_[at] | bios_data_[at + 1] << 8);
    // The value was read before time moves, so a tick during this access shows only in the next
    // read. Reading the 32-bit count in two halves can therefore straddle a tick while interrupts
    // are on.
    advance(costs_.memory_read_cycles);
    return value;
}

uint32_t Machine::tick_count() const { return load32(&bios_data_[bios::TickCountLow]); }

void Machine::set_tick_count(uint32_t ticks) {
    if (ticks >= bios::TicksPerDay) {
        throw std::invalid_argument("a tick count of " + std::to_string(ticks) +
                                    " is past midnight (0x1800B0 ticks)");
    }
    store32(&bios_data_[bios::TickCountLow], ticks);
}

uint8_t Machine::bios_data(uint16_t offset) const {
    if (offset >= BiosDataSize) throw Unmodelled("offset outside the BIOS data area");
    return bios_data_[offset];
}

}  // namespace pc
