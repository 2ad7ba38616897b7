// A DOS for tests: it records every INT 21h call (AH, the exact bytes at DS:DX, DL) and answers
// what the test tells it, carry and all sixteen bits of AX, without any host folder. It keeps
// no drives or directories of its own; what it answers is only what it was told.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace dos {

struct RecordedCall {
    uint8_t ah = 0;
    std::string path;  // the bytes at DS:DX up to the first NUL; "" when DS:DX is null
    uint8_t dl = 0;    // the drive 0Eh selects or 47h asks for
};

struct ScriptedAnswer {
    bool carry  = false;
    uint16_t ax = 0;        // AX as the call leaves it: for 19h, AL is the current drive
    std::string directory;  // 47h with carry clear: what DS:SI receives (63 bytes at most)
};

class RecordingDos final : public Machine {
  public:
    // The answer for every call once the script is used up (at first: carry clear, AX 0).
    void answer_always(ScriptedAnswer answer) { fixed_ = std::move(answer); }
    // Queues an answer; each call takes the first queued answer, if any.
    void answer_next(ScriptedAnswer answer) { script_.push_back(std::move(answer)); }

    void int21(Registers& regs) override;

    [[nodiscard]] const std::vector<RecordedCall>& calls() const { return calls_; }

  private:
    std::deque<ScriptedAnswer> script_;
    ScriptedAnswer fixed_;
    std::vector<RecordedCall> calls_;
};

}  // namespace dos
