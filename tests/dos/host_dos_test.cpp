// The DOS stand-in over host folders, through the routines by name as the install program calls
// them: a table per service, the drives and their current directories, lengths, host case, and
// changes made on the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/dos_fixture.h"

namespace dostest {
namespace {

// One call of MKDIR or RMDIR. Rows that expect a refusal leave host empty, and the loops then
// check that nothing changed instead of looking for an entry.
struct ServiceRow {
    const char* name;
    std::string path;
    // 0 for success, otherwise the DOS error number: 3 path not found, 5 access denied, 16 attempt
    // to remove the current directory.
    int expected;
    std::string host;  // on success: the host entry made (MKDIR) or gone (RMDIR), from drive/
};

using MakeDirectory = DosTest;

// The rows share one drive and run in order with no reset between them, so a row that expects 0
// must name a folder no earlier row has made. A duplicate name would answer 5.
TEST_F(MakeDirectory, Table) {
    host_dir("A/B");
    host_file("FILE.TXT");
    host_file("A/F");
    host_dir("lower");
    host_dir("Mixed.Dir");
    // Expected names show the folding and cutting: LONGNAMEXX.TEXT keeps 8 and 3 characters and
    // becomes LONGNAME.TEX. The refusals also fix an order: \NOSUCH\NUL answers 5, not the 3 of a
    // missing parent, so a final device name is decided before the parent is looked up. A
    // separator after it, as in \NUL\, turns the answer into 3.
    const std::vector<ServiceRow> rows = {
        {"a new folder at the root", "C:\\NEW", 0, "NEW"},
        {"lower-case text: the canonical upper-case name", "c:\\new2", 0, "NEW2"},
        {"relative to the current directory", "REL", 0, "REL"},
        {"no drive, from the root", "\\A\\SUB", 0, "A/SUB"},
        {"forward slashes", "C:/A/B/FWD", 0, "A/B/FWD"},
        {"runs of separators", "C:\\\\A\\\\\\B//RUN", 0, "A/B/RUN"},
        {"name and extension cut", "C:\\LONGNAMEXX.TEXT", 0, "LONGNAME.TEX"},
        {"trailing blanks dropped", "C:\\PAD   ", 0, "PAD"},
        {"blanks of name and extension dropped", "C:\\PAD2  .TX  ", 0, "PAD2.TX"},
        {"a blank inside kept", "C:\\A B", 0, "A B"},
        {"a final dot dropped", "C:\\DOT.", 0, "DOT"},
        {"bytes from 80h up kept", "C:\\\xe9t\xe9", 0, "\xe9T\xe9"},
        {"dot and dot-dot applied", "C:\\A\\.\\..\\UP", 0, "UP"},
        {"a device name removed by dot-dot", "NUL\\..\\DEVGONE", 0, "DEVGONE"},
        {"COM5 is no device", "C:\\COM5", 0, "COM5"},
        {"exists as a folder", "C:\\A", 5, ""},
        {"exists as a file", "C:\\FILE.TXT", 5, ""},
        {"exists on the host in lower case", "C:\\LOWER", 5, ""},
        {"exists on the host in mixed case", "c:\\mixed.dir", 5, ""},
        {"the root", "C:\\", 5, ""},
        {"the current directory (the root)", ".", 5, ""},
        {"a device", "C:\\NUL", 5, ""},
        {"a device with an extension", "C:\\CON.TXT", 5, ""},
        {"a device, padded", "AUX  ", 5, ""},
        {"CLOCK$", "C:\\CLOCK$", 5, ""},
        {"COM4", "C:\\COM4", 5, ""},
        {"LPT3", "C:\\LPT3", 5, ""},
        {"PRN", "C:\\PRN", 5, ""},
        {"a device under a missing parent", "\\NOSUCH\\NUL", 5, ""},
        {"a device as the parent", "\\NUL\\X", 5, ""},
        {"a device, then a separator", "\\NUL\\", 3, ""},
        {"a missing parent", "C:\\NOSUCH\\X", 3, ""},
        {"a parent that is a file", "C:\\FILE.TXT\\X", 3, ""},
        {"a parent that is a file deeper", "C:\\A\\F\\X", 3, ""},
        {"an empty text", "", 3, ""},
        {"a drive and nothing", "C:", 3, ""},
        {"a drive not mounted", "D:\\X", 3, ""},
        {"a drive that is no letter", "1:\\X", 3, ""},
        {"a network name", "\\\\SERVER\\X", 3, ""},
        {"a separator after the name", "C:\\A\\NEW\\", 3, ""},
        {"root, dot, separator", "\\.\\", 3, ""},
        {"dot-dot at the root", "C:\\..\\X", 3, ""},
        {"a name starting with a dot", "C:\\.FOO", 3, ""},
        {"three dots", "C:\\...", 3, ""},
        {"dot-dot blank", "C:\\.. ", 3, ""},
        {"a leading blank", "C:\\ X", 3, ""},
        {"all blanks", "C:\\   ", 3, ""},
        {"a second dot", "C:\\A.B.C", 3, ""},
        {"a second dot in the cut part", "C:\\A.BCDE.F", 3, ""},
        {"a bad name that dot-dot removes", "\\A.B.C\\..\\X", 3, ""},
        {"a wildcard", "C:\\NEW*", 3, ""},
    };
    for (const ServiceRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, because the rows that succeed leave their folders behind and
        // one listing from the start would no longer match.
        const std::vector<std::string> before = inside();
        EXPECT_EQ(answer("MKDIR", row.path), row.expected);
        if (row.expected == 0) {
            EXPECT_TRUE(host_is_dir(row.host)) << row.host;
        } else {
            EXPECT_EQ(inside(), before);
        }
    }
}

// Each folder made is removed in the same pass. Without that, byte 61h ('a') would fold onto the A
// already made for 41h and answer 5 instead of 0.
TEST_F(MakeDirectory, EveryByteAsAOneCharacterName) {
    const std::string refused           = "\"[]:<>|+=;,*? ";
    const std::vector<std::string> kept = outside();
    // The counter is an int because an 8-bit one could never pass FFh and end the loop. It starts
    // at 1 since a zero byte ends the path text.
    for (int b = 1; b <= 0xFF; ++b) {
        // Where char is signed, bytes from 80h up become negative here. The control-character test
        // below therefore compares b, not c; otherwise those bytes would count as below 20h and be
        // expected to fail.
        const char c = static_cast<char>(b);
        SCOPED_TRACE(testing::Message() << "byte " << b);
        const std::string path = std::string("C:\\") + c;
        if (c == '\\' || c == '/' || c == '.') {
            EXPECT_EQ(answer("MKDIR", path), 5);  // the root itself
        } else if (b < 0x20 || refused.find(c) != std::string::npos) {
            EXPECT_EQ(answer("MKDIR", path), 3);
        } else {
            // Just a to z are folded, so a byte such as E9h must reach the host unchanged.
            const char host = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            EXPECT_EQ(answer("MKDIR", path), 0);
            EXPECT_TRUE(host_is_dir(std::string(1, host)));
            EXPECT_EQ(answer("RMDIR", path), 0);
            EXPECT_FALSE(host_exists(std::string(1, host)));
        }
    }
    EXPECT_TRUE(inside().empty());
    EXPECT_EQ(outside(), kept);
}

using RemoveDirectory = DosTest;

// EMPTY2 has to survive the whole table: it is the target of LINK, and the wildcard,
// trailing-separator and dot-dot rows would each reach it if their text were accepted. EMPTY, by
// contrast, is used up by the first row.
TEST_F(RemoveDirectory, Table) {
    host_dir("EMPTY");
    host_dir("EMPTY2");
    host_dir("EMPTY3");
    host_dir("SUB");
    host_dir("lower");
    host_dir("FULL");
    host_file("FULL/x");
    host_dir("HIDDEN/longhostname_dir");
    host_file("FILE.TXT");
    // The target is an empty folder, so the refusal of LINK can come only from its being a link,
    // not from what lies behind it.
    host_link("LINK", "EMPTY2");
    host_dir("A/B");
    host_dir("NUL");  // a host folder with a device name: DOS still sees the device
    const std::vector<ServiceRow> rows = {
        {"an empty folder", "C:\\EMPTY", 0, "EMPTY"},
        {"a lower-case host folder", "C:\\LOWER", 0, "lower"},
        {"relative to the current directory", "SUB", 0, "SUB"},
        {"lower-case text", "c:\\empty3", 0, "EMPTY3"},
        {"nested", "C:/A/B", 0, "A/B"},
        {"missing", "C:\\NOSUCH", 3, ""},
        {"a missing parent", "C:\\NOSUCH\\X", 3, ""},
        {"a parent that is a file", "C:\\FILE.TXT\\X", 3, ""},
        {"a file", "C:\\FILE.TXT", 5, ""},
        {"not empty", "C:\\FULL", 5, ""},
        {"holding only an entry DOS cannot see", "C:\\HIDDEN", 5, ""},
        {"a link to an empty folder", "C:\\LINK", 5, ""},
        {"a device", "C:\\NUL", 5, ""},
        {"a device under a missing parent", "\\NOSUCH\\CON", 5, ""},
        {"a wildcard", "C:\\EMPT?2", 3, ""},
        {"a separator after the name", "C:\\EMPTY2\\", 3, ""},
        {"the root while it is current", "C:\\", 16, ""},
        {"dot while the root is current", ".", 16, ""},
        {"a drive not mounted", "E:\\X", 3, ""},
        {"an empty text", "", 3, ""},
        {"dot-dot at the root", "\\..\\EMPTY2", 3, ""},
    };
    for (const ServiceRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> before = inside();
        EXPECT_EQ(answer("RMDIR", row.path), row.expected);
        if (row.expected == 0) {
            EXPECT_FALSE(host_exists(row.host)) << row.host;
        } else {
            EXPECT_EQ(inside(), before);
        }
    }
}

// The current directory answers 16 in each spelling tried: full path, dot, through the parent,
// lower case, padded. A folder above it answers 5, the same as any folder that is not empty.
TEST_F(RemoveDirectory, NeverTheCurrentDirectoryOrItsParents) {
    host_dir("A/B");
    host_dir("A/C");
    ASSERT_EQ(answer("CHDIR", "C:\\A\\B"), 0);
    const std::vector<ServiceRow> rows = {
        {"by its full path", "C:\\A\\B", 16, ""},      {"by dot", ".", 16, ""},
        {"through its parent", "..\\B", 16, ""},       {"in lower case", "c:\\a\\b", 16, ""},
        {"padded, with a dot", "\\A\\.\\B  ", 16, ""}, {"a parent of it", "C:\\A", 5, ""},
        {"the root, not current", "C:\\", 5, ""},      {"a sibling", "C:\\A\\C", 0, "A/C"},
    };
    for (const ServiceRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answer("RMDIR", row.path), row.expected);
        // Refused rows have no host entry, so A/B stands in and must still exist. The sibling row
        // expects 0 and names A/C, so there the comparison demands that the folder is gone.
        EXPECT_EQ(host_exists(row.host.empty() ? "A/B" : row.host), row.expected != 0);
    }
    EXPECT_EQ(curdir(), "A\\B");
}

// Removing A/B directly on the host leaves DOS with a current directory that no longer exists,
// which separates the two checks.
TEST_F(RemoveDirectory, CurrentDirectoryComesBeforeWhetherItExists) {
    host_dir("A/B");
    ASSERT_EQ(answer("CHDIR", "C:\\A\\B"), 0);
    fs::remove(drive_ / "A/B");
    EXPECT_EQ(curdir(), "A\\B");  // kept by DOS, not asked of the host
    // The answer is 16 although the folder is gone, while the equally missing A\X below answers 3.
    // The comparison with the current directory must therefore come before the lookup on the host.
    EXPECT_EQ(answer("RMDIR", "C:\\A\\B"), 16);
    EXPECT_EQ(answer("RMDIR", "C:\\A\\X"), 3);
    EXPECT_EQ(answer("RMDIR", "C:\\A"), 0);  // empty now, and no current directory
}

TEST_F(RemoveDirectory, CurrentDirectoryOfAnotherDrive) {
    fs::create_directories(base_ / "other/X");
    dos_->mount('D', base_ / "other");
    ASSERT_EQ(answer("CHDIR", "D:\\X"), 0);
    EXPECT_EQ(answer("RMDIR", "D:\\X"), 16);
    // D:'s current directory is X, so its root is not current and gets 5. The root answers 16 only
    // while it is itself a current directory.
    EXPECT_EQ(answer("RMDIR", "D:\\"), 5);
    EXPECT_TRUE(fs::is_directory(base_ / "other/X"));
    // Drives count from 0 for A:, so 2 is C:. CHDIR with another drive's letter must not switch to
    // that drive.
    EXPECT_EQ(curdrive(), 2);
}

// The texts LA\B and A\B differ but lead to one host folder. Comparing path texts alone would miss
// this and delete the current directory, so the check has to recognise the folder itself.
TEST_F(RemoveDirectory, CurrentDirectoryReachedThroughALink) {
    host_dir("A/B");
    host_link("LA", "A");
    ASSERT_EQ(answer("CHDIR", "C:\\A\\B"), 0);
    EXPECT_EQ(answer("RMDIR", "C:\\LA\\B"), 16);
    EXPECT_TRUE(host_is_dir("A/B"));
}

// SUB is an ordinary folder seen from C: and the root of D:. Once X is gone it is empty and
// nobody's valid current directory, so neither of those rules would stop the host from removing
// it; the refusal must come from its being a mounted root.
TEST_F(RemoveDirectory, NeverAnotherDrivesRoot) {
    host_dir("SUB/X");
    dos_->mount('D', drive_ / "SUB");
    ASSERT_EQ(answer("CHDIR", "D:\\X"), 0);
    fs::remove(drive_ / "SUB/X");  // D:'s root is empty now, and D:'s current directory gone
    EXPECT_EQ(answer("RMDIR", "C:\\SUB"), 5);
    EXPECT_TRUE(host_is_dir("SUB"));
}

using ChangeDirectory = DosTest;

TEST_F(ChangeDirectory, Table) {
    host_dir("A/B");
    host_file("A/F");
    host_file("FILE.TXT");
    host_dir("lower");
    host_dir("Mixed");
    host_dir("CON");  // host folders with device names: DOS still sees the devices
    host_dir("nul.txt");
    // In the rows that fail, after equals from: a refused CHDIR must leave the current directory
    // as it was.
    const struct {
        const char* name;
        const char* from;  // the current directory before, set by CHDIR from the root
        std::string path;
        int expected;
        const char* after;  // the current directory after, as CURDIR answers it
    } rows[] = {
        {"a folder", "", "C:\\A", 0, "A"},
        {"nested, either separator", "", "C:/A\\B", 0, "A\\B"},
        {"relative", "A", "B", 0, "A\\B"},
        {"the parent", "A\\B", "..", 0, "A"},
        {"the parent, by drive", "A\\B", "C:..", 0, "A"},
        {"dot stays", "A", ".", 0, "A"},
        {"the root", "A\\B", "\\", 0, ""},
        {"the root by drive", "A\\B", "C:\\", 0, ""},
        {"lower-case text", "", "c:\\a\\b", 0, "A\\B"},
        {"a lower-case host folder", "", "C:\\LOWER", 0, "LOWER"},
        {"a mixed-case host folder", "", "C:\\mixed", 0, "MIXED"},
        {"padded", "", "C:\\A   ", 0, "A"},
        {"missing", "A", "C:\\NOSUCH", 3, "A"},
        {"a file", "A", "C:\\FILE.TXT", 3, "A"},
        {"a file in the path", "A", "C:\\A\\F\\X", 3, "A"},
        {"a device", "", "CON", 3, ""},
        {"a device with an extension", "", "\\NUL.TXT", 3, ""},
        {"a separator after the name", "A", "C:\\A\\B\\", 3, "A"},
        {"a drive not mounted", "A", "E:\\", 3, "A"},
        {"an empty text", "A", "", 3, "A"},
        {"a drive and nothing", "A", "C:", 3, "A"},
        {"a network name", "A", "\\\\S\\X", 3, "A"},
        {"a wildcard", "A", "C:\\*", 3, "A"},
        {"dot-dot at the root", "A", "\\..", 3, "A"},
    };
    // DOS current directories are kept apart from the test process's own working directory, which
    // must not move even when CHDIR succeeds.
    const fs::path process_dir = fs::current_path();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The leading backslash makes the start independent of where the previous row ended. An
        // empty from gives just the root.
        ASSERT_EQ(answer("CHDIR", std::string("\\") + row.from), 0);
        EXPECT_EQ(answer("CHDIR", row.path), row.expected);
        EXPECT_EQ(curdir(), row.after);
        EXPECT_EQ(fs::current_path(), process_dir);
    }
}

