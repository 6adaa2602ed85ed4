#pragma once

#include <string>

#include "features/scripts/data/models/ordered_text_map.h"
#include "features/scripts/domain/services/built_in_functions_service.h"
#include "model/request_data.h"

namespace tolvo {

// Replaces every "{{name}}" of one text with the variable's value (an unknown name becomes
// empty), in one pass, then evaluates the built-in functions.
std::string resolveScriptText(const std::string& text, const OrderedTextMap& variables,
                              BuiltInFunctionsService& builtIns);

// The request with URL, parameters, headers, body and auth resolved; everything else as it was.
RequestData substituteScriptVariables(const RequestData& request, const OrderedTextMap& variables,
                                      BuiltInFunctionsService& builtIns);

}  // namespace tolvo
