/*
 * Puts a yes-or-no question to the user through the installed presenter and returns the answer as
 * a future. Auto-approval is checked first, then whether a presenter exists, so auto-approved
 * actions succeed even without a window. request() reduces the four answers to a bool.
 */
#include "services/mcp/mcp_confirmation.h"

#include <atomic>

#include "services/mcp/mcp_settings.h"

namespace tolvo::mcp {
namespace {

std::atomic<McpConfirmationPresenter*>& presenter() {
    // Atomic, so that installing and asking may happen on different threads. The presenter is not
    // owned here.
    static std::atomic<McpConfirmationPresenter*> installed{nullptr};
    return installed;
}

}  // namespace

void McpConfirmation::installPresenter(McpConfirmationPresenter* p) {
    // Storing null uninstalls the presenter, and later questions end as mainAppUnresponsive. A
    // presenter must stay alive while present() runs.
    presenter().store(p);
}

bool McpConfirmation::answersWithoutAsking() {
    return McpSettings::isAutoApproveActionsEnabled();
}

Future<bool> McpConfirmation::request(const std::string& description, const std::string& title,
                                      const std::string& toolName, bool alwaysConfirm) {
    return requestWithResponse(description, title, toolName, alwaysConfirm).then([](McpConfirmationResponse r) {
        return r == McpConfirmationResponse::approved;
    });
}

Future<McpConfirmationResponse> McpConfirmation::requestWithResponse(const std::string& description,
                                                                     const std::string& title,
                                                                     const std::string& toolName, bool alwaysConfirm,
                                                                     std::vector<McpConfirmationBlock> blocks) {
    if (!alwaysConfirm && McpSettings::isAutoApproveActionsEnabled()) {
        return makeReadyFuture(McpConfirmationResponse::approved);
    }
    auto* shown = presenter().load();
    if (!shown) return makeReadyFuture(McpConfirmationResponse::mainAppUnresponsive);
    Future<McpConfirmationResponse> answer;
    try {
        // A presenter can fail by throwing here or through the future it returns; the catch and
        // the onError below turn both into the same answer.
        answer = shown->present(McpConfirmationRequest{.description = description,
                                                       .title = title,
                                                       .toolName = toolName,
                                                       .timeoutSeconds = kTimeoutSeconds,
                                                       .blocks = std::move(blocks)});
    } catch (...) {
        return makeReadyFuture(McpConfirmationResponse::mainAppUnresponsive);
    }
    return answer.onError([](std::exception_ptr) { return McpConfirmationResponse::mainAppUnresponsive; });
}

}  // namespace tolvo::mcp
