/*
 * Converts one filled backend workspace record and checks that the values arrive in the matching
 * fields of the account-side record.
 */
#include <gtest/gtest.h>

#include "services/account_link/account_workspace_conversion.h"

namespace tolvo {
namespace {

TEST(AccountWorkspaceConversion, CarriesTheBackendRecordsFields) {
    Workspace w;
    w.id = 3;
    w.name = "W";
    w.workspaceType = "shared";
    w.myRole = "viewer";
    w.orgId = 7;
    w.conflictResolutionMode = "manual";
    w.createdAt = "2026-01-02T03:04:05.000";
    const AccountWorkspace a = toAccountWorkspace(w);
    EXPECT_EQ(a.id, 3);
    EXPECT_EQ(a.orgId, 7);
    EXPECT_EQ(a.workspaceType, "shared");
    EXPECT_EQ(a.myRole, "viewer");
    EXPECT_EQ(a.conflictResolutionMode, "manual");
    EXPECT_EQ(a.createdAt, w.createdAt);
    // The test sets no sync mode on the source, so this pins the value a record gets without one.
    EXPECT_EQ(a.syncMode, "cloud");
}

}  // namespace
}  // namespace tolvo
