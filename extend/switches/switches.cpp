#include "extend/switches/switches.h"

#include "platform/runtime/runtime.h"

namespace {

// The one form: read the word of the position now and hand it back as it is.
template <rt::Switch Position>
void query() {
    rt::return_logical(rt::switch_words()[static_cast<std::size_t>(Position)]);
}

using rt::Switch;

}  // namespace

extern "C" void ISCURSOR() { query<Switch::Cursor>(); }

namespace ext {

const std::array<rt::Routine, kSwitchQueryCount> kSwitchQueries{
    query<Switch::Break>,      query<Switch::Alternate>,
    query<Switch::Bell>,       query<Switch::Spare>,
    query<Switch::Century>,    query<Switch::Confirm>,
    query<Switch::Console>,    ISCURSOR,
    query<Switch::Delimiters>, query<Switch::Escape>,
    query<Switch::Exact>,      query<Switch::Exclusive>,
    query<Switch::Fixed>,      query<Switch::Intensity>,
    query<Switch::Printer>,    query<Switch::Scoreboard>,
    query<Switch::Softseek>,   query<Switch::Unique>,
    query<Switch::Wrap>,
};

}  // namespace ext
