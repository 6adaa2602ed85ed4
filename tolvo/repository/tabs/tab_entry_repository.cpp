/*
 * Reads and writes the rows behind the open tabs, asking the getter for the database on each
 * operation instead of holding on to one. The active tab changes by two routes that meet in
 * writeActive: setActiveTab queues a request for a background processor and hands back a future,
 * while setActiveTabImmediate writes on the calling thread. The queue, its mutex and its
 * processing flag sit in a state object shared with that processor. Upserting, switching and
 * reordering each run in a transaction, because they change several rows that must agree with each
 * other.
 */
#include "repository/tabs/tab_entry_repository.h"

#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "repository/common/entity_ids.h"

namespace tolvo {

namespace {

// Built on the first call; C++ guarantees a single initialization even when the first calls come
// from several threads.
const AppLogger& tabLogger() {
    static const AppLogger logger = AppLogger::shared().scoped("data", "Tab");
    return logger;
}

// A row stored with an empty method becomes GET here, so callers need no case for a blank method.
TabModel toTabModel(const db::TabEntryData& row) {
    return TabModel{.id = row.id,
                    .workspaceId = row.workspaceId,
                    .tabName = row.tabName,
                    .tabType = tabTypeFromString(row.tabType),
                    .method = row.method.empty() ? "GET" : row.method,
                    .tabOrder = row.tabOrder,
                    .isActive = row.isActive,
                    .sourceId = row.sourceId,
                    .breadcrumbText = row.breadcrumbText,
                    .responseFilePath = row.responseFilePath};
}

// Opens no transaction of its own. Callers run it in the same transaction as the write that marks
// the new row, otherwise a reader could see the workspace without an active tab.
void clearActive(WorkspaceDatabase& db, std::int64_t workspaceId) {
    db.database().execute("UPDATE tab_entry SET is_active = 0 WHERE workspace_id = ? AND is_active = 1", {workspaceId});
}

}  // namespace

TabEntryRepository::TabEntryRepository(WorkspaceDatabaseGetter database, TaskStarter startProcessor)
    : database_(std::move(database)), startProcessor_(std::move(startProcessor)) {
    // An empty starter selects the thread pool; a caller can pass one that runs the task
    // elsewhere, even on the calling thread.
    if (!startProcessor_) startProcessor_ = [](std::function<void()> task) { startOnThreadPool(std::move(task)); };
}

// Does not wait for a running processor, which holds its own copy of the database access and a
// share of the queue state and goes on until the queue is empty.
TabEntryRepository::~TabEntryRepository() = default;

// The number is not reserved: two callers can get the same one. upsertTab therefore works out the
// order again inside its own transaction.
std::int64_t TabEntryRepository::getNextTabOrder(std::int64_t workspaceId) {
    const auto result =
        database_()->database().query("SELECT MAX(tab_order) FROM tab_entry WHERE workspace_id = ?", {workspaceId});
    // MAX without matching rows still gives one row, holding NULL, so front() is valid. No tabs
    // give 1; a highest order of 4 gives 5.
    const auto& value = result.rows.front().front();
    return (db::isNull(value) ? 0 : std::get<std::int64_t>(value)) + 1;
}

// Returns the id of the row that ends up active. Unless isNewTab is set, a row with the same
// workspace, source and type is reused and keeps its stored name, method, breadcrumb and order;
// otherwise a row is added behind the last one.
std::int64_t TabEntryRepository::upsertTab(bool isNewTab, std::int64_t workspaceId, const std::string& tabName,
                                           TabType tabType, std::int64_t sourceId, const std::string& breadcrumbText,
                                           const std::optional<std::string>& responseFilePath, UpsertOptions options) {
    auto db = database_();
    const std::string typeName(tabTypeName(tabType));
    // One transaction: two upserts at the same time would otherwise both leave their row active
    // and could take the same order.
    return db->transaction([&] {
        std::optional<db::TabEntryData> existing;
        if (!isNewTab) {
            existing = db->tabEntry().selectFirst({.where = "workspace_id = ? AND source_id = ? AND tab_type = ?",
                                                   .params = {workspaceId, sourceId, typeName}});
        }
        if (existing) {
            // Clearing comes before the replace; the other way round it would clear the row just
            // activated.
            clearActive(*db, workspaceId);
            existing->isActive = true;
            // An absent path means "unchanged", so reopening a tab keeps the response file it
            // already had.
            if (responseFilePath) existing->responseFilePath = responseFilePath;
            db->tabEntry().replace(*existing);
            return existing->id;
        }
        clearActive(*db, workspaceId);
        const auto highest =
            db->database().query("SELECT MAX(tab_order) FROM tab_entry WHERE workspace_id = ?", {workspaceId});
        const auto& top = highest.rows.front().front();
        const std::int64_t order = (db::isNull(top) ? 0 : std::get<std::int64_t>(top)) + 1;
        // A caller that must know the id beforehand passes it in the options; this applies to the
        // insert only, since a reused row keeps its own id.
        const std::int64_t id = options.tabId ? *options.tabId : newEntityId();
        db::TabEntryCompanion c;
        c.id = id;
        c.workspaceId = workspaceId;
        c.tabName = tabName;
        c.tabType = typeName;
        c.method = options.method;
        c.tabOrder = order;
        c.isActive = true;
        c.sourceId = sourceId;
        c.breadcrumbText = breadcrumbText;
        c.responseFilePath = responseFilePath;
        db->tabEntry().insert(c);
        return id;
    });
}

// Neither activates another tab nor closes the gap: removing the second of orders 1, 2, 3 leaves 1
// and 3 until reorderTabs renumbers them.
std::int64_t TabEntryRepository::deleteTab(std::int64_t tabId) {
    tabLogger().debug("Deleting tab", {.metadata = LogMetadata{{"tab_id", tabId}}});
    return database_()->tabEntry().remove("id = ?", {tabId});
}

// Sorted by tab_order like the query in reorderTabs, so a position in this list is the index that
// method expects.
std::vector<TabModel> TabEntryRepository::fetchTabs(std::int64_t workspaceId) {
    const auto rows =
        database_()->tabEntry().select({.where = "workspace_id = ?", .params = {workspaceId}, .orderBy = "tab_order"});
    std::vector<TabModel> tabs;
    tabs.reserve(rows.size());
    for (const auto& row : rows) tabs.push_back(toTabModel(row));
    return tabs;
}

// The second update matches by id alone, so tabId must belong to workspaceId. With an unknown id
// the workspace ends up without an active tab, which processQueue prevents by looking the row up
// first.
void TabEntryRepository::writeActive(WorkspaceDatabase& db, std::int64_t tabId, std::int64_t workspaceId) {
    db.transaction([&] {
        clearActive(db, workspaceId);
        db.database().execute("UPDATE tab_entry SET is_active = 1 WHERE id = ?", {tabId});
    });
}

Future<Result<void>> TabEntryRepository::setActiveTab(std::int64_t tabId, std::int64_t workspaceId) {
    SwitchRequest request{tabId, workspaceId, {}};
    // Taken before the request moves into the queue, as the processor may consume it at once.
    auto future = request.done.future();
    bool start = false;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->queue.push_back(std::move(request));
        if (!queue_->processing) {
            // Set under the same lock as the push, so that of several concurrent callers just one
            // starts a processor.
            queue_->processing = true;
            start = true;
        }
    }
    // Started after the lock is released: a starter that runs the task on this thread would
    // otherwise lock the same mutex twice.
    if (start) {
        startProcessor_([database = database_, state = queue_] { processQueue(database, *state); });
    }
    return future;
}

