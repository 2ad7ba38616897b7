/*
 * Takes a program from its command line to its exit code. It parses the options, mounts the drives
 * on a host DOS, selects the current one and opens the script; only then does it install DOS and
 * the run time for the thread and start the interpreter. Usage and mount errors caught during
 * setup are printed to standard error and give 2. Help and version give 0, and otherwise the
 * interpreter's result is returned.
 */
#include "programs/runner/program.h"

#include <fstream>
#include <iostream>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/host_dos.h"
#include "platform/runtime/library.h"
#include "programs/runner/script.h"

namespace runner {
namespace {

constexpr std::string_view kVersion = "1.0.0";

std::string usage(const ProgramSpec& spec) {
    std::string text;
    text += "usage: " + std::string(spec.name) + " [--drive X=DIR]... [--current X] [SCRIPT]\n";
    text += std::string(spec.summary) + "\n\n";
    text +=
        "  --drive X=DIR  mount the host folder DIR as drive X (repeatable; default C: = .)\n"
        "  --current X    the drive current at start (default C: if mounted, else the lowest)\n"
        "  SCRIPT         a file of statements; none or - reads standard input\n"
        "  --help         this text\n"
        "  --version      the program's version\n";
    return text;
}

}  // namespace

int program_main(const ProgramSpec& spec, int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // These are declared before the try block because the run after it still needs the host and
    // the file.
    Options options;
    dos::HostDos host;
    std::ifstream file;
    try {
        options = parse_options(args);
        // Help and version are answered before the mounts, so a folder that cannot be mounted does
        // not get in their way.
        if (options.help) {
            std::cout << usage(spec);
            return 0;
        }
        if (options.version) {
            std::cout << spec.name << ' ' << kVersion << '\n';
            return 0;
        }
        if (options.drives.empty())
            options.drives.emplace_back('C', std::filesystem::current_path());
        for (const auto& [letter, folder] : options.drives) host.mount(letter, folder);
        char current = 0;
        if (options.current) {
            current      = *options.current;
            bool mounted = false;
            for (const auto& [letter, _] : options.drives) mounted = mounted || letter == current;
            if (!mounted) throw UsageError(std::string("drive not mounted: ") + current + ":");
        } else {
            // C wins wherever it stands in the list; otherwise the lowest letter does, so D, B, E
            // gives B.
            current = options.drives.front().first;
            for (const auto& [letter, _] : options.drives) {
                if (letter == 'C') {
                    current = 'C';
                    break;
                }
                if (letter < current) current = letter;
            }
        }
        dos::Registers regs;
        regs.set_ah(static_cast<uint8_t>(dos::Function::SelectDrive));
        // Drives count from 0 here, so C is 67 - 65 = 2, whereas CURDIR's request counts from 1
        // and keeps 0 for the current drive.
        regs.set_dl(static_cast<uint8_t>(current - 'A'));
        // The call goes straight to the host because no DOS scope is installed yet.
        host.int21(regs);
        if (options.script && *options.script != "-") {
            std::error_code ec;
            // A folder is never opened, so the file stays closed and the check below reports it.
            // Passing ec keeps a failed lookup from throwing.
            if (!std::filesystem::is_directory(*options.script, ec)) {
                file.open(*options.script, std::ios::binary);
            }
            if (!file.is_open() || !file) {
                throw UsageError("cannot read the script: " + *options.script);
            }
        }
    } catch (const UsageError& e) {
        std::cerr << spec.name << ": " << e.what() << '\n';
        return 2;
    } catch (const dos::MountError& e) {
        std::cerr << spec.name << ": " << e.what() << '\n';
        return 2;
    }

    // Locals end in reverse order: the interpreter goes first, then each scope before the object
    // it installed.
    dos::Scope dos_scope(host);
    rt::Runtime runtime(symbol_table(spec));
    rt::Scope rt_scope(runtime);
    Interpreter interpreter(runtime, std::cout);
    // The file is open only if a script other than - was named.
    std::istream& script = file.is_open() ? static_cast<std::istream&>(file) : std::cin;
    return interpreter.run(script, std::cerr, spec.name);
}

}  // namespace runner
