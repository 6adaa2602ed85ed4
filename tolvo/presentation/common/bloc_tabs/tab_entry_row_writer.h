#pragma once

#include <memory>

#include "core/cache/tab_operation_queue.h"
#include "repository/tabs/tab_entry_repository.h"

namespace tolvo {

// The tab operation queue's writes, run on a worker against the tab repository.
class TabEntryRowWriter : public TabEntryWriter {
public:
    explicit TabEntryRowWriter(std::shared_ptr<TabEntryRepository> repository) : repository_(std::move(repository)) {}

    Future<Result<void>> upsertTab(const TabUpsert& tab) override;
    Future<Result<void>> deleteTab(std::int64_t tabId) override;

private:
    std::shared_ptr<TabEntryRepository> repository_;
};

}  // namespace tolvo
