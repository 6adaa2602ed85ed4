#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/json_read.h"

#include "model/export_options.h"
#include "model/request_data.h"
#include "services/export/curl_generator.h"

namespace tolvo::mcp::curl_text {

// "{{name}}" references replaced by the values known; unknown ones stay as they are.
std::string substitute(const std::string& text, const std::map<std::string, std::string>& values);
// The host (and port) of a URL, or the text itself when it names none.
std::string hostOf(const std::string& url);
// The application's cURL command of the request (the one the export dialog shows) for an agent:
// only `variables` are substituted, and every credential of the request's auth (its own or the
// inherited one of `context`), every header, param and form field the redactor counts as
// secret, the secrets of the URL text and the values of the jar's cookies are "[REDACTED]",
// unless a value is a "{{placeholder}}" left for the agent's own values.
struct AgentCurl {
    std::string command;
    // What the command holds back: each a "{{name}}" left in place of a variable's value, or the
    // place that reads "[REDACTED]" ("the Authorization header", "the cookie sid").
    std::vector<std::string> placeholders;
    std::vector<std::string> redacted;
};
AgentCurl generateForAgent(const RequestData& request, const CurlExportOptions& options,
                           std::map<std::string, std::string> variables, CurlRequestContext context = {});

// What a parsed cURL command (`tolvo-cli parse-curl`'s answer) would take from the user's own
// machine, one line each: a file to upload (-T), a form field's file (-F f=@path), a body read
// from a file (-d @path, --data-binary @path, --data-urlencode [name]@path) or a local socket.
// Empty when the command carries everything it sends in its own text.
std::vector<std::string> localSources(const Json& parsed);

}  // namespace tolvo::mcp::curl_text
