#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo::cli::preset {

// The names of every "{{name}}" reference in the text, in order, repeats
// included; a name is the text between the braces without surrounding blanks.
std::vector<std::string> variableReferences(std::string_view text);

}  // namespace tolvo::cli::preset
