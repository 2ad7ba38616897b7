// Fuzzes the statement runner: any bytes as the install program's script, run against the
// host-folder DOS on a fresh scratch drive. On every input: no crash, the run ends (the
// per-input timeout catches a hang), status 0 with nothing on the error stream, or status 1
// with exactly one line "install: line N: <message>" where N is a line of the script, the
// lines before N run on their own without a fault, and no text after the message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "extend/dirdrive/dirdrive.h"
#include "extend/switches/switches.h"
#include "fuzz/common/scratch.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_dos.h"
#include "platform/runtime/runtime.h"
#include "programs/install_spec.h"
#include "programs/runner/program.h"
#include "programs/runner/script.h"

namespace {

constexpr std::string_view kProgram = "install";

// The install program's routines, as its symbol table holds them.
const runner::ProgramSpec& install_spec() { return programs::install_spec(); }

struct Run {
    int status = -1;
    std::string err;
};

// The script against a fresh C: on the scratch folder, as the program would run it.
Run run_script(const std::filesystem::path& drive, std::string_view script) {
    fuzz::empty_folder(drive);
    dos::HostDos host;
    host.mount('C', drive);
    dos::Registers select;
    select.set_ah(static_cast<uint8_t>(dos::Function::SelectDrive));
    select.set_dl(2);
    host.int21(select);

    dos::Scope dos_scope(host);
    rt::Runtime runtime(runner::symbol_table(install_spec()));
    rt::Scope rt_scope(runtime);
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in{std::string(script)};
    runner::Interpreter interpreter(runtime, out);
    Run run;
    run.status = interpreter.run(in, err, kProgram);
    run.err    = err.str();
    return run;
}

// The lines getline reads from the text: a last line without its LF counts too.
std::size_t line_count(std::string_view text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

// N of "install: line N: <message>\n", or nullopt when the text is not exactly that.
std::optional<std::size_t> failing_line(std::string_view err) {
    const std::string head = std::string(kProgram) + ": line ";
    if (!err.starts_with(head) || !err.ends_with('\n')) return std::nullopt;
    err.remove_prefix(head.size());
    err.remove_suffix(1);
    std::size_t digits = 0;
    std::size_t number = 0;
    while (digits < err.size() && err[digits] >= '0' && err[digits] <= '9' && digits < 12)
        number = number * 10 + static_cast<std::size_t>(err[digits++] - '0');
    if (digits == 0 || err[0] == '0') return std::nullopt;
    const std::string_view message = err.substr(digits);
    if (!message.starts_with(": ") || message.size() <= 2) return std::nullopt;
    if (message.find('\n') != std::string_view::npos) return std::nullopt;
    return number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir scratch("fuzz-runner");
    static const std::filesystem::path drive = [] {
        std::filesystem::create_directory(scratch.path() / "drive");
        return scratch.path() / "drive";
    }();

    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const Run run = run_script(drive, script);
    if (run.status == 0) {
        if (!run.err.empty()) fuzz::broken("status 0 with an error text: ", run.err);
        return 0;
    }
    if (run.status != 1) fuzz::broken("status ", std::to_string(run.status));
    const auto line = failing_line(run.err);
    if (!line) fuzz::broken("refusal not one line naming a line: ", run.err);
    if (*line > line_count(script)) fuzz::broken("line past the script's end: ", run.err);

    // The lines before the one named run on their own, on a fresh drive, without a fault.
    std::size_t prefix = 0;
    for (std::size_t seen = 1; seen < *line; ++seen) prefix = script.find('\n', prefix) + 1;
    const Run before = run_script(drive, script.substr(0, prefix));
    if (before.status != 0) fuzz::broken("an earlier line fails alone: ", before.err);
    return 0;
}
