#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

using ChangeCallback = std::function<void()>;

// Tools by name in registration order; a second tool of the same name takes the first one's place.
class McpToolRegistry {
public:
    explicit McpToolRegistry(ChangeCallback onChange) : onChange_(std::move(onChange)) {}

    void registerTool(std::shared_ptr<McpTool> tool);
    std::shared_ptr<McpTool> get(const std::string& name) const;
    std::size_t length() const { return tools_.size(); }
    std::vector<McpToolDescription> descriptions() const;
    void clear();

private:
    std::vector<std::shared_ptr<McpTool>> tools_;
    ChangeCallback onChange_;
};

class McpResourceRegistry {
public:
    explicit McpResourceRegistry(ChangeCallback onChange) : onChange_(std::move(onChange)) {}

    void registerResource(std::shared_ptr<McpResource> resource);
    // The first registered resource that serves the URI.
    std::shared_ptr<McpResource> routeFor(const std::string& uri) const;
    std::vector<McpResourceDescription> descriptions() const;
    std::size_t length() const { return resources_.size(); }
    void clear();

private:
    std::vector<std::shared_ptr<McpResource>> resources_;
    ChangeCallback onChange_;
};

class McpPromptRegistry {
public:
    explicit McpPromptRegistry(ChangeCallback onChange) : onChange_(std::move(onChange)) {}

    void registerPrompt(std::shared_ptr<McpPrompt> prompt);
    std::shared_ptr<McpPrompt> get(const std::string& name) const;
    std::vector<McpPromptDescription> descriptions() const;
    std::size_t length() const { return prompts_.size(); }
    void clear();

private:
    std::vector<std::shared_ptr<McpPrompt>> prompts_;
    ChangeCallback onChange_;
};

// Which resource URIs each session subscribed to (bookkeeping only: no update notices are sent).
class McpSubscriptionManager {
public:
    void subscribe(const std::string& sessionId, const std::string& uri);
    void unsubscribe(const std::string& sessionId, const std::string& uri);
    void clearSession(const std::string& sessionId);
    std::set<std::string> subscriptionsOf(const std::string& sessionId) const;

private:
    std::map<std::string, std::set<std::string>> subscriptions_;
};

}  // namespace tolvo::mcp
