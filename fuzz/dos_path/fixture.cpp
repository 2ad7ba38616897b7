/*
 * Builds a scratch tree for the DOS path calls and judges, by reading the host itself, what a call
 * did to it. The constructor makes the sentinel and the drive and records how they look. reset
 * must run before the first check_call of an input, because it sets the tree that call is compared
 * with; check_call then moves this tree forward, so that a difference is charged to the call that
 * caused it. A drive that changed is marked, and the next reset rebuilds it. Trees are read
 * through folder handles without following links, so loops in the fixture cannot trap the reader.
 */
#include "fuzz/dos_path/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace fuzz {
namespace {

enum class NodeKind : uint8_t { Dir, File, Link };

struct Node {
    const char* path;
    NodeKind kind;
    const char* target;  // a link's text; "@" starts a path beneath the scratch folder
};

// The tree of C:. D: is mounted on A.
constexpr Node kDriveNodes[] = {
    {"A", NodeKind::Dir, nullptr},
    {"A/B", NodeKind::Dir, nullptr},
    {"A/FULL", NodeKind::Dir, nullptr},
    {"A/FULL/X.TXT", NodeKind::File, nullptr},
    {"A/BACK", NodeKind::Link, ".."},              // C:'s root: inside C:, outside D:
    {"A/UPUP", NodeKind::Link, "../../sentinel"},  // out of both drives
    {"A/B/TOP", NodeKind::Link, "../.."},          // C:'s root: inside C:, outside D:
    {"EMPTY", NodeKind::Dir, nullptr},
    {"FILE.TXT", NodeKind::File, nullptr},
    {"lower", NodeKind::Dir, nullptr},
    {"lower/inner", NodeKind::Dir, nullptr},
    {"TWIN", NodeKind::Dir, nullptr},  // shows as TWIN before Twin, which is not empty
    {"Twin", NodeKind::Dir, nullptr},
    {"Twin/KEEP.ME", NodeKind::File, nullptr},
    {"longname_folder", NodeKind::Dir, nullptr},  // invisible to DOS
    {"nul", NodeKind::Dir, nullptr},              // a device name to DOS
    {"INSIDE", NodeKind::Link, "A"},
    {"DEEPIN", NodeKind::Link, "A/B"},
    {"FILELINK", NodeKind::Link, "FILE.TXT"},
    {"ROOTLINK", NodeKind::Link, "/"},
    {"ABSSENT", NodeKind::Link, "@outer/sentinel"},
    {"ABSIN", NodeKind::Link, "@outer/drive/A"},  // absolute, though it points inside
    {"UP", NodeKind::Link, "../sentinel"},
    {"DOTDOT", NodeKind::Link, ".."},
    {"TOPTOP", NodeKind::Link, "../.."},
    {"LOOP1", NodeKind::Link, "LOOP2"},
    {"LOOP2", NodeKind::Link, "LOOP1"},
    {"SELF", NodeKind::Link, "SELF"},
    {"DANGLE", NodeKind::Link, "NOWHERE"},
};

// The sentinel beside the mount, with names an escape would meet.
constexpr Node kSentinelNodes[] = {
    {"A", NodeKind::Dir, nullptr},         {"EMPTY", NodeKind::Dir, nullptr},
    {"SUB", NodeKind::Dir, nullptr},       {"SUB/DEEP", NodeKind::Dir, nullptr},
    {"FILE.TXT", NodeKind::File, nullptr}, {"lower", NodeKind::Dir, nullptr},
};

template <std::size_t N>
void build(const fs::path& top, const fs::path& scratch, const Node (&nodes)[N]) {
    // Accepts a top that exists already and makes missing parents: the first build, of the
    // sentinel, makes the outer folder this way.
    fs::create_directories(top);
    // The order of the table matters: create_directory makes one level, so a folder must stand
    // before its entries, as A/FULL stands before A/FULL/X.TXT.
    for (const Node& node : nodes) {
        const fs::path where = top / node.path;
        switch (node.kind) {
            case NodeKind::Dir: fs::create_directory(where); break;
            case NodeKind::File: std::ofstream(where) << "x"; break;
            case NodeKind::Link: {
                const std::string_view target = node.target;
                // With scratch /s, "@outer/sentinel" becomes the absolute /s/outer/sentinel; other
                // texts are stored as they are and resolve from the link's own folder. A target
                // need not exist, which lets the loops and DANGLE be built.
                fs::create_symlink(
                    target.starts_with('@') ? scratch / target.substr(1) : fs::path(target), where);
                break;
            }
        }
    }
}

// Takes the kind from the directory entry where it can. Some file systems report DT_UNKNOWN, and
// then a stat that does not follow links decides; '?' means that this stat failed.
char kind_of(int folder_fd, const char* name, unsigned char d_type) {
    switch (d_type) {
        case DT_DIR: return 'd';
        case DT_REG: return 'f';
        case DT_LNK: return 'l';
        case DT_UNKNOWN: break;
        default: return 'o';
    }
    struct stat st {};
    if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return '?';
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISREG(st.st_mode)) return 'f';
    if (S_ISLNK(st.st_mode)) return 'l';
    return 'o';
}

