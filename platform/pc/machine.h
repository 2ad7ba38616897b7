// The modelled PC behind the pc:: accessors: a virtual clock, counter 0 of the timer, the BIOS
// tick count and the interrupt flag. Time moves only by the documented cost of each access, so
// every run is exact and repeatable; nothing here reads the host's clock or sleeps. A clock
// budget makes a wait that would never end throw pc::BudgetExceeded instead of hanging.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/pc.h"

namespace pc {

// The modelled processor runs 8 cycles per timer clock: 9,545,456 Hz, twice the 4.77 MHz PC/XT
// (whose processor runs 4 cycles per timer clock). Costs are counted in its cycles so that a
// polling pass can last a fraction of a timer clock more than a whole number of clocks.
inline constexpr uint32_t CyclesPerClock = 8;

// What each access costs, in processor cycles. Each cost stands for the instruction and its
// share of the loop around it, so that code which only touches the machine still spends the
// time a real loop would. With the defaults a fine-wait pass (two reads of port 40h, a compare,
// a jump and a count) lasts 76 cycles = 9.5 timer clocks = 7.96 us: 125.6 passes per ms, the
// speed a loop counting 126 passes per millisecond assumes.
struct Costs {
    uint32_t port_read_cycles   = 38;  // IN AL,DX with its I/O wait, half a polling pass
    uint32_t port_write_cycles  = 38;  // OUT DX,AL with its I/O wait
    uint32_t memory_read_cycles = 40;  // a 16-bit load from the BIOS data area, half a poll
                                       // of the tick count (call, two loads, compare, jump)
    uint32_t flag_cycles = 8;          // CLI, STI, PUSHF or POPF
};

// What the log records: every port access, every flag instruction, every timer interrupt taken.
enum class EventKind : uint8_t { PortRead, PortWrite, Cli, Sti, Pushf, Popf, TimerInterrupt };

struct Event {
    uint64_t clock      = 0;  // timer clocks since the machine was built, when the event happened
    EventKind kind      = EventKind::PortRead;
    uint16_t port       = 0;      // port accesses only
    uint8_t byte        = 0;      // the byte read or written, port accesses only
    bool interrupt_flag = false;  // IF after the event

    bool operator==(const Event&) const = default;
};

class Machine {
  public:
    // The budget a new machine starts with: 2^27 clocks, 112.5 s of modelled time, room for the
    // longest delay (65535 ms) and more.
    static constexpr uint64_t DefaultBudgetClocks = uint64_t{1} << 27;

    // A machine as the BIOS leaves it: counter 0 just reloaded (a timer interrupt has just
    // been taken), the tick count 0, interrupts enabled, the budget the default one.
    explicit Machine(Costs costs = {});

    // The accesses the pc:: accessors forward to. Each takes effect at the current time, then
    // the clock moves by its cost; a timer interrupt is taken between accesses.
    [[nodiscard]] uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void cli();
    void sti();
    [[nodiscard]] uint16_t pushf();
    void popf(uint16_t flags);
    [[nodiscard]] uint16_t peek16(uint16_t segment, uint16_t offset);

    // Lets modelled time pass as if the processor ran code that touches nothing (a test's way of
    // waiting); timer interrupts come as usual and the budget applies.
    void elapse(uint64_t clocks);

    // Test controls: these cost nothing and log nothing.
    [[nodiscard]] uint64_t now() const { return cycles_ / CyclesPerClock; }  // timer clocks
    [[nodiscard]] uint64_t now_cycles() const { return cycles_; }
    [[nodiscard]] const Costs& costs() const { return costs_; }

    // The 32-bit tick count; a value of TicksPerDay or more throws std::invalid_argument.
    [[nodiscard]] uint32_t tick_count() const;
    void set_tick_count(uint32_t ticks);
    // A byte of the BIOS data area (segment 0040h), for example the midnight flag.
    [[nodiscard]] uint8_t bios_data(uint16_t offset) const;

    // Counter 0: the live count, and the clocks since its last reload (the last timer
    // interrupt). A phase of 0 makes the count 0 now, so its low byte reads 0.
    [[nodiscard]] uint16_t counter0() const;
    [[nodiscard]] uint16_t counter0_phase() const;
    void set_counter0_phase(uint16_t clocks_since_reload);

    // The interrupt flag. Setting it takes a pending timer interrupt, as STI does.
    [[nodiscard]] bool interrupt_flag() const { return (flags_ & flag::Interrupt) != 0; }
    void set_interrupt_flag(bool enabled);
    [[nodiscard]] bool irq0_pending() const { return irq0_pending_; }

    // From now on the machine may run for at most this many more clocks; an access that would
    // pass that point throws BudgetExceeded before it takes effect.
    void set_budget(uint64_t clocks);

    // The log is off on a new machine: a long delay makes many thousands of events.
    void set_logging(bool on) { logging_ = on; }
    [[nodiscard]] const std::vector<Event>& log() const { return log_; }
    void clear_log() { log_.clear(); }

  private:
    static constexpr uint16_t BiosDataBase = 0x400;  // linear address of 0040:0000
    static constexpr uint16_t BiosDataSize = 0x100;

    void check_budget(uint64_t cycles) const;
    void advance(uint64_t cycles);
    void take_timer_interrupt(uint64_t at_clock);
    void set_flags(uint16_t flags);
    void record(EventKind kind, uint16_t port = 0, uint8_t byte = 0);
    void record_at(uint64_t clock, EventKind kind, uint16_t port, uint8_t byte);
    [[nodiscard]] uint64_t counter0_elapsed() const;

    Costs costs_;
    uint64_t cycles_          = 0;
    uint64_t deadline_cycles_ = 0;
    uint16_t counter0_offset_ = 0;  // (now + offset) mod Reload = clocks since the last reload
    uint16_t held_count_      = 0;
    bool count_held_          = false;
    bool read_high_next_      = false;  // the low/high flip-flop of port 40h
    uint16_t flags_           = flag::Reserved | flag::Interrupt;
    bool irq0_pending_        = false;
    uint8_t bios_data_[BiosDataSize] = {};
    bool logging_                    = false;
    std::vector<Event> log_;
};

}  // namespace pc
