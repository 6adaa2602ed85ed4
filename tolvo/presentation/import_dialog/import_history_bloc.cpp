/*
 * Turns each load event into a loading state, followed by a loaded state with the entries the
 * injected reader delivers.
 */
#include "presentation/import_dialog/import_history_bloc.h"

#include "core/required.h"

namespace tolvo {

ImportHistoryBloc::ImportHistoryBloc(ImportHistoryReader read, QObject* parent)
    : Bloc(ImportHistoryLoading{}, parent), read_(std::move(read)) {
    requireDependency(read_, "ImportHistoryBloc", "the import history");
}

void ImportHistoryBloc::on(const LoadImportHistory&) {
    emitState(ImportHistoryLoading{});
    using Entries = std::vector<ImportHistoryEntry>;
    const auto read = [this]() -> Future<Entries> {
        // onError only sees failures carried by the future; a reader that throws before returning
        // one is caught here and yields the same empty list.
        try {
            return read_();
        } catch (const std::exception&) {
            return makeReadyFuture(Entries{});
        }
    };
    // The history reads empty on a failure, as its service does.
    follow(read().onError([](std::exception_ptr) { return Entries{}; }),
           [this](const Entries& entries) { emitState(ImportHistoryLoaded{entries}); });
}

}  // namespace tolvo
