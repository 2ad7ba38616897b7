#include "platform/dos/host_dos.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <compare>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/path.h"

namespace dos {
namespace {

// AX as MS-DOS leaves it after a success (callers must look at the carry flag alone).
constexpr uint16_t kAxAfterMakeOrRemove = 0x0005;  // 39h, 3Ah
constexpr uint16_t kAxAfterCurrentDir   = 0x0100;  // 47h
constexpr uint8_t kDriveCount           = static_cast<uint8_t>(kDriveLetters);
// 47h's buffer: the directory without drive or leading backslash, and a NUL.
constexpr std::size_t kCurrentDirBytes = 64;
// Folder indexes kept before they are all dropped (each is rebuilt on its next use).
constexpr std::size_t kIndexedFoldersKept = 4096;

// What one service hands to the shared exit of int21.
struct Answer {
    bool carry  = false;
    uint16_t ax = 0;
};

[[nodiscard]] Answer failure(Error error) { return {true, static_cast<uint16_t>(error)}; }
[[nodiscard]] Answer success(uint16_t ax) { return {false, ax}; }
[[nodiscard]] uint16_t with_al(uint16_t ax, uint8_t al) {
    return static_cast<uint16_t>((ax & 0xFF00U) | al);
}

// A host folder by its identity on the host, whichever drive and path reach it.
struct Identity {
    uint64_t device                                           = 0;
    uint64_t inode                                            = 0;
    friend auto operator<=>(const Identity&, const Identity&) = default;
};

// One folder's entries by DOS name, valid while the folder's times are those recorded.
struct FolderIndex {
    FolderTimes times;
    // False when the folder's last change was within the timestamp granularity of the moment
    // it was read: a further change could leave the times as they are, so it is read again.
    bool trusted = false;
    std::map<std::string, std::string> host_names;  // DOS name -> the host entry it shows
};

// A folder reached on a drive: a handle and the host path beneath the drive's root.
struct Folder {
    UniqueFd fd;
    std::string relative;  // "" for the root
};

[[nodiscard]] std::string_view path_text(const Registers& regs) {
    return regs.ds_dx == nullptr ? std::string_view{} : std::string_view{regs.ds_dx};
}

}  // namespace

class HostDos::Impl {
  public:
    explicit Impl(std::shared_ptr<Host> host) : host_(std::move(host)) {}

    void mount(char letter, const std::filesystem::path& folder);

    [[nodiscard]] Answer make_dir(std::string_view text);
    [[nodiscard]] Answer remove_dir(std::string_view text);
    [[nodiscard]] Answer change_dir(std::string_view text, uint16_t ax);
    [[nodiscard]] Answer current_dir(uint8_t dl, char* buffer) const;
    [[nodiscard]] Answer select_drive(uint8_t dl, uint16_t ax);
    [[nodiscard]] Answer current_drive(uint16_t ax) const;

  private:
    // The host entry that shows as DOS name `name` in the folder: the exact name first, else
    // the folder's index. No host_name and 0: there is none.
    HostErrno find_entry(const Folder& folder, const std::string& name,
                         std::optional<std::string>& host_name);
    // The folder's index, read again unless it is valid and trusted; nullptr on a host error.
    const FolderIndex* index_of(int folder_fd, HostErrno& error);
    // Opens the first `count` names of a drive's path as folders, from its root down.
    HostErrno open_path(uint8_t drive, const std::vector<std::string>& names, std::size_t count,
                        Folder& out);
    [[nodiscard]] bool is_current_dir_folder(Identity folder);
    [[nodiscard]] bool is_drive_root(Identity folder);
    [[nodiscard]] std::optional<Identity> identity_of(int folder_fd);

