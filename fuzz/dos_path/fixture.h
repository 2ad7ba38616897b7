// The DOS path fuzzer's fixture and its checks. The fixture is a scratch folder holding the tree
// mounted as C: (folders, files, and host links that point inside, outside, absolutely and into
// loops; D: is mounted on its folder A) and a sentinel folder beside it. The checks observe the
// host directly, never through the DOS stand-in, and stop the process when an invariant breaks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/common/scratch.h"
#include "platform/dos/dos.h"

namespace fuzz {

// One entry of a tree, a link not followed.
struct TreeEntry {
    char kind            = '?';  // d folder, f file, l link, o anything else
    std::size_t children = 0;    // a folder's entries
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};
// A whole tree by path beneath its top ("A/B").
using Tree = std::map<std::string, TreeEntry>;

[[nodiscard]] Tree read_tree(const std::filesystem::path& top);

class DosPathFixture {
  public:
    DosPathFixture();

    // Puts the drive back as the fixture made it, when a call changed it, and takes the tree
    // that the next call is checked against.
    void reset();

    // After one call: the drive's tree against the one before the call, as check_change says.
    void check_call(dos::Function function, bool success, const std::string& context);

    [[nodiscard]] const std::filesystem::path& drive() const { return drive_; }      // C:
    [[nodiscard]] const std::filesystem::path& drive_d() const { return drive_d_; }  // D:

    // Nothing outside the drive changed: the sentinel's tree, the mount's parent, the scratch
    // folder and the host's root list what they listed when the fixture was made.
    void check_outside(const std::string& context) const;

    // A drive's current directory, as 47h answers it ("A\B"), lies inside the drive's folder:
    // found on the host component by component, no step may leave the folder.
    void check_inside(const std::filesystem::path& drive_folder, std::string_view directory,
                      const std::string& context) const;

  private:
    ScratchDir scratch_;
    std::filesystem::path outer_;  // holds drive/ and sentinel/
    std::filesystem::path drive_;
    std::filesystem::path drive_d_;
    Tree sentinel_tree_;
    Tree drive_tree_;
    std::set<std::string> outer_names_;
    std::set<std::string> scratch_names_;
    std::set<std::string> root_names_;
    Tree before_;  // the drive before the call in progress
    bool changed_ = false;
};

// Whether `ax` is an error the function may answer with carry set.
[[nodiscard]] bool on_error_list(dos::Function function, uint16_t ax);

// The drive's tree before and after one call, against what the call's answer allows: a success
// of make adds exactly one folder, with an upper-case name; a success of remove takes exactly
// one folder away, which was empty; anything else changes nothing. No file or link is ever
// created or removed, and nothing changes kind.
void check_change(const Tree& before, const Tree& after, dos::Function function, bool success,
                  const std::string& context);

// Bytes as text for a message: printable ASCII as it is, the rest as \xNN.
[[nodiscard]] std::string printable(std::string_view bytes);

}  // namespace fuzz
