#include "platform/dos/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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
