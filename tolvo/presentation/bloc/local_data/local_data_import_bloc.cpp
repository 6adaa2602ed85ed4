/*
 * Offers to move data from the local database into a workspace of the signed-in account, and
 * carries that out. A check ends in LocalDataAvailable with a summary and the possible target
 * workspaces, or in LocalDataDismissed. The user then imports, dismisses for good or defers, and
 * the preferences remember the choice so that later checks can stop early. The work steps use
 * copies of the dependencies and logger, and their callbacks emit the resulting states.
 */
#include "presentation/bloc/local_data/local_data_import_bloc.h"

namespace tolvo {

namespace {

// Carries the findings from the work step to the callback. The outcome starts as dismissed, so
// each early return below declines the offer without setting anything.
struct Check {
    enum class Outcome { dismissed, available } outcome = Outcome::dismissed;
    LocalDataSummary summary;
    std::vector<db::Workspace> workspaces;
};

}  // namespace

LocalDataImportBloc::LocalDataImportBloc(LocalDataImportBlocDependencies deps, QObject* parent)
    : Bloc(LocalDataInitial{}, parent),
      deps_(std::move(deps)),
      log_(AppLogger::shared().scoped("import", "LocalMode")) {}

void LocalDataImportBloc::on(const CheckLocalData&) {
    constexpr const char* fn = "_onCheckLocalData";
    log_.info("Checking for local data to import", {.function = fn});
    work(
        [d = deps_, log = log_, fn] {
            Check check;
            // The stored choices are tested first, so a skipped or deferred import never opens the
            // local database.
            if (d.preferences->hasSkippedLocalImport()) {
                log.debug("Import permanently skipped by user", {.function = fn});
                return check;
            }
            if (d.preferences->isImportDeferred()) {
                log.debug("Import deferred, within deferral window", {.function = fn});
                return check;
            }
            if (!d.localMode->isLocalDatabaseExists()) {
                log.debug("No local database found", {.function = fn});
                return check;
            }
            const auto local = d.localMode->ensureOpen();
            if (!local) {
                log.warning("Could not open local database for inspection", {.function = fn});
                return check;
            }
            // Runner presets or history alone are worth offering too.
            check.summary = LocalDataInspector::inspect(*local);
            // An empty database sets the permanent skip flag, and later checks end at the first
            // test. The returns below for a missing account database or missing workspaces leave
            // the flag alone, so the offer can come back.
            if (check.summary.isEmpty()) {
                log.debug("Local database has no importable data", {.function = fn});
                d.preferences->setSkippedLocalImport(true);
                return check;
            }
            const auto target = d.databases->currentDbOrNull();
            if (!target) {
                log.warning("No authenticated database available", {.function = fn});
                return check;
            }
            // Deleted workspaces and those with the viewer role are left out. In SQL a null role
            // also fails the `!=` comparison, so such rows are not offered either.
            check.workspaces = target->workspaces().select(
                {.where = "deleted_at IS NULL AND role != ?", .params = {std::string("viewer")}});
            if (check.workspaces.empty()) {
                log.warning("No writable workspaces available for import", {.function = fn});
                return check;
            }
            log.info("Local data available: " + check.summary.summary() + ", " +
                         std::to_string(check.workspaces.size()) + " workspace(s)",
                     {.function = fn});
            check.outcome = Check::Outcome::available;
            return check;
        },
        [this](Check check) {
            if (check.outcome == Check::Outcome::available)
                return emitState(LocalDataAvailable{check.summary, std::move(check.workspaces)});
            emitState(LocalDataDismissed{});
        },
        [this, fn](std::exception_ptr failure) {
            // A failed check is logged but shown as dismissed: the user did not ask for the check,
            // so no error state appears.
            log_.error("Error checking local data: " + errorDetail(failure), {.function = fn});
            emitState(LocalDataDismissed{});
        });
}

void LocalDataImportBloc::on(const ImportAllData& e) {
    constexpr const char* fn = "_onImportAllData";
    emitState(LocalDataImporting{});
    log_.info("Importing local data to workspace " + std::to_string(e.workspaceId), {.function = fn});
    // A present result means success and leaves the error unused; without one, the error holds the
    // message to show.
    struct Outcome {
        std::optional<LocalDataImportResult> result;
        std::string error;
    };
    work(
        [d = deps_, log = log_, fn, workspaceId = e.workspaceId] {
            // A database that is already open is preferred. Opening one may throw, which is logged
            // and leaves the source null, so both ways of having no source meet in the one test
            // below.
            auto source = d.localMode->cachedDatabase();
            if (!source) {
                try {
                    source = WorkspaceDatabase::local(d.localDatabase);
                } catch (const std::exception& x) {
                    log.error("Failed to open local DB: " + std::string(x.what()),
                              {.function = "_openLocalDbReadOnly"});
                }
            }
            if (!source) return Outcome{std::nullopt, "Could not open local database"};
            const auto target = d.databases->currentDbOrNull();
            if (!target) return Outcome{std::nullopt, "No authenticated database available"};
            try {
                auto result = d.importer->importAll(*source, *target, workspaceId);
                // The import has succeeded by now, so a failed clean-up of the local contents is
                // only a warning. Without this inner try it would reach the outer handler and
                // report the whole import as failed.
                try {
                    d.localMode->clearLocalWorkspaceContents();
                } catch (const std::exception& x) {
                    log.warning("Post-import local workspace cleanup failed (non-fatal): " + std::string(x.what()),
                                {.function = fn});
                }
                // Reached only after importAll has returned. If it throws, the skip flag and the
                // deferral stay as they were, so a later check is not blocked by a failed attempt.
                d.preferences->setSkippedLocalImport(true);
                d.preferences->clearDeferral();
                log.info("Import complete: " + std::to_string(result.total()) + " entities", {.function = fn});
                return Outcome{std::move(result), {}};
            } catch (const std::exception& x) {
                log.error("Import failed: " + std::string(x.what()), {.function = fn});
                return Outcome{std::nullopt, "Import failed: " + std::string(x.what())};
            }
        },
        [this](Outcome outcome) {
            if (outcome.result) return emitState(LocalDataImported{std::move(*outcome.result)});
            emitState(LocalDataImportError{outcome.error});
        },
        [this](std::exception_ptr failure) {
            // Covers what the step above does not catch itself, such as an exception from looking
            // up the target database.
            emitState(LocalDataImportError{"Import failed: " + errorDetail(failure)});
        });
}

void LocalDataImportBloc::on(const DismissImport&) {
    constexpr const char* fn = "_onDismissImport";
    work(
        [d = deps_, log = log_, fn] {
            // The flag is written before the file is deleted, so a failed deletion still keeps the
            // import from being offered again.
            d.preferences->setSkippedLocalImport(true);
            try {
                d.localMode->deleteLocalDatabase();
            } catch (const std::exception& x) {
                log.warning(
                    "Failed to delete local database file (non-fatal — skip flag is set): " + std::string(x.what()),
                    {.function = fn});
            }
            log.info("Import dismissed permanently (local DB deleted)", {.function = fn});
        },
        [this] { emitState(LocalDataDismissed{}); },
        [this, fn](std::exception_ptr failure) {
            log_.error("Error dismissing import: " + errorDetail(failure), {.function = fn});
            // The dialog closes even when the choice could not be stored.
            emitState(LocalDataDismissed{});
        });
}

void LocalDataImportBloc::on(const DeferImport&) {
    constexpr const char* fn = "_onDeferImport";
    // Deferring touches only the preferences; the local database stays for a later check. No
    // duration is passed, so the length of the window is decided there, and the log text below has
    // to agree with it.
    work([d = deps_] { d.preferences->deferImport(); },
         [this, fn] {
             log_.info("Import deferred for 7 days", {.function = fn});
             emitState(LocalDataDismissed{});
         },
         [this, fn](std::exception_ptr failure) {
             log_.error("Error deferring import: " + errorDetail(failure), {.function = fn});
             // A deferral that could not be saved still ends as dismissed, with the error going
             // only to the log.
             emitState(LocalDataDismissed{});
         });
}

}  // namespace tolvo
