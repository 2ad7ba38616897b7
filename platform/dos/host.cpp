#include "platform/dos/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

namespace dos {
namespace {

// One host name: never empty, never a path, never . or ..
[[nodiscard]] bool is_single_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

constexpr int64_t kNsPerSecond = 1'000'000'000;

[[nodiscard]] int64_t to_ns(const statx_timestamp& t) {
    return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + static_cast<int64_t>(t.tv_nsec);
}

// What a folder's watch asks for: its entries made, removed and moved in or out, the folder
// itself removed or moved; a directory only, and nothing of entries once unlinked.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// File systems (statfs f_type) whose entries other machines or a user-space server may change
// without a local event: a watch there would leave an index stale, so none is given.
constexpr uint32_t kGfs2Magic                      = 0x01161970;
constexpr std::array<uint32_t, 12> kUnwatchedKinds = {
    NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC,  SMB2_SUPER_MAGIC,
    FUSE_SUPER_MAGIC, V9FS_MAGIC,       CEPH_SUPER_MAGIC,  AFS_SUPER_MAGIC,
    AFS_FS_MAGIC,     CODA_SUPER_MAGIC, OCFS2_SUPER_MAGIC, kGfs2Magic,
};

// Room for one event of the longest name: a read that leaves this much free emptied the queue.
constexpr std::size_t kLargestEventBytes = sizeof(inotify_event) + NAME_MAX + 1;
constexpr std::size_t kEventBufferBytes  = 8192;

[[nodiscard]] std::optional<FolderEvent> folder_event(uint32_t mask) {
    if ((mask & IN_Q_OVERFLOW) != 0) return FolderEvent::Overflow;
    if ((mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        return FolderEvent::Lost;
    }
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) return FolderEvent::Added;
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) return FolderEvent::Removed;
    return std::nullopt;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_          = -1;
    return fd;
}

HostErrno PosixHost::open_folder(const std::filesystem::path& folder, UniqueFd& out) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

HostErrno PosixHost::open_beneath(int root_fd, const std::string& relative, UniqueFd& out) {
    open_how how{};
    how.flags        = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve      = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = relative.empty() ? "." : relative.c_str();
    // The kernel answers EAGAIN when a rename elsewhere raced the lookup; try again a little.
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root_fd, name, &how, sizeof how);
        if (fd >= 0) {
            out = UniqueFd(static_cast<int>(fd));
            return 0;
        }
        if (errno != EAGAIN) return errno;
    }
    return EAGAIN;
}

HostErrno PosixHost::stat_entry(int folder_fd, const std::string& name, EntryStat& out) {
    if (!is_single_name(name)) return EINVAL;
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        out.kind = EntryKind::Directory;
    } else if (S_ISLNK(st.st_mode)) {
        out.kind = EntryKind::Link;
    } else if (S_ISREG(st.st_mode)) {
        out.kind = EntryKind::File;
    } else {
        out.kind = EntryKind::Other;
    }
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode  = static_cast<uint64_t>(st.st_ino);
    return 0;
}

HostErrno PosixHost::folder_times(int folder_fd, FolderTimes& out) {
    struct statx stx {};
    if (::statx(folder_fd, "", AT_EMPTY_PATH, STATX_INO | STATX_CTIME | STATX_MTIME, &stx) != 0) {
        return errno;
    }
    // The same device number a stat of an entry answers, so identities compare.
    out.device    = static_cast<uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    out.inode     = stx.stx_ino;
    out.change_ns = to_ns(stx.stx_ctime);
    out.modify_ns = to_ns(stx.stx_mtime);
    return 0;
}

HostErrno PosixHost::list(int folder_fd, std::vector<std::string>& names) {
    // The handle kept for lookups cannot read; open the same folder (".") for reading.
    const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    names.clear();
    HostErrno error = 0;
    for (;;) {
        errno                    = 0;
        const struct dirent* ent = ::readdir(dir);
        if (ent == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = ent->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return error;
}

HostErrno PosixHost::make_dir(int folder_fd, const std::string& name) {
    if (!is_single_name(name)) return EINVAL;
    constexpr mode_t kMode = 0777;  // narrowed by the process's umask, as any new folder
    return ::mkdirat(folder_fd, name.c_str(), kMode) == 0 ? 0 : errno;
}

HostErrno PosixHost::remove_dir(int folder_fd, const std::string& name) {
    if (!is_single_name(name)) return EINVAL;
    return ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

HostErrno PosixHost::open_events(UniqueFd& queue) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return errno;
    queue = UniqueFd(fd);
    return 0;
}

HostErrno PosixHost::watch_folder(int queue_fd, int folder_fd, int& watch) {
    struct statfs kind {};
    if (::fstatfs(folder_fd, &kind) != 0) return errno;
    for (const uint32_t unwatched : kUnwatchedKinds) {
        if (static_cast<uint32_t>(kind.f_type) == unwatched) return EOPNOTSUPP;
    }
    // The folder by the handle already held (the kernel's name for an open descriptor), so that
    // the watch is on the very folder that was opened, not on whatever a path names now.
    const std::string handle = "/proc/self/fd/" + std::to_string(folder_fd);
    const int wd             = ::inotify_add_watch(queue_fd, handle.c_str(), kWatchedChanges);
    if (wd < 0) return errno;
    watch = wd;
    return 0;
}

void PosixHost::unwatch(int queue_fd, int watch) {
    // A watch the kernel has ended already (its folder removed) is no fault.
    static_cast<void>(::inotify_rm_watch(queue_fd, watch));
}

HostErrno PosixHost::read_events(int queue_fd, std::vector<HostEvent>& events) {
    events.clear();
    alignas(inotify_event) std::array<char, kEventBufferBytes> buffer{};
    for (;;) {
        const ssize_t got = ::read(queue_fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN ? 0 : errno;
        }
        const auto bytes = static_cast<std::size_t>(got);
        std::size_t at   = 0;
        while (at + sizeof(inotify_event) <= bytes) {
            inotify_event head{};
            std::memcpy(&head, buffer.data() + at, sizeof head);
            const char* name = buffer.data() + at + sizeof head;
            at += sizeof head + head.len;
            const std::optional<FolderEvent> what = folder_event(head.mask);
            if (!what) continue;
            HostEvent& event = events.emplace_back();
            event.watch      = head.wd;
            event.what       = *what;
            event.name.assign(name, ::strnlen(name, head.len));
        }
        // A read hands over every queued event that fits: room left for the longest means that
        // the queue was empty.
        if (buffer.size() - bytes >= kLargestEventBytes) return 0;
    }
}

int64_t PosixHost::now_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + static_cast<int64_t>(ts.tv_nsec);
}

int64_t PosixHost::timestamp_granularity_ns(const FolderTimes& times) {
    // File times are stamped from the kernel's coarse clock; a file system that keeps whole
    // seconds (or FAT's two) shows no nanoseconds at all. Twice the step leaves a margin.
    if (times.change_ns % kNsPerSecond == 0 && times.modify_ns % kNsPerSecond == 0) {
        return 2 * kNsPerSecond;
    }
    timespec res{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &res);
    const int64_t step =
        static_cast<int64_t>(res.tv_sec) * kNsPerSecond + static_cast<int64_t>(res.tv_nsec);
    return 2 * step;
}

}  // namespace dos
