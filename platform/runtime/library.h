// Routines of the run time's own library that the programs call by name. They use the same
// extension interface as any routine; CURDIR asks DOS and never changes anything.
#pragma once

extern "C" {
// CURDIR([drive]): the drive's current directory, without drive or leading backslash. The drive
// is the first letter of a character argument ("D", "d:"); none, or any other value, means the
// current drive. A drive that is not mounted gives the empty string.
void CURDIR();
}
