// The millisecond delay on the modelled PC: its plan, the ports it touches, the steps it counts,
// the ticks it waits and the interrupt flag at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "extend/msdelay/msdelay.h"
#include "extend/msdelay/msdelay_detail.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

using msdelay::detail::Plan;
using pc::Event;
using pc::EventKind;
using pc::Machine;

constexpr uint64_t PeriodClocks = pc::pit::Reload;

bool is_port(const Event& e) {
    return e.kind == EventKind::PortRead || e.kind == EventKind::PortWrite;
}
bool is_flag_op(const Event& e) {
    return e.kind == EventKind::Cli || e.kind == EventKind::Sti || e.kind == EventKind::Pushf ||
           e.kind == EventKind::Popf;
}

// One call of MSDELAY on a machine, with what it left behind.
struct DelayRun {
    uint64_t clocks = 0;  // modelled duration
    uint32_t ticks  = 0;  // timer interrupts taken, as the tick count moved
    bool flag_after = false;
    std::vector<Event> log;
};

DelayRun run_delay(Machine& machine, uint16_t delay_ms) {
    machine.set_logging(true);
    machine.clear_log();
    pc::Scope scope(machine);
    const uint64_t start      = machine.now();
    const uint32_t ticks_from = machine.tick_count();
    MSDELAY(delay_ms);
    DelayRun run;
    run.clocks = machine.now() - start;
    run.ticks = (machine.tick_count() + pc::bios::TicksPerDay - ticks_from) % pc::bios::TicksPerDay;
    run.flag_after = machine.interrupt_flag();
    run.log        = machine.log();
    return run;
}

// The fine wait as the port log shows it, judged pass by pass the way the hardware saw it.
struct FineWait {
    size_t writes        = 0;
    bool latch_first     = false;  // the first port access is the latch command, 04h to 43h
    bool only_counter0   = true;   // every other access reads port 40h
    size_t reads         = 0;
    size_t passes        = 0;
    uint32_t steps       = 0;      // changes of the low byte, the first compared with 0
    bool last_pass_steps = false;  // the wait stopped on the pass that completed the count
    uint8_t first_low    = 0;
};

FineWait replay(const std::vector<Event>& log) {
    std::vector<Event> ports;
    std::copy_if(log.begin(), log.end(), std::back_inserter(ports), is_port);
    FineWait fine;
    for (const Event& e : ports) {
        if (e.kind == EventKind::PortWrite) {
            ++fine.writes;
        } else {
            ++fine.reads;
            fine.only_counter0 = fine.only_counter0 && e.port == pc::port::PitCounter0;
        }
    }
    if (ports.empty()) return fine;
    fine.latch_first = ports[0].kind == EventKind::PortWrite &&
                       ports[0].port == pc::port::PitControl &&
                       ports[0].byte == pc::pit::LatchCounter0;
    uint8_t previous = 0;
    for (size_t i = 1; i + 1 < ports.size(); i += 2) {  // low byte, high byte
        const uint8_t low = ports[i].byte;
        if (fine.passes == 0) fine.first_low = low;
        ++fine.passes;
        fine.last_pass_steps = low != previous;
        if (fine.last_pass_steps) ++fine.steps;
        previous = low;
    }
    return fine;
}

TEST(MsdelayPlan, TicksFromTwoHundredFiftySixUpAndFineStepsForTheRest) {
    struct Row {
        uint16_t delay_ms;
        Plan plan;
    };
    const Row rows[] = {
        {0, {0, 0, 0}},         {1, {0, 1, 126}},          {54, {0, 54, 6804}},
        {110, {0, 110, 13860}}, {255, {0, 255, 32130}},    {256, {4, 36, 4536}},
        {274, {4, 54, 6804}},   {275, {5, 0, 0}},          {330, {6, 0, 0}},
        {549, {9, 54, 6804}},   {550, {10, 0, 0}},         {1000, {18, 10, 1260}},
        {65505, {1191, 0, 0}},  {65535, {1191, 30, 3780}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.delay_ms << " ms");
        const Plan plan = msdelay::detail::plan(row.delay_ms);
        EXPECT_EQ(plan.ticks, row.plan.ticks);
        EXPECT_EQ(plan.fine_ms, row.plan.fine_ms);
        EXPECT_EQ(plan.fine_steps, row.plan.fine_steps);
    }
}