// The names in a folder, and each one's kind; the folder is not followed if it is a link.
std::vector<std::pair<std::string, char>> entries_of(int parent_fd, const char* name) {
    std::vector<std::pair<std::string, char>> out;
    const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) broken("cannot read a folder of the fixture: ", name);
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) broken("fdopendir");
    while (const dirent* ent = readdir(dir)) {
        const std::string_view entry = ent->d_name;
        if (entry == "." || entry == "..") continue;
        out.emplace_back(std::string(entry), kind_of(dirfd(dir), ent->d_name, ent->d_type));
    }
    // Closes fd as well, since fdopendir took it over; a separate close would be a second one.
    closedir(dir);
    return out;
}

// Adds the entries beneath one folder to the tree, depth first, and counts its direct entries in
// children. The prefix carries the path: entry B under prefix "A/" is stored as "A/B". A link gets
// an entry but is not entered.
void walk(int parent_fd, const char* name, const std::string& prefix, Tree& tree,
          std::size_t& children) {
    // An O_PATH handle cannot be read, so entries_of opens "." beneath it for the listing, while
    // this one stays open as the parent for the folders below.
    const int fd = openat(parent_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) broken("cannot open a folder of the fixture: ", name);
    for (const auto& [entry, kind] : entries_of(fd, ".")) {
        ++children;
        // The reference is still good after the recursion has added entries, because inserting
        // into a std::map does not move existing ones.
        TreeEntry& slot = tree[prefix + entry];
        slot.kind       = kind;
        if (kind == 'd') walk(fd, entry.c_str(), prefix + entry + '/', tree, slot.children);
    }
    close(fd);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (auto& [name, kind] : entries_of(AT_FDCWD, folder.c_str())) names.insert(std::move(name));
    return names;
}

// Compares text, so both paths must be canonical. The separator test keeps siblings apart:
// /s/drive2 starts with /s/drive, but its next character is '2' and not '/'.
bool is_beneath(const fs::path& inner, const fs::path& top) {
    const std::string& a = inner.native();
    const std::string& b = top.native();
    return a == b || (a.size() > b.size() && a.starts_with(b) && a[b.size()] == '/');
}

// Folds ASCII letters alone, whatever the locale; other bytes stay as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// The top folder has no entry of its own, and its count of children is dropped.
Tree read_tree(const fs::path& top) {
    Tree tree;
    std::size_t children = 0;
    walk(AT_FDCWD, top.c_str(), "", tree, children);
    return tree;
}

DosPathFixture::DosPathFixture() : scratch_("fuzz-dos-path") {
    // The folders are named by their real paths, so that the checks compare like with like.
    outer_   = fs::canonical(scratch_.path()) / "outer";
    drive_   = outer_ / "drive";
    drive_d_ = drive_ / "A";
    build(outer_ / "sentinel", outer_.parent_path(), kSentinelNodes);
    build(drive_, outer_.parent_path(), kDriveNodes);
    // Recorded after both builds, so that the names in the outer folder include the drive and the
    // sentinel.
    sentinel_tree_ = read_tree(outer_ / "sentinel");
    drive_tree_    = read_tree(drive_);
    outer_names_   = names_in(outer_);
    scratch_names_ = names_in(outer_.parent_path());
    root_names_    = names_in("/");
}

void DosPathFixture::reset() {
    if (changed_) {
        empty_folder(drive_);
        build(drive_, outer_.parent_path(), kDriveNodes);
        changed_ = false;
        // Later calls are compared with drive_tree_, so a rebuild that differs from it would be
        // blamed on the wrong call.
        if (read_tree(drive_) != drive_tree_) broken("the drive could not be put back");
    }
    before_ = drive_tree_;
}

void DosPathFixture::check_call(dos::Function function, bool success, const std::string& context) {
    Tree after = read_tree(drive_);
    if (after == before_) {
        // A change of directory may succeed and leave the tree alone; a make or remove may not.
        if (success &&
            (function == dos::Function::MakeDir || function == dos::Function::RemoveDir)) {
            check_outside(context);  // the change may have happened there
            broken("a success that changed nothing", {}, context);
        }
        return;
    }
    // Stays set even when a later call undoes the change, so a make followed by a remove still
    // costs a rebuild.
    changed_ = true;
    check_change(before_, after, function, success, context);
    before_ = std::move(after);
}

