// DOS path canonicalisation: the text a program hands to make, remove or change directory,
// turned into the drive and the 8.3 names MS-DOS works on, from the text and the drives' state
// alone. Also the name rules that decide which host names DOS can see, and the device names.
// Pure functions: nothing here touches the host, the installed DOS or any global state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

inline constexpr std::size_t kDriveLetters   = 26;  // A: to Z:
inline constexpr uint8_t kDefaultDrive       = 2;   // C:, current until a drive is selected
inline constexpr std::size_t kNameChars      = 8;   // 8.3 name part
inline constexpr std::size_t kExtensionChars = 3;   // 8.3 extension part
// The longest canonical text, "C:\" + 63 characters + the final NUL.
inline constexpr std::size_t kMaxPathBytes = 67;

// A path as DOS works on it: a drive and the canonical 8.3 names from its root down.
struct CanonicalPath {
    uint8_t drive = 0;                    // 0 = A:
    std::vector<std::string> components;  // upper-case 8.3 names, root first; empty = the root

    [[nodiscard]] bool is_root() const { return components.empty(); }
    // "FOO\BAR": no drive, no leading backslash (the form 47h answers).
    [[nodiscard]] std::string directory() const;
    // "C:\FOO\BAR".
    [[nodiscard]] std::string text() const;
    // The canonical text's length with its final NUL, the measure of the length rule.
    [[nodiscard]] std::size_t bytes() const;

    friend bool operator==(const CanonicalPath&, const CanonicalPath&) = default;
};

// What canonicalisation needs to know of the drives.
struct DriveState {
    uint8_t current_drive = kDefaultDrive;                              // 0 = A:
    std::array<bool, kDriveLetters> mounted{};                          // by drive number
    std::array<std::vector<std::string>, kDriveLetters> current_dir{};  // canonical names
};

// The canonical path of a text (read up to its first NUL by the caller), or nullopt when the
// text breaks a rule of the path syntax; every such failure is "path not found" (3), whatever
// the function. Device names and the length rule are the caller's next steps.
[[nodiscard]] std::optional<CanonicalPath> canonicalise(std::string_view text,
                                                        const DriveState& drives);

// One component made an 8.3 name ("foo .txt" -> "FOO.TXT"), or nullopt when it is no valid
// name: "." or "..", a leading dot or blank, a second dot, or a character DOS refuses.
[[nodiscard]] std::optional<std::string> canonical_name(std::string_view component);

// The DOS name under which a host entry is visible: its name upper-cased, when that is a valid
// 8.3 name that the canonical rules leave unchanged; nullopt for an entry DOS cannot see.
[[nodiscard]] std::optional<std::string> visible_name(std::string_view host_name);

// A canonical 8.3 name that names a character device (CON, NUL, ..., whatever its extension).
[[nodiscard]] bool is_device_name(std::string_view name);
// Any component of the canonical path names a device.
[[nodiscard]] bool names_device(const CanonicalPath& path);

}  // namespace dos