// Each round empties the queue but acts on its last entry alone. With switches to tabs 3, 5 and 8
// waiting, 3 and 5 complete as successes without a write and 8 is written. Switches queued
// meanwhile are taken in the next round.
void TabEntryRepository::processQueue(const WorkspaceDatabaseAccess& database, QueueState& state) {
    for (;;) {
        std::optional<SwitchRequest> newest;
        std::vector<SwitchRequest> skipped;
        {
            std::lock_guard lock(state.mutex);
            // The emptiness test and the flag reset share one lock. If they were split, a request
            // pushed in between would see a processor still running, start none, and never
            // complete.
            if (state.queue.empty()) {
                state.processing = false;
                return;
            }
            while (state.queue.size() > 1) {
                skipped.push_back(std::move(state.queue.front()));
                state.queue.pop_front();
            }
            newest.emplace(std::move(state.queue.front()));
            state.queue.pop_front();
        }
        // Resolved outside the lock, so that code run by a completion can call setActiveTab again.
        for (auto& s : skipped) s.done.resolve(Result<void>());
        if (!skipped.empty()) {
            tabLogger().debug("Skipped intermediate tab switch operations",
                              {.metadata = LogMetadata{{"skipped_count", skipped.size()}}});
        }
        // A failure is delivered to its own request and the loop goes on. An exception leaving the
        // loop would keep the flag set, and later switches would wait for a processor that is
        // gone.
        try {
            auto db = database();
            if (!db->tabEntry().selectFirst({.where = "id = ?", .params = {newest->tabId}})) {
                tabLogger().warning("Target tab does not exist", {.metadata = LogMetadata{{"tab_id", newest->tabId}}});
                throw StateError("Target tab " + std::to_string(newest->tabId) + " does not exist");
            }
            writeActive(*db, newest->tabId, newest->workspaceId);
            newest->done.resolve(Result<void>());
        } catch (const std::exception& e) {
            tabLogger().error("Error processing tab switch",
                              {.error = LogError(e), .metadata = LogMetadata{{"tab_id", newest->tabId}}});
            newest->done.resolve(Result<void>(fail("tab_switch", e.what())));
        }
    }
}

// Bypasses the queue, so a switch still waiting there can be written after this one. Failures are
// logged and passed on to the caller.
void TabEntryRepository::setActiveTabImmediate(std::int64_t tabId, std::int64_t workspaceId) {
    try {
        writeActive(*database_(), tabId, workspaceId);
    } catch (const std::exception& e) {
        tabLogger().error("Error in immediate setActiveTab",
                          {.error = LogError(e), .metadata = LogMetadata{{"tab_id", tabId}}});
        throw;
    }
}

