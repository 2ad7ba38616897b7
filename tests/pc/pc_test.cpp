// The modelled PC: counter 0 and its ports, the timer interrupt and the tick count, the flags,
// the costs, the budget and the scopes.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

using pc::EventKind;
using pc::Machine;

// One full period of counter 0, counted in its input clocks, so an elapse of this length crosses
// exactly one reload whatever the phase it starts from.
constexpr uint64_t PeriodClocks = pc::pit::Reload;

// Latches first, so both bytes belong to one count even though time passes between the two port
// reads. It expects the byte order to stand at the low byte and no earlier latch to be held.
uint16_t read_latched_count(Machine& machine) {
    machine.out8(pc::port::PitControl, pc::pit::LatchCounter0);
    // Two statements fix the order of the reads: the first byte the port gives is the low one, and
    // operands of a single expression could be evaluated either way round.
    const uint8_t low  = machine.in8(pc::port::PitCounter0);
    const uint8_t high = machine.in8(pc::port::PitCounter0);
    return static_cast<uint16_t>(low | high << 8);
}

// The count is 65536 - 2 * phase, modulo 65536, so it runs through its range twice in one period.
// Phase 127 gives 65536 - 254 = 65282; phase 32768 gives 0 again, and 32769 starts the second fall
// at 65534.
TEST(PcCounter0, CountFallsByTwoEachClockTwicePerPeriod) {
    struct Row {
        uint16_t phase;
        uint16_t count;
    };
    const Row rows[] = {
        {0, 0},     {1, 65534}, {2, 65532},     {127, 65282}, {128, 65280},
        {32767, 2}, {32768, 0}, {32769, 65534}, {65535, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << row.phase);
        Machine machine;
        machine.elapse(12345);  // the phase is taken from now, wherever now is
        machine.set_counter0_phase(row.phase);
        EXPECT_EQ(machine.counter0_phase(), row.phase);
        EXPECT_EQ(machine.counter0(), row.count);
        EXPECT_EQ(read_latched_count(machine), row.count);
    }
}

// Phase 1 gives FFFEh, so the held bytes are FEh and then FFh, although 1000 clocks pass before
// each read and the running count drops by 2000 each time.
TEST(PcCounter0, LatchHoldsTheCountUntilItsHighByteIsRead) {
    Machine machine;
    machine.set_counter0_phase(1);  // count 65534
    machine.out8(pc::port::PitControl, pc::pit::LatchCounter0);
    machine.elapse(1000);
    machine.out8(pc::port::PitControl, 0x00);  // a second latch while held: ignored
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), 0xFE);
    machine.elapse(1000);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), 0xFF);

    // Released: reads follow the running count, still low byte first.
    const uint16_t live = machine.counter0();
    // The running count is now more than 4000 below the held one, so its high byte must differ.
    // Without that, a latch that was still holding could pass the reads below.
    EXPECT_NE(live >> 8, 0xFF);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), live & 0xFF);
    // Taken anew because the read above cost time and the count moved on. A read returns the count
    // as it stood when the access began, which is why a value taken just before it matches.
    const uint16_t live_later = machine.counter0();
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), live_later >> 8);

    // And a new latch holds the count of its own moment.
    machine.elapse(3);
    const uint16_t at_latch = machine.counter0();
    EXPECT_EQ(read_latched_count(machine), at_latch);
}

// The low/high order belongs to the port, not to the latch: a latch does not reset it. One byte
// read before latching therefore makes the first latched read a high byte, and that read ends the
// hold with the low byte unread.
TEST(PcCounter0, OneFlipFlopServesLatchedAndLiveReads) {
    Machine machine;
    machine.set_counter0_phase(0x100);
    (void)machine.in8(pc::port::PitCounter0);  // a live low byte: the next read is a high byte
    const uint16_t held = machine.counter0();
    machine.out8(pc::port::PitControl, pc::pit::LatchCounter0);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), held >> 8);
    // That released the hold: the next read is the live low byte, not the held one.
    const uint16_t live = machine.counter0();
    // A precondition of the next check: were the two low bytes equal, it could not tell a live
    // read from a held one.
    ASSERT_NE(live & 0xFF, held & 0xFF);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), live & 0xFF);
}

