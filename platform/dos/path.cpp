/*
 * Splits DOS path text into a drive and a list of names, and joins such a list back into text.
 * canonicalise settles the drive first, then starts from that drive's current directory or from
 * the root, and walks the components left to right, passing each name through canonical_name.
 * visible_name puts host names through the same rules, so names from both sides can be compared as
 * plain strings. The device tests expect names already in that form.
 */
#include "platform/dos/path.h"

#include <algorithm>

namespace dos {
namespace {

[[nodiscard]] bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters no name may hold: the punctuation DOS reserves, the wildcards and the control
// bytes 01h-1Fh. NUL never reaches here: the text ends at it.
[[nodiscard]] bool is_refused(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x01 && byte <= 0x1F) return true;
    // The dot and the two separators are not in this set: canonical_name deals with dots itself,
    // and its callers deal with separators.
    constexpr std::string_view kReserved = "\"[]:<>|+=;,*?";
    return kReserved.find(c) != std::string_view::npos;
}

// Upper-cases a-z only; bytes from 80h up are name characters and stay as they are.
[[nodiscard]] char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] std::string_view trim_trailing_blanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string CanonicalPath::directory() const {
    std::string out;
    for (const std::string& name : components) {
        // The separator goes only between names, so the root gives an empty string and text()
        // gives "C:\" for it.
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

std::string CanonicalPath::text() const {
    std::string out;
    out += static_cast<char>('A' + drive);
    out += ":\\";
    return out + directory();
}

// "C:\FOO\BAR" is 10 characters, so 11 bytes; the root is 4.
std::size_t CanonicalPath::bytes() const { return text().size() + 1; }

std::optional<std::string> canonical_name(std::string_view component) {
    if (component.empty() || component.front() == '.' || component.front() == ' ') {
        return std::nullopt;
    }
    // The whole component is tested before anything is cut, so "LONGNAMES*" is refused although
    // the star lies past the eighth character.
    if (std::any_of(component.begin(), component.end(), is_refused)) return std::nullopt;
    const std::size_t dot = component.find('.');
    std::string_view name = component.substr(0, dot);
    std::string_view extension;
    if (dot != std::string_view::npos) {
        extension = component.substr(dot + 1);
        // A second dot is refused wherever it falls, even in the part that is cut.
        if (extension.find('.') != std::string_view::npos) return std::nullopt;
    }
    // Cut first, then trim: the cut can end on blanks that stood inside the name. The name cannot
    // become empty, because its first character is no blank.
    name      = trim_trailing_blanks(name.substr(0, kNameChars));
    extension = trim_trailing_blanks(extension.substr(0, kExtensionChars));
    std::string out;
    for (const char c : name) out += upper(c);
    // "FOO." and "FOO. " both become "FOO", without the dot.
    if (!extension.empty()) {
        out += '.';
        for (const char c : extension) out += upper(c);
    }
    return out;
}

std::optional<std::string> visible_name(std::string_view host_name) {
    std::string folded;
    for (const char c : host_name) {
        // canonical_name lets separators through, since canonicalise has already split on them, so
        // they must be caught here.
        if (c == '/' || c == '\\') return std::nullopt;
        folded += upper(c);
    }
    std::optional<std::string> name = canonical_name(folded);
    // "readme.txt" passes as "README.TXT", but "longfilename.txt" would be cut to "LONGFILE.TXT"
    // and so is not visible.
    if (!name || *name != folded) return std::nullopt;
    return name;
}

std::optional<CanonicalPath> canonicalise(std::string_view text, const DriveState& drives) {
    if (text.empty()) return std::nullopt;

    CanonicalPath path;
    path.drive            = drives.current_drive;
    std::string_view rest = text;
    if (text.size() >= 2 && text[1] == ':') {
        const char letter = upper(text[0]);
        if (letter < 'A' || letter > 'Z') return std::nullopt;
        path.drive = static_cast<uint8_t>(letter - 'A');
        rest.remove_prefix(2);
        // A bare "C:" is refused, which also keeps rest non-empty for the back() and front() calls
        // below.
        if (rest.empty()) return std::nullopt;
    } else if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        return std::nullopt;  // a network name
    }
    // The range test must come first, as current_drive comes from the caller and indexes the
    // array.
    if (path.drive >= kDriveLetters || !drives.mounted[path.drive]) return std::nullopt;

    // "FOO\" is refused, while "\" or "C:\" names the root.
    const bool only_separators = std::all_of(rest.begin(), rest.end(), is_separator);
    if (is_separator(rest.back()) && !only_separators) return std::nullopt;
    // With FOO current on C:, "C:BAR" becomes FOO\BAR and "C:\BAR" stays BAR.
    if (!is_separator(rest.front())) path.components = drives.current_dir[path.drive];

    std::size_t at = 0;
    while (at < rest.size()) {
        if (is_separator(rest[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        const std::string_view component = rest.substr(at, end - at);
        at                               = end;
        if (component == ".") continue;
        if (component == "..") {
            // Climbing above the root is an error and does not stop at the root: "\FOO\..\.."
            // fails.
            if (path.components.empty()) return std::nullopt;
            path.components.pop_back();
            continue;
        }
        std::optional<std::string> name = canonical_name(component);
        if (!name) return std::nullopt;
        path.components.push_back(std::move(*name));
    }
    return path;
}

bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kDevices = {
        "CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
    };
    // The extension is ignored, so "NUL.TXT" is a device too. The comparison is case-sensitive.
    const std::string_view base = name.substr(0, name.find('.'));
    return std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end();
}

bool names_device(const CanonicalPath& path) {
    return std::any_of(path.components.begin(), path.components.end(),
                       [](const std::string& name) { return is_device_name(name); });
}

}  // namespace dos
