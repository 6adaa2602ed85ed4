#pragma once

#include <string_view>

namespace tolvo {

// Where a request run stands, as the request tab shows it.
enum class RequestExecutionPhase {
    preparing,
    executingPreScript,
    sendingRequest,
    executingPostScript,
    completed,
    error
};

inline std::string_view requestExecutionPhaseLabel(RequestExecutionPhase phase) {
    static constexpr std::string_view labels[] = {"Preparing",           "Running Pre-script", "Sending Request",
                                                  "Running Post-script", "Completed",          "Error"};
    return labels[static_cast<int>(phase)];
}

}  // namespace tolvo
