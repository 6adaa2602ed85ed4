#pragma once

#include <string>
#include <vector>

#include "core/future.h"
#include "core/mcp/mcp_limits.h"

namespace tolvo::mcp {

enum class McpConfirmationResponse { approved, denied, timedOut, mainAppUnresponsive };

// A text the question shows whole below its description, as written (a script): `heading` names it.
struct McpConfirmationBlock {
    std::string heading;
    std::string text;

    bool operator==(const McpConfirmationBlock&) const = default;
};

struct McpConfirmationRequest {
    std::string description;
    std::string title;
    std::string toolName;
    int timeoutSeconds = static_cast<int>(kUserAnswerLimit.count());
    std::vector<McpConfirmationBlock> blocks{};

    bool operator==(const McpConfirmationRequest&) const = default;
};

// Shows the question to the user: the application's window installs one. It answers
// mainAppUnresponsive when there is no window to show the dialog in.
class McpConfirmationPresenter {
public:
    virtual ~McpConfirmationPresenter() = default;
    virtual Future<McpConfirmationResponse> present(const McpConfirmationRequest& request) = 0;
};

// How tools ask the user before they create, change, import or execute something.
class McpConfirmation {
public:
    // Shorter than a client waits for its call: a denial by time-out reaches the client.
    static constexpr int kTimeoutSeconds = static_cast<int>(kUserAnswerLimit.count());

    static void installPresenter(McpConfirmationPresenter* presenter);

    // Whether a request not marked alwaysConfirm is approved without a question (auto-approve).
    static bool answersWithoutAsking();

    // True only for approved.
    static Future<bool> request(const std::string& description, const std::string& title, const std::string& toolName,
                                bool alwaysConfirm = false);
    // Never fails: every path ends in one of the four answers. With auto-approve on, actions
    // not marked alwaysConfirm are approved without asking.
    static Future<McpConfirmationResponse> requestWithResponse(const std::string& description, const std::string& title,
                                                               const std::string& toolName, bool alwaysConfirm = false,
                                                               std::vector<McpConfirmationBlock> blocks = {});
};

}  // namespace tolvo::mcp