TEST_F(ChangeDirectory, ToAnotherDriveLeavesTheCurrentDrive) {
    fs::create_directories(base_ / "other/X");
    dos_->mount('D', base_ / "other");
    ASSERT_EQ(answer("CHDIR", "D:\\X"), 0);
    EXPECT_EQ(curdrive(), 2);
    EXPECT_EQ(curdir(), "");
    EXPECT_EQ(curdir("D"), "X");
    EXPECT_EQ(curdir("d:"), "X");
    // Drive-relative paths use that drive's own current directory.
    EXPECT_EQ(answer("MKDIR", "D:Y"), 0);
    EXPECT_TRUE(fs::is_directory(base_ / "other/X/Y"));
    EXPECT_EQ(answer("CHDIR", "d:y"), 0);
    EXPECT_EQ(curdir("D"), "X\\Y");
    EXPECT_EQ(curdrive(), 2);

    // After the switch to D:, plain CURDIR and the relative name Z must follow D:'s remembered
    // directory X\Y, which selecting the drive does not reset.
    select(3);
    EXPECT_EQ(curdrive(), 3);
    EXPECT_EQ(curdir(), "X\\Y");
    EXPECT_EQ(answer("MKDIR", "Z"), 0);
    EXPECT_TRUE(fs::is_directory(base_ / "other/X/Y/Z"));
    EXPECT_EQ(curdir("C"), "");
    EXPECT_EQ(curdir("E"), "");  // not mounted
}

