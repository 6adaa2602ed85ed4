#pragma once

// The state behind the import history screen: the recorded imports, newest first.

#include <functional>
#include <variant>
#include <vector>

#include "core/future.h"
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

// Gives the stored entries. The history may be large: it is read off the UI loop, and the screen
// shows its loading state meanwhile.
using ImportHistoryReader = std::function<Future<std::vector<ImportHistoryEntry>>()>;

class ImportHistoryBloc : public Bloc<ImportHistoryBloc, ImportHistoryEvent, ImportHistoryState> {
public:
    explicit ImportHistoryBloc(ImportHistoryReader read, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadImportHistory&);

    ImportHistoryReader read_;
};

}  // namespace tolvo
