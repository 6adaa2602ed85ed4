/*
 * Builds the import dialog's services and the import history control out of the application's
 * long-lived objects. An opened dialog gets callbacks that reach the collection, environment and
 * tab holders, and after an import those callbacks run a workspace sync, then a tree refresh, then
 * an environment sync, with a limit on each wait. Import records go through one process-wide chain
 * of futures, and the history control reads behind that same chain, so it sees the imports queued
 * before it. The callbacks hold raw pointers and references, so the services, process objects and
 * holders have to outlive the openers and dialogs made from them.
 */
#include "app/import_wiring.h"

#include "app/app_services.h"
#include "app/application.h"
#include "app/process_objects.h"
#include "core/logging/app_logger.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/home/home_page.h"
#include "presentation/import_dialog/import_history_dialog.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/common/entity_ids.h"
#include "repository/settings/request_settings_repository.h"
#include "services/import/curl_request_translator.h"
#include "services/import/import_history.h"

namespace tolvo {
namespace {

// The two limits apply one after the other: an import with collections whose sync and refresh both
// hang is held for 15 + 5 = 20 seconds before the environments start, one without collections for
// 15.
constexpr std::chrono::milliseconds kSyncLimit{15000};
constexpr std::chrono::milliseconds kTreeLimit{5000};
constexpr std::chrono::milliseconds kNoticeDuration{3000};

// Resolves when `step` settles (either way) or `limit` passes, whichever comes first.
Future<void> within(Future<void> step, std::chrono::milliseconds limit, TimerFactory& timers) {
    // The limit ends the wait, not the work: a step that overruns keeps going and still reaches
    // one of the handlers below. The promise is then resolved a second time, so this relies on a
    // repeated resolve having no effect.
    Promise<void> done;
    // Both handlers share ownership of the timer. Without that it would be destroyed when this
    // function returns, long before the step settles or the limit passes.
    auto timer = std::shared_ptr<Timer>(timers.startSingleShot(limit, [done] { done.resolve(); }));
    step.then([done, timer] {
            timer->stop();
            done.resolve();
        })
        .onError([done, timer](std::exception_ptr) {
            // A failure counts as the end of the step, just like success. The error is dropped
            // here, which is why callers need no error path of their own.
            timer->stop();
            done.resolve();
        });
    return done.future();
}

// The one log of the import history's steps for the whole process.
ImportLogger& importLog(const Clock& clock) {
    // The log is made on the first call and keeps that call's clock; the argument of later calls
    // is ignored. The clock must therefore live as long as anything still logs.
    static ImportLogger log(clock);
    return log;
}

// The records of imports into the stored history, one after the other, so that none overwrites
// another; a read of the history waits for those asked for before it.
Future<void>& historyWrites() {
    // Holds the tail of the chain. It starts out resolved, so the first record or read has nothing
    // to wait for.
    static Future<void> writes = makeReadyFuture();
    return writes;
}

// Records an import in the stored history. The preferences are the UI loop's, and the history
// may be large: it is taken from them and written back on the loop, and read and rewritten on a
// worker meanwhile.
void recordImport(PreferencesStore* preferences, ImportLogger& log, const ImportHistoryEntry& entry) {
    // The tail is replaced without a lock, so this has to run on the UI loop; the dialog's
    // callback posts there for that reason.
    auto& writes = historyWrites();
    // The preferences are read inside the step, not when it is queued. With imports A and B queued
    // together, B reads the text A has already written and adds to it; reading earlier would give
    // both the same old text and B would erase A.
    writes = writes.then([preferences, &log, entry]() -> Future<void> {
        std::optional<std::string> stored;
        try {
            stored = preferences->getString(ImportHistoryService::kKey);
        } catch (const std::exception& e) {
            // A failed read skips this record but still returns a resolved future, so the records
            // queued behind it get their turn.
            log.logError(std::string("could not record the import: ") + e.what());
            return makeReadyFuture();
        }
        // The worker gets its own copy of the entry and the stored text, and never touches the
        // preferences.
        return runInBackground([entry, stored = std::move(stored), &log] {
                   return ImportHistoryRecorder::withEntry(entry, stored, log);
               })
            .then([preferences, &log, id = entry.importId](const std::string& text) {
                preferences->setString(ImportHistoryService::kKey, text);
                log.log("Recorded import " + id);
            })
            .onError([&log](std::exception_ptr error) {
                // Swallowing the error leaves the tail resolved. If it stayed failed, later
                // records and reads chained on it would not run. The handler covers both the
                // rewrite on the worker and the write back.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    log.logError(std::string("could not record the import: ") + e.what());
                } catch (...) {
                    log.logError("could not record the import");
                }
            });
    });
}

// Any state other than a loaded tree gives an empty list, so callers that must not mistake "still
// loading" for "no collections" check the state first. Only the entries of the list itself are
// looked at, and the placeholder item is left out because it cannot be a target.
std::vector<ImportCollectionChoice> collectionChoices(const CollectionState& state) {
    std::vector<ImportCollectionChoice> out;
    if (const auto* loaded = std::get_if<CollectionLoaded>(&state))
        for (const auto& item : loaded->collectionModelList)
            if (item.type == NodeType::collection && item.id != CollectionItemModel::kPlaceholderId)
                out.push_back({item.id, QString::fromStdString(item.name)});
    return out;
}

}  // namespace

