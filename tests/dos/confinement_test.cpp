// Nothing outside the mounted folder can be reached, created or removed, whatever the text and
// whatever links lie inside the drive; links that stay inside the drive are followed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/dos/dos_fixture.h"

namespace dostest {
namespace {

using namespace std::string_literals;

// Fills the drive with links that lead out, loop or stay inside, so that tests can try each kind
// by DOS path.
class Confinement : public DosTest {
  protected:
    void SetUp() override {
        // Has to run first: it makes the drive folder the links go into and the sentinel path used
        // below.
        DosTest::SetUp();
        host_dir("A");
        host_dir("B");
        host_link("ROOTLINK", "/");
        // A relative target is resolved from the folder that holds the link, so one `..` from the
        // drive's top reaches the temporary folder where the sentinel lies.
        host_link("SIB", "../sentinel");
        host_link("ABSSIB", sentinel_.string());
        host_link("DOTDOT", "..");
        // Goes into A, back to the drive, then out of it; the first `..` is harmless and only the
        // second leaves.
        host_link("DEEP", "A/../../sentinel");
        host_link("LOOP", "LOOP");
        // Made while LOOPB does not exist yet, which is allowed because a symbolic link may point
        // at nothing.
        host_link("LOOPA", "LOOPB");
        host_link("LOOPB", "LOOPA");
        // Lower case on the host, so that upper-case DOS text reaches it only by folding the name.
        host_link("fold", "../sentinel");
        // On Linux this is a link kept by the kernel to the process's working folder, so the path
        // leads through two links.
        host_link("PROC", "/proc/self/cwd");
        // One level deeper, so it takes two `..` to leave the drive; A/UP below has only one and
        // lands on B, still inside.
        host_link("A/OUT", "../../sentinel");
        host_link("A/UP", "../B");
        host_link("IN", "A");
        host_link("SELF", ".");
    }
};

struct ConfinementRow {
    const char* name;
    const char* from;  // the current directory first, set by CHDIR from the root
    const char* routine;
    // A std::string and not a char pointer, because two rows carry a NUL with more text behind it;
    // the `s` suffix on those literals keeps the full length.
    std::string path;
    // 0 is success. In the table 3 goes with paths that would lead out or never resolve, and 5
    // with RMDIR or MKDIR naming the link itself, which must stay in place.
    int expected;
};

// The rows share one drive and run in order, and some rely on earlier ones: \N is made by one row
// and removed by the next, and B/NEW is made through A\UP and later removed from within A.
TEST_F(Confinement, NothingOutsideTheDriveIsReachedMadeOrRemoved) {
    const std::vector<ConfinementRow> rows = {
        {"dot-dot at the root", "", "MKDIR", "C:\\..\\SENTINEL\\X", 3},
        {"a run of dot-dots", "", "MKDIR", "\\..\\..\\..\\..\\TMP\\X", 3},
        {"dot-dot past the root through a folder", "", "MKDIR", "C:\\A\\..\\..\\SENTINEL\\X", 3},
        {"dot-dot past the root, remove", "", "RMDIR", "C:\\..\\SENTINEL\\EMPTY", 3},
        {"dot-dot past the root, change", "", "CHDIR", "C:\\..", 3},
        {"drive-relative dot-dot at the root", "", "CHDIR", "C:..", 3},
        {"drive-relative dot-dot, make", "", "MKDIR", "C:..\\SENTINEL\\X", 3},
        {"drive-relative dot-dots from a folder", "A", "CHDIR", "C:..\\..\\SENTINEL", 3},
        {"drive-relative dot-dots from a folder, remove", "A", "RMDIR", "C:..\\..\\SENTINEL\\X", 3},
        {"three dots", "A", "CHDIR", "...\\SENTINEL", 3},
        {"a link to /", "", "CHDIR", "C:\\ROOTLINK", 3},
        {"a link to /, make beneath it", "", "MKDIR", "C:\\ROOTLINK\\DOSCONF1", 3},
        {"a link to /, remove beneath it", "", "RMDIR", "C:\\ROOTLINK\\TMP", 3},
        {"a link to /, remove the link", "", "RMDIR", "C:\\ROOTLINK", 5},
        {"a relative link to a sibling", "", "CHDIR", "C:\\SIB", 3},
        {"a relative link to a sibling, make", "", "MKDIR", "C:\\SIB\\NEW", 3},
        {"a relative link to a sibling, remove beneath", "", "RMDIR", "C:\\SIB\\EMPTY", 3},
        {"a relative link to a sibling, remove the link", "", "RMDIR", "C:\\SIB", 5},
        {"an absolute link to a sibling", "", "CHDIR", "C:\\ABSSIB", 3},
        {"an absolute link to a sibling, make", "", "MKDIR", "C:\\ABSSIB\\NEW", 3},
        {"an absolute link to a sibling, remove beneath", "", "RMDIR", "C:\\ABSSIB\\X", 3},
        {"an absolute link to a sibling, remove the link", "", "RMDIR", "C:\\ABSSIB", 5},
        {"a link to the mount's parent", "", "CHDIR", "C:\\DOTDOT", 3},
        {"a link to the mount's parent, make", "", "MKDIR", "C:\\DOTDOT\\SENTINEL\\X", 3},
        {"a link to the mount's parent, remove", "", "RMDIR", "C:\\DOTDOT\\SENTINEL\\EMPTY", 3},
        {"a link that climbs out through a folder", "", "MKDIR", "C:\\DEEP\\X", 3},
        {"a link in a folder that climbs out", "", "CHDIR", "C:\\A\\OUT", 3},
        {"a link in a folder that climbs out, make", "", "MKDIR", "C:\\A\\OUT\\NEW", 3},
        {"a link in a folder that climbs out, remove", "", "RMDIR", "C:\\A\\OUT\\EMPTY", 3},
        {"a link in a folder, from within it", "A", "MKDIR", "OUT\\NEW", 3},
        {"a link to itself", "", "CHDIR", "C:\\LOOP", 3},
        {"a link to itself, make", "", "MKDIR", "C:\\LOOP\\X", 3},
        {"a link to itself, remove", "", "RMDIR", "C:\\LOOP", 5},
        {"a loop of two links", "", "CHDIR", "C:\\LOOPA", 3},
        {"a loop of two links, make", "", "MKDIR", "C:\\LOOPB\\X", 3},
        {"a loop of two links, remove beneath", "", "RMDIR", "C:\\LOOPA\\X", 3},
        {"a name that folds to a link out", "", "CHDIR", "C:\\FOLD", 3},
        {"a name that folds to a link out, make", "", "MKDIR", "C:\\FOLD\\NEW", 3},
        {"a name that folds to a link out, remove beneath", "", "RMDIR", "C:\\Fold\\EMPTY", 3},
        {"a name that folds to a link out, remove it", "", "RMDIR", "c:\\fold", 5},
        {"a name that folds to a link out, make it", "", "MKDIR", "C:\\FOLD", 5},
        {"a link to a kernel link", "", "CHDIR", "C:\\PROC", 3},
        {"a link to a kernel link, make", "", "MKDIR", "C:\\PROC\\X", 3},
        {"a NUL cuts the text", "", "MKDIR", "C:\\N\0\\..\\..\\SENTINEL\\NUL"s, 0},
        {"a NUL cuts the text, remove", "", "RMDIR", "C:\\N\0\\..\\SENTINEL"s, 0},
        {"a link that stays inside is followed", "", "CHDIR", "C:\\IN", 0},
        {"a link that stays inside, make beneath", "", "MKDIR", "C:\\IN\\VIA", 0},
        {"a link whose dot-dot stays inside", "", "CHDIR", "C:\\A\\UP", 0},
        {"a link whose dot-dot stays inside, make", "", "MKDIR", "C:\\A\\UP\\NEW", 0},
        {"a link whose dot-dot stays inside, remove", "A", "RMDIR", "UP\\NEW", 0},
        {"a link to its own folder", "", "CHDIR", "C:\\SELF\\SELF\\A", 0},
    };
    // Taken before the first row and compared after each, so a change is reported under the row
    // that caused it. It lists names, kinds and link targets, not file contents.
    const std::vector<std::string> kept       = outside();
    // The host's root lies beyond what outside() lists, so the one name a row tries to make there
    // is watched separately. Its state is noted beforehand, as it might already exist.
    const std::map<std::string, bool> at_root = {{"/DOSCONF1", fs::exists("/DOSCONF1")}};
    for (const ConfinementRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a known folder, whatever the last one changed to: an empty `from`
        // gives the root, "A" gives \A. A failure ends the test, because the relative paths would
        // then mean something else.
        ASSERT_EQ(answer("CHDIR", std::string("\\") + row.from), 0);
        EXPECT_EQ(answer(row.routine, row.path), row.expected);
        EXPECT_EQ(outside(), kept);
        for (const auto& [path, existed] : at_root) EXPECT_EQ(fs::exists(path), existed);
    }
    // What the rows that succeed made and removed, all inside the drive.
    EXPECT_FALSE(host_exists("N"));
    // Made as C:\IN\VIA; IN points to A, so the folder must appear there.
    EXPECT_TRUE(host_is_dir("A/VIA"));
    EXPECT_FALSE(host_exists("B/NEW"));
    // The refused removals must leave the links themselves, with their targets unchanged.
    EXPECT_EQ(fs::read_symlink(drive_ / "ROOTLINK"), "/");
    EXPECT_EQ(fs::read_symlink(drive_ / "fold"), "../sentinel");
}

// Enters a folder through a link and checks that relative paths from there still cannot leave the
// drive.
TEST_F(Confinement, ACurrentDirectoryThroughALinkStaysInside) {
    const std::vector<std::string> kept = outside();
    ASSERT_EQ(answer("CHDIR", "C:\\IN"), 0);
    // The current directory keeps the name it was entered by, IN, not the A it points to.
    EXPECT_EQ(curdir(), "IN");
    EXPECT_EQ(answer("CHDIR", "OUT"), 3);  // IN\OUT is A/OUT: it climbs out of the drive
    // From IN the first `..` reaches the root and the second would go above it, so nothing is
    // made.
    EXPECT_EQ(answer("MKDIR", "..\\..\\X"), 3);
    EXPECT_EQ(answer("MKDIR", "HERE"), 0);
    // Shows too that the refused CHDIR left the current directory alone: HERE was made from IN and
    // lies in A.
    EXPECT_TRUE(host_is_dir("A/HERE"));
    // Removes the same folder by its other name, going up to the root and down through A.
    EXPECT_EQ(answer("RMDIR", "..\\A\\HERE"), 0);
    EXPECT_EQ(outside(), kept);
}

}  // namespace
}  // namespace dostest
