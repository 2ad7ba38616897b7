// The switch queries: nineteen routines of one form, each answering as a Logical whether one of
// the run time's switches is on. A query reads its switch word and hands it back unchanged; it
// never writes a switch, looks at an argument or keeps anything.
#pragma once

#include <array>
#include <cstddef>

#include "platform/runtime/runtime.h"

extern "C" {
// ISCURSOR(): is SET CURSOR on. The only query the programs' code names.
void ISCURSOR();
}

namespace ext {

// All nineteen queries in position order; position 7 is ISCURSOR. The others have no name in
// any symbol table.
inline constexpr std::size_t kSwitchQueryCount = rt::kSwitchCount;
extern const std::array<rt::Routine, kSwitchQueryCount> kSwitchQueries;

}  // namespace ext