    std::shared_ptr<Host> host_;
    std::array<UniqueFd, kDriveLetters> roots_;
    DriveState drives_;
    std::map<Identity, FolderIndex> indexes_;
};

void HostDos::Impl::mount(char letter, const std::filesystem::path& folder) {
    const char upper =
        (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper > 'Z') {
        throw MountError("drive letter '" + std::string(1, letter) + "' is not a letter A-Z");
    }
    const std::string drive = std::string(1, upper) + ":";
    const auto number       = static_cast<uint8_t>(upper - 'A');
    if (drives_.mounted[number]) throw MountError("drive " + drive + " is mounted already");

    UniqueFd root;
    const HostErrno error = host_->open_folder(folder, root);
    if (error == ENOENT) {
        throw MountError("folder " + folder.string() + " for drive " + drive + " does not exist");
    }
    if (error == ENOTDIR) {
        throw MountError("folder " + folder.string() + " for drive " + drive +
                         " is not a directory");
    }
    if (error != 0) {
        throw MountError("folder " + folder.string() + " for drive " + drive +
                         " cannot be opened: " + std::strerror(error));
    }
    roots_[number]          = std::move(root);
    drives_.mounted[number] = true;
    drives_.current_dir[number].clear();
}

HostErrno HostDos::Impl::find_entry(const Folder& folder, const std::string& name,
                                    std::optional<std::string>& host_name) {
    host_name.reset();
    EntryStat exact;
    const HostErrno error = host_->stat_entry(folder.fd.get(), name, exact);
    if (error == 0) {
        host_name = name;  // already upper case: it wins over any other that folds to it
        return 0;
    }
    if (error != ENOENT) return error;
    HostErrno index_error    = 0;
    const FolderIndex* index = index_of(folder.fd.get(), index_error);
    if (index == nullptr) return index_error;
    const auto found = index->host_names.find(name);
    if (found != index->host_names.end()) host_name = found->second;
    return 0;
}

const FolderIndex* HostDos::Impl::index_of(int folder_fd, HostErrno& error) {
    FolderTimes times;
    error = host_->folder_times(folder_fd, times);
    if (error != 0) return nullptr;
    const Identity id{times.device, times.inode};
    const auto found = indexes_.find(id);
    if (found != indexes_.end() && found->second.trusted &&
        found->second.times.change_ns == times.change_ns &&
        found->second.times.modify_ns == times.modify_ns) {
        return &found->second;
    }

    // The moment is taken before the folder is read: a change after it gets later times.
    const int64_t now_ns = host_->now_ns();
    std::vector<std::string> names;
    error = host_->list(folder_fd, names);
    if (error != 0) return nullptr;
    FolderIndex index;
    index.times   = times;
    index.trusted = now_ns - std::max(times.change_ns, times.modify_ns) >=
                    host_->timestamp_granularity_ns(times);
    for (std::string& host_name : names) {
        std::optional<std::string> dos_name = visible_name(host_name);
        if (!dos_name) continue;
        // Where several fold to one name: the one already in upper case, else the lowest in
        // byte order. Upper-case letters sort before lower-case ones, so the lowest is both.
        auto [slot, inserted] = index.host_names.try_emplace(*dos_name, host_name);
        if (!inserted && host_name < slot->second) slot->second = std::move(host_name);
    }
    if (found == indexes_.end() && indexes_.size() >= kIndexedFoldersKept) indexes_.clear();
    FolderIndex& kept = indexes_[id];
    kept              = std::move(index);
    return &kept;
}

HostErrno HostDos::Impl::open_path(uint8_t drive, const std::vector<std::string>& names,
                                   std::size_t count, Folder& out) {
    const int root_fd = roots_[drive].get();
    Folder folder;
    HostErrno error = host_->open_beneath(root_fd, folder.relative, folder.fd);
    if (error != 0) return error;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::string> host_name;
        error = find_entry(folder, names[i], host_name);
        if (error != 0) return error;
        if (!host_name) return ENOENT;
        // Always from the drive's root, so that the kernel measures every link against the
        // drive and not against the folder that holds it.
        Folder next;
        next.relative = folder.relative.empty() ? *host_name : folder.relative + '/' + *host_name;
        error         = host_->open_beneath(root_fd, next.relative, next.fd);
        if (error != 0) return error;
        folder = std::move(next);
    }
    out = std::move(folder);
    return 0;
}

std::optional<Identity> HostDos::Impl::identity_of(int folder_fd) {
    FolderTimes times;
    if (host_->folder_times(folder_fd, times) != 0) return std::nullopt;
    return Identity{times.device, times.inode};
}

bool HostDos::Impl::is_current_dir_folder(Identity folder) {
    for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
        if (!drives_.mounted[drive]) continue;
        const std::vector<std::string>& names = drives_.current_dir[drive];
        Folder current;
        if (open_path(drive, names, names.size(), current) != 0) continue;
        if (identity_of(current.fd.get()) == folder) return true;
    }
    return false;
}

bool HostDos::Impl::is_drive_root(Identity folder) {
    for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
        if (drives_.mounted[drive] && identity_of(roots_[drive].get()) == folder) return true;
    }
    return false;
}

Answer HostDos::Impl::make_dir(std::string_view text) {
    constexpr Function kFunction            = Function::MakeDir;
    const std::optional<CanonicalPath> path = canonicalise(text, drives_);
    if (!path) return failure(Error::PathNotFound);
    if (names_device(*path)) return failure(Error::AccessDenied);
    if (path->bytes() > kMaxPathBytes) return failure(Error::AccessDenied);
    if (path->is_root()) return failure(Error::AccessDenied);

    const std::vector<std::string>& names = path->components;
    Folder parent;
    HostErrno error = open_path(path->drive, names, names.size() - 1, parent);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    std::optional<std::string> existing;
    error = find_entry(parent, names.back(), existing);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    if (existing) return failure(Error::AccessDenied);
    // The canonical upper-case name, in the very folder that was checked.
    error = host_->make_dir(parent.fd.get(), names.back());
    if (error != 0) return failure(from_host_errno(kFunction, error));
    return success(kAxAfterMakeOrRemove);
}

