#pragma once

#include <functional>
#include <string>

namespace tolvo {

// Diagnostics of the log shipper and the updater ("LokiLogger: ...",
// "[AutoUpdate] ..."): debug console only, never shipped. Tests can
// capture them by installing a handler (nullptr restores the console).
void consoleDiagnostic(const std::string& text);
void setConsoleDiagnosticHandler(std::function<void(const std::string&)> handler);

}  // namespace tolvo