TEST(MsdelayPorts, NoFineWaitTouchesNoPort) {
    for (const uint16_t delay_ms :
         {uint16_t{0}, uint16_t{275}, uint16_t{330}, uint16_t{550}, uint16_t{65505}}) {
        SCOPED_TRACE(testing::Message() << delay_ms << " ms");
        Machine machine;
        machine.set_counter0_phase(1234);
        const DelayRun run = run_delay(machine, delay_ms);
        EXPECT_TRUE(std::none_of(run.log.begin(), run.log.end(), is_port));
        EXPECT_EQ(run.ticks, delay_ms / 55u);
        if (delay_ms == 0) {
            EXPECT_TRUE(run.log.empty());
            EXPECT_EQ(machine.now_cycles(), 0u);
        }
    }
}

TEST(MsdelayFineWait, LatchesOnceThenCounts126StepsPerMillisecond) {
    struct Row {
        uint16_t delay_ms;
        uint16_t fine_ms;
        uint16_t phase;
    };
    const Row rows[] = {
        {1, 1, 1},       {1, 1, 40000},    {54, 54, 77},     {255, 255, 1},
        {255, 255, 300}, {256, 36, 65500}, {274, 54, 20000}, {65535, 30, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.delay_ms << " ms from phase " << row.phase);
        Machine machine;
        machine.set_counter0_phase(row.phase);
        machine.set_interrupt_flag(false);  // so that only the tick wait takes interrupts
        const DelayRun run  = run_delay(machine, row.delay_ms);
        const FineWait fine = replay(run.log);
        EXPECT_EQ(fine.writes, 1u);
        EXPECT_TRUE(fine.latch_first);
        EXPECT_TRUE(fine.only_counter0);
        EXPECT_EQ(fine.reads, 2 * fine.passes);
        EXPECT_EQ(fine.steps, 126u * row.fine_ms);
        EXPECT_TRUE(fine.last_pass_steps);
        EXPECT_EQ(run.ticks, row.delay_ms < 256 ? 0u : row.delay_ms / 55u);
    }
}

TEST(MsdelayFineWait, FirstLowByteOfZeroCountsNoStep) {
    Machine machine;
    machine.set_counter0_phase(0);  // the latched count is 0000h
    FineWait fine = replay(run_delay(machine, 1).log);
    EXPECT_EQ(fine.first_low, 0);
    EXPECT_EQ(fine.steps, 126u);
    EXPECT_EQ(fine.passes, 127u);

    machine.set_counter0_phase(1);  // FFFEh
    fine = replay(run_delay(machine, 1).log);
    EXPECT_EQ(fine.first_low, 0xFE);
    EXPECT_EQ(fine.passes, 126u);
}

TEST(MsdelayFineWait, AReaderFasterThanTheCounterCountsChangesNotPasses) {
    // Two cycles a pass, a quarter of a timer clock: most passes see the byte of the pass before.
    Machine machine(pc::Costs{.port_read_cycles = 1, .port_write_cycles = 1});
    machine.set_counter0_phase(3);
    const DelayRun run  = run_delay(machine, 2);
    const FineWait fine = replay(run.log);
    EXPECT_EQ(fine.steps, 252u);
    EXPECT_GE(fine.passes, 4u * 251);
    EXPECT_GE(run.clocks, 251u);  // one change of counter 0 per clock at most
}

