// The host operations the DOS stand-in is built on, behind one small interface, so that a layer
// can stand between the stand-in and the host (to refuse, fail or hold time still in a test).
// PosixHost is the real one: every lookup beneath a drive goes through the kernel's confinement
// (openat2 with RESOLVE_BENEATH), never through a host path the stand-in has put together; the
// changes to a folder can be watched (inotify) so that what is known of it stays exact.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dos {

// 0 for success, else the host's errno.
using HostErrno = int;

// An owned host file descriptor, closed when dropped.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&)            = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

enum class EntryKind : uint8_t { Directory, File, Link, Other };

// One folder entry, as it is, a link not followed.
struct EntryStat {
    EntryKind kind  = EntryKind::Other;
    uint64_t device = 0;
    uint64_t inode  = 0;
};

// A folder's identity and the times that move when its entries change.
struct FolderTimes {
    uint64_t device   = 0;
    uint64_t inode    = 0;
    int64_t change_ns = 0;  // status change time, nanoseconds since the epoch
    int64_t modify_ns = 0;  // modification time, nanoseconds since the epoch
};

// What a watch reports of its folder.
enum class FolderEvent : uint8_t {
    Added,     // the entry `name` appeared: made, linked or moved in
    Removed,   // the entry `name` went: removed or moved out
    Lost,      // the watch tells no more: the folder was removed, moved or unmounted, or the
               // watch was taken off
    Overflow,  // the host dropped events: any watched folder may have changed (no watch)
};

struct HostEvent {
    int watch        = -1;
    FolderEvent what = FolderEvent::Overflow;
    std::string name;  // Added and Removed: one host name
};

class Host {
  public:
    virtual ~Host() = default;

    // Opens a host folder to mount it (a handle for lookups only, never for reading).
    [[nodiscard]] virtual HostErrno open_folder(const std::filesystem::path& folder,
                                                UniqueFd& out) = 0;
    // Opens the folder `relative` (host names joined by '/', "" for the root itself) beneath
    // root_fd. Links are followed only while they stay beneath it: an absolute link, a `..`
    // that climbs out, or a kernel magic link is refused (EXDEV or ELOOP).
    [[nodiscard]] virtual HostErrno open_beneath(int root_fd, const std::string& relative,
                                                 UniqueFd& out) = 0;
    // The entry `name` (one host name, no '/') of the folder, a link not followed.
    [[nodiscard]] virtual HostErrno stat_entry(int folder_fd, const std::string& name,
                                               EntryStat& out)                    = 0;
    [[nodiscard]] virtual HostErrno folder_times(int folder_fd, FolderTimes& out) = 0;
    // Every entry's host name but "." and "..", in no particular order.
    [[nodiscard]] virtual HostErrno list(int folder_fd, std::vector<std::string>& names) = 0;
    // Creates the folder `name` (one host name) in the folder; refuses a name that exists.
    [[nodiscard]] virtual HostErrno make_dir(int folder_fd, const std::string& name) = 0;
    // Removes the empty folder `name` (one host name); refuses a link or a file.
    [[nodiscard]] virtual HostErrno remove_dir(int folder_fd, const std::string& name) = 0;
    // A queue for the events of watched folders, read without waiting, owned by the caller: one
    // per stand-in, so that two never read each other's events.
    [[nodiscard]] virtual HostErrno open_events(UniqueFd& queue) = 0;
    // Watches the folder's entries being made, removed and moved, and the folder itself going.
    // Each change is queued before the call that makes it returns, whoever makes it. Watching a
    // folder watched already answers its watch again. Refused (an errno) when no watch is left,
    // or on a file system whose changes may come from elsewhere unreported (network, user space).
    [[nodiscard]] virtual HostErrno watch_folder(int queue_fd, int folder_fd, int& watch) = 0;
    // Takes a watch off; its events still queued are read as usual, then Lost.
    virtual void unwatch(int queue_fd, int watch) = 0;
    // Every event queued so far, in order; none queued is no error.
    [[nodiscard]] virtual HostErrno read_events(int queue_fd, std::vector<HostEvent>& events) = 0;
    // The host's wall-clock time, the clock file times are taken from.
    [[nodiscard]] virtual int64_t now_ns() = 0;
    // How far apart two changes to a folder must be for its times to tell them apart.
    [[nodiscard]] virtual int64_t timestamp_granularity_ns(const FolderTimes& times) = 0;
};

class PosixHost final : public Host {
  public:
    [[nodiscard]] HostErrno open_folder(const std::filesystem::path& folder,
                                        UniqueFd& out) override;
    [[nodiscard]] HostErrno open_beneath(int root_fd, const std::string& relative,
                                         UniqueFd& out) override;
    [[nodiscard]] HostErrno stat_entry(int folder_fd, const std::string& name,
                                       EntryStat& out) override;
    [[nodiscard]] HostErrno folder_times(int folder_fd, FolderTimes& out) override;
    [[nodiscard]] HostErrno list(int folder_fd, std::vector<std::string>& names) override;
    [[nodiscard]] HostErrno make_dir(int folder_fd, const std::string& name) override;
    [[nodiscard]] HostErrno remove_dir(int folder_fd, const std::string& name) override;
    [[nodiscard]] HostErrno open_events(UniqueFd& queue) override;
    [[nodiscard]] HostErrno watch_folder(int queue_fd, int folder_fd, int& watch) override;
    void unwatch(int queue_fd, int watch) override;
    [[nodiscard]] HostErrno read_events(int queue_fd, std::vector<HostEvent>& events) override;
    [[nodiscard]] int64_t now_ns() override;
    [[nodiscard]] int64_t timestamp_granularity_ns(const FolderTimes& times) override;
};

}  // namespace dos
