#pragma once

namespace tolvo::testkit {

// What every test program does before its tests run: its output goes out line by line (a crash
// keeps all that it printed before), and the name of the test that runs is in TOLVO_TEST_NAME,
// so that a crash of the program, or of a child it starts, names that test in the crash ledger.
void prepareTestProgram();

}  // namespace tolvo::testkit