// The length counts neither the drive nor the first backslash. Six names of 8 and five separators
// make 53; \GGGGG.HHH adds 10 for 63, and one more G gives 64.
TEST_F(DosTest, PathsOf63And64CharactersAfterTheRoot) {
    const std::string parents = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
    const std::string path63  = parents + "\\GGGGG.HHH";
    const std::string path64  = parents + "\\GGGGGG.HHH";
    ASSERT_EQ(path63.size(), 63U);
    ASSERT_EQ(path64.size(), 64U);
    // The parents are made one level at a time because MKDIR needs the parent to exist already.
    std::string walk = "C:";
    for (const char* name :
         {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"}) {
        walk += std::string("\\") + name;
        ASSERT_EQ(answer("MKDIR", walk), 0);
    }
    EXPECT_EQ(answer("MKDIR", "C:\\" + path63), 0);
    EXPECT_EQ(answer("MKDIR", "C:\\" + path64), 5);
    std::string host64 = path64;
    std::replace(host64.begin(), host64.end(), '\\', '/');
    EXPECT_FALSE(host_exists(host64));

    EXPECT_EQ(answer("CHDIR", "C:\\" + path63), 0);
    EXPECT_EQ(curdir(), path63);
    EXPECT_EQ(answer("MKDIR", "X"), 5);  // 65 characters from the current directory
    EXPECT_EQ(answer("CHDIR", "\\"), 0);

    host_dir(host64);  // made on the host, beyond what DOS may name
    // The folder now exists on the host, so the refusal comes from the length. CHDIR reports it as
    // 3, where MKDIR gave 5 for the same path.
    EXPECT_EQ(answer("CHDIR", "C:\\" + path64), 3);
    EXPECT_EQ(curdir(), "");
    // As typed, the part after the root is 77 characters long, but the dot and dot-dot bring it
    // back to the 63 of path63. The limit therefore applies to the resolved path, not to the text.
    EXPECT_EQ(answer("CHDIR", "C:\\" + parents + "\\.\\..\\FFFFFFFF\\GGGGG.HHH"), 0);
    EXPECT_EQ(curdir(), path63);
    EXPECT_EQ(answer("RMDIR", "C:\\" + path64), 0);  // removing has no length limit
    EXPECT_FALSE(host_exists(host64));
}

TEST_F(DosTest, OneFolderMountedAsTwoDrives) {
    host_dir("A/B");
    dos_->mount('D', drive_);
    EXPECT_EQ(answer("MKDIR", "C:\\NEW"), 0);
    EXPECT_EQ(answer("CHDIR", "D:\\NEW"), 0);
    // C: stands at its root, yet the answer is 16 because D: is in that same host folder. The
    // check covers the current directories of all mounted drives, not just the drive named in the
    // path.
    EXPECT_EQ(answer("RMDIR", "C:\\NEW"), 16);
    ASSERT_EQ(answer("CHDIR", "D:\\A\\B"), 0);
    EXPECT_EQ(answer("RMDIR", "C:\\NEW"), 0);
    EXPECT_EQ(answer("RMDIR", "C:\\A\\B"), 16);
    ASSERT_EQ(answer("CHDIR", "C:\\A"), 0);
    EXPECT_EQ(answer("RMDIR", "C:\\"), 5);  // neither drive's current directory is the root
    ASSERT_EQ(answer("CHDIR", "D:\\"), 0);
    EXPECT_EQ(answer("RMDIR", "C:\\"), 16);
    // A still holds B here, so the emptiness check would give 5. Getting 16 shows that C:'s
    // current directory is compared first.
    EXPECT_EQ(answer("RMDIR", "D:\\A"), 16);
    EXPECT_EQ(answer("RMDIR", "D:\\A\\B"), 0);
    EXPECT_EQ(curdir("D"), "");
    EXPECT_EQ(curdir("C"), "A");
}

// DOS cuts the text it is given, but a host name that does not fit 8.3 stays invisible rather than
// being shortened to match. The two-dot row asks for A.B because A.B.C would be refused for its
// form before the host was consulted.
TEST_F(DosTest, HostEntriesInLowerAndMixedCase) {
    const struct {
        const char* name;
        const char* host;  // made as a folder
        std::string path;  // for CHDIR
        int expected;
    } rows[] = {
        {"lower case", "lower", "C:\\LOWER", 0},
        {"mixed case with an extension", "Mixed.Dir", "C:\\MIXED.DIR", 0},
        {"high bytes", "\xe9t\xe9", "C:\\\xe9T\xe9", 0},
        {"a long host name is not cut", "longhostname_dir", "C:\\LONGHOSTNAME_DIR", 3},
        {"a host name with a final dot", "foo.", "C:\\FOO.", 3},
        {"a host name with a final blank", "bar ", "C:\\BAR", 3},
        {"a host name with two dots", "a.b.c", "C:\\A.B", 3},
        {"a host name with a leading dot", ".hid", "C:\\HID", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host_dir(row.host);
        EXPECT_EQ(answer("CHDIR", row.path), row.expected);
        ASSERT_EQ(answer("CHDIR", "\\"), 0);
    }
}

// Each pair has one folder and one file that fold to FOO, so CHDIR reveals the winner: 0 means the
// folder was found, 3 the file. In W3, Foo beats fOO because F is 46h and f is 66h.
TEST_F(DosTest, WhichHostEntryWinsAFoldedName) {
    const struct {
        const char* name;
        std::vector<std::string> folders, files;
        int chdir;
    } rows[] = {
        {"upper case wins over lower", {"W1/foo"}, {"W1/FOO"}, 3},
        {"upper case wins over mixed", {"W2/FOO"}, {"W2/Foo"}, 0},
        {"else the lowest in byte order", {"W3/Foo"}, {"W3/fOO"}, 0},
        {"else the lowest in byte order, the other way", {"W4/fOO"}, {"W4/Foo"}, 3},
        {"an invisible name does not take part", {"W5/foo"}, {"W5/FOO."}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& f : row.folders) host_dir(f);
        for (const std::string& f : row.files) host_file(f);
        // The first two characters are the parent, so each row's parent must keep a two-character
        // name such as W1.
        const std::string folder = row.folders.front().substr(0, 2);
        EXPECT_EQ(answer("CHDIR", "\\" + folder + "\\foo"), row.chdir);
        // Whichever entry wins, the name is taken, so MKDIR answers 5 in each row.
        EXPECT_EQ(answer("MKDIR", "\\" + folder + "\\FOO"), 5);
        ASSERT_EQ(answer("CHDIR", "\\"), 0);
    }
    // Removing removes the winner alone; the next in order is then seen.
    host_dir("W6/Foo");
    host_dir("W6/fOO");
    EXPECT_EQ(answer("RMDIR", "\\W6\\FOO"), 0);
    EXPECT_FALSE(host_exists("W6/Foo"));
    EXPECT_TRUE(host_is_dir("W6/fOO"));
    EXPECT_EQ(answer("RMDIR", "\\W6\\FOO"), 0);
    EXPECT_TRUE(fs::is_empty(drive_ / "W6"));
}

// Steps that make, remove or rename an entry on the host are each followed by a DOS call that
// depends on it. An index kept from an earlier read would give the old answer.
TEST_F(DosTest, HostChangesAreSeenAtOnce) {
    host_dir("lower");
    ASSERT_EQ(answer("CHDIR", "\\LOWER"), 0);  // the root's index is read
    ASSERT_EQ(answer("CHDIR", "\\"), 0);
    host_dir("fresh");
    EXPECT_EQ(answer("CHDIR", "\\FRESH"), 0);
    ASSERT_EQ(answer("CHDIR", "\\"), 0);
    fs::remove(drive_ / "fresh");
    EXPECT_EQ(answer("CHDIR", "\\FRESH"), 3);
    host_file("later");
    EXPECT_EQ(answer("MKDIR", "\\LATER"), 5);
    // Renaming the file away must free the name LATER, so the MKDIR that just answered 5 now
    // succeeds.
    fs::rename(drive_ / "later", drive_ / "other");
    EXPECT_EQ(answer("MKDIR", "\\LATER"), 0);
    host_dir("lower/inner");
    EXPECT_EQ(answer("RMDIR", "\\LOWER"), 5);
    fs::remove(drive_ / "lower/inner");
    EXPECT_EQ(answer("RMDIR", "\\LOWER"), 0);
}

// Registers as MS-DOS leaves them, called straight through int21.
using Registers = DosTest;

// The rows form one sequence: X is made, refused a second time, entered, refused removal while
// current, left, and then removed. Reordering them changes the expected results.
TEST_F(Registers, AfterThePathServices) {
    const struct {
        const char* name;
        dos::Function function;
        const char* path;
        bool carry;
        uint16_t ax;
    } rows[] = {
        {"make: AX 0005h", dos::Function::MakeDir, "C:\\X", false, 0x0005},
        {"make fails: the error", dos::Function::MakeDir, "C:\\X", true, 5},
        {"change: AL 00h, AH kept", dos::Function::ChangeDir, "C:\\X", false, 0x3B00},
        {"change fails: the error", dos::Function::ChangeDir, "C:\\NO", true, 3},
        {"remove the current directory: 16", dos::Function::RemoveDir, ".", true, 16},
        {"back to the root", dos::Function::ChangeDir, "\\", false, 0x3B00},
        {"remove: AX 0005h", dos::Function::RemoveDir, "C:\\X", false, 0x0005},
        {"remove fails: the error", dos::Function::RemoveDir, "C:\\X", true, 3},
        {"the text ends at its first NUL", dos::Function::MakeDir, "C:\\Y\0\\..\\..\\Z", false,
         0x0005},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(row.function));
        // A value no row expects in AL, so a service that left the register alone would be
        // noticed. After a successful change AL must be 00h while AH still holds 3Bh.
        regs.set_al(0x77);
        regs.ds_dx = row.path;
        // Carry starts as the opposite of the expected result, so the service has to set or clear
        // it itself to pass.
        regs.carry = !row.carry;
        dos::int21(regs);
        EXPECT_EQ(regs.carry, row.carry);
        EXPECT_EQ(regs.ax, row.ax);
    }
    // Only Y remains, since X was removed. Had the text after the NUL been read, the path would
    // have climbed above the root and no Y would have been made.
    EXPECT_EQ(inside(), std::vector<std::string>{"Y/"});
}

TEST_F(Registers, CurrentDriveSelectDriveAndCurrentDirectory) {
    fs::create_directories(base_ / "other/SUB");
    dos_->mount('d', base_ / "other");

    dos::Registers regs;
    regs.ax = 0x19FF;
    dos::int21(regs);
    EXPECT_EQ(regs.ax, 0x1902);  // AL: C:, AH as it was
    EXPECT_FALSE(regs.carry);

    // DL counts from 0 for A: here, so 3 is D:. The call reports 26 in AL whether or not the drive
    // can be selected, so the outcome shows only in the current drive, which a refused choice
    // leaves alone.
    const struct {
        const char* name;
        uint8_t dl;
        uint8_t current_after;
    } selects[] = {
        {"a mounted drive", 3, 3}, {"a drive not mounted", 4, 3}, {"past Z:", 200, 3},
        {"back to C:", 2, 2},      {"A:, not mounted", 0, 2},
    };
    for (const auto& row : selects) {
        SCOPED_TRACE(row.name);
        regs    = {};
        regs.ax = 0x0E00;
        regs.set_dl(row.dl);
        dos::int21(regs);
        EXPECT_EQ(regs.al(), 26);
        EXPECT_EQ(curdrive(), row.current_after);
    }

    ASSERT_EQ(answer("CHDIR", "D:\\SUB"), 0);
    ASSERT_EQ(answer("CHDIR", "C:\\"), 0);
    // This service counts drives differently: 0 is the current one and 1 is A:, so D: is 4 here
    // but 3 when selecting. The first row relies on the selections above having ended on C:.
    const struct {
        const char* name;
        uint8_t dl;
        bool carry;
        std::string directory;
    } asks[] = {
        {"the current drive", 0, false, ""},
        {"C:", 3, false, ""},
        {"D:", 4, false, "SUB"},
        {"A:, not mounted", 1, true, ""},
        {"E:, not mounted", 5, true, ""},
        {"past Z:", 27, true, ""},
    };
    for (const auto& row : asks) {
        SCOPED_TRACE(row.name);
        // 64 bytes hold the longest path of 63 characters and its closing NUL. The filler shows
        // whether a refused call, which answers 15 for an invalid drive, wrote anything.
        std::string buffer(64, '#');
        regs = {};
        regs.set_ah(static_cast<uint8_t>(dos::Function::GetCurrentDir));
        regs.set_dl(row.dl);
        regs.ds_si = buffer.data();
        dos::int21(regs);
        EXPECT_EQ(regs.carry, row.carry);
        if (row.carry) {
            EXPECT_EQ(regs.ax, 15);
            EXPECT_EQ(buffer, std::string(64, '#'));  // untouched
        } else {
            EXPECT_EQ(std::string(buffer.c_str()), row.directory);
        }
    }
}

// DS:DX points to a usable path, so a function that acted on it instead of answering error 1 would
// leave an entry on the drive and fail the last check.
TEST_F(Registers, AnyOtherFunctionIsInvalid) {
    for (const int ah : {0x00, 0x09, 0x0F, 0x3C, 0x41, 0x4E, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "AH " << ah);
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(ah));
        regs.ds_dx = "C:\\X";
        dos::int21(regs);
        EXPECT_TRUE(regs.carry);
        EXPECT_EQ(regs.ax, 1);
    }
    EXPECT_TRUE(inside().empty());
}

TEST_F(DosTest, RefusedMounts) {
    fs::create_directory(base_ / "dir");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any mount is tried.
    std::ofstream(base_ / "file") << "x";
    // D is tried twice, so the second refusal also shows that the first did not claim the letter.
    // The lower-case c must collide with the mounted C:, as letters are compared without case.
    const struct {
        const char* name;
        char letter;
        fs::path folder;
        const char* says;
    } rows[] = {
        {"a digit", '1', base_ / "dir", "not a letter"},
        {"a bracket", '[', base_ / "dir", "not a letter"},
        {"a letter mounted twice", 'c', base_ / "dir", "mounted already"},
        {"a missing folder", 'D', base_ / "missing", "does not exist"},
        {"a file", 'D', base_ / "file", "not a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            dos_->mount(row.letter, row.folder);
            // Reached only when mount does not throw. It records the failure without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "mounted";
        } catch (const dos::MountError& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
    // A refused mount leaves the letter free, and the drive it would have made unmounted.
    EXPECT_EQ(answer("CHDIR", "D:\\"), 3);
    dos_->mount('d', base_ / "dir");
    EXPECT_EQ(answer("CHDIR", "D:\\"), 0);
}

}  // namespace
}  // namespace dostest
