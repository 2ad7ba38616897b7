#include "platform/dos/dos.h"

#include <stdexcept>

namespace dos {
namespace {
thread_local Machine* installed = nullptr;
}  // namespace

Machine& current() {
    if (installed == nullptr) throw std::logic_error("no DOS is installed for this thread");
    return *installed;
}

Scope::Scope(Machine& machine) : previous_(installed) { installed = &machine; }
Scope::~Scope() { installed = previous_; }

void int21(Registers& regs) { current().int21(regs); }

}  // namespace dos