// The upper four bits of the control byte are 0 here, which selects counter 0 and the latch
// command; the lower four make no difference. Phase 5 gives 65526, or FFF6h, and the bytes must
// still be F6h and FFh after the wait.
TEST(PcCounter0, AnyControlByteWithCounter0AndLatchBitsLatches) {
    for (uint8_t control = 0x00; control <= 0x0F; ++control) {
        SCOPED_TRACE(testing::Message() << "control " << int{control});
        // A fresh machine for each control byte, since a latch left held by one pass would make
        // the next one be ignored.
        Machine machine;
        machine.set_counter0_phase(5);
        machine.out8(pc::port::PitControl, control);
        machine.elapse(1000);  // the live count is F8xxh by now
        EXPECT_EQ(machine.in8(pc::port::PitCounter0), (65536 - 10) & 0xFF);
        EXPECT_EQ(machine.in8(pc::port::PitCounter0), (65536 - 10) >> 8);
    }
}

// Ports, control bytes and addresses outside the model throw instead of returning a made-up value.
// The word at 0040:00FF has its second byte at linear 500h, and 003F:000F starts at linear 3FFh,
// one byte below the modelled area.
TEST(PcMachine, WhatItDoesNotModelFailsLoudly) {
    Machine machine;
    EXPECT_THROW((void)machine.in8(0x41), pc::Unmodelled);
    EXPECT_THROW((void)machine.in8(pc::port::PitControl), pc::Unmodelled);
    EXPECT_THROW(machine.out8(pc::port::PitCounter0, 0), pc::Unmodelled);
    EXPECT_THROW(machine.out8(pc::port::PitControl, 0x36), pc::Unmodelled);  // reprogramming
    EXPECT_THROW(machine.out8(pc::port::PitControl, 0x44), pc::Unmodelled);  // counter 1 latch
    EXPECT_THROW(machine.out8(pc::port::PitControl, 0xC2), pc::Unmodelled);  // read-back
    EXPECT_THROW((void)machine.peek16(0xB800, 0), pc::Unmodelled);
    EXPECT_THROW((void)machine.peek16(0x0040, 0x00FF), pc::Unmodelled);  // runs off the end
    EXPECT_THROW((void)machine.peek16(0x003F, 0x000F), pc::Unmodelled);  // starts before it
    // A tick count must be below TicksPerDay. Breaking that is a bad argument, hence the different
    // exception type.
    EXPECT_THROW(machine.set_tick_count(pc::bios::TicksPerDay), std::invalid_argument);
}

// The start value is two ticks below a carry out of the low word's range plus one: 1FFFFh + 3 =
// 20002h, so both words must change. The last reload falls on the final clock of the elapse and
// still counts.
TEST(PcTimer, InterruptsAdvanceTheTickCountOnlyWhileEnabled) {
    Machine machine;
    machine.set_logging(true);
    machine.set_tick_count(0x0001FFFF);
    machine.set_counter0_phase(65535);  // the next reload is 1 clock away
    machine.elapse(1 + 2 * PeriodClocks);
    EXPECT_EQ(machine.tick_count(), 0x00020002u);
    ASSERT_EQ(machine.log().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(machine.log()[i].kind, EventKind::TimerInterrupt);
        // Setting the phase does not move the clock, which still stands at 0, so the reloads come
        // at 1, 65537 and 131073.
        EXPECT_EQ(machine.log()[i].clock, 1 + i * PeriodClocks);
    }
    EXPECT_EQ(machine.peek16(pc::bios::DataSegment, pc::bios::TickCountLow), 0x0002);
    EXPECT_EQ(machine.peek16(pc::bios::DataSegment, pc::bios::TickCountHigh), 0x0002);
    EXPECT_EQ(machine.peek16(0x0000, 0x046C), 0x0002);  // the same word, linear 46Ch
}

