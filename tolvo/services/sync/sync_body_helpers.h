#pragma once

#include "common/json/ordered_json.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvo {

// A request body between the local "body" map of the request JSON and the
// backend's "body_type", "body_content_type" and "body_data" fields.
struct SyncBodyHelpers {
    static std::string mapBodyTypeToServer(const std::optional<std::string>& localType);
    static std::string extractBodyContentType(const nlohmann::json& body);
    // The wrapped body's JSON text; none for a body of kind none. Throws
    // nlohmann::json::type_error on rows of the wrong shape.
    static std::optional<std::string> wrapBodyForServer(const nlohmann::json& body);

    static tolvo::common::OrderedJson buildLocalBody(const std::optional<std::string>& bodyData,
                                                     const std::optional<std::string>& bodyContentType,
                                                     const std::optional<std::string>& bodyType);
    static std::string unwrapBodyContent(const std::optional<std::string>& bodyData);
    static std::string deriveRawMode(const std::optional<std::string>& bodyData,
                                     const std::optional<std::string>& bodyContentType);
};

}  // namespace tolvo