// Both indexes are zero-based positions in the sorted list, not tab_order values. Moving 0 to 2 in
// A, B, C, D gives B, C, A, D.
void TabEntryRepository::reorderTabs(std::int64_t workspaceId, std::int64_t oldIndex, std::int64_t newIndex) {
    auto db = database_();
    db->transaction([&] {
        const auto result = db->database().query(
            "SELECT id, tab_order FROM tab_entry WHERE workspace_id = ? ORDER BY tab_order", {workspaceId});
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        for (const auto& r : result.rows) rows.emplace_back(std::get<std::int64_t>(r[0]), std::get<std::int64_t>(r[1]));
        const auto count = static_cast<std::int64_t>(rows.size());
        // Leaves just the lambda: a bad or unchanged index ends the transaction without a write.
        if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count || oldIndex == newIndex) return;
        const auto moved = rows[static_cast<std::size_t>(oldIndex)];
        rows.erase(rows.begin() + oldIndex);
        // newIndex counts in the list without the moved tab; as it is below the old count, it is
        // at most the shortened size, where the insert appends.
        rows.insert(rows.begin() + newIndex, moved);
        std::string cases;
        std::vector<db::SqlValue> caseParams;
        std::vector<db::SqlValue> ids;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto position = static_cast<std::int64_t>(i) + 1;
            // Rows already at their number are left out, such as D at 4 in the example. Numbering
            // restarts at 1, so gaps left by deletions close too.
            if (rows[i].second == position) continue;
            cases += " WHEN ? THEN ?";
            caseParams.insert(caseParams.end(), {rows[i].first, position});
            ids.emplace_back(rows[i].first);
        }
        // Without a WHEN pair the statement would not be valid SQL.
        if (ids.empty()) return;
        std::string placeholders;
        for (std::size_t i = 0; i < ids.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
        // The ids follow the pairs because the placeholders of the IN list come after the CASE: B,
        // 1, C, 2, A, 3, then B, C, A.
        caseParams.insert(caseParams.end(), ids.begin(), ids.end());
        db->database().execute(
            "UPDATE tab_entry SET tab_order = CASE id" + cases + " END WHERE id IN (" + placeholders + ")", caseParams);
    });
}

// Matches on the source alone, so each tab row showing it is renamed in one statement.
void TabEntryRepository::renameTabName(std::int64_t sourceId, const std::string& newName) {
    database_()->database().execute("UPDATE tab_entry SET tab_name = ? WHERE source_id = ?", {newName, sourceId});
}

void TabEntryRepository::updateTabMethod(std::int64_t sourceId, const std::string& method) {
    database_()->database().execute("UPDATE tab_entry SET method = ? WHERE source_id = ?", {method, sourceId});
}

bool TabEntryRepository::sourceExistsForTab(const TabModel& tab) {
    try {
        auto db = database_();
        switch (tab.tabType) {
            // An unsaved request always counts: one "Don't Save" deleted comes back with what it
            // held (the tabs holder keeps its row).
            case TabType::orphanedRequest:
                return true;
            case TabType::apiRequest:
            case TabType::folder:
            case TabType::collection:
                // Requests, folders and collections share one node table; a row with a deletion
                // time counts as gone.
                return db->nodes().count({.where = "id = ? AND deleted_at IS NULL", .params = {tab.sourceId}}) > 0;
            case TabType::environment:
                // A row waiting for its deletion to be synced counts as gone too. The IS NULL test
                // is needed because in SQL a comparison of NULL with 'delete' is not true, which
                // would drop rows with nothing pending.
                return db->environments().count(
                           {.where = "id = ? AND deleted_at IS NULL AND "
                                     "(pending_sync_operation IS NULL OR pending_sync_operation != 'delete')",
                            .params = {tab.sourceId}}) > 0;
            case TabType::historyItem:
                return db->responseHistory().count({.where = "id = ?", .params = {tab.sourceId}}) > 0;
        }
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<std::string> TabEntryRepository::getTabSettingsData(std::int64_t sourceId, std::int64_t workspaceId) {
    const auto result = database_()->database().query(
        "SELECT settings_data FROM tab_entry WHERE source_id = ? AND workspace_id = ?", {sourceId, workspaceId});
    // Several rows could hold different settings with nothing to choose between them.
    if (result.rows.size() > 1)
        throw StateError("More than one tab shows source " + std::to_string(sourceId) + " in the workspace");
    if (result.empty()) return std::nullopt;
    // A NULL column holds no string, so get_if gives a null pointer and the tab counts as having
    // no settings.
    const auto* text = std::get_if<std::string>(&result.rows.front().front());
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// Updates but does not insert: without a tab row for the source nothing is stored and no error is
// raised.
void TabEntryRepository::updateTabSettingsData(std::int64_t sourceId, std::int64_t workspaceId,
                                               const std::string& settingsData) {
    database_()->database().execute("UPDATE tab_entry SET settings_data = ? WHERE source_id = ? AND workspace_id = ?",
                                    {settingsData, sourceId, workspaceId});
}

}  // namespace tolvo
