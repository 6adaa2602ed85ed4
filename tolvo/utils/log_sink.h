#pragma once

#include <functional>
#include <string_view>

namespace tolvo {

enum class LogSeverity { debug, info, warning, error };

// Where the services of this folder send their log lines. Start-up wires it
// to a scoped logger of the logging facade (category and component are named
// by each service); until then lines are dropped, as the facade drops lines
// before its shipper is ready.
using LogSink = std::function<void(LogSeverity severity, std::string_view function, std::string_view message,
                                   std::string_view error)>;

}  // namespace tolvo
