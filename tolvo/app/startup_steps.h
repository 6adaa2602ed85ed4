#pragma once

#include <memory>

namespace tolvo {

class Clock;
class LokiLogger;
class PlatformInfo;
class PreferencesStore;
class TimerFactory;

// Start-up steps over the debug settings and the log shipper. They live apart from the backend
// wiring because both sides name their own environment choice.

// Forgets a stored choice of backend environment; true when the start uses production (always,
// at start-up).
bool initializeDebugSettings(PreferencesStore& preferences);

// Ships the application's log lines from now on and sends the first one. Any failure skips the
// step: the application runs without remote logging. The shipper this call started, which holds
// the timers, preferences and platform until `LokiLogger::shutDown`; none when it failed or the
// process had one already.
std::shared_ptr<LokiLogger> initializeLogShipping(PreferencesStore& preferences, bool production, const Clock& clock,
                                                  TimerFactory& timers, const PlatformInfo& platform);

// The Windows build number (0 where there is none to read).
int windowsBuildNumber();

}  // namespace tolvo
