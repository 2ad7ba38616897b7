#include "platform/dos/host_dos.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <compare>
#include <cstring>
#include <map>
#include <optional>
#include <set>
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
// Folder indexes kept before they are all dropped, with their watches (each is read again on
// its next use).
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

constexpr int kNoWatch = -1;

[[nodiscard]] char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Host names in the order DOS sees them: by the DOS name each shows as (its letters in upper
// case), then byte by byte. A DOS name's run then starts with the entry it shows: upper-case
// letters sort before lower-case ones, so the name already in upper case comes first, else the
// lowest in byte order.
struct DosOrder {
    [[nodiscard]] bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto fa = static_cast<unsigned char>(fold(a[i]));
            const auto fb = static_cast<unsigned char>(fold(b[i]));
            if (fa != fb) return fa < fb;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
};

// One folder's entries as DOS sees them. With a watch, its events keep the index exact; without
// one, it is valid while the folder's times are those recorded.
struct FolderIndex {
    int watch = kNoWatch;
    FolderTimes times;
    // False when the folder's last change was within the timestamp granularity of the moment
    // it was read: a further change could leave the times as they are, so it is read again.
    bool trusted = false;
    // Every visible entry, each DOS name's contenders together, so that when the one it shows
    // goes, the next is known.
    std::set<std::string, DosOrder> host_names;

    // The host entry that shows as the canonical DOS name, if any.
    [[nodiscard]] std::optional<std::string> find(const std::string& dos_name) const {
        const auto first = host_names.lower_bound(dos_name);
        if (first == host_names.end() || first->size() != dos_name.size()) return std::nullopt;
        for (std::size_t i = 0; i < dos_name.size(); ++i) {
            if (fold((*first)[i]) != dos_name[i]) return std::nullopt;
        }
        return *first;
    }
};

// A folder reached on a drive: a handle, the host path beneath the drive's root, and what has
// been learned of it during this call.
struct Folder {
    UniqueFd owned;        // the handle, when it was opened for this folder alone
    int fd = -1;           // the handle (owned, or the drive's root)
    std::string relative;  // "" for the root
    std::optional<Identity> identity;
    std::optional<FolderTimes> times;
};

[[nodiscard]] std::string_view path_text(const Registers& regs) {
    return regs.ds_dx == nullptr ? std::string_view{} : std::string_view{regs.ds_dx};
}

}  // namespace

class HostDos::Impl {
  public:
    explicit Impl(std::shared_ptr<Host> host) : host_(std::move(host)) {}

    void mount(char letter, const std::filesystem::path& folder);
    // A call begins: changes queued since the last are read when an index is first used.
    void begin_call() { drained_ = false; }

    [[nodiscard]] Answer make_dir(std::string_view text);
    [[nodiscard]] Answer remove_dir(std::string_view text);
    [[nodiscard]] Answer change_dir(std::string_view text, uint16_t ax);
    [[nodiscard]] Answer current_dir(uint8_t dl, char* buffer) const;
    [[nodiscard]] Answer select_drive(uint8_t dl, uint16_t ax);
    [[nodiscard]] Answer current_drive(uint16_t ax) const;

  private:
    // The host entry that shows as DOS name `name` in the folder: the exact name first, else
    // the folder's index (at once, when a watch keeps it exact and `status` is not wanted).
    // No host_name and 0: there is none. `status`, when given, receives the entry's.
    HostErrno find_entry(Folder& folder, const std::string& name,
                         std::optional<std::string>& host_name, EntryStat* status);
    // The folder's index when a watch keeps it exact, else nullptr (error set on a host error).
    const FolderIndex* watched_index(Folder& folder, HostErrno& error);
    // The folder's index, read again unless it is watched, or valid and trusted; nullptr on a
    // host error.
    const FolderIndex* index_of(Folder& folder, HostErrno& error);
    const FolderIndex* read_index(int folder_fd, Identity id, const FolderTimes& times,
                                  HostErrno& error);
    // A watch for the folder about to be read, or kNoWatch when the host gives none.
    int watch(int folder_fd);
    // Applies the events queued since the last call, once per call.
    void drain();
    void apply(const HostEvent& event);
    void drop(std::map<Identity, FolderIndex>::iterator index);
    void drop_all();
    HostErrno learn_times(Folder& folder);
    // Opens the first `count` names of a drive's path as folders, from its root down.
    HostErrno open_path(uint8_t drive, const std::vector<std::string>& names, std::size_t count,
                        Folder& out);
    [[nodiscard]] bool is_current_dir_folder(Identity folder);
    [[nodiscard]] bool is_drive_root(Identity folder);
    [[nodiscard]] std::optional<Identity> identity_of(int folder_fd);
    [[nodiscard]] std::optional<Identity> root_identity(uint8_t drive);

