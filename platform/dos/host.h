// The host operations the DOS stand-in is built on, behind one small interface, so that a layer
// can stand between the stand-in and the host (to refuse, fail or hold time still in a test).
// PosixHost is the real one: every lookup beneath a drive goes through the kernel's confinement
// (openat2 with RESOLVE_BENEATH), never through a host path the stand-in has put together.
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
    [[nodiscard]] int64_t now_ns() override;
    [[nodiscard]] int64_t timestamp_granularity_ns(const FolderTimes& times) override;
};

}  // namespace dos
