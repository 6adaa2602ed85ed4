#pragma once

namespace tolvo::testkit {

// What every test program does before its tests run: its output goes out line by line (a crash
// keeps all that it printed before), and the name of the test that runs is in TOLVO_TEST_NAME,
// so that a crash of the program, or of a child it starts, names that test in the crash ledger.
void prepareTestProgram();

// What a test program sets before its application exists, for itself and the programs it starts:
// the toolkit reaches no OpenGL driver of the machine, neither on the offscreen platform (which
// would open a display for it when one is set) nor on an X server (whose GLX integration loads
// the driver, Mesa's where the desktop's libraries are installed, and unloads it at exit, leaving
// what the driver allocated as a leak of no module that a rule could name). The tests check what
// is painted, which the raster engine does alike on every machine, with or without a desktop's
// libraries. A variable set from outside is kept.
void keepTestsOffTheGraphicsDriver();

}  // namespace tolvo::testkit
