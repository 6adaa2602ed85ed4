/*
 * Holds the tools, resources and prompts the server offers, and the resource URIs each session
 * subscribed to. The three registries keep shared pointers in vectors, so listings come out in
 * registration order and lookups walk from the front. A change to a registry ends in its callback,
 * by which the server learns that a list must be announced again. There is no locking here, so
 * callers must keep to one thread.
 */
#include "core/mcp/mcp_registries.h"

#include <algorithm>

namespace tolvo::mcp {
namespace {

// A registry built with an empty callback stays silent instead of throwing std::bad_function_call.
void notify(const ChangeCallback& callback) {
    if (callback) callback();
}

}  // namespace

void McpToolRegistry::registerTool(std::shared_ptr<McpTool> tool) {
    const auto& name = tool->description().name;
    auto same =
        std::find_if(tools_.begin(), tools_.end(), [&](const auto& t) { return t->description().name == name; });
    if (same != tools_.end()) {
        *same = std::move(tool);
    } else {
        tools_.push_back(std::move(tool));
    }
    // Runs after the vector is changed, so a callback that reads descriptions() sees the new tool.
    // A replacement is announced like an addition.
    notify(onChange_);
}

std::shared_ptr<McpTool> McpToolRegistry::get(const std::string& name) const {
    for (const auto& t : tools_) {
        if (t->description().name == name) return t;
    }
    return nullptr;
}

std::vector<McpToolDescription> McpToolRegistry::descriptions() const {
    std::vector<McpToolDescription> out;
    for (const auto& t : tools_) out.push_back(t->description());
    return out;
}

void McpToolRegistry::clear() {
    // Clearing an empty registry changes no list, so nothing is announced.
    if (tools_.empty()) return;
    tools_.clear();
    notify(onChange_);
}

void McpResourceRegistry::registerResource(std::shared_ptr<McpResource> resource) {
    // Nothing is compared with what is already held: a second resource for the same URIs is listed
    // too, but routeFor keeps choosing the earlier one.
    resources_.push_back(std::move(resource));
    notify(onChange_);
}

std::shared_ptr<McpResource> McpResourceRegistry::routeFor(const std::string& uri) const {
    for (const auto& r : resources_) {
        if (r->matchesUri(uri)) return r;
    }
    return nullptr;
}

std::vector<McpResourceDescription> McpResourceRegistry::descriptions() const {
    std::vector<McpResourceDescription> out;
    for (const auto& r : resources_) {
        // The vector is returned by value, so its elements can be moved out.
        for (auto& d : r->descriptions()) out.push_back(std::move(d));
    }
    return out;
}

void McpResourceRegistry::clear() {
    if (resources_.empty()) return;
    resources_.clear();
    notify(onChange_);
}

void McpPromptRegistry::registerPrompt(std::shared_ptr<McpPrompt> prompt) {
    prompts_.push_back(std::move(prompt));
    notify(onChange_);
}

std::shared_ptr<McpPrompt> McpPromptRegistry::get(const std::string& name) const {
    for (const auto& p : prompts_) {
        if (p->description().name == name) return p;
    }
    return nullptr;
}

std::vector<McpPromptDescription> McpPromptRegistry::descriptions() const {
    std::vector<McpPromptDescription> out;
    for (const auto& p : prompts_) out.push_back(p->description());
    return out;
}

void McpPromptRegistry::clear() {
    if (prompts_.empty()) return;
    prompts_.clear();
    notify(onChange_);
}

void McpSubscriptionManager::subscribe(const std::string& sessionId, const std::string& uri) {
    subscriptions_[sessionId].insert(uri);
}

void McpSubscriptionManager::unsubscribe(const std::string& sessionId, const std::string& uri) {
    auto it = subscriptions_.find(sessionId);
    if (it == subscriptions_.end()) return;
    it->second.erase(uri);
    // An emptied set is dropped, so a session without subscriptions leaves no entry behind.
    if (it->second.empty()) subscriptions_.erase(it);
}

void McpSubscriptionManager::clearSession(const std::string& sessionId) {
    subscriptions_.erase(sessionId);
}

std::set<std::string> McpSubscriptionManager::subscriptionsOf(const std::string& sessionId) const {
    auto it = subscriptions_.find(sessionId);
    return it == subscriptions_.end() ? std::set<std::string>{} : it->second;
}

}  // namespace tolvo::mcp
