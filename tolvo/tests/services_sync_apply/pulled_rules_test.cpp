/*
 * Checks the rules applied to pulled data before it reaches local storage: the order of folders,
 * the blanking of variable values, the detection of local edits against a base record, and the
 * reading of a batch pull body. Each test passes literal input to a function and compares what
 * comes back, so the tests share no state and need no order among themselves. folder() and
 * parsed() build the inputs.
 */
#include "applier_test_support.h"
#include "services/sync_apply/folder_application_order.h"
#include "services/sync_apply/pulled_merge_rules.h"

namespace tolvo::testing {
namespace {

struct OrderCase {
    std::string name;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> folders;  // id, parent folder
    std::vector<std::int64_t> expected;
};

TEST(FolderApplicationOrder, ParentsComeFirstAndCyclesLast) {
    // The breadth first row tells level order from depth order: root 1 comes first, then its
    // children 2 and 3, then grandchild 4, where a depth first walk would give 1, 2, 4, 3. Parent
    // 99 is not among the given ids, so folder 5 counts as a root and keeps its place ahead of 3.
    const std::vector<OrderCase> cases = {
        {"child before parent", {{2, 1}, {1, std::nullopt}}, {1, 2}},
        {"parent outside the batch is a root", {{5, 99}, {3, std::nullopt}, {4, 3}}, {5, 3, 4}},
        {"breadth first", {{4, 2}, {2, 1}, {3, 1}, {1, std::nullopt}}, {1, 2, 3, 4}},
        {"cycle after the rest, in batch order", {{7, 8}, {1, std::nullopt}, {8, 7}}, {1, 7, 8}},
        {"one folder unchanged", {{1, 1}}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<BatchFolderDTO> input;
        for (auto [id, parent] : c.folders) input.push_back(folder(id, 100, parent));
        std::vector<std::int64_t> ids;
        for (const auto& f : sortFoldersByParentDependency(input)) ids.push_back(f.id);
        EXPECT_EQ(ids, c.expected) << c.name;
    }
}

TEST(FolderApplicationOrder, ARepeatedIdIsAppliedOnceWithTheLaterRecord) {
    auto first = folder(1, 100, std::nullopt, {{"name", "first"}});
    auto later = folder(1, 100, std::nullopt, {{"name", "later"}});
    // Folder 2 names 1 as its parent, so 1 must still come out ahead of it although the record
    // that wins for id 1 stands last in the input.
    const auto ordered = sortFoldersByParentDependency({first, folder(2, 100, 1), later});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].name, "later");
    EXPECT_EQ(ordered[1].id, 2);
}

TEST(PulledSnapshotRules, StrippingBlanksValuesOnly) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {"[]", "[]"},
        {"not json", "not json"},
        {R"([{"key":"a","value":"s","currentValue":"c","order":1},3])",
         R"([{"key":"a","value":"","currentValue":"","order":1},3])"},
        {R"([{"key":"b"}])", R"([{"key":"b","value":""}])"},
    };
    // The comparison is on exact text, so member order and spacing count too. A missing value is
    // added as empty, while currentValue is blanked only where it exists, and the element 3, not
    // being an object, passes through.
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(PulledSnapshots::stripVariableValues(input), expected) << input.value_or("(null)");
    }
}

TEST(PulledMergeRulesTest, LocalModificationCompareNumbersByValueAndTreatAnEmptyBaseAsEdited) {
    const Json base = parsed(R"({"sort_order":2,"name":"a","parent_id":null})");
    EXPECT_FALSE(PulledMergeRules::isLocallyModified(2.0, "sort_order", base));
    EXPECT_TRUE(PulledMergeRules::isLocallyModified(2.5, "sort_order", base));
    EXPECT_FALSE(PulledMergeRules::isLocallyModified("a", "name", base));
    EXPECT_FALSE(PulledMergeRules::isLocallyModified(nullptr, "parent_id", base));
    // An empty base gives nothing to compare with, so even null counts as an edit; above, the base
    // holds parent_id as null and null is no edit.
    EXPECT_TRUE(PulledMergeRules::isLocallyModified(nullptr, "description", Json::object()));
    EXPECT_FALSE(PulledMergeRules::jsonValueDiffers(1, "1"));
    EXPECT_TRUE(PulledMergeRules::jsonValueDiffers("x", nullptr));
    EXPECT_TRUE(PulledMergeRules::jsonValueDiffers(parsed(R"({"a":1})"), parsed(R"({"a":2})")));
}

TEST(PulledMergeRulesTest, VariablesDifferOnlyBeyondValuesAndBlankForms) {
    const Json snapshot = parsed(R"({"variables_data":"[{\"key\":\"a\",\"value\":\"\"}]"})");
    // Only the value differs here, and values are ignored; the changed key on the next line is an
    // edit.
    EXPECT_FALSE(PulledMergeRules::hasVariablesDataModifications(R"([{"key":"a","value":"secret"}])", snapshot));
    EXPECT_TRUE(PulledMergeRules::hasVariablesDataModifications(R"([{"key":"b","value":""}])", snapshot));
    EXPECT_FALSE(PulledMergeRules::hasVariablesDataModifications("[]", parsed(R"({"variables_data":null})")));
    EXPECT_FALSE(PulledMergeRules::hasVariablesDataModifications("", Json::object()));
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

TEST(BatchPullResponseRead, ReadsTheDataMemberOrTheBodyWithAbsentListsEmpty) {
    const auto wrapped = BatchPullResponse::fromJson(parsed(
        R"({"success":true,"data":{"requests":[{"id":3,"name":"r"}],"deleted":[{"id":4,"entity_type":"folder"}],
            "server_timestamp":77,"workspace_data":"sealed"}})"));
    ASSERT_EQ(wrapped.requests.size(), 1u);
    EXPECT_EQ(wrapped.requests[0].id, 3);
    EXPECT_TRUE(wrapped.collections.empty());
    // The body gave no deleted_at, which reads as 0 and is written out again as 0.
    EXPECT_EQ(wrapped.deleted, (std::vector<BatchDeletedEntityDTO>{{4, "folder", 0}}));
    EXPECT_EQ(wrapped.serverTimestamp, 77);
    EXPECT_EQ(wrapped.workspaceData, "sealed");
    EXPECT_EQ(wrapped.deleted[0].toJson().dump(), R"({"id":4,"entity_type":"folder","deleted_at":0})");

    const auto bare = BatchPullResponse::fromJson(parsed(R"({"collections":[{"id":1}]})"));
    EXPECT_EQ(bare.collections.size(), 1u);
    EXPECT_EQ(bare.serverTimestamp, 0);
    // An absent list is empty, but a list member that is an object instead of an array is an
    // error.
    EXPECT_THROW(BatchPullResponse::fromJson(parsed(R"({"folders":{}})")), RecordReadError);
}

}  // namespace
}  // namespace tolvo::testing
