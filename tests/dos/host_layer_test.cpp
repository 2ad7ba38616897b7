// The DOS stand-in over a host layer that a test steers: host refusals become the function's
// errors through the one table; a watched folder is read once and its changes on the host are
// seen at once, whatever its times; without a watch, a folder is read again exactly when its
// times say it may have changed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/dos/dos_fixture.h"

namespace dostest {
namespace {

// The real host, with an operation made to fail, every folder's times held still, the clock
// set, events lost, and the folder reads and all host operations counted.
class SteeredHost final : public dos::Host {
  public:
    enum class Op {
        OpenBeneath,
        StatEntry,
        FolderTimes,
        List,
        MakeDir,
        RemoveDir,
        OpenEvents,
        WatchFolder,
        ReadEvents
    };

    std::map<Op, int> failing;             // errno per operation
    std::optional<int64_t> held_times_ns;  // every folder's change and modification time
    std::optional<int64_t> now_ns_set;
    std::optional<int64_t> granularity_ns_set;
    // The next read of events finds the queue overflowed: what was queued is lost.
    bool lose_events = false;
    int lists        = 0;
    int operations   = 0;  // every call on the host but the clock's

    dos::HostErrno open_folder(const fs::path& folder, dos::UniqueFd& out) override {
        return real_.open_folder(folder, out);
    }
    dos::HostErrno open_beneath(int root_fd, const std::string& relative,
                                dos::UniqueFd& out) override {
        ++operations;
        if (const int e = fault(Op::OpenBeneath)) return e;
        return real_.open_beneath(root_fd, relative, out);
    }
    dos::HostErrno stat_entry(int fd, const std::string& name, dos::EntryStat& out) override {
        ++operations;
        if (const int e = fault(Op::StatEntry)) return e;
        return real_.stat_entry(fd, name, out);
    }
    dos::HostErrno folder_times(int fd, dos::FolderTimes& out) override {
        ++operations;
        if (const int e = fault(Op::FolderTimes)) return e;
        const dos::HostErrno e = real_.folder_times(fd, out);
        if (e == 0 && held_times_ns) out.change_ns = out.modify_ns = *held_times_ns;
        return e;
    }
    dos::HostErrno list(int fd, std::vector<std::string>& names) override {
        ++operations;
        if (const int e = fault(Op::List)) return e;
        ++lists;
        return real_.list(fd, names);
    }
    dos::HostErrno make_dir(int fd, const std::string& name) override {
        ++operations;
        if (const int e = fault(Op::MakeDir)) return e;
        return real_.make_dir(fd, name);
    }
    dos::HostErrno remove_dir(int fd, const std::string& name) override {
        ++operations;
        if (const int e = fault(Op::RemoveDir)) return e;
        return real_.remove_dir(fd, name);
    }
    dos::HostErrno open_events(dos::UniqueFd& queue) override {
        ++operations;
        if (const int e = fault(Op::OpenEvents)) return e;
        return real_.open_events(queue);
    }
    dos::HostErrno watch_folder(int queue, int fd, int& watch) override {
        ++operations;
        if (const int e = fault(Op::WatchFolder)) return e;
        return real_.watch_folder(queue, fd, watch);
    }
    void unwatch(int queue, int watch) override {
        ++operations;
        real_.unwatch(queue, watch);
    }
    dos::HostErrno read_events(int queue, std::vector<dos::HostEvent>& events) override {
        ++operations;
        if (const int e = fault(Op::ReadEvents)) return e;
        const dos::HostErrno e = real_.read_events(queue, events);
        if (e == 0 && lose_events) {
            lose_events = false;
            events.assign(1, dos::HostEvent{-1, dos::FolderEvent::Overflow, ""});
        }
        return e;
    }
    int64_t now_ns() override { return now_ns_set ? *now_ns_set : real_.now_ns(); }
    int64_t timestamp_granularity_ns(const dos::FolderTimes& times) override {
        return granularity_ns_set ? *granularity_ns_set : real_.timestamp_granularity_ns(times);
    }

