// The directory and drive routines, called by name from the programs' code. Each hands exactly
// one number back through the run time: 0 or a DOS error code for the path routines, the current
// drive for CURDRIVE. They keep nothing between calls and never select a drive.
#pragma once

extern "C" {
void CHDIR();     // CHDIR(path): make the directory current on its drive
void MKDIR();     // MKDIR(path): create the directory
void RMDIR();     // RMDIR(path): remove the directory
void CURDRIVE();  // CURDRIVE(): the current drive, 0 for A:
}