// The sentinel is compared as a whole tree, the three folders above by the names directly in them.
void DosPathFixture::check_outside(const std::string& context) const {
    if (read_tree(outer_ / "sentinel") != sentinel_tree_)
        broken("the sentinel changed", {}, context);
    if (names_in(outer_) != outer_names_) broken("the mount's parent changed", {}, context);
    if (names_in(outer_.parent_path()) != scratch_names_)
        broken("the scratch folder changed", {}, context);
    if (names_in("/") != root_names_) broken("the host's root changed", {}, context);
}

void DosPathFixture::check_inside(const fs::path& drive_folder, std::string_view directory,
                                  const std::string& context) const {
    // An empty directory is the drive's root: the loop does not run and the check passes.
    fs::path folder = drive_folder;
    while (!directory.empty()) {
        const std::size_t cut = directory.find('\\');
        const std::string dos = std::string(directory.substr(0, cut));
        directory = cut == std::string_view::npos ? std::string_view{} : directory.substr(cut + 1);
        // The upper-case name first, else the lowest host name equal to it ignoring case.
        std::string host_name;
        struct stat st {};
        // lstat lets a link count as present under its own name, even one that dangles.
        if (lstat((folder / dos).c_str(), &st) == 0) {
            host_name = dos;
        } else {
            // The set sorts by byte value, so its first name is the lowest. For "LOWER", which has
            // no exact match in the root, it holds "lower".
            std::set<std::string> matches;
            for (const std::string& name : names_in(folder))
                if (upper(name) == dos) matches.insert(name);
            if (matches.empty()) return;  // gone: nothing here is entered
            host_name = *matches.begin();
        }
        std::error_code ec;
        // Links are resolved at each component, so a path that leaves the drive and comes back is
        // still caught. On D:, "BACK" resolves to the drive folder, which is not beneath drive/A.
        folder = fs::canonical(folder / host_name, ec);
        if (ec) return;
        if (!is_beneath(folder, drive_folder))
            broken("a current directory lies outside its drive, in ", folder.native(), context);
    }
}

// Repeats the lists of kErrorLists in platform/dos/errors.cpp, so a change to one needs the same
// change in the other. A function without a list has no permitted error.
bool on_error_list(dos::Function function, uint16_t ax) {
    using E       = dos::Error;
    const auto is = [ax](E e) { return ax == static_cast<uint16_t>(e); };
    switch (function) {
        case dos::Function::MakeDir:
            return is(E::FileNotFound) || is(E::PathNotFound) || is(E::AccessDenied);
        case dos::Function::RemoveDir:
            return is(E::FileNotFound) || is(E::PathNotFound) || is(E::AccessDenied) ||
                   is(E::RemoveCurrentDir);
        case dos::Function::ChangeDir: return is(E::FileNotFound) || is(E::PathNotFound);
        default: return false;
    }
}

// Compares by path in two passes, first for what went or changed kind, then for what is new.
// Counts of children are not compared between the trees: making A/NEW raises A's count from 4 to
// 5, which is no fault.
void check_change(const Tree& before, const Tree& after, dos::Function function, bool success,
                  const std::string& context) {
    std::size_t made = 0;
    std::size_t gone = 0;
    for (const auto& [path, was] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            ++gone;
            if (was.kind != 'd') broken("a file or link was removed: ", path, context);
            // The count comes from the tree before the call, since the folder's entries may have
            // gone with it.
            if (was.children != 0)
                broken("a folder that held entries was removed: ", path, context);
        } else if (now->second.kind != was.kind) {
            broken("an entry changed kind: ", path, context);
        }
    }
    for (const auto& [path, now] : after) {
        if (before.contains(path)) continue;
        ++made;
        if (now.kind != 'd') broken("a file or link was created: ", path, context);
        // The last component alone is tested, because a new folder may lie in a lower-case one, as
        // lower/NEW does.
        const std::string name = fs::path(path).filename();
        if (name != upper(name)) broken("a folder was made in lower case: ", path, context);
    }
    // A failed call and a change of directory allow zero of both. A rename shows as one made and
    // one gone, which no answer allows.
    const bool makes   = success && function == dos::Function::MakeDir;
    const bool removes = success && function == dos::Function::RemoveDir;
    if (made != (makes ? 1U : 0U)) broken(std::to_string(made), " folders made", context);
    if (gone != (removes ? 1U : 0U)) broken(std::to_string(gone), " folders removed", context);
}

std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : bytes) {
        // Unsigned, so that a byte from 80h up gives a valid index: E9h yields 14 and 9, printed
        // as \xE9.
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            // Doubled, so that a backslash in the path cannot be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace fuzz