TEST(MsdelayTicks, TicksLastFromTMinusOneToTPeriods) {
    // Flag instructions, the first reference and the read that sees the last tick.
    const pc::Costs costs;
    const uint64_t slack =
        (4 * costs.flag_cycles + 4 * costs.memory_read_cycles) / pc::CyclesPerClock + 1;
    struct Row {
        uint16_t delay_ms;
        uint16_t phase;  // clocks since the last timer interrupt at entry (the next comes after
                         // the first reference is read)
        bool flag;       // interrupt flag at entry
    };
    const Row rows[] = {
        {275, 0, true},      {275, 1, true},  {275, 32768, false}, {275, 65500, true},
        {275, 65500, false}, {550, 0, false}, {550, 40000, true},  {3300, 12345, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.delay_ms << " ms from phase " << row.phase
                                        << (row.flag ? ", interrupts on" : ", interrupts off"));
        Machine machine;
        machine.set_counter0_phase(row.phase);
        machine.set_interrupt_flag(row.flag);
        const DelayRun run   = run_delay(machine, row.delay_ms);
        const uint64_t ticks = row.delay_ms / 55u;
        EXPECT_EQ(run.ticks, ticks);
        EXPECT_GE(run.clocks, (ticks - 1) * PeriodClocks);
        EXPECT_LE(run.clocks, ticks * PeriodClocks + slack);
        // The first tick ends at the first timer interrupt; the others last a period each.
        const uint64_t expected = (PeriodClocks - row.phase) + (ticks - 1) * PeriodClocks;
        EXPECT_LE(run.clocks - std::min(run.clocks, expected), slack);
        EXPECT_LE(expected - std::min(run.clocks, expected), slack);
    }
}

TEST(MsdelayTicks, ATickHeldWhileInterruptsWereOffDoesNotShortenTheWait) {
    Machine machine;
    machine.set_interrupt_flag(false);
    machine.set_counter0_phase(65000);
    machine.elapse(PeriodClocks);  // one timer interrupt waits; the next is 536 clocks away
    ASSERT_TRUE(machine.irq0_pending());
    const DelayRun run = run_delay(machine, 275);
    EXPECT_EQ(run.ticks, 6u);  // the held one, taken at STI, then five
    EXPECT_GE(run.clocks, 4 * PeriodClocks);
    EXPECT_FALSE(run.flag_after);
}

