// The statement runner the seven programs share: a small subset of the programs' language, enough
// to call routines by name the way the suite's code does. Statements run line by line; the
// first fault stops the run with a message naming the line. It never touches DOS itself.
#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace runner {

class Interpreter {
  public:
    // Output of ? goes to out; the run time resolves and calls the routines.
    Interpreter(rt::Runtime& runtime, std::ostream& out);

    // Runs every line of the script. On a fault writes "<program>: line N: <fault>" to err and
    // answers 1; otherwise 0.
    int run(std::istream& script, std::ostream& err, std::string_view program);

    // Runs one line; throws ScriptError on a fault.
    void run_line(std::string_view line);

  private:
    rt::Runtime& runtime_;
    std::ostream& out_;
    std::map<std::string, rt::Variable> variables_;  // keyed to ten characters, upper case

    friend class Parser;
};

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace runner
