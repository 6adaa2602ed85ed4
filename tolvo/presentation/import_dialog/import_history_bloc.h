#pragma once

// The state behind the import history screen: the recorded imports, newest first.

#include <functional>
#include <variant>
#include <vector>

#include "presentation/bloc/bloc.h"
#include "services/import/import_history.h"

namespace tolvo {

struct LoadImportHistory {};
using ImportHistoryEvent = std::variant<LoadImportHistory>;

struct ImportHistoryLoading {
    bool operator==(const ImportHistoryLoading&) const = default;
};
struct ImportHistoryLoaded {
    std::vector<ImportHistoryEntry> entries;
    bool operator==(const ImportHistoryLoaded&) const = default;
};
using ImportHistoryState = std::variant<ImportHistoryLoading, ImportHistoryLoaded>;

class ImportHistoryBloc : public Bloc<ImportHistoryBloc, ImportHistoryEvent, ImportHistoryState> {
public:
    // `read` gives the stored entries (the history service's reading, on the UI loop).
    explicit ImportHistoryBloc(std::function<std::vector<ImportHistoryEntry>()> read, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadImportHistory&);

    std::function<std::vector<ImportHistoryEntry>()> read_;
};

}  // namespace tolvo
