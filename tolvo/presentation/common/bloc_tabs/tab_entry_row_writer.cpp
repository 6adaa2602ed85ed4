/*
 * Turns the tab queue's upserts and deletions into repository calls that run in the background.
 */
#include "presentation/common/bloc_tabs/tab_entry_row_writer.h"

namespace tolvo {

Future<Result<void>> TabEntryRowWriter::upsertTab(const TabUpsert& tab) {
    // Only an upsert that carries a tab id can be checked; a dropped one reports success.
    if (tab.tabId && closed_ && closed_(*tab.tabId)) return makeReadyFuture(Result<void>());
    // The task holds its own repository pointer and tab copy, not this writer.
    return runInBackground([repository = repository_, tab]() -> Result<void> {
        repository->upsertTab(tab.skipExistingLookup, tab.workspaceId, tab.tabName, tab.tabType, tab.sourceId,
                              tab.breadcrumbText, tab.responseFilePath,
                              TabEntryRepository::UpsertOptions{.method = tab.method, .tabId = tab.tabId});
        return {};
    });
}

Future<Result<void>> TabEntryRowWriter::deleteTab(std::int64_t tabId) {
    return runInBackground([repository = repository_, tabId]() -> Result<void> {
        repository->deleteTab(tabId);
        return {};
    });
}

}  // namespace tolvo
