// The pure rules of the DOS stand-in: canonical paths, visible host names, device names and the
// error lists, each as a table.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/path.h"

namespace {

using dos::canonicalise;
using dos::DriveState;
using dos::Error;
using dos::Function;

// C: and D: mounted, C: current; C:'s current directory is A\B, D:'s is X.
DriveState two_drives() {
    // Drives are numbered from zero here, A: as 0, so C: is index 2 and D: index 3.
    DriveState drives;
    drives.current_drive  = 2;
    drives.mounted[2]     = true;
    drives.mounted[3]     = true;
    // A current directory is a list of names without drive or separators, and an empty list would
    // be the root. Relative texts start from it, so FOO becomes C:\A\B\FOO.
    drives.current_dir[2] = {"A", "B"};
    drives.current_dir[3] = {"X"};
    return drives;
}

// The text is an owning std::string because the refusal test builds some rows at run time by
// joining pieces. The name stays a plain pointer, so it must be a string literal.
struct CanonicalRow {
    const char* name;
    std::string text;
    std::optional<std::string> canonical;  // nullopt: path not found
};

// Runs one table against one set of drives. The accepted and refused tables both go through it, so
// a row differs only in whether it carries a canonical form.
void check(const std::vector<CanonicalRow>& rows, const DriveState& drives) {
    for (const CanonicalRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<dos::CanonicalPath> path = canonicalise(row.text, drives);
        // A mismatch here ends check at once and skips the remaining rows. Past this line both
        // sides have a value or neither does, so the dereference of row.canonical below always
        // finds one.
        ASSERT_EQ(path.has_value(), row.canonical.has_value()) << "text: " << row.text;
        if (path) {
            EXPECT_EQ(path->text(), *row.canonical);
        }
    }
}

// The rows also fix the order of the steps. "\ABCDEFG HIJ" is cut to eight characters first,
// giving "ABCDEFG " with a blank at the end, and only then trimmed to ABCDEFG. For "..\..\Z" the
// start is A, B; two names are removed, Z is added, and C:\Z remains.
TEST(CanonicalPath, AcceptedTextsAndTheirCanonicalForm) {
    check(
        {
            {"absolute", "C:\\FOO", "C:\\FOO"},
            {"lower-case drive and names", "c:\\foo\\bar", "C:\\FOO\\BAR"},
            {"no drive: the current drive", "\\FOO", "C:\\FOO"},
            {"relative: the current directory", "FOO", "C:\\A\\B\\FOO"},
            {"another drive, relative to its own current directory", "D:FOO", "D:\\X\\FOO"},
            {"another drive's parent", "d:..", "D:\\"},
            {"the current directory of the current drive", ".", "C:\\A\\B"},
            {"drive and dot", "C:.", "C:\\A\\B"},
            {"forward slashes", "C:/A/B", "C:\\A\\B"},
            {"runs of separators are one", "C:\\\\A//\\B", "C:\\A\\B"},
            {"doubled separator after the drive is the root", "C:\\\\", "C:\\"},
            {"the root alone", "\\", "C:\\"},
            {"the root by slash", "C:/", "C:\\"},
            {"dot dropped", "\\A\\.\\B", "C:\\A\\B"},
            {"a final dot is the folder itself", "\\.", "C:\\"},
            {"dot-dot removes the last name", "\\A\\B\\..\\C", "C:\\A\\C"},
            {"dot-dot from the current directory", "..\\..\\Z", "C:\\Z"},
            {"name cut at 8, extension at 3", "\\ABCDEFGHIJ.KLMNO", "C:\\ABCDEFGH.KLM"},
            {"trailing blanks of the name", "\\FOO   ", "C:\\FOO"},
            {"trailing blanks of name and extension", "\\FOO  .T  ", "C:\\FOO.T"},
            {"blanks after the first character are kept", "\\A B.C D", "C:\\A B.C D"},
            {"blanks cut with the name", "\\ABCDEFG HIJ", "C:\\ABCDEFG"},
            {"a final dot of a name", "\\FOO.", "C:\\FOO"},
            {"an extension of blanks", "\\FOO. ", "C:\\FOO"},
            {"bytes from 80h up kept as they are", "\\\xe9t\xe9", "C:\\\xe9T\xe9"},
            {"7Fh and E5h are name characters", "\\\x7f\xe5", "C:\\\x7f\xe5"},
            {"other punctuation is allowed", "\\$#&!'(){}~^@`-_%", "C:\\$#&!'(){"},
        },
        two_drives());
}

// Every name is judged as written, before cutting and before dot-dot takes effect, so
// "\A.B.C\..\X" fails although the bad name would vanish. A dot-dot with nothing left to remove is
// an error, not a stay at the root: from A\B the third ".." fails. A doubled separator is refused
// only at the very start of the text; after a drive it counts as one.
TEST(CanonicalPath, RefusedTexts) {
    // Not const, because the loop below appends two rows for each refused character.
    std::vector<CanonicalRow> rows = {
        {"empty text", "", std::nullopt},
        {"nothing after the drive", "C:", std::nullopt},
        {"drive not a letter", "1:\\A", std::nullopt},
        {"drive just before A", "@:\\A", std::nullopt},
        {"drive not mounted", "E:\\A", std::nullopt},
        {"network name", "\\\\SERVER\\SHARE", std::nullopt},
        {"network name by slashes", "//SERVER", std::nullopt},
        {"dot-dot at the root", "\\..", std::nullopt},
        {"dot-dot at the root, then a name", "C:\\..\\A", std::nullopt},
        {"dot-dot past the root from the current directory", "..\\..\\..", std::nullopt},
        {"drive-relative dot-dot past the root", "D:..\\..", std::nullopt},
        {"three dots", "\\...", std::nullopt},
        {"a name that starts with a dot", "\\.FOO", std::nullopt},
        {"dot blank", "\\. ", std::nullopt},
        {"dot-dot blank", "\\.. ", std::nullopt},
        {"a leading blank", "\\ FOO", std::nullopt},
        {"all blanks", "\\   ", std::nullopt},
        {"a second dot", "\\A.B.C", std::nullopt},
        {"a second dot in the part that is cut", "\\A.BCDEF.G", std::nullopt},
        {"a bad name that a later dot-dot removes", "\\A.B.C\\..\\X", std::nullopt},
        {"a wildcard that a later dot-dot removes", "\\A*\\..\\X", std::nullopt},
        {"a colon after the drive", "C:\\A:B", std::nullopt},
        {"a separator after the last name", "C:\\FOO\\", std::nullopt},
        {"a separator after a relative name", "FOO/", std::nullopt},
        {"root, dot, separator", "\\.\\", std::nullopt},
        {"dot, separator", ".\\", std::nullopt},
    };
    // The sixteen characters include three control codes, among them 1Fh, the last one below the
    // blank. A zero byte could not be listed this way, since the string would end at it.
    for (const char c : std::string("\"[]:<>|+=;,*?\x01\x1f\t")) {
        // The explicit std::string matters: adding a char to a bare literal would move the pointer
        // instead of appending.
        rows.push_back({"a refused character", std::string("\\A") + c + "B", std::nullopt});
        // Nine letters put the character in tenth place, beyond the cut at eight. If names were
        // cut before they were checked, the text would wrongly pass as ABCDEFGH.
        rows.push_back(
            {"a refused character in a cut part", std::string("\\ABCDEFGHI") + c, std::nullopt});
    }
    check(rows, two_drives());
}

// A text without a drive takes the current one, so even "\FOO", which needs no current directory,
// depends on that drive being mounted. A text that names its drive does not look at the current
// drive at all.
TEST(CanonicalPath, CurrentDriveNotMountedRefusesTextsWithoutADrive) {
    DriveState drives    = two_drives();
    drives.current_drive = 4;  // E:, not mounted
    check(
        {
            {"relative", "FOO", std::nullopt},
            {"from the root", "\\FOO", std::nullopt},
            {"with a mounted drive", "C:\\FOO", "C:\\FOO"},
        },
        drives);
}

// Checks the size that the canonical path reports for itself, at the limit and after a long text
// has shrunk.
TEST(CanonicalPath, TextMeasuresTheLengthRule) {
    // Six names of eight letters with a separator after each make 54 characters, and GGGGG.HHH
    // adds nine, so the total is 63. Each part fits the 8.3 form, so nothing is cut.
    const std::string name63 =
        "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGG.HHH";
    ASSERT_EQ(name63.size(), 63U);
    const auto path = canonicalise("C:\\" + name63, two_drives());
    ASSERT_TRUE(path);
    // The drive, colon and root separator bring the 63 characters to 66, and bytes() counts one
    // more than the text, 67. This path therefore sits exactly on the limit.
    EXPECT_EQ(path->bytes(), dos::kMaxPathBytes);
    // directory() leaves out the drive and the root separator, so it gives back the same 63
    // characters.
    EXPECT_EQ(path->directory(), name63);
    // The raw text may be far longer than its canonical form.
    const auto shortened = canonicalise("C:\\" + std::string(200, 'Q') + "\\..\\X", two_drives());
    // The 200 letters are cut to eight and the dot-dot then removes that name, so only X is left
    // to measure.
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->text(), "C:\\X");
    EXPECT_EQ(shortened->bytes(), 5U);
}