    std::shared_ptr<Host> host_;
    std::array<UniqueFd, kDriveLetters> roots_;
    // A root's handle holds its folder, so the folder's identity never changes.
    std::array<std::optional<Identity>, kDriveLetters> root_ids_;
    DriveState drives_;
    std::map<Identity, FolderIndex> indexes_;
    UniqueFd events_;                  // the queue the watches report to, once opened
    std::map<int, Identity> watched_;  // each live watch, and the folder whose index it keeps
    std::vector<HostEvent> pending_;   // read, then applied
    bool drained_ = false;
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
    root_ids_[number]       = identity_of(root.get());  // else learned on first use
    roots_[number]          = std::move(root);
    drives_.mounted[number] = true;
    drives_.current_dir[number].clear();
}

HostErrno HostDos::Impl::find_entry(Folder& folder, const std::string& name,
                                    std::optional<std::string>& host_name, EntryStat* status) {
    host_name.reset();
    HostErrno error = 0;
    if (status == nullptr) {
        const FolderIndex* watched = watched_index(folder, error);
        if (error != 0) return error;
        if (watched != nullptr) {
            host_name = watched->find(name);
            return 0;
        }
    }
    EntryStat exact;
    error = host_->stat_entry(folder.fd, name, exact);
    if (error == 0) {
        host_name = name;  // already upper case: it wins over any other that folds to it
        if (status != nullptr) *status = exact;
        return 0;
    }
    if (error != ENOENT) return error;
    const FolderIndex* index = index_of(folder, error);
    if (index == nullptr) return error;
    host_name = index->find(name);
    if (host_name && status != nullptr) {
        error = host_->stat_entry(folder.fd, *host_name, *status);
        if (error != 0) host_name.reset();
    }
    return error;
}

const FolderIndex* HostDos::Impl::watched_index(Folder& folder, HostErrno& error) {
    error = 0;
    if (watched_.empty()) return nullptr;
    if (!folder.identity) {
        error = learn_times(folder);
        if (error != 0) return nullptr;
    }
    const auto watched = [&]() -> const FolderIndex* {
        const auto found = indexes_.find(*folder.identity);
        return found != indexes_.end() && found->second.watch != kNoWatch ? &found->second
                                                                          : nullptr;
    };
    // Only an index about to be used needs the events; they may drop it.
    if (watched() == nullptr) return nullptr;
    drain();
    return watched();
}

const FolderIndex* HostDos::Impl::index_of(Folder& folder, HostErrno& error) {
    const FolderIndex* watched = watched_index(folder, error);
    if (watched != nullptr || error != 0) return watched;
    if (!folder.times) {
        error = learn_times(folder);
        if (error != 0) return nullptr;
    }
    const FolderTimes& times = *folder.times;
    const Identity id{times.device, times.inode};
    const auto found = indexes_.find(id);
    if (found != indexes_.end() && found->second.watch == kNoWatch && found->second.trusted &&
        found->second.times.change_ns == times.change_ns &&
        found->second.times.modify_ns == times.modify_ns) {
        return &found->second;
    }
    return read_index(folder.fd, id, times, error);
}

const FolderIndex* HostDos::Impl::read_index(int folder_fd, Identity id, const FolderTimes& times,
                                             HostErrno& error) {
    if (indexes_.find(id) == indexes_.end() && indexes_.size() >= kIndexedFoldersKept) {
        drop_all();
    }
    // The watch first, the listing after: a change made while the folder is read is queued,
    // and applied over the listing at the next use (applying it twice changes nothing).
    const int watch_id = watch(folder_fd);
    // The moment is taken before the folder is read: a change after it gets later times.
    const int64_t now_ns = host_->now_ns();
    std::vector<std::string> names;
    error = host_->list(folder_fd, names);
    if (error != 0) {
        if (watch_id != kNoWatch) host_->unwatch(events_.get(), watch_id);
        return nullptr;
    }
    FolderIndex index;
    index.watch   = watch_id;
    index.times   = times;
    index.trusted = now_ns - std::max(times.change_ns, times.modify_ns) >=
                    host_->timestamp_granularity_ns(times);
    // In order first: each entry then goes in at the end, without a search through the rest.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !visible_name(name); }),
                names.end());
    std::sort(names.begin(), names.end(), DosOrder{});
    for (std::string& host_name : names) {
        index.host_names.insert(index.host_names.end(), std::move(host_name));
    }
    FolderIndex& kept = indexes_[id];
    kept              = std::move(index);
    if (watch_id != kNoWatch) watched_[watch_id] = id;
    return &kept;
}

int HostDos::Impl::watch(int folder_fd) {
    if (!events_.valid() && host_->open_events(events_) != 0) return kNoWatch;
    int watch_id = kNoWatch;
    if (host_->watch_folder(events_.get(), folder_fd, watch_id) != 0) return kNoWatch;
    // A watch answered again is this very folder's: whatever index it kept is read afresh.
    const auto again = watched_.find(watch_id);
    if (again != watched_.end()) {
        indexes_.erase(again->second);
        watched_.erase(again);
    }
    return watch_id;
}

void HostDos::Impl::drain() {
    if (drained_ || watched_.empty()) return;
    drained_ = true;
    if (host_->read_events(events_.get(), pending_) != 0) {
        drop_all();  // events that cannot be read are events lost
        return;
    }
    for (const HostEvent& event : pending_) apply(event);
}