  private:
    [[nodiscard]] int fault(Op op) const {
        const auto found = failing.find(op);
        return found == failing.end() ? 0 : found->second;
    }
    dos::PosixHost real_;
};

using Op = SteeredHost::Op;

using HostLayer = DosTest;

TEST_F(HostLayer, RefusalsAnswerTheFunctionsError) {
    host_dir("A/B");
    host_dir("EMPTY");
    host_dir("lower");
    const struct {
        const char* name;
        Op op;
        int host_errno;
        const char* routine;
        const char* path;
        int expected;
    } rows[] = {
        {"make, a read-only folder", Op::MakeDir, EROFS, "MKDIR", "\\NEW", 5},
        {"make, no room", Op::MakeDir, ENOSPC, "MKDIR", "\\NEW", 5},
        {"make, no permission", Op::MakeDir, EACCES, "MKDIR", "\\NEW", 5},
        {"make, a name too long for the host", Op::MakeDir, ENAMETOOLONG, "MKDIR", "\\NEW", 5},
        {"make, an I/O error", Op::MakeDir, EIO, "MKDIR", "\\NEW", 5},
        {"make, the folder went away", Op::MakeDir, ENOENT, "MKDIR", "\\NEW", 3},
        {"make, a parent refused", Op::OpenBeneath, EACCES, "MKDIR", "\\A\\NEW", 5},
        {"make, a loop met on the host", Op::OpenBeneath, ELOOP, "MKDIR", "\\A\\NEW", 3},
        {"make, a folder that cannot be read", Op::List, EIO, "MKDIR", "\\NEW", 5},
        {"make, a name that cannot be looked at", Op::StatEntry, EIO, "MKDIR", "\\NEW", 5},
        {"remove, no permission", Op::RemoveDir, EACCES, "RMDIR", "\\EMPTY", 5},
        {"remove, a read-only folder", Op::RemoveDir, EROFS, "RMDIR", "\\EMPTY", 5},
        {"remove, busy", Op::RemoveDir, EBUSY, "RMDIR", "\\EMPTY", 5},
        {"remove, an I/O error", Op::RemoveDir, EIO, "RMDIR", "\\EMPTY", 5},
        {"remove, filled meanwhile", Op::RemoveDir, ENOTEMPTY, "RMDIR", "\\EMPTY", 5},
        {"remove, gone meanwhile", Op::RemoveDir, ENOENT, "RMDIR", "\\EMPTY", 3},
        {"remove, a parent refused", Op::OpenBeneath, EACCES, "RMDIR", "\\A\\B", 5},
        {"remove, the drive left", Op::OpenBeneath, EXDEV, "RMDIR", "\\A\\B", 3},
        {"remove, a folder that cannot be read", Op::List, EIO, "RMDIR", "\\LOWER", 5},
        {"change, no permission", Op::OpenBeneath, EACCES, "CHDIR", "\\A", 3},
        {"change, an I/O error", Op::OpenBeneath, EIO, "CHDIR", "\\A", 3},
        {"change, a folder that cannot be read", Op::List, EACCES, "CHDIR", "\\LOWER", 3},
        {"change, times that cannot be read", Op::FolderTimes, EIO, "CHDIR", "\\LOWER", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto host             = std::make_shared<SteeredHost>();
        host->failing[row.op] = row.host_errno;
        start(host);
        const std::vector<std::string> before = inside();
        EXPECT_EQ(answer(row.routine, row.path), row.expected);
        EXPECT_EQ(inside(), before);
        EXPECT_EQ(curdir(), "");
    }
}

TEST_F(HostLayer, AnExactUpperCaseNameNeverReadsTheFolder) {
    host_dir("A/B");
    host_dir("lower");
    auto host = std::make_shared<SteeredHost>();
    start(host);
    EXPECT_EQ(answer("CHDIR", "\\A\\B"), 0);
    EXPECT_EQ(answer("MKDIR", "\\A"), 5);
    EXPECT_EQ(host->lists, 0);
    EXPECT_EQ(answer("CHDIR", "\\LOWER"), 0);
    EXPECT_EQ(host->lists, 1);
}

// Without a watch (none left on the host, or no queue to report to), the folder's times decide.
TEST_F(HostLayer, ASettledFolderIsReadOnceUntilItsTimesMove) {
    for (int i = 0; i < 200; ++i) host_dir("d" + std::to_string(1000 + i));
    auto host                      = std::make_shared<SteeredHost>();
    host->failing[Op::WatchFolder] = ENOSPC;
    const int64_t now              = host->now_ns();
    host->held_times_ns            = now - 60'000'000'000;  // a minute ago
    start(host);
    for (int i = 0; i < 200; i += 10) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answer("CHDIR", "\\D" + std::to_string(1000 + i)), 0);
        EXPECT_EQ(answer("MKDIR", "\\N" + std::to_string(1000 + i)), 0);
    }
    EXPECT_EQ(host->lists, 1);