// A host name is never cut or trimmed to fit, unlike a name in a DOS text: ABCDEFGH.TEXT is
// hidden, not shown as ABCDEFGH.TEX. Shortening would let different host names appear as one. Only
// case is folded, so foo and FOO both give FOO, and the function, seeing one name at a time,
// cannot settle such a clash.
TEST(VisibleName, HostNamesDosCanSee) {
    const struct {
        const char* host;
        std::optional<std::string> dos;
    } rows[] = {
        {"FOO", "FOO"},
        {"foo", "FOO"},
        {"Foo.Txt", "FOO.TXT"},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"a b", "A B"},
        {"\xe9t\xe9", "\xe9T\xe9"},
        {"longhostname_dir", std::nullopt},
        {"ABCDEFGH.TEXT", std::nullopt},
        {"foo.", std::nullopt},
        {"foo ", std::nullopt},
        {"foo .txt", std::nullopt},
        {"a.b.c", std::nullopt},
        {".hidden", std::nullopt},
        {" lead", std::nullopt},
        {"star*", std::nullopt},
        {"back\\slash", std::nullopt},
        {"tab\there", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        // Compares two optionals, so a hidden name matches only nullopt and an empty string would
        // fail.
        EXPECT_EQ(dos::visible_name(row.host), row.dos);
    }
}