// Three reloads pass with interrupts off, yet a single request is kept, so the count goes from 7
// to 8 and not to 10. Both ways of setting the flag must deliver it.
TEST(PcTimer, AtMostOneInterruptWaitsWhileDisabled) {
    struct Row {
        const char* name;
        void (*enable)(Machine&);
    };
    const Row rows[] = {
        {"STI", [](Machine& m) { m.sti(); }},
        {"POPF", [](Machine& m) { m.popf(pc::flag::Interrupt); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Machine machine;
        machine.set_tick_count(7);
        machine.cli();
        machine.elapse(3 * PeriodClocks);
        EXPECT_EQ(machine.tick_count(), 7u);
        EXPECT_TRUE(machine.irq0_pending());
        machine.popf(pc::flag::Reserved);  // still disabled: nothing taken
        EXPECT_EQ(machine.tick_count(), 7u);

        row.enable(machine);
        EXPECT_EQ(machine.tick_count(), 8u);  // the held one, at once; the other two are lost
        EXPECT_FALSE(machine.irq0_pending());
        // Stops short of a full period, leaving room for the time the flag instructions took, so
        // no new reload is reached and a late second delivery would show.
        machine.elapse(PeriodClocks - 100);
        EXPECT_EQ(machine.tick_count(), 8u);
    }
}

// The tick that would reach TicksPerDay gives 0 and sets the flag; the following one counts on
// from there. Read as a word, the flag is the low byte and the zero byte after it the high one.
TEST(PcTimer, TickCountWrapsAtMidnightAndSetsTheFlag) {
    Machine machine;
    machine.set_tick_count(pc::bios::TicksPerDay - 1);
    machine.elapse(PeriodClocks);
    EXPECT_EQ(machine.tick_count(), 0u);
    EXPECT_EQ(machine.bios_data(pc::bios::MidnightFlag), 1);
    EXPECT_EQ(machine.peek16(pc::bios::DataSegment, pc::bios::MidnightFlag), 0x0001);
    machine.elapse(PeriodClocks);
    EXPECT_EQ(machine.tick_count(), 1u);
}

// Bit 9 is the interrupt flag, 0200h as a word. POPF replaces it with the popped bit, so popping 0
// disables interrupts as CLI does.
TEST(PcFlags, PushfPopfCliStiActOnBit9) {
    Machine machine;
    EXPECT_EQ(machine.pushf(), pc::flag::Reserved | pc::flag::Interrupt);
    machine.cli();
    EXPECT_FALSE(machine.interrupt_flag());
    EXPECT_EQ(machine.pushf(), pc::flag::Reserved);
    machine.sti();
    EXPECT_TRUE(machine.interrupt_flag());
    machine.popf(0x0000);
    EXPECT_FALSE(machine.interrupt_flag());
    EXPECT_EQ(machine.pushf(), pc::flag::Reserved);  // bit 1 reads 1 whatever was popped
    machine.popf(0x0200);
    EXPECT_TRUE(machine.interrupt_flag());
}

TEST(PcMachine, EachAccessCostsItsDocumentedCyclesAndIsLogged) {
    // Four different costs, so that charging the wrong kind of access changes the sums: 5, then 5
    // + 3 = 8, then 8 + 7 = 15, then four flag instructions for 15 + 4 * 11 = 59.
    const pc::Costs costs{
        .port_read_cycles = 3, .port_write_cycles = 5, .memory_read_cycles = 7, .flag_cycles = 11};
    Machine machine(costs);
    machine.set_logging(true);
    machine.set_counter0_phase(1000);
    machine.out8(pc::port::PitControl, pc::pit::LatchCounter0);
    EXPECT_EQ(machine.now_cycles(), 5u);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), static_cast<uint8_t>(65536 - 2000));
    EXPECT_EQ(machine.now_cycles(), 8u);
    (void)machine.peek16(pc::bios::DataSegment, pc::bios::TickCountLow);
    EXPECT_EQ(machine.now_cycles(), 15u);
    machine.cli();
    (void)machine.pushf();
    machine.sti();
    machine.popf(pc::flag::Reserved);
    EXPECT_EQ(machine.now_cycles(), 59u);
    EXPECT_EQ(machine.now(), 59u / pc::CyclesPerClock);

    // An event carries the clock at which its access began, rounded down: PUSHF starts at cycle 26
    // and shows 3, POPF at 48 and shows 6. The memory read from cycle 8 to 15 leaves no entry. The
    // last field is the interrupt flag after the instruction, so CLI already shows false and STI
    // true.
    const std::vector<pc::Event> expected = {
        {0, EventKind::PortWrite, pc::port::PitControl, pc::pit::LatchCounter0, true},
        {0, EventKind::PortRead, pc::port::PitCounter0, 0x30, true},
        {1, EventKind::Cli, 0, 0, false},
        {3, EventKind::Pushf, 0, 0, false},
        {4, EventKind::Sti, 0, 0, true},
        {6, EventKind::Popf, 0, 0, false},
    };
    EXPECT_EQ(machine.log(), expected);
}

// 126 passes of two reads must last 1 ms within one percent. Cycles are turned into input clocks,
// and those into milliseconds.
TEST(PcMachine, DefaultPassOfTwoPortReadsLastsAbout1Over126Ms) {
    Machine machine;
    for (int pass = 0; pass < 126; ++pass) {
        (void)machine.in8(pc::port::PitCounter0);
        (void)machine.in8(pc::port::PitCounter0);
    }
    const double ms = static_cast<double>(machine.now_cycles()) / pc::CyclesPerClock * 1000.0 /
                      pc::pit::InputClockHz;
    EXPECT_NEAR(ms, 1.0, 0.01);
}

