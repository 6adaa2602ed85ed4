#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/logging/app_logger.h"
#include "data/database_manager.h"
#include "data/workspace_database.h"
#include "presentation/bloc/bloc.h"
#include "services/local_mode/local_data_import_service.h"
#include "services/local_mode/local_data_inspector.h"
#include "services/local_mode/local_mode_preferences.h"
#include "services/local_mode/local_mode_service.h"

namespace tolvo {

struct CheckLocalData {};
struct ImportAllData {
    std::int64_t workspaceId = 0;
};
struct DismissImport {};
struct DeferImport {};
using LocalDataImportEvent = std::variant<CheckLocalData, ImportAllData, DismissImport, DeferImport>;

struct LocalDataInitial {
    bool operator==(const LocalDataInitial&) const = default;
};
// Equal to another offer with the same collection and request counts and number of workspaces.
struct LocalDataAvailable {
    LocalDataSummary summary;
    std::vector<db::Workspace> workspaces;
    bool operator==(const LocalDataAvailable& o) const {
        return summary.collectionCount == o.summary.collectionCount && summary.requestCount == o.summary.requestCount &&
               workspaces.size() == o.workspaces.size();
    }
};
struct LocalDataImporting {
    bool operator==(const LocalDataImporting&) const = default;
};
// Equal to another with the same total.
struct LocalDataImported {
    LocalDataImportResult result;
    bool operator==(const LocalDataImported& o) const { return result.total() == o.result.total(); }
};
struct LocalDataDismissed {
    bool operator==(const LocalDataDismissed&) const = default;
};
struct LocalDataImportError {
    std::string message;
    bool operator==(const LocalDataImportError&) const = default;
};
using LocalDataImportState = std::variant<LocalDataInitial, LocalDataAvailable, LocalDataImporting, LocalDataImported,
                                          LocalDataDismissed, LocalDataImportError>;

struct LocalDataImportBlocDependencies {
    LocalModeService* localMode = nullptr;
    LocalModePreferences* preferences = nullptr;
    DatabaseManager* databases = nullptr;      // the signed-in workspace database it holds
    WorkspaceDatabase::Options localDatabase;  // how a separate connection to the local file opens
    std::shared_ptr<LocalDataImportService> importer;
};

// The offer, after a sign-in, to move what was made in local mode into a workspace the user may
// write to: whether there is anything to offer, the import, and putting the offer off for a week
// or declining it for good.
class LocalDataImportBloc : public Bloc<LocalDataImportBloc, LocalDataImportEvent, LocalDataImportState> {
public:
    explicit LocalDataImportBloc(LocalDataImportBlocDependencies deps, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const CheckLocalData&);
    void on(const ImportAllData& e);
    void on(const DismissImport&);
    void on(const DeferImport&);

    LocalDataImportBlocDependencies deps_;
    AppLogger log_;
};

}  // namespace tolvo
