#pragma once

#include <optional>
#include <string>
#include <vector>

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
// media types. Fields are carried as lists that the sender resolves and
// encodes as Send does; a file (a form-data file row, a binary body) by its
// path (a relative one from the run's directory), read when the request is sent.
std::optional<RequestBody> convertStoredBody(const std::string& bodyType, const std::string& contentType,
                                             const std::string& bodyData);

// A stored request keeps its URL with the query the tab shows beside the parameters that are
// that query, and its parameters may say nothing of flags ("?debug", written without "="): a
// parameter that does not say (`flagged[i]` false or absent) takes it from the URL's query where
// that query is the first of the enabled parameters, so that a run sends the one query Send
// sends.
void flagsFromUrl(const std::string& url, std::vector<Parameter>& parameters, const std::vector<bool>& flagged = {});

}  // namespace tolvo::cli::config