// The budget counts clocks from the moment it is set. After 999 of 1000, an elapse of 2 would end
// at 1001, so it throws and leaves the time as it was.
TEST(PcMachine, BudgetStopsAWaitThatNeverEnds) {
    Machine machine;
    machine.set_budget(1000);
    machine.elapse(999);
    const uint64_t before = machine.now_cycles();
    EXPECT_THROW(machine.elapse(2), pc::BudgetExceeded);
    EXPECT_EQ(machine.now_cycles(), before);

    machine.set_budget(100'000);  // from now
    // The free accessors used by the loop find their machine through this scope.
    pc::Scope scope(machine);
    auto poll_forever = [] {
        for (;;) (void)pc::peek16(pc::bios::DataSegment, pc::bios::MidnightFlag);
    };
    EXPECT_THROW(poll_forever(), pc::BudgetExceeded);
    EXPECT_LE(machine.now(), 999 + 100'000u);
    // The loop must use up nearly the whole budget: it ends at the first read that no longer fits,
    // less than 10 clocks before the limit.
    EXPECT_GT(machine.now(), 999 + 100'000u - 10);

    // An access that does not fit has no effect: the flip-flop still stands at the low byte.
    machine.set_budget(0);
    EXPECT_THROW((void)machine.in8(pc::port::PitCounter0), pc::BudgetExceeded);
    machine.set_budget(1000);
    // Phase 1 gives FFFEh, so a flip-flop moved by the refused read would return FFh here instead
    // of FEh.
    machine.set_counter0_phase(1);
    machine.out8(pc::port::PitControl, pc::pit::LatchCounter0);
    EXPECT_EQ(machine.in8(pc::port::PitCounter0), 0xFE);
}

// Scopes nest: the newest one wins, and its end brings back the one before. With none open the
// accessors throw. The CLI inside the inner scope must therefore leave the outer machine's flag
// set.
TEST(PcScope, AccessorsReachTheMachineOfTheInnermostScope) {
    EXPECT_THROW((void)pc::current(), std::logic_error);
    EXPECT_THROW((void)pc::in8(pc::port::PitCounter0), std::logic_error);
    Machine outer;
    Machine inner;
    {
        pc::Scope outer_scope(outer);
        {
            pc::Scope inner_scope(inner);
            EXPECT_EQ(&pc::current(), &inner);
            pc::cli();
        }
        EXPECT_EQ(&pc::current(), &outer);
        EXPECT_EQ(pc::pushf(), pc::flag::Reserved | pc::flag::Interrupt);
    }
    EXPECT_FALSE(inner.interrupt_flag());
    EXPECT_TRUE(outer.interrupt_flag());
    EXPECT_THROW((void)pc::current(), std::logic_error);
}

// Each thread opens its own scope, so the current machine has to be kept per thread. If it were
// shared, accesses would land on the wrong machine and the clocks would differ from those of a run
// alone.
TEST(PcScope, TwoThreadsRunTwoMachines) {
    auto poll = [](Machine& machine, uint16_t phase, uint16_t& count) {
        pc::Scope scope(machine);
        machine.set_counter0_phase(phase);
        // A long loop, so that the two threads have time to overlap.
        for (int i = 0; i < 100'000; ++i) (void)pc::peek16(0x40, 0x6C);
        pc::out8(pc::port::PitControl, pc::pit::LatchCounter0);
        count = static_cast<uint16_t>(pc::in8(pc::port::PitCounter0) |
                                      pc::in8(pc::port::PitCounter0) << 8);
    };
    Machine a;
    Machine b;
    uint16_t count_a = 0;
    uint16_t count_b = 0;
    std::thread thread_a(poll, std::ref(a), uint16_t{0}, std::ref(count_a));
    std::thread thread_b(poll, std::ref(b), uint16_t{1000}, std::ref(count_b));
    thread_a.join();
    thread_b.join();

    Machine alone;
    uint16_t count_alone = 0;
    // The same accesses without a second thread give the reference. Time depends on the accesses
    // and not on the phase, so machine a must end at the same clock although it started at another
    // phase.
    poll(alone, 1000, count_alone);
    EXPECT_EQ(count_b, count_alone);
    EXPECT_EQ(b.tick_count(), alone.tick_count());
    EXPECT_EQ(a.now(), alone.now());
    EXPECT_NE(count_a, count_b);
}

}  // namespace
