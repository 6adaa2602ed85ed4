/*
 * Holds the plain values handed to a script run: request, optional response, variables and the ids
 * of surrounding nodes. A context is made by forPreScript or forPostScript, and withVariables
 * derives another from it with a different variable set. The types own their data, so copies can
 * change independently.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "features/scripts/data/models/ordered_text_map.h"
#include "model/json_read.h"

namespace tolvo {

// The request as a script sees it.
struct RequestForScript {
    std::string url{};
    std::string method{};
    OrderedTextMap headers{};
    // An absent body and an empty string are different values, and operator== tells them apart.
    std::optional<std::string> body{};
    OrderedTextMap queryParams{};
    std::string bodyType = "none";
    std::string bodyContentType{};
    std::string authType = "none";
    bool isAuthInherited = false;
    OrderedTextMap authData{};

    bool operator==(const RequestForScript&) const = default;
    std::string toString() const { return "RequestForScript(" + method + " " + url + ")"; }
};

// The response as a post-response script sees it.
struct ResponseForScript {
    int statusCode = 0;
    std::string statusText{};
    OrderedTextMap headers{};
    std::string body{};
    std::int64_t responseTimeMs = 0;
    std::int64_t size = 0;

    bool operator==(const ResponseForScript&) const = default;
    Json toJson() const;
    std::string toString() const;
};

// The ids of the nodes around a script run.
struct ScriptNodeIds {
    // Each id may be absent on its own, for instance when a request sits in no folder.
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> environmentId{};
    std::optional<std::int64_t> folderId{};
};

// Everything one script run sees.
struct ScriptExecutionContext {
    RequestForScript request{};
    // Present only when a response was supplied, as forPostScript does.
    std::optional<ResponseForScript> response{};
    OrderedTextMap variables{};
    std::int64_t requestId = 0;
    std::optional<std::int64_t> folderId{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> environmentId{};

    bool operator==(const ScriptExecutionContext&) const = default;

    using Ids = ScriptNodeIds;
    // The default {} gives three absent ids. ScriptNodeIds stands outside this class so that it is
    // complete here; compilers can reject a nested struct with member initializers in such a
    // default argument.
    static ScriptExecutionContext forPreScript(RequestForScript request, std::int64_t requestId,
                                               OrderedTextMap variables, Ids ids = {});
    static ScriptExecutionContext forPostScript(RequestForScript request, std::int64_t requestId,
                                                OrderedTextMap variables, ResponseForScript response, Ids ids = {});

    // Leaves this context untouched and copies everything else, the response included.
    ScriptExecutionContext withVariables(OrderedTextMap vars) const {
        ScriptExecutionContext copy = *this;
        copy.variables = std::move(vars);
        return copy;
    }
    std::string toString() const;
};

}  // namespace tolvo
