#pragma once

#include <functional>
#include <memory>

#include "core/cache/tab_operation_queue.h"
#include "repository/tabs/tab_entry_repository.h"

namespace tolvo {

// The tab operation queue's writes, run on a worker against the tab repository. An upsert of a
// tab that `closed` names (asked on the event loop as its turn comes) is dropped: the tab was
// closed while its row waited, and its removal may have run before.
class TabEntryRowWriter : public TabEntryWriter {
public:
    explicit TabEntryRowWriter(std::shared_ptr<TabEntryRepository> repository,
                               std::function<bool(std::int64_t tabId)> closed = {})
        : repository_(std::move(repository)), closed_(std::move(closed)) {}

    Future<Result<void>> upsertTab(const TabUpsert& tab) override;
    Future<Result<void>> deleteTab(std::int64_t tabId) override;

private:
    std::shared_ptr<TabEntryRepository> repository_;
    std::function<bool(std::int64_t)> closed_;
};

}  // namespace tolvo
