#pragma once

// The earlier names of the recording log destination, kept for tests written against them.
#include "testing_log_destination.h"

namespace tolvo {

using RecordingLogSink = RecordingLogDestination;
using RecordingSinkTest = RecordingDestinationTest;

}  // namespace tolvo