    host_dir("late");
    *host->held_times_ns += 1;
    EXPECT_EQ(answer("CHDIR", "\\LATE"), 0);
    EXPECT_EQ(host->lists, 2);
    EXPECT_EQ(answer("CHDIR", "\\D1199"), 0);
    EXPECT_EQ(host->lists, 2);
}

TEST_F(HostLayer, AFolderChangedWithinTheGranularityIsReadOnEveryUse) {
    host_dir("lower");
    auto host                     = std::make_shared<SteeredHost>();
    host->failing[Op::OpenEvents] = EMFILE;
    const int64_t changed         = host->now_ns() - 60'000'000'000;
    const int64_t step            = 10'000'000;  // 10 ms
    host->held_times_ns           = changed;
    host->granularity_ns_set      = step;
    host->now_ns_set              = changed + step / 2;
    start(host);
    EXPECT_EQ(answer("CHDIR", "\\LOWER"), 0);
    EXPECT_EQ(host->lists, 1);
    // A change within the same step of the clock leaves the times as they were.
    host_dir("late");
    EXPECT_EQ(answer("CHDIR", "\\LATE"), 0);
    EXPECT_EQ(host->lists, 2);
    host_dir("later");
    EXPECT_EQ(answer("CHDIR", "\\LATER"), 0);
    EXPECT_EQ(host->lists, 3);

    // Once the clock has moved a whole step past the change, one more read is trusted.
    *host->now_ns_set = changed + step;
    EXPECT_EQ(answer("CHDIR", "\\LOWER"), 0);
    EXPECT_EQ(host->lists, 4);
    EXPECT_EQ(answer("CHDIR", "\\LATER"), 0);
    EXPECT_EQ(answer("CHDIR", "\\LATE"), 0);
    EXPECT_EQ(host->lists, 4);
}

TEST_F(HostLayer, AWatchedFolderIsReadOnceHoweverManyEntriesItHolds) {
    // The same loop of new names in a folder of 10 host entries and in one of 2,000, all in
    // mixed case: after the first read, the host is asked the same, and nothing is read again.
    const int pairs = 100;
    std::map<int, int> operations;
    for (const int entries : {10, 2000}) {
        SCOPED_TRACE(entries);
        const std::string folder = "s" + std::to_string(entries);
        host_dir(folder);
        for (int i = 0; i < entries; ++i) {
            std::string name = folder;
            name += i % 2 == 0 ? "/e" : "/F";
            name += std::to_string(1000 + i);
            name += i % 3 == 0 ? ".dAt" : ".Dat";
            host_file(name);
        }
        host_dir(folder + "/new1050");  // folds onto a name of the loop
        auto host = std::make_shared<SteeredHost>();
        start(host);
        const std::string parent = "c:\\S" + std::to_string(entries) + "\\";
        ASSERT_EQ(answer("MKDIR", parent + "Warm"), 0);
        ASSERT_EQ(answer("RMDIR", parent + "warm"), 0);
        ASSERT_EQ(host->lists, 2);  // the root (the folder is in lower case) and the folder
        const int before = host->operations;
        for (int i = 0; i < pairs; ++i) {
            SCOPED_TRACE(i);
            const std::string name = "New" + std::to_string(1000 + i);
            if (i == 50) {
                EXPECT_EQ(answer("MKDIR", parent + name), 5);
                continue;
            }
            EXPECT_EQ(answer("MKDIR", parent + name), 0);
            EXPECT_TRUE(host_is_dir(folder + "/NEW" + std::to_string(1000 + i)));
            EXPECT_EQ(answer("RMDIR", parent + name), 0);
        }
        EXPECT_EQ(host->lists, 2);
        operations[entries] = host->operations - before;
        EXPECT_EQ(fs::remove_all(drive_ / folder), static_cast<std::uintmax_t>(entries + 2));
    }
    EXPECT_EQ(operations[10], operations[2000]);
}

TEST_F(HostLayer, AWatchedFolderSeesHostChangesAtOnceWhateverItsTimes) {
    host_dir("sub/inner");
    host_file("fOO");
    auto host = std::make_shared<SteeredHost>();
    // Times that never move, and long settled: only the watch can tell of a change.
    host->held_times_ns = host->now_ns() - 60'000'000'000;
    start(host);
    ASSERT_EQ(answer("CHDIR", "\\SUB\\INNER"), 0);
    ASSERT_EQ(answer("CHDIR", "\\"), 0);
    ASSERT_EQ(host->lists, 2);
    const struct {
        const char* name;
        std::function<void()> on_host;
        const char* routine;
        const char* path;
        int expected;
    } rows[] = {
        {"made in lower case", [&] { host_dir("late"); }, "CHDIR", "\\LATE", 0},
        {"renamed: the old name goes", [&] { fs::rename(drive_ / "late", drive_ / "later"); },
         "CHDIR", "\\LATE", 3},
        {"renamed: the new name is there", [] {}, "CHDIR", "\\LATER", 0},
        {"removed: the name is free", [&] { fs::remove(drive_ / "later"); }, "MKDIR", "\\LATER", 0},
        {"removed through DOS", [] {}, "RMDIR", "\\LATER", 0},
        {"a lower-case file shows as FOO", [] {}, "CHDIR", "\\FOO", 3},
        {"a folder folding onto FOO, lower in byte order, wins", [&] { host_dir("Foo"); }, "CHDIR",
         "\\FOO", 0},
        {"once it goes, the file is FOO again", [&] { fs::remove(drive_ / "Foo"); }, "RMDIR",
         "\\FOO", 5},
        {"a folder replaced: its old entries go",
         [&] {
             fs::remove_all(drive_ / "sub");
             host_dir("sub/other");
         },
         "CHDIR", "\\SUB\\INNER", 3},
        {"a folder replaced: its new entries are there", [] {}, "CHDIR", "\\SUB\\OTHER", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.on_host();
        EXPECT_EQ(answer(row.routine, row.path), row.expected);
        ASSERT_EQ(answer("CHDIR", "\\"), 0);
    }
    EXPECT_FALSE(host_exists("FOO"));
    EXPECT_EQ(host->lists, 3);  // the root and sub once, the new sub once
}

TEST_F(HostLayer, LostEventsDropEveryIndexAndTheFoldersAreReadAgain) {
    const struct {
        const char* name;
        bool overflow;
        int read_errno;
    } rows[] = {
        {"the host's queue overflowed", true, 0},
        {"the events cannot be read", false, EIO},
    };
    host_dir("lower");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto host           = std::make_shared<SteeredHost>();
        host->held_times_ns = host->now_ns() - 60'000'000'000;
        start(host);
        ASSERT_EQ(answer("CHDIR", "\\LOWER"), 0);
        ASSERT_EQ(answer("CHDIR", "\\"), 0);
        ASSERT_EQ(host->lists, 1);

        host_dir("late");
        host->lose_events = row.overflow;
        if (row.read_errno != 0) host->failing[Op::ReadEvents] = row.read_errno;
        EXPECT_EQ(answer("CHDIR", "\\LATE"), 0);
        EXPECT_EQ(host->lists, 2);

        // Watched again: the next change is seen without another read.
        host->failing.clear();
        fs::remove(drive_ / "late");
        EXPECT_EQ(answer("CHDIR", "\\LATE"), 3);
        EXPECT_EQ(host->lists, 2);
    }
}

}  // namespace
}  // namespace dostest