void HostDos::Impl::apply(const HostEvent& event) {
    if (event.what == FolderEvent::Overflow) {
        drop_all();
        return;
    }
    const auto watched = watched_.find(event.watch);
    if (watched == watched_.end()) return;  // a watch taken off already
    const auto index = indexes_.find(watched->second);
    if (index == indexes_.end()) {
        watched_.erase(watched);
        return;
    }
    switch (event.what) {
        case FolderEvent::Added:
            if (visible_name(event.name)) index->second.host_names.insert(event.name);
            break;
        case FolderEvent::Removed: index->second.host_names.erase(event.name); break;
        case FolderEvent::Lost: drop(index); break;
        case FolderEvent::Overflow: break;
    }
}

void HostDos::Impl::drop(std::map<Identity, FolderIndex>::iterator index) {
    if (index->second.watch != kNoWatch) {
        host_->unwatch(events_.get(), index->second.watch);
        watched_.erase(index->second.watch);
    }
    indexes_.erase(index);
}

void HostDos::Impl::drop_all() {
    for (const auto& [watch_id, id] : watched_) host_->unwatch(events_.get(), watch_id);
    watched_.clear();
    indexes_.clear();
}

HostErrno HostDos::Impl::learn_times(Folder& folder) {
    FolderTimes times;
    const HostErrno error = host_->folder_times(folder.fd, times);
    if (error != 0) return error;
    folder.times    = times;
    folder.identity = Identity{times.device, times.inode};
    return 0;
}

HostErrno HostDos::Impl::open_path(uint8_t drive, const std::vector<std::string>& names,
                                   std::size_t count, Folder& out) {
    const int root_fd = roots_[drive].get();
    Folder folder;
    folder.identity = root_identity(drive);
    HostErrno error = 0;
    if (count == 0) {
        // A call that works in the root opens it as it opens any other folder, so that a host
        // that refuses the folder is answered as such.
        error = host_->open_beneath(root_fd, folder.relative, folder.owned);
        if (error != 0) return error;
        folder.fd = folder.owned.get();
        out       = std::move(folder);
        return 0;
    }
    folder.fd = root_fd;  // only to look the first name up in
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::string> host_name;
        error = find_entry(folder, names[i], host_name, nullptr);
        if (error != 0) return error;
        if (!host_name) return ENOENT;
        // Always from the drive's root, so that the kernel measures every link against the
        // drive and not against the folder that holds it.
        Folder next;
        next.relative = folder.relative.empty() ? *host_name : folder.relative + '/' + *host_name;
        error         = host_->open_beneath(root_fd, next.relative, next.owned);
        if (error != 0) return error;
        next.fd = next.owned.get();
        folder  = std::move(next);
    }
    out = std::move(folder);
    return 0;
}

std::optional<Identity> HostDos::Impl::identity_of(int folder_fd) {
    FolderTimes times;
    if (host_->folder_times(folder_fd, times) != 0) return std::nullopt;
    return Identity{times.device, times.inode};
}

std::optional<Identity> HostDos::Impl::root_identity(uint8_t drive) {
    if (!root_ids_[drive]) root_ids_[drive] = identity_of(roots_[drive].get());
    return root_ids_[drive];
}

bool HostDos::Impl::is_current_dir_folder(Identity folder) {
    for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
        if (!drives_.mounted[drive]) continue;
        const std::vector<std::string>& names = drives_.current_dir[drive];
        if (names.empty()) {
            if (root_identity(drive) == folder) return true;
            continue;
        }
        Folder current;
        if (open_path(drive, names, names.size(), current) != 0) continue;
        if (identity_of(current.fd) == folder) return true;
    }
    return false;
}

bool HostDos::Impl::is_drive_root(Identity folder) {
    for (uint8_t drive = 0; drive < kDriveCount; ++drive) {
        if (drives_.mounted[drive] && root_identity(drive) == folder) return true;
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
    error = find_entry(parent, names.back(), existing, nullptr);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    if (existing) return failure(Error::AccessDenied);
    // The canonical upper-case name, in the very folder that was checked.
    error = host_->make_dir(parent.fd, names.back());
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
        const std::optional<Identity> root = root_identity(path->drive);
        if (root && is_current_dir_folder(*root)) return failure(Error::RemoveCurrentDir);
        return failure(Error::AccessDenied);
    }

    const std::vector<std::string>& names = path->components;
    Folder parent;
    HostErrno error = open_path(path->drive, names, names.size() - 1, parent);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    std::optional<std::string> host_name;
    EntryStat entry;
    error = find_entry(parent, names.back(), host_name, &entry);
    if (error != 0) return failure(from_host_errno(kFunction, error));
    if (!host_name) return failure(Error::PathNotFound);
    // A file, a device node, or a link (whose target is never removed in its place).
    if (entry.kind != EntryKind::Directory) return failure(Error::AccessDenied);

    const Identity folder{entry.device, entry.inode};
    if (is_current_dir_folder(folder)) return failure(Error::RemoveCurrentDir);
    if (is_drive_root(folder)) return failure(Error::AccessDenied);
    error = host_->remove_dir(parent.fd, *host_name);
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
    impl_->begin_call();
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