TEST(MsdelayTicks, AnyChangeOfTheLowWordEndsATick) {
    struct Row {
        const char* name;
        uint32_t ticks_from;
        uint32_t ticks_to;
        uint8_t midnight_flag;
    };
    const Row rows[] = {
        {"midnight: the count resets to 0", pc::bios::TicksPerDay - 2, 3, 1},
        {"the low word wraps into the high word", 0x0000FFFE, 0x00010003, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Machine machine;
        machine.set_budget(6 * PeriodClocks);  // a wait that missed the change would run on
        machine.set_tick_count(row.ticks_from);
        machine.set_counter0_phase(100);
        const DelayRun run = run_delay(machine, 275);
        EXPECT_EQ(machine.tick_count(), row.ticks_to);
        EXPECT_EQ(machine.bios_data(pc::bios::MidnightFlag), row.midnight_flag);
        EXPECT_LT(run.clocks, 5 * PeriodClocks);
    }
}

TEST(MsdelayTicks, AJumpOfSeveralTicksBetweenTwoReadsCountsAsOne) {
    // Each load of the tick count lasts two timer periods, so every poll sees the count jump.
    const pc::Costs costs{.memory_read_cycles = 2 * PeriodClocks * pc::CyclesPerClock};
    Machine machine(costs);
    pc::Scope scope(machine);
    msdelay::detail::TICKWAIT(3);
    // Per tick one read of the reference and one that sees the change, two loads each.
    EXPECT_EQ(machine.now_cycles(), 3 * 2 * 2 * costs.memory_read_cycles + 3 * costs.flag_cycles);
    EXPECT_GT(machine.tick_count(), 3u);
}

TEST(MsdelayFlags, TheFlagIsSetOnlyForTheTicksAndRestoredOnReturn) {
    struct Row {
        uint16_t delay_ms;
        bool flag;
    };
    const Row rows[] = {{1, false},   {1, true},   {255, false}, {255, true},
                        {256, false}, {256, true}, {275, false}, {3333, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.delay_ms << " ms, interrupts " << (row.flag ? "on" : "off"));
        Machine machine;
        machine.set_interrupt_flag(row.flag);
        machine.set_counter0_phase(999);
        const DelayRun run = run_delay(machine, row.delay_ms);
        EXPECT_EQ(run.flag_after, row.flag);

        std::vector<EventKind> flag_ops;
        for (const Event& e : run.log) {
            if (is_flag_op(e)) flag_ops.push_back(e.kind);
        }
        if (row.delay_ms < 256) {
            EXPECT_TRUE(flag_ops.empty());
            for (const Event& e : run.log) EXPECT_EQ(e.interrupt_flag, row.flag);
            continue;
        }
        std::vector<EventKind> expected = {EventKind::Pushf, EventKind::Sti, EventKind::Popf};
        if (!row.flag) expected.insert(expected.begin() + 2, EventKind::Cli);
        EXPECT_EQ(flag_ops, expected);

        // Interrupts come between STI and the restore; the fine wait runs after it.
        const auto sti = std::find_if(run.log.begin(), run.log.end(),
                                      [](const Event& e) { return e.kind == EventKind::Sti; });
        const auto restore =
            std::find_if(sti + 1, run.log.end(), [](const Event& e) { return is_flag_op(e); });
        ASSERT_NE(restore, run.log.end());
        EXPECT_EQ(restore->interrupt_flag, row.flag);
        EXPECT_TRUE(std::none_of(run.log.begin(), sti, is_port));
        for (auto e = sti; e != restore; ++e) {
            EXPECT_TRUE(e->interrupt_flag);
            EXPECT_FALSE(is_port(*e));
        }
        EXPECT_EQ(std::count_if(sti, restore,
                                [](const Event& e) { return e.kind == EventKind::TimerInterrupt; }),
                  row.delay_ms / 55);
        for (auto e = restore; e != run.log.end(); ++e) {
            EXPECT_EQ(e->interrupt_flag, row.flag);
            EXPECT_NE(e->kind, EventKind::TimerInterrupt);
        }
    }
}

TEST(MsdelayRoutines, TickwaitOfZeroReturnsAtOnceAndTickreadOnlyReads) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "interrupts on" : "interrupts off");
        Machine machine;
        machine.set_interrupt_flag(flag);
        machine.set_logging(true);
        machine.set_tick_count(0x0012ABCD);
        pc::Scope scope(machine);

        msdelay::detail::TICKWAIT(0);
        EXPECT_TRUE(machine.log().empty());
        EXPECT_EQ(machine.now_cycles(), 0u);
        EXPECT_EQ(machine.interrupt_flag(), flag);

        const msdelay::detail::TickCount count = msdelay::detail::TICKREAD();
        EXPECT_EQ(count.high, 0x0012);
        EXPECT_EQ(count.low, 0xABCD);
        EXPECT_TRUE(machine.log().empty());
        EXPECT_EQ(machine.now_cycles(), 2u * machine.costs().memory_read_cycles);
        EXPECT_EQ(machine.interrupt_flag(), flag);
        EXPECT_EQ(machine.tick_count(), 0x0012ABCDu);
    }
}

TEST(MsdelayBudget, ADelayLongerThanTheBudgetFailsLoudly) {
    Machine machine;
    machine.set_budget(pc::pit::InputClockHz);  // one second
    pc::Scope scope(machine);
    EXPECT_THROW(MSDELAY(65535), pc::BudgetExceeded);
    EXPECT_LE(machine.now(), pc::pit::InputClockHz);
}

TEST(MsdelayThreads, TwoMachinesDelayInTwoThreadsAsTheyWouldAlone) {
    auto delay = [](uint16_t phase, DelayRun& run) {
        Machine machine;
        machine.set_counter0_phase(phase);
        run = run_delay(machine, 300);
    };
    DelayRun a;
    DelayRun b;
    std::thread thread_a(delay, uint16_t{10}, std::ref(a));
    std::thread thread_b(delay, uint16_t{50000}, std::ref(b));
    thread_a.join();
    thread_b.join();
    DelayRun alone_a;
    DelayRun alone_b;
    delay(10, alone_a);
    delay(50000, alone_b);
    EXPECT_EQ(a.log, alone_a.log);
    EXPECT_EQ(b.log, alone_b.log);
    EXPECT_NE(a.clocks, b.clocks);
}

}  // namespace
