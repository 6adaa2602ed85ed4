/*
 * Covers the records behind the collection tree, the tabs and the request history. Tree nodes are
 * read from summaries that carry only part of a request, and copies of a node share their request
 * and auth until one is changed. History items turn a timestamp into display text relative to a
 * "now" that the tests pass in, so results do not depend on the current clock. Those cases build
 * their times in local time, and one of them switches the process time zone for its duration. The
 * remaining cases pin name parsing, copying, equality and text output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "model/collection_item_model.h"
#include "model/history_item_model.h"
#include "model/tab_model.h"
#include "model/tree_display_records.h"

namespace tolvo {
namespace {

CollectionItemModel summary(const char* json) {
    return CollectionItemModel::fromSummary(Json::parse(json));
}

// Only id is needed; a node without a type is a collection, and an absent time or auth stays empty
// instead of getting a default value.
TEST(CollectionItemModelTest, MinimalSummaryIsAnEmptyCollection) {
    CollectionItemModel item = summary(R"({"id":1})");
    EXPECT_EQ(item.type, NodeType::collection);
    EXPECT_TRUE(item.collectionItemList.empty());
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.sortOrder, 0.0);
    EXPECT_EQ(item.createdAt, std::nullopt);
    EXPECT_FALSE(item.isExpand);
    EXPECT_EQ(item.authData, std::nullopt);
}

TEST(CollectionItemModelTest, SummaryFieldsAndChildren) {
    // One text exercises several rules: the type is matched without regard to case, index supplies
    // the sort order when sortOrder is missing, and authData is JSON encoded inside a string. Of
    // the three children, the bare 7 is skipped and the unknown type "weird" becomes a collection,
    // which leaves two.
    CollectionItemModel item = summary(R"({"id":1,"type":"FOLDER","name":"F","index":3,"parentId":9,
        "isExpand":true,"createdAt":"2025-03-05T10:00:00Z","authData":"{\"type\":\"AuthType.bearer\",\"token\":\"t\"}",
        "children":[{"id":2,"type":"request","sortOrder":1.5},7,{"id":3,"type":"weird"}]})");
    EXPECT_EQ(item.type, NodeType::folder);
    EXPECT_EQ(item.sortOrder, 3.0);
    EXPECT_EQ(item.parentId, 9);
    EXPECT_TRUE(item.isExpand);
    // ASSERT ends the test here when the value is absent; with EXPECT the next line would
    // dereference an empty optional.
    ASSERT_TRUE(item.createdAt);
    EXPECT_EQ(toEpochMilliseconds(*item.createdAt), 1741168800000);
    ASSERT_TRUE(item.authData);
    EXPECT_EQ(item.authData->token, "t");
    ASSERT_EQ(item.collectionItemList.size(), 2u);
    EXPECT_EQ(item.collectionItemList[0].sortOrder, 1.5);
    // A request node without requestJson has no request data at all, not an empty request.
    EXPECT_EQ(item.collectionItemList[0].requestData, std::nullopt);
    EXPECT_EQ(item.collectionItemList[1].type, NodeType::collection);
}

TEST(CollectionItemModelTest, BrokenAuthTextLeavesAuthAbsent) {
    // Each entry is a JSON string whose content is unusable: no JSON, a list, a type of the wrong
    // kind, or only blanks. The node is still read and merely lacks auth, so one damaged entry
    // does not stop a tree from loading.
    for (const char* authData : {R"("not json")", R"("[1,2]")", R"("{\"type\":5}")", R"("  ")"}) {
        std::string json = std::string(R"({"id":1,"type":"folder","authData":)") + authData + "}";
        EXPECT_EQ(summary(json.c_str()).authData, std::nullopt) << authData;
    }
    // A time that cannot be parsed is treated the same way and left absent.
    EXPECT_EQ(summary(R"({"id":1,"createdAt":"yesterday"})").createdAt, std::nullopt);
}

TEST(CollectionItemModelTest, RequestSummaryTakesMethodAndAuthTypeOnly) {
    RequestData stored{.url = "https://x", .method = "DELETE"};
    stored.auth.type = AuthType::digest;
    Json node{{"id", 5}, {"type", "request"}, {"requestJson", stored.toJson()}};
    CollectionItemModel item = CollectionItemModel::fromSummary(node);
    ASSERT_TRUE(item.requestData);
    EXPECT_EQ(item.requestData->method, "DELETE");
    // The stored request has a URL, but a summary leaves it empty, so this record must not be
    // taken for the full request.
    EXPECT_EQ(item.requestData->url, "");
    EXPECT_EQ(item.requestData->auth.type, AuthType::digest);

    struct Case {
        const char* requestJson;
        const char* method;
        AuthType auth;
    };
    // In the first case the nested object closes before "type" is reached, so the auth type stays
    // none. The method keeps its case, as "post" shows, and a type without the "AuthType." prefix
    // is not recognised. Text that is not JSON still yields a request, with GET and no auth.
    const Case cases[] = {
        {R"({"auth":{"x":{"y":1},"type":"AuthType.basic"}})", "GET", AuthType::none},  // stops at the first '}'
        {R"({"method":"post","auth":{"type":"AuthType.inheritFromParent"}})", "post", AuthType::inheritFromParent},
        {R"({"method":"GET","auth":{"type":"basic"}})", "GET", AuthType::none},
        {"not json at all", "GET", AuthType::none},
    };
    for (const Case& c : cases) {
        Json caseNode{{"id", 5}, {"type", "request"}, {"requestJson", c.requestJson}};
        CollectionItemModel parsed = CollectionItemModel::fromSummary(caseNode);
        // A failed ASSERT leaves the whole test and not just this round, so later cases would not
        // run; the streamed text tells which one stopped it.
        ASSERT_TRUE(parsed.requestData) << c.requestJson;
        EXPECT_EQ(parsed.requestData->method, c.method) << c.requestJson;
        EXPECT_EQ(parsed.requestData->auth.type, c.auth) << c.requestJson;
    }
}

TEST(CollectionItemModelTest, WrongKindsFail) {
    // Unlike broken auth text or a bad time, these fail the whole node. children must be a list if
    // present, although elements that are not objects are skipped inside it.
    for (const char* json : {R"({})", R"({"id":"1"})", R"({"id":1.5})", R"({"id":1,"name":3})",
                             R"({"id":1,"children":{}})", R"({"id":1,"isExpand":"yes"})"})
        EXPECT_THROW(summary(json), RecordReadError) << json;
}

TEST(CollectionItemModelTest, CopyWithKeepsIdentityFields) {
    CollectionItemModel item = summary(R"({"id":4,"type":"folder","name":"a","isSelected":true})");
    // The patch below names neither isEditing nor isSelected, so both flags have to come through
    // copyWith unchanged together with the id.
    item.isEditing = true;
    CollectionItemModel copy = item.copyWith({.name = "b", .sortOrder = 2.5, .parentId = 1});
    EXPECT_EQ(copy.name, "b");
    EXPECT_EQ(copy.sortOrder, 2.5);
    EXPECT_EQ(copy.parentId, 1);
    EXPECT_EQ(copy.id, 4);
    EXPECT_TRUE(copy.isSelected);
    EXPECT_TRUE(copy.isEditing);
    EXPECT_EQ(item.copyWith({}), item);
}

// Copies of an item share its request and auth; a change made through one copy stays in it.
TEST(CollectionItemModelTest, CopiesShareTheRequestAndAuthUntilOneIsChanged) {
    CollectionItemModel original;
    original.requestData = RequestData{.url = "https://api.example/items", .method = "POST"};
    original.authData = Auth{};
    CollectionItemModel copy = original;
    // The addresses are equal only while both items point at the same request. as_const selects
    // the const access, which leaves the sharing intact; the non-const access used for the changes
    // below gives the item a request of its own first.
    EXPECT_EQ(&*std::as_const(copy).requestData, &*std::as_const(original).requestData);
    EXPECT_EQ(copy, original);

    // Request and auth separate independently, and each change must leave the original as it was.
    copy.requestData->method = "PUT";
    copy.authData->username = "ann";
    EXPECT_EQ(original.requestData->method, "POST");
    EXPECT_EQ(copy.requestData->method, "PUT");
    EXPECT_TRUE(original.authData->username.empty());
    EXPECT_NE(copy, original);

    copy.requestData = original.requestData;  // equal again, by value
    // A newly built Auth is a different object with the same contents as the original's, so
    // equality has to compare values and not addresses.
    copy.authData = Auth{};
    EXPECT_EQ(copy, original);
    // Resetting drops only this item's hold on the shared request; the original can still read its
    // URL at the end.
    copy.requestData.reset();
    EXPECT_FALSE(copy.requestData);
    EXPECT_NE(copy, original);
    EXPECT_EQ(std::optional<RequestData>(original.requestData)->url, "https://api.example/items");
}

TEST(TabModelTest, TabTypeFromString) {
    // Names are matched without regard to case but must be complete: the prefixed "TabType.folder"
    // and the empty string are refused below.
    EXPECT_EQ(tabTypeFromString("historyitem"), TabType::historyItem);
    EXPECT_EQ(tabTypeFromString("APIREQUEST"), TabType::apiRequest);
    EXPECT_EQ(tabTypeName(TabType::orphanedRequest), "orphanedRequest");
    for (const char* bad : {"TabType.folder", "curl", ""}) {
        // The exception is caught by hand because the message is checked too. If nothing is
        // thrown, ADD_FAILURE reports the input, since otherwise the case would pass silently.
        try {
            tabTypeFromString(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid TabType: ") + bad);
        }
    }
}

TEST(TabModelTest, CopyWithAndEquality) {
    TabModel tab{.id = 1, .workspaceId = 2, .tabName = "t", .tabOrder = 3, .sourceId = 4, .responseFilePath = "f"};
    // The patch changes two fields; tab order and file path must survive, and an empty patch must
    // give an equal tab.
    TabModel copy = tab.copyWith({.tabName = "u", .isActive = true});
    EXPECT_EQ(copy.tabName, "u");
    EXPECT_TRUE(copy.isActive);
    EXPECT_EQ(copy.tabOrder, 3);
    EXPECT_EQ(copy.responseFilePath, "f");
    EXPECT_NE(copy, tab);
    EXPECT_EQ(tab.copyWith({}), tab);
    EXPECT_EQ(tab.method, "GET");
}

using namespace std::chrono;

// Local wall-clock time, as the history rows are read back.
TimePoint local(int y, int mo, int d, int h, int mi) {
    // The conversion uses the zone in force at the moment of the call, so a test that changes the
    // zone must do so before it builds its times.
    return localTime(y, mo, d, h, mi);
}

TEST(HistoryItemModelTest, DisplayDate) {
    TimePoint now = local(2025, 3, 7, 15, 30);
    auto at = [](TimePoint t) { return HistoryItemModel{.timestamp = t}; };
    EXPECT_EQ(at(local(2025, 3, 7, 0, 0)).displayDate(now), "Today");
    // The entry is 15 hours and 31 minutes old, less than a day, but it lies before midnight. The
    // label depends on the calendar day and not on the elapsed hours.
    EXPECT_EQ(at(local(2025, 3, 6, 23, 59)).displayDate(now), "Yesterday");
    EXPECT_EQ(at(local(2025, 3, 5, 9, 5)).displayDate(now), "Mar 5, 2025");
}

// A zone with daylight-saving time for the length of one test.
struct ZoneForTest {
    // The constructor stores the old zone and the destructor puts it back, even when an ASSERT
    // leaves the test early. TZ belongs to the whole process, so no other thread should be working
    // with local times while an object of this type lives.
    std::string before;
    bool had;
    explicit ZoneForTest(const char* zone) : had(std::getenv("TZ") != nullptr) {
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        if (had) before = std::getenv("TZ");
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again; it is needed after the change and again after
        // the restore.
        tzset();
    }
    ~ZoneForTest() {
        // A variable that was not set before is removed again, because setting it to an empty text
        // would not be the same state.
        had ? setenv("TZ", before.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
};

// The days after a change are 23 or 25 hours long; "Yesterday" is still the calendar day before.
TEST(HistoryItemModelTest, DisplayDateFollowsCalendarDaysAcrossDaylightSavingChanges) {
    // This has to come before the cases, whose local() calls already depend on the zone.
    ZoneForTest zone("Europe/Berlin");
    auto at = [](TimePoint t) { return HistoryItemModel{.timestamp = t}; };
    // The gaps are chosen so that dividing hours by 24 gives wrong labels. From 30 March 00:10 to
    // 31 March 00:30 only 23 hours 20 minutes pass, yet it is "Yesterday"; from 29 March 23:50 it
    // is 23 hours 40 minutes, yet two calendar days. In October, 00:30 to 23:30 on the 26th is a
    // full 24 hours and still "Today".
    struct Case {
        TimePoint now, entry;
        const char* shown;
    };
    // Clocks went forward on 30 March 2025 and back on 26 October 2025.
    for (const auto& c : std::vector<Case>{
             {local(2025, 3, 31, 0, 30), local(2025, 3, 30, 0, 10), "Yesterday"},
             {local(2025, 3, 31, 0, 30), local(2025, 3, 30, 23, 50), "Yesterday"},
             {local(2025, 3, 31, 0, 30), local(2025, 3, 29, 23, 50), "Mar 29, 2025"},
             {local(2025, 3, 30, 12, 0), local(2025, 3, 29, 0, 5), "Yesterday"},
             {local(2025, 3, 30, 23, 59), local(2025, 3, 30, 0, 0), "Today"},
             {local(2025, 10, 27, 0, 30), local(2025, 10, 26, 0, 10), "Yesterday"},
             {local(2025, 10, 27, 0, 30), local(2025, 10, 25, 23, 30), "Oct 25, 2025"},
             {local(2025, 10, 26, 23, 30), local(2025, 10, 26, 0, 30), "Today"},
             {local(2025, 10, 26, 12, 0), local(2025, 10, 25, 0, 30), "Yesterday"},
         })
        EXPECT_EQ(at(c.entry).displayDate(c.now), c.shown) << toLocal(c.entry).day << " " << toLocal(c.entry).hour;
}

TEST(HistoryItemModelTest, ReconstructedRequestFallsBack) {
    // The stored text cannot be parsed, so the request is rebuilt from the item's own method and
    // URL.
    HistoryItemModel item{.id = 1, .method = "PUT", .url = "https://x", .requestData = "{broken"};
    RequestData request = item.reconstructedRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://x");
    // Empty text is handled differently from broken text: the result has the method GET, although
    // the item still holds PUT.
    item.requestData = "";
    EXPECT_EQ(item.reconstructedRequest().method, "GET");
    // Name, method and URL differ here, but the ids match, so history items are equal by id alone.
    EXPECT_EQ(item, (HistoryItemModel{.id = 1, .name = "other"}));
}

// ResponseHistoryItemOf is a template over the row type, so this plain struct can stand in for a
// stored row as long as it offers the members the template reads. The optional members let a test
// leave out a value, which is not the same as zero.
struct FakeHistoryRow {
    std::int64_t id = 1;
    std::string requestName{}, requestMethod = "GET", requestUrl{}, requestData{}, responseFilePath{};
    std::optional<std::int64_t> statusCode{};
    std::optional<std::string> statusMessage{};
    std::optional<std::int64_t> durationMs{};
    std::optional<double> sizeKb{};
    TimePoint timestamp{};
};

TEST(ResponseHistoryItemTest, DisplayTexts) {
    TimePoint now = local(2025, 3, 7, 15, 30);
    FakeHistoryRow row{.statusCode = 404,
                       .statusMessage = "Not Found",
                       .durationMs = 87,
                       .sizeKb = 1.26,
                       .timestamp = local(2025, 3, 7, 9, 5)};
    auto item = ResponseHistoryItemOf<FakeHistoryRow>::fromHistory(row, now);
    // An entry from the same day shows only its time; the older one further down shows month and
    // day as well, without the year.
    EXPECT_EQ(item.displayDate, "09:05");
    EXPECT_EQ(item.statusText, "404 Not Found");
    EXPECT_EQ(item.sizeText, "1.3 KB");
    EXPECT_EQ(item.durationText, "87ms");
    EXPECT_EQ(item.statusCode(), 404);
    EXPECT_EQ(
        item.toString(),
        "ResponseHistoryItem(displayDate: 09:05, statusText: 404 Not Found, sizeText: 1.3 KB, durationText: 87ms)");

    // Assigning a whole new row clears the values of the previous case. Without a status message
    // the code keeps its trailing space, and a missing duration reads as 0ms.
    row = FakeHistoryRow{.statusCode = 200, .sizeKb = 1.25, .timestamp = local(2025, 3, 5, 9, 5)};
    item = ResponseHistoryItemOf<FakeHistoryRow>::fromHistory(row, now);
    EXPECT_EQ(item.displayDate, "Mar 5, 09:05");
    EXPECT_EQ(item.statusText, "200 ");
    // 1.25 lies exactly halfway and must round up to 1.3, as in the export sizes.
    EXPECT_EQ(item.sizeText, "1.3 KB");
    EXPECT_EQ(item.durationText, "0ms");
    EXPECT_EQ(item.statusCode(), 200);

    // Without a status code all three texts are unknown, even though this row has a duration of 5
    // and a size of 2; statusCode() then returns 0.
    row = FakeHistoryRow{.durationMs = 5, .sizeKb = 2, .timestamp = now};
    item = ResponseHistoryItemOf<FakeHistoryRow>::fromHistory(row, now);
    EXPECT_EQ(item.statusText, "Unknown Status");
    EXPECT_EQ(item.sizeText, "Unknown Size");
    EXPECT_EQ(item.durationText, "Unknown Duration");
    EXPECT_EQ(item.statusCode(), 0);
}

TEST(TreeDisplayRecordsTest, AuthDisplayInfoJsonAndText) {
    AuthDisplayInfo info{.auth = Auth{.type = AuthType::bearer, .token = "t"},
                         .isInherited = true,
                         .inheritanceSource = "Parent",
                         .sourceType = NodeType::request,
                         .sourceName = "r"};
    EXPECT_EQ(info.toJson().dump(),
              R"({"auth":{"type":"AuthType.bearer","token":"t"},"isInherited":true,"inheritanceSource":"Parent",)"
              R"("sourceType":"request","sourceName":"r"})");
    // The short text leaves out the token, which the JSON above does contain, as well as the
    // source type and name.
    EXPECT_EQ(info.toString(), "AuthDisplayInfo{auth: AuthType.bearer, isInherited: true, source: Parent}");
    CollectionSelectionResult picked{1, "Users", NodeType::folder, "Get user", "API / Users"};
    // The node type is printed here with its "NodeType." prefix, while the JSON of AuthDisplayInfo
    // uses the bare name "request".
    EXPECT_EQ(picked.toString(),
              "CollectionSelectionResult(selectedParentId: 1, selectedParentName: Users, selectedParentType: "
              "NodeType.folder, requestName: Get user, breadcrumb: API / Users)");
}

}  // namespace
}  // namespace tolvo
