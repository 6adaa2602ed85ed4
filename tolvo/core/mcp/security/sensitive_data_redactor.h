#pragma once

#include "common/json/ordered_json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::mcp {

// Masks whatever is secret before it leaves for an AI client or goes into the audit log.
// Every operation returns a new value; none changes its input.
class McpSensitiveDataRedactor {
public:
    using Json = tolvo::common::OrderedJson;
    static constexpr std::string_view kRedacted = "[REDACTED]";
    static constexpr std::string_view kPathRedacted = "[PATH_REDACTED]";
    static constexpr std::string_view kTokenRedacted = "[TOKEN_REDACTED]";

    // Paths and token-like strings replaced, then cut to 500 UTF-16 units plus "...".
    static std::string sanitizeErrorMessage(std::string_view message);
    // Tool arguments as the audit log keeps them.
    static Json sanitizeAuditDetails(const Json& details);
    // `value` with every text that holds one of `secrets` masked (a secret of fewer than four
    // characters only where it is the whole text).
    static Json maskValues(const Json& value, const std::vector<std::string>& secrets);

    static Json redactHeaderList(const Json& entries);
    static Json redactParamList(const Json& entries);
    static Json redactFormFieldList(const Json& entries);
    // Throws std::invalid_argument when an entry's "type", "key" or "name" is neither text nor null.
    static Json redactVariableList(const Json& entries);
    static Json redactAuthConfig(const Json& auth);
    static Json redactResponseHeaders(const Json& headers);
    static std::string redactSensitiveBodyContent(std::string_view body);
    // A URL as an agent may see it: the value of every query parameter the redactor counts as
    // secret (?api_key=..., &token=...) and a password before the host read "[REDACTED]".
    // Values that only name a variable ("{{apiKey}}") stay: they hold no secret.
    static std::string redactUrl(std::string_view url);
    // A header's value as an agent may see it (empty values and placeholders stay).
    static std::string redactHeaderValue(std::string_view name, std::string_view value);
    // A value made of "{{placeholders}}" only, perhaps after a scheme word such as "Bearer".
    static bool isOnlyPlaceholders(std::string_view value);

    // `text` (a stored JSON body, GraphQL variables) with the value of every member whose name
    // is secret (`isBodyKeySensitive`) replaced by "[REDACTED]", at any depth and whatever the
    // value (a text, a number, an object); everything else, the layout included, stays as
    // written. Text that is not JSON (a "{{placeholder}}" where a value belongs) is read as far
    // as it goes; values that only name variables stay.
    static std::string redactJsonText(std::string_view text);
    // `text` with every occurrence of a value the caller knows to be secret masked (a secret of
    // fewer than four characters only where it is the whole text).
    static std::string maskValuesInText(std::string text, const std::vector<std::string>& secrets);

    // The name rules: the workspace's one rule for which names hold a secret
    // (common/secrets/secret_rules.h), shared with the exporters.
    static bool hasSecretWord(std::string_view name);
    static bool isBodyKeySensitive(std::string_view name);
    static bool isHeaderSensitive(std::string_view name);
    static bool isParamSensitive(std::string_view name);
    static bool isFormFieldSensitive(std::string_view name);
    static bool isVariableNameSensitive(std::string_view name);
    static bool isAuthFieldSensitive(std::string_view name);
};

struct McpSanitizationResult {
    std::string sanitizedBody;
    std::string rawBody;
    std::int64_t fieldsReplaced = 0;

    bool operator==(const McpSanitizationResult&) const = default;
};

// Turns a response body into its value-free JSON skeleton, so that an agent sees the shape of
// a response and never its content.
class McpResponseSanitizer {
public:
    static McpSanitizationResult sanitizeBody(const std::string& body);
};

}  // namespace tolvo::mcp
