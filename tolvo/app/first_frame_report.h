#pragma once

// For a benchmark that starts the program the way a user's click does: when the environment
// names an open descriptor in TOLVO_HOME_FRAME_FD, the moment the first frame of the home page
// has gone to the display (CLOCK_MONOTONIC, in nanoseconds) is written to it as one line, and
// it is closed. Without the variable nothing is watched.

namespace tolvo {

// Call once the QApplication exists and before any child process starts.
void reportFirstHomeFrame();

}  // namespace tolvo
