#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "repository/collections/collection_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// A two-workspace database, an installed id generator and a repository in local mode (user 0).
struct CollectionRepositoryTest : TwoWorkspacesTest {
    FakeClock clock;
    TabContentCache tabContent{clock};
    std::unique_ptr<CollectionRepository> repo;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        repo = std::make_unique<CollectionRepository>(
            fixedWorkspaceDatabase(db), CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                                    .tabContent = &tabContent,
                                                                    .clock = &clock,
                                                                    .timers = &clock});
    }

    // A node row; `edit` fills further columns before the insert.
    std::int64_t add(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent,
                     std::function<void(db::NodesCompanion&)> edit = {}, std::int64_t workspace = 1) {
        auto row = nodeRow(id, workspace, type, parent);
        if (edit) edit(row);
        db->nodes().insert(row);
        return id;
    }

    db::Node node(std::int64_t id) { return *db->getNodeIncludingDeleted(id); }

    static std::function<void(db::NodesCompanion&)> named(std::string name, double sortOrder = 0) {
        return [name, sortOrder](db::NodesCompanion& c) {
            c.name = name;
            c.sortOrder = sortOrder;
        };
    }

    // Marks a node as synchronised before: it has a snapshot and a sync time.
    void markSynced(std::int64_t id, std::int64_t version = 3) {
        db->database().execute(
            "UPDATE nodes SET last_synced_snapshot = '{}', last_synced_at = 1700000000, version = ?, "
            "sync_status = 'synced', pending_sync_operation = 'none' WHERE id = ?",
            {version, id});
    }
};

// Names of a tree, depth first, children indented by two spaces.
inline void outline(const std::vector<CollectionItemModel>& items, std::vector<std::string>& out, int depth = 0) {
    for (const auto& item : items) {
        out.push_back(std::string(depth * 2, ' ') + item.name + (item.isSelected ? " *" : ""));
        outline(item.collectionItemList, out, depth + 1);
    }
}

inline std::vector<std::string> outline(const std::vector<CollectionItemModel>& items) {
    std::vector<std::string> out;
    outline(items, out);
    return out;
}

}  // namespace tolvo::testing
