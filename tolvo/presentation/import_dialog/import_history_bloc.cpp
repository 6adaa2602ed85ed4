#include "presentation/import_dialog/import_history_bloc.h"

#include "core/required.h"

namespace tolvo {

ImportHistoryBloc::ImportHistoryBloc(std::function<std::vector<ImportHistoryEntry>()> read, QObject* parent)
    : Bloc(ImportHistoryLoading{}, parent), read_(std::move(read)) {
    requireDependency(read_, "ImportHistoryBloc", "the import history");
}

void ImportHistoryBloc::on(const LoadImportHistory&) {
    emitState(ImportHistoryLoading{});
    std::vector<ImportHistoryEntry> entries;
    try {
        entries = read_();
    } catch (const std::exception&) {
        // The history reads empty, as its service does on a failure.
    }
    emitState(ImportHistoryLoaded{std::move(entries)});
}

}  // namespace tolvo
