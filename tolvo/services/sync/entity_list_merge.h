#pragma once

#include "common/json/ordered_json.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvo {

// The list merges the applier runs when a pulled node meets a row with
// unpushed edits: each takes base, local and server in this order and gives
// the merged items in the local item form.
struct EntityListMerge {
    // Header items {"id","key","value","active","isSecret","order"}.
    static tolvo::common::OrderedJson threeWayMergeHeaders(const nlohmann::json& base, const nlohmann::json& local,
                                                           const nlohmann::json& server);
    // Parameter items {"id","key","value","active","order"}.
    static tolvo::common::OrderedJson threeWayMergeParams(const nlohmann::json& base, const nlohmann::json& local,
                                                          const nlohmann::json& server);
    // A request's variables text; the local text unchanged when neither base nor server has items.
    static std::string threeWayMergeVariablesInRequestJson(const nlohmann::json& baseVariablesData,
                                                           const std::string& localText, const std::string& serverText);
    // A folder's or collection's variables text, merged against the node snapshot.
    static std::string mergeVariablesData(const nlohmann::json& baseSnapshot, const std::string& localText,
                                          const std::optional<std::string>& pulledText);
};

}  // namespace tolvo
