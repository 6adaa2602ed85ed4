#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/auth.h"
#include "model/body.h"
#include "model/request_rows.h"

namespace tolvo {

// The changes that RequestData::copyWith applies; an absent field keeps its value.
struct RequestDataChanges {
    std::optional<std::string> url{};
    std::optional<std::string> method{};
    std::optional<std::vector<Param>> params{};
    std::optional<std::vector<Header>> headers{};
    std::optional<Body> body{};
    std::optional<Auth> auth{};
    std::optional<std::string> prescript{};
    std::optional<std::string> postscript{};
    std::optional<std::string> variablesData{};
    std::optional<bool> skipParentScripts{};
};

// One HTTP or GraphQL request. Its JSON text is a stored format (tree rows,
// response history, the CLI, sync, MCP tools).
struct RequestData {
    std::string url{};
    std::string method{};  // upper-case method name
    std::vector<Param> params{};
    std::vector<Header> headers{};
    Body body{};
    Auth auth{};
    std::optional<std::int64_t> environmentId{};
    std::string prescript{};
    std::string postscript{};
    std::string variablesData = "[]";  // the JSON text of the variable rows
    bool skipParentScripts = false;

    bool operator==(const RequestData&) const = default;

    // The eleven keys in a fixed order, compact.
    std::string toJson() const;
    Json toJsonValue() const;
    // Blank text (and an absent one: pass "") reads as "{}". Fails with RecordReadError on text that is not
    // a JSON object of the expected shape.
    static RequestData fromJson(std::string_view text);
    static RequestData fromJsonValue(const Json& object);

    // environmentId is always kept.
    RequestData copyWith(RequestDataChanges changes) const;

    // Name to value of the enabled variables; empty on any bad text.
    std::map<std::string, std::string> parsedVariables() const;
    std::set<std::string> duplicateVariableKeys() const;
    std::set<std::string> duplicateHeaderKeys() const;
    bool hasScripts() const;
    bool hasVariables() const;
    // Same content whatever the row ids; the GraphQL texts and OAuth 2 tokens
    // obtained at run time do not count.
    bool contentEqualsIgnoringIds(const RequestData& other) const;
};

}  // namespace tolvo