// The part before the dot must match as a whole: NUL.TXT is a device, while NULL and XNUL are not.
// The numbered rows probe the edges, with COM4 and LPT3 still devices but COM5, LPT4 and LPT0
// ordinary names.
TEST(DeviceName, NamesComparedWithoutTheirExtension) {
    const struct {
        const char* name;
        bool device;
    } rows[] = {
        {"CON", true},    {"NUL", true},   {"AUX", true},   {"PRN", true},    {"COM1", true},
        {"COM4", true},   {"LPT1", true},  {"LPT3", true},  {"CLOCK$", true}, {"NUL.TXT", true},
        {"CON.X", true},  {"COM5", false}, {"LPT4", false}, {"COM", false},   {"NULL", false},
        {"CLOCK", false}, {"XNUL", false}, {"LPT0", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dos::is_device_name(row.name), row.device);
    }
}

// The question is put to the canonical path, so folding, trimming and dot-dot have already
// happened. "\CON   " is trimmed to CON and counts, whereas "NUL\..\X" becomes C:\A\B\X and no
// longer holds a device name. A device as a parent counts as much as one at the end.
TEST(DeviceName, AnyComponentOfTheCanonicalPath) {
    const struct {
        const char* name;
        const char* text;
        bool device;
    } rows[] = {
        {"last", "\\A\\NUL", true},
        {"in lower case", "\\a\\nul.txt", true},
        {"a parent", "\\NUL\\X", true},
        {"padded with blanks", "\\CON   ", true},
        {"removed by a later dot-dot", "NUL\\..\\X", false},
        {"no device", "\\NULX\\A", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = canonicalise(row.text, two_drives());
        // Each text must be a valid path, even those that name a device; a refusal would end the
        // whole test here.
        ASSERT_TRUE(path);
        EXPECT_EQ(dos::names_device(*path), row.device);
    }
}

// A code outside a function's list is replaced by that function's default: access denied for make
// and remove, path not found for change. So RemoveCurrentDir survives for RemoveDir alone and
// turns into AccessDenied for MakeDir and PathNotFound for ChangeDir.
TEST(ErrorList, EachFunctionPassesOnlyItsOwnCodes) {
    const struct {
        Function function;
        Error given;
        Error answered;
    } rows[] = {
        {Function::MakeDir, Error::FileNotFound, Error::FileNotFound},
        {Function::MakeDir, Error::PathNotFound, Error::PathNotFound},
        {Function::MakeDir, Error::AccessDenied, Error::AccessDenied},
        {Function::MakeDir, Error::RemoveCurrentDir, Error::AccessDenied},
        {Function::MakeDir, Error::InvalidDrive, Error::AccessDenied},
        {Function::MakeDir, Error::InvalidFunction, Error::AccessDenied},
        {Function::RemoveDir, Error::FileNotFound, Error::FileNotFound},
        {Function::RemoveDir, Error::PathNotFound, Error::PathNotFound},
        {Function::RemoveDir, Error::AccessDenied, Error::AccessDenied},
        {Function::RemoveDir, Error::RemoveCurrentDir, Error::RemoveCurrentDir},
        {Function::RemoveDir, Error::InvalidDrive, Error::AccessDenied},
        {Function::ChangeDir, Error::FileNotFound, Error::FileNotFound},
        {Function::ChangeDir, Error::PathNotFound, Error::PathNotFound},
        {Function::ChangeDir, Error::AccessDenied, Error::PathNotFound},
        {Function::ChangeDir, Error::RemoveCurrentDir, Error::PathNotFound},
        {Function::ChangeDir, Error::InvalidDrive, Error::PathNotFound},
        {Function::GetCurrentDir, Error::InvalidDrive, Error::InvalidDrive},
    };
    for (const auto& row : rows) {
        // The table has no name column, so the trace identifies a row by the numeric values of its
        // two enums.
        SCOPED_TRACE(testing::Message() << "function " << static_cast<int>(row.function)
                                        << ", error " << static_cast<int>(row.given));
        EXPECT_EQ(dos::allowed_error(row.function, row.given), row.answered);
    }
}

// An errno gets a DOS error that must also respect the function's own list. EACCES therefore gives
// access denied for make and remove but path not found for change, which makes the last column the
// same in every row.
TEST(ErrorList, HostErrorsThroughTheOneTable) {
    // The symbolic name is kept beside the number because errno values differ between platforms.
    const struct {
        const char* name;
        int host_errno;
        Error make, remove, change;
    } rows[] = {
        {"ENOENT", ENOENT, Error::PathNotFound, Error::PathNotFound, Error::PathNotFound},
        {"ENOTDIR", ENOTDIR, Error::PathNotFound, Error::PathNotFound, Error::PathNotFound},
        {"ELOOP", ELOOP, Error::PathNotFound, Error::PathNotFound, Error::PathNotFound},
        {"EXDEV", EXDEV, Error::PathNotFound, Error::PathNotFound, Error::PathNotFound},
        {"EACCES", EACCES, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
        {"EROFS", EROFS, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
        {"ENOSPC", ENOSPC, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
        {"EEXIST", EEXIST, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
        {"ENOTEMPTY", ENOTEMPTY, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
        {"ENAMETOOLONG", ENAMETOOLONG, Error::AccessDenied, Error::AccessDenied,
         Error::PathNotFound},
        {"EIO", EIO, Error::AccessDenied, Error::AccessDenied, Error::PathNotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dos::from_host_errno(Function::MakeDir, row.host_errno), row.make);
        EXPECT_EQ(dos::from_host_errno(Function::RemoveDir, row.host_errno), row.remove);
        EXPECT_EQ(dos::from_host_errno(Function::ChangeDir, row.host_errno), row.change);
    }
}

}  // namespace
