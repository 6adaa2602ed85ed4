#pragma once

#include <optional>
#include <string>

#include "internal/config/run_payload.h"

namespace tolvo::cli::config {

// The run body of a request stored in the YAML directory, from its body type,
// content type and body data (the JSON text of the body document, or plain
// text). "none" or empty gives no body. Of a body document the first
// non-empty raw text is the content; a GraphQL query becomes {"query",
// "variables"} of type "graphql"; anything else passes as the stored text.
// The stored type names the runner does not know are carried over to its
// own: "form_data" -> "formdata" (the fields as a JSON list),
// "x_www_form_urlencoded" -> "form" (key=value pairs), "text" -> "raw",
// "file" -> "binary"; short raw content types ("json", "xml", ...) become
// media types.
std::optional<RequestBody> convertStoredBody(const std::string& bodyType, const std::string& contentType,
                                             const std::string& bodyData);

}  // namespace tolvo::cli::config