Answer HostDos::Impl::remove_dir(std::string_view text) {
    constexpr Function kFunction            = Function::RemoveDir;
    const std::optional<CanonicalPath> path = canonicalise(text, drives_);
    if (!path) return failure(Error::PathNotFound);
    if (names_device(*path)) return failure(Error::AccessDenied);

    // Current directories come first: the drive's own by canonical text, even when the host
    // has lost it, then any drive's by the host folder it names.
    if (path->components == drives_.current_dir[path->drive]) {
        return failure(Error::RemoveCurrentDir);
    }
    if (path->is_root()) {
        const std::optional<Identity> root = identity_of(roots_[path->drive].get());
        if (root && is_current_dir_folder(*root)) return failure(Error::RemoveCurrentDir);
        return failure(Error::AccessDenied);
    }

    const std::vector<std::string>& names = path->components;
    Folder parent;
    HostErrno error = open_path(path->drive, names, names.size() - 1, parent);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    std::optional<std::string> host_name;
    error = find_entry(parent, names.back(), host_name);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    if (!host_name) return failure(Error::PathNotFound);
    EntryStat entry;
    error = host_->stat_entry(parent.fd.get(), *host_name, entry);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    // A file, a device node, or a link (whose target is never removed in its place).
    if (entry.kind != EntryKind::Directory) return failure(Error::AccessDenied);

    const Identity folder{entry.device, entry.inode};
    if (is_current_dir_folder(folder)) return failure(Error::RemoveCurrentDir);
    if (is_drive_root(folder)) return failure(Error::AccessDenied);
    error = host_->remove_dir(parent.fd.get(), *host_name);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    return success(kAxAfterMakeOrRemove);
}

Answer HostDos::Impl::change_dir(std::string_view text, uint16_t ax) {
    constexpr Function kFunction            = Function::ChangeDir;
    const std::optional<CanonicalPath> path = canonicalise(text, drives_);
    if (!path) return failure(Error::PathNotFound);
    if (names_device(*path)) return failure(Error::PathNotFound);
    if (path->bytes() > kMaxPathBytes) return failure(Error::PathNotFound);

    Folder folder;
    const HostErrno error =
        open_path(path->drive, path->components, path->components.size(), folder);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    drives_.current_dir[path->drive] = path->components;
    return success(with_al(ax, 0));
}

Answer HostDos::Impl::current_dir(uint8_t dl, char* buffer) const {
    const unsigned drive = dl == 0 ? drives_.current_drive : dl - 1U;
    if (drive >= kDriveLetters || !drives_.mounted[drive]) return failure(Error::InvalidDrive);
    if (buffer != nullptr) {
        const CanonicalPath path{static_cast<uint8_t>(drive), drives_.current_dir[drive]};
        const std::string directory = path.directory();
        const std::size_t length    = std::min(directory.size(), kCurrentDirBytes - 1);
        std::memcpy(buffer, directory.data(), length);
        buffer[length] = '\0';
    }
    return success(kAxAfterCurrentDir);
}

Answer HostDos::Impl::select_drive(uint8_t dl, uint16_t ax) {
    if (dl < kDriveCount && drives_.mounted[dl]) drives_.current_drive = dl;
    return success(with_al(ax, kDriveCount));
}

Answer HostDos::Impl::current_drive(uint16_t ax) const {
    return success(with_al(ax, drives_.current_drive));
}

HostDos::HostDos() : HostDos(std::make_shared<PosixHost>()) {}

HostDos::HostDos(std::shared_ptr<Host> host) {
    if (host == nullptr) throw std::invalid_argument("HostDos needs a host layer");
    impl_ = std::make_unique<Impl>(std::move(host));
}

HostDos::~HostDos() = default;

void HostDos::mount(char letter, const std::filesystem::path& folder) {
    impl_->mount(letter, folder);
}

void HostDos::int21(Registers& regs) {
    const auto function = static_cast<Function>(regs.ah());
    Answer answer;
    switch (function) {
        case Function::SelectDrive: answer = impl_->select_drive(regs.dl(), regs.ax); break;
        case Function::CurrentDrive: answer = impl_->current_drive(regs.ax); break;
        case Function::MakeDir: answer = impl_->make_dir(path_text(regs)); break;
        case Function::RemoveDir: answer = impl_->remove_dir(path_text(regs)); break;
        case Function::ChangeDir: answer = impl_->change_dir(path_text(regs), regs.ax); break;
        case Function::GetCurrentDir: answer = impl_->current_dir(regs.dl(), regs.ds_si); break;
        default: answer = failure(Error::InvalidFunction); break;
    }
    // The one exit: carry, and AX; an error only as the function's list lets it through.
    regs.carry = answer.carry;
    regs.ax    = answer.carry
                     ? static_cast<uint16_t>(allowed_error(function, static_cast<Error>(answer.ax)))
                     : answer.ax;
}

}  // namespace dos
