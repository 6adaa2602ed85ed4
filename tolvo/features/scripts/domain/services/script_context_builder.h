#pragma once

#include <cstdint>
#include <optional>

#include "features/scripts/data/models/script_context.h"
#include "model/request_data.h"

namespace tolvo {

// Turns the application's request (and, in the post-response builder, the response) into the
// simplified forms that scripts see.
class ScriptContextBuilder {
public:
    ScriptExecutionContext buildPreScriptContext(std::optional<std::int64_t> collectionId,
                                                 std::optional<std::int64_t> environmentId,
                                                 std::optional<std::int64_t> folderId, const RequestData& request,
                                                 std::int64_t requestId, OrderedTextMap variables) const;
    ScriptExecutionContext buildPostScriptContext(std::optional<std::int64_t> collectionId,
                                                  std::optional<std::int64_t> environmentId,
                                                  std::optional<std::int64_t> folderId, const RequestData& request,
                                                  std::int64_t requestId, OrderedTextMap variables,
                                                  ResponseForScript response) const;

    static RequestForScript convertToRequestForScript(const RequestData& request);
    // "json" gives "application/json" and so on; anything else "text/plain".
    static std::string contentTypeForRawMode(const std::string& rawMode);
};

}  // namespace tolvo
