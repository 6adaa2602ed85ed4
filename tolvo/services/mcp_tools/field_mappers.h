#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "model/auth.h"
#include "model/body.h"
#include "model/request_rows.h"

namespace tolvo::mcp {

// Turns the loosely typed arguments of the write tools into stored records. Lenient: a value
// of the wrong shape means "no change" (nothing), a malformed list item is skipped; the tools
// do the checks that refuse a call.
class McpFieldMappers {
public:
    using Json = tolvo::common::OrderedJson;

    static std::optional<Auth> buildAuth(const Json& config, const std::optional<std::string>& type);
    static std::optional<Body> buildBody(const std::optional<std::string>& body,
                                         const std::optional<std::string>& contentType,
                                         const std::optional<std::string>& bodyType, const Json& formFields,
                                         const std::optional<Body>& existing = std::nullopt);
    static std::optional<std::vector<Param>> buildParams(const Json& value);
    static std::optional<std::vector<Header>> buildHeaders(const Json& value);
    static std::optional<std::string> buildVariablesJson(const Json& value);

    static bool asBool(const Json& value, bool fallback);
    static std::string asString(const Json& value, const std::string& fallback = {});
    static AuthType resolveAuthType(const std::string& name);
    static std::optional<BodyType> mapBodyType(const std::optional<std::string>& name);
    static std::string resolveRawMode(const std::optional<std::string>& bodyType,
                                      const std::optional<std::string>& contentType, const std::string& current);
};

}  // namespace tolvo::mcp
