#pragma once

#include <map>
#include <string>

#include "features/scripts/domain/services/node_scripts_service.h"
#include "model/request_data.h"
#include "presentation/common/bloc/request_url_option_model.h"

namespace tolvo {

// Replaces the references "{{name}}" whose name does not begin with "$" by the values of
// `variables` (names trimmed, values inserted as they are, never substituted again; in the URL
// as URL text, see urlTextOfValue); unknown names stay as written. Covers the URL, params, headers, raw and GraphQL
// bodies, form rows (not the path of a file row) and the credentials of the auth schemes that carry texts.
RequestData substituteHierarchyVariables(const RequestData& request,
                                         const std::map<std::string, std::string>& variables);

// The same replacement in one text; `form` rewrites each value put in (URL text takes values
// through urlTextOfValue).
std::string resolveHierarchyReferences(const std::string& text, const std::map<std::string, std::string>& variables,
                                       std::string (*form)(const std::string&) = nullptr);

// The variables of a request's collection, its folders (outermost first) and the request itself
// (its enabled rows with a key), one entry per name: the level nearest the request wins.
VariableOptions hierarchyVariableOptions(const ScriptsHierarchy& hierarchy, const RequestData& request);

}  // namespace tolvo
