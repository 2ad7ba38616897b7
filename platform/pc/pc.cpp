/*
 * Forwards the port, flag and memory accessors to the machine installed for the calling thread,
 * looked up anew on every call, so an access with none installed throws std::logic_error.
 */
#include "platform/pc/pc.h"

#include "platform/pc/machine.h"

namespace pc {
Machine& current() {
    return platform::Installed<Machine>::require("no PC is installed for this thread");
}

uint8_t in8(uint16_t port) { return current().in8(port); }
void out8(uint16_t port, uint8_t value) { current().out8(port, value); }
void cli() { current().cli(); }
void sti() { current().sti(); }
uint16_t pushf() { return current().pushf(); }
void popf(uint16_t flags) { current().popf(flags); }
uint16_t peek16(uint16_t segment, uint16_t offset) { return current().peek16(segment, offset); }

}  // namespace pc
