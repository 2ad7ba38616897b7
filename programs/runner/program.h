// What the seven programs share: the command line, the drives mounted for the DOS stand-in, the
// run time with the program's own symbol table, and the statement runner over the script.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/runtime.h"

namespace runner {

struct ProgramSpec {
    std::string_view name;     // the executable's name
    std::string_view summary;  // one line for --help
    // The routines the program's code names, as the program's symbol table holds them; the run
    // time's own library is added to every program.
    std::vector<std::pair<std::string_view, rt::Routine>> routines;
};

struct Options {
    std::vector<std::pair<char, std::filesystem::path>> drives;  // letter upper case
    std::optional<char> current;
    std::optional<std::string> script;  // none or "-": standard input
    bool help    = false;
    bool version = false;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the command line (without the program name); throws UsageError naming the fault.
[[nodiscard]] Options parse_options(const std::vector<std::string>& args);

// The program's symbol table: its routines and the run time's library.
[[nodiscard]] rt::SymbolTable symbol_table(const ProgramSpec& spec);

// The whole program: 0 when the script ran to its end, 1 when a statement failed, 2 when the
// command line was refused and nothing ran.
int program_main(const ProgramSpec& spec, int argc, char** argv);

}  // namespace runner
