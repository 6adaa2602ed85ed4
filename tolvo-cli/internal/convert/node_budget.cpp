#include "internal/convert/node_budget.h"

#include <yaml-cpp/depthguard.h>

#include <vector>

#include "common/json/bounded_json.h"

namespace tolvo::cli::convert {

std::string NodeBudget::exceededText(std::string_view what) const {
    return std::string(what) + " expands to more than " + std::to_string(limit_) + " nodes";
}

std::optional<std::string> yamlExpansionError(const YAML::Node& doc, std::size_t inputBytes) {
    NodeBudget budget = NodeBudget::forInput(inputBytes);
    // An explicit stack: the expanded tree can be far deeper than the call
    // stack allows. Nodes are counted as they are queued, so the stack never
    // holds more than the budget.
    std::vector<YAML::Node> pending{doc};
    while (!pending.empty()) {
        const YAML::Node node = pending.back();
        pending.pop_back();
        if (!node.IsSequence() && !node.IsMap()) continue;
        if (!budget.spend(node.IsMap() ? 2 * node.size() : node.size()))
            return budget.exceededText("the document with its aliases");
        if (node.IsSequence()) {
            for (const auto& child : node) pending.push_back(child);
        } else {
            for (const auto& pair : node) {
                pending.push_back(pair.first);
                pending.push_back(pair.second);
            }
        }
    }
    return std::nullopt;
}

std::string tooDeepText() {
    return "the content is nested too deep (more than " + std::to_string(common::kMaxJsonDepth) + " levels)";
}

std::string yamlErrorText(const YAML::Exception& e) {
    if (dynamic_cast<const YAML::DeepRecursion*>(&e)) return tooDeepText();
    return e.what();
}

}  // namespace tolvo::cli::convert
