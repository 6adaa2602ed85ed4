#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/config/run_payload.h"

namespace tolvo::cli::preset {

// The names of every "{{name}}" reference in the text, in order, repeats
// included; a name is the text between the braces without surrounding blanks.
std::vector<std::string> variableReferences(std::string_view text);

// A "{{name}}" reference in a request: where ("URL", "header \"Accept\"", "param \"q\"",
// "body") and the name.
struct VariableUse {
    std::string place;
    std::string name;
    bool operator==(const VariableUse&) const = default;
};

// The references in a request's URL, enabled headers and parameters, and body, in that order.
std::vector<VariableUse> variableUses(const config::Request& request);

}  // namespace tolvo::cli::preset
