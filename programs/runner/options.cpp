/*
 * Turns command-line arguments into Options and builds the symbol table a program runs with.
 * Arguments that start with two dashes are options until a bare -- ends them; anything else names
 * the script, of which there may be one. Input that cannot be accepted throws UsageError, so the
 * caller gets complete Options or none.
 */
#include <cctype>

#include "platform/runtime/library.h"
#include "programs/runner/program.h"

namespace runner {
namespace {

// "C" or "C:", either case.
std::optional<char> drive_letter(std::string_view text) {
    if (text.size() == 2 && text[1] == ':') text.remove_suffix(1);
    if (text.size() != 1 || std::isalpha(static_cast<unsigned char>(text[0])) == 0)
        return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

void add_drive(Options& options, std::string_view spec) {
    // The split is at the first '=', so the folder may contain one: d:=a=b mounts a=b as drive D.
    const std::size_t eq = spec.find('=');
    if (eq == std::string_view::npos) throw UsageError("--drive needs X=DIR: " + std::string(spec));
    const auto letter = drive_letter(spec.substr(0, eq));
    if (!letter) throw UsageError("bad drive letter: " + std::string(spec.substr(0, eq)));
    const std::string_view dir = spec.substr(eq + 1);
    if (dir.empty()) throw UsageError("--drive needs a folder: " + std::string(spec));
    // Letters are already in upper case, so c=x after C:=y counts as a repeat.
    for (const auto& [mounted, _] : options.drives)
        if (mounted == *letter) throw UsageError(std::string("drive mounted twice: ") + *letter);
    options.drives.emplace_back(*letter, std::filesystem::path(dir));
}

void set_current(Options& options, std::string_view text) {
    const auto letter = drive_letter(text);
    if (!letter) throw UsageError("bad drive letter: " + std::string(text));
    // A repeated --current replaces the earlier letter. Whether the drive is mounted is left to
    // program_main, since a later --drive may still name it.
    options.current = *letter;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
    Options options;
    bool only_positional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Steps i past the value so that the loop does not read it as an argument of its own. The
        // value is taken as it stands, even if it begins with two dashes.
        auto value                 = [&](std::string_view option) -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
            return args[++i];
        };
        // A single - fails this test and becomes the script name, which program_main reads as
        // standard input.
        if (!only_positional && arg.starts_with("--")) {
            if (arg == "--") {
                only_positional = true;
            } else if (arg == "--help") {
                // Parsing goes on after --help, so a bad argument behind it still throws.
                options.help = true;
            } else if (arg == "--version") {
                options.version = true;
            } else if (arg == "--drive") {
                add_drive(options, value(arg));
            } else if (arg.starts_with("--drive=")) {
                add_drive(options, arg.substr(8));
            } else if (arg == "--current") {
                set_current(options, value(arg));
            } else if (arg.starts_with("--current=")) {
                set_current(options, arg.substr(10));
            } else {
                throw UsageError("unknown option: " + std::string(arg));
            }
        } else {
            if (options.script) throw UsageError("a second script: " + std::string(arg));
            options.script = std::string(arg);
        }
    }
    return options;
}

rt::SymbolTable symbol_table(const ProgramSpec& spec) {
    rt::SymbolTable table;
    // CURDIR goes in first, so a program's routine with the same key would replace it.
    table.add("CURDIR", CURDIR);
    for (const auto& [name, routine] : spec.routines) table.add(name, routine);
    return table;
}

}  // namespace runner
