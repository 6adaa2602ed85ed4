#pragma once

#include <string>

#include "features/scripts/data/models/ordered_text_map.h"
#include "model/json_read.h"

namespace tolvo {

// The enabled variables of a stored variable list (a JSON array of objects): the name under
// "key", the value under "value", else "currentValue"; enabled by "enabled", else "isEnabled"
// (1 or true), else "active", else enabled. Fails with std::runtime_error on a member of the
// wrong type or a value that is not an array.
OrderedTextMap parseVariablesList(const Json& list);
// The same from text; an empty text or "[]" gives no variables. Fails on text that is not JSON.
OrderedTextMap parseVariablesText(const std::string& text);

}  // namespace tolvo