// The returned future resolves once the environment sync has been started or found unnecessary. It
// says nothing about whether the steps succeeded.
Future<void> runPostImportSteps(const PostImportSteps& steps, bool collections, bool environments) {
    Promise<void> done;
    // The steps are copied into the continuation, because the caller may pass a temporary that is
    // gone before the sync settles. The timer factory is copied only as a pointer and must still
    // exist then.
    within(steps.syncWorkspace(), kSyncLimit, *steps.timers).then([steps, collections, environments, done] {
        // The environments follow the tree; their sync is started, not waited for.
        auto finish = [steps, environments, done] {
            if (environments) steps.syncEnvironments();
            done.resolve();
        };
        // With environments alone there is no tree change to wait for, so their sync starts as
        // soon as the workspace sync settles or runs out of time.
        if (!collections) {
            finish();
            return;
        }
        // For example, a sync that takes 4 seconds and a refresh that never reports back start the
        // environments after 4 + 5 = 9 seconds.
        within(steps.refreshTree(), kTreeLimit, *steps.timers).then(finish);
    });
    return done.future();
}

ImportOpener importOpener(AppServices& services, ProcessObjects& process, AppStateHolders& holders) {
    return [&services, &process, &holders](QWidget* context, std::int64_t workspaceId, ImportTabType tab) {
        std::shared_ptr<WorkspaceDatabase> database;
        try {
            // The database is looked up at each opening rather than when the opener is made, so
            // the dialog works on the one current at that moment. If this throws, the failure is
            // logged and no dialog appears.
            database = services.workspaceDatabase();
        } catch (const std::exception& e) {
            AppLogger()
                .scoped("import", "ImportDialog")
                .warning("No workspace database for the import", {.function = "importOpener", .error = e.what()});
            return;
        }
        // These raw pointers are taken once per opening and captured by the callbacks below, so
        // the holders and the coordinator must not be replaced while a dialog or its follow-up
        // steps are running.
        auto* collections = holders.collections.get();
        auto* environmentSync = holders.environmentSync.get();
        auto* coordinator = services.syncCoordinator.get();
        auto* timers = &process.timers;
        ImportDialogServices s;
        s.import = FileImportServices{
            .database = database,
            .workspaceId = workspaceId,
            .cli = process.cli.get(),
            .newId = [] { return newEntityId(); },
            .clock = &process.clock,
            .recordHistory =
                [preferences = services.stores.preferences, clock = &process.clock](const ImportHistoryEntry& entry) {
                    // Without a preference store the import itself goes ahead and is simply not
                    // recorded.
                    if (!preferences) return;
                    // Posting moves the work to the UI loop, whichever thread reports the import,
                    // as both the chain and the preferences belong there. The entry is copied
                    // because the reference need not last until then.
                    postToEventLoop(
                        [preferences, clock, entry] { recordImport(preferences, importLog(*clock), entry); });
                },
            // What an import wrote over is read again by its open tabs, so that they show it and a
            // save from one of them cannot write the old content back.
            .nodesReplaced =
                [events =
                     process.collectionEvents.get()](const std::vector<std::pair<std::int64_t, std::string>>& nodes) {
                    postToEventLoop([events, nodes] {
                        for (const auto& [id, type] : nodes)
                            events->emitEvent(NodeSyncDataUpdated{.nodeId = id, .nodeType = type, .source = "import"});
                    });
                }};
        s.timers = timers;
        // The permission and the collection list are snapshots from the moment of opening. The
        // list is kept current through the watcher below; the permission is not.
        s.canEdit = PermissionHelper::canCreate(holders.currentWorkspace->state());
        s.collections = collectionChoices(collections->state());
        s.afterImport = [=, settings = services.requestSettings](bool withCollections, bool withEnvironments) {
            // The import stored its requests' own settings rows by itself.
            if (withCollections && settings) settings->invalidateCache();
            return runPostImportSteps(
                {.syncWorkspace = [coordinator, workspaceId]() -> Future<void> {
                     // With no coordinator the step counts as done at once and the tree refresh
                     // follows without delay.
                     if (!coordinator) return makeReadyFuture();
                     // The result is discarded to fit the step's type, so a sync that reports a
                     // problem in its result still leads on to the refresh.
                     return coordinator->syncNow(workspaceId, {.force = true, .bypassCircuitBreaker = true})
                         .then([](const SyncCoordinatorResult&) {});
                 },
                 .refreshTree = [collections]() -> Future<void> {
                     // The next loaded tree after the refresh was asked for.
                     Promise<void> loaded;
                     // The subscription is created empty and shared with its own listener, so the
                     // listener can cancel it after the first loaded tree and stays registered
                     // until then. If no such tree comes, the caller's 5-second limit ends the
                     // wait.
                     auto subscription = std::make_shared<Subscription>();
                     *subscription = collections->listen([loaded, subscription](const CollectionState& state) {
                         if (!std::holds_alternative<CollectionLoaded>(state)) return;
                         loaded.resolve();
                         subscription->cancel();
                     });
                     // The event goes out after the listener is attached; the other way round, a
                     // quick refresh could publish its tree before anyone listened.
                     collections->add(RefreshTreeSilently{});
                     return loaded.future();
                 },
                 .syncEnvironments =
                     [environmentSync, workspaceId] {
                         if (environmentSync)
                             environmentSync->add(
                                 SyncEnvironmentsEvent{.workspaceId = workspaceId, .forceRefresh = true});
                     },
                 .timers = timers},
                withCollections, withEnvironments);
        };
        // Returns true when the activation was requested, false when it was left alone: no list, a
        // list showing another workspace, or an environment already active. An import thus does
        // not replace the user's own choice.
        s.activateIfNoneActive = [list = holders.environments.get(), workspaceId](std::int64_t environmentId) {
            // Only the list that shows this workspace's environments knows its choice.
            if (!list || list->currentWorkspaceId() != workspaceId || list->activeEnvironmentId()) return false;
            list->add(SetActiveEnvironment{.workspaceId = workspaceId, .environmentId = environmentId});
            return true;
        };
        s.watchCollections = [collections](CollectionChoicesListener listener) {
            return collections->listen([listener](const CollectionState& state) {
                // Other states are skipped because their choice list would be empty, and the
                // dialog would lose its collections during a reload.
                if (std::holds_alternative<CollectionLoaded>(state)) listener(collectionChoices(state));
            });
        };
        s.addCurlRequest = [collections, workspaceId](const QString& name, std::int64_t collectionId,
                                                      const RequestData& request,
                                                      std::function<void(std::int64_t)> onCreated,
                                                      std::function<void(const std::string&)> onFailed) {
            // The request is created by the collection holder, so the outcome comes back through
            // the two callbacks and not as a return value.
            collections->add(AddNodeEvent{.name = name.toStdString(),
                                          .nodeType = NodeType::request,
                                          .parentId = collectionId,
                                          .workspaceId = workspaceId,
                                          .requestData = request,
                                          .onCreated = std::move(onCreated),
                                          .onFailed = std::move(onFailed)});
        };
        s.openRequestTab = [tabs = holders.tabs.get(), current = holders.currentWorkspace.get(),
                            clock = &process.clock](const QString& name, std::optional<std::int64_t> nodeId,
                                                    const RequestData& request) {
            // The tab goes to the workspace loaded at the moment of the call, not the one captured
            // at opening. With none loaded, no tab is opened.
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current->state());
            if (!loaded || !tabs) return;
            // A standalone request is made by the tab holder from its JSON; the time only names it
            // until then.
            const auto millis =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count();
            // A saved request with node id 42 becomes an apiRequest tab with source 42 and no
            // JSON, since its content can be read by id. Without a node id it becomes an
            // orphanedRequest tab that is marked new, uses the milliseconds as its source and
            // carries the full JSON. An empty method is shown as GET.
            tabs->add(AddTabEvent{.workspaceId = loaded->workspace.id,
                                  .tabName = name.toStdString(),
                                  .tabType = nodeId ? TabType::apiRequest : TabType::orphanedRequest,
                                  .sourceId = nodeId.value_or(millis),
                                  .isNewRequest = !nodeId,
                                  .method = request.method.empty() ? std::string("GET") : request.method,
                                  .requestJson = nodeId ? std::nullopt : std::optional<std::string>(request.toJson())});
        };
        s.persistCookies = [cookies = services.cookies, workspaceId](const std::string& text, const std::string& url) {
            if (!cookies || text.empty()) return;
            // The future is dropped, so the dialog neither waits for the cookies nor hears how
            // storing them went.
            runInBackground([cookies, text, url, workspaceId] {
                return CurlCookiePersister::persist(text, *cookies, url, workspaceId);
            });
        };
        // The notices outlive the dialog: they show over the window it was opened from.
        s.notify = [window = QPointer<QWidget>(context ? context->window() : nullptr),
                    timers](const InfoBarNotice& notice) {
            if (window) displayInfoBar(window, notice, kNoticeDuration, *timers);
        };
        UnifiedImportDialog::show(context, workspaceId, std::move(s), tab);
    };
}

