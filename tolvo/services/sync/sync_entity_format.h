#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/json/ordered_json.h"
#include "data/tables/nodes_table.h"
#include "model/batch_sync_dtos.h"
#include "services/sync/batch_push_change.h"

namespace tolvo {

using NodesById = std::unordered_map<std::int64_t, db::Node>;

struct ParentIds {
    std::optional<std::int64_t> collectionId;
    std::optional<std::int64_t> parentFolderId;
};

// Conversion of tree nodes to the backend's change data (push) and of pulled
// request records to the local request JSON (pull). Pure functions.
struct SyncEntityFormat {
    static BatchPushChange buildRequestChange(const db::Node& node, const NodesById& known);
    static BatchPushChange buildFolderChange(const db::Node& node, const NodesById& known);
    static BatchPushChange buildCollectionChange(const db::Node& node);

    static ParentIds resolveParentIds(const db::Node& node, const NodesById& known);
    static std::optional<std::int64_t> findRootCollectionId(const db::Node& node, const NodesById& known);

    static void setFallbackRequestFields(tolvo::common::OrderedJson& data, const db::Node& node);
    // Parameters and headers in the backend's row form; blank rows dropped.
    static tolvo::common::OrderedJson convertToServerFormat(const nlohmann::json& items);
    // Values of credential-bearing headers replaced by placeholders unless they
    // are only variable references.
    static tolvo::common::OrderedJson sanitizeHeadersForPush(const tolvo::common::OrderedJson& rows);
    // Variables without their values.
    static tolvo::common::OrderedJson stripAndParseVariables(const std::string& text);

    // Throws on a pulled parameter or header row whose key or value is not text.
    static std::string buildRequestJson(const BatchRequestDTO& record);
    static tolvo::common::OrderedJson convertServerItems(
        const std::optional<std::vector<tolvo::common::OrderedJson>>& items);
};

}  // namespace tolvo
