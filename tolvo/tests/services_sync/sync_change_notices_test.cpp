/*
 * Checks the exact text toString gives for node events: ids follow their count, and a missing
 * source is written as null.
 */
#include <gtest/gtest.h>

#include "core/events/collection_event.h"

namespace tolvo {
namespace {

TEST(SyncChangeNoticesTest, TextForms) {
    EXPECT_EQ(toString(NodesDeleted{{4, 9}, "batch_pull"}), "NodesDeleted(count: 2, ids: [4, 9], source: batch_pull)");
    EXPECT_EQ(toString(NodesDeleted{{1}, std::nullopt}), "NodesDeleted(count: 1, ids: [1], source: null)");
    EXPECT_EQ(toString(NodeSyncDataUpdated{3, "folder", "discard"}),
              "NodeSyncDataUpdated(nodeId: 3, nodeType: folder, source: discard)");
}

}  // namespace
}  // namespace tolvo