void addImportHistoryPart(HomePageParts& parts, AppServices& services, ProcessObjects& process,
                          AppStateHolders& holders) {
    parts.headerActions[SliderSelection::collection] = [&services, &process, &holders](QWidget* parent) -> QWidget* {
        // The reader runs each time the control asks for entries, so it picks up the workspace
        // shown at that time and not the one present when the header was built.
        auto read = [preferences = services.stores.preferences, clock = &process.clock,
                     current = holders.currentWorkspace.get()]() -> Future<std::vector<ImportHistoryEntry>> {
            using Entries = std::vector<ImportHistoryEntry>;
            if (!preferences) return makeReadyFuture(Entries{});
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current->state());
            const auto workspaceId = loaded ? std::optional<std::int64_t>(loaded->workspace.id) : std::nullopt;
            // The read waits on the tail without becoming the new tail, so later records do not
            // wait for it.
            return historyWrites().then([preferences, clock, workspaceId]() -> Future<Entries> {
                auto& log = importLog(*clock);
                std::optional<std::string> stored;
                try {
                    stored = preferences->getString(ImportHistoryService::kKey);
                } catch (const std::exception& e) {
                    // An unreadable history is logged and shown as an empty one.
                    log.logError(e.what());
                    return makeReadyFuture(Entries{});
                }
                // The preferences are the UI loop's; the history they hold may be large, and is read
                // on a worker.
                return runInBackground([stored = std::move(stored), workspaceId, &log] {
                    Entries shown;
                    for (auto& entry : ImportHistoryService::fromStored(stored, log)) {
                        const auto workspace = entry.metadata.find("workspaceId");
                        // An entry is hidden only when it names a different workspace by integer
                        // id. With workspace 7 shown, an entry for 9 is hidden, while one for 7,
                        // one without an id and one whose id is not an integer are kept. With no
                        // workspace loaded, nothing is hidden.
                        const bool other = workspace != entry.metadata.end() && workspace->is_number_integer() &&
                                           workspaceId && workspace->get<std::int64_t>() != *workspaceId;
                        if (!other) shown.push_back(std::move(entry));
                    }
                    return shown;
                });
            });
        };
        return new ImportHistoryButton(std::move(read), parent);
    };
}

}  // namespace tolvo
