#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/cache/tab_caches.h"
#include "core/debounced_async_saver.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "data/database.h"
#include "model/tab_model.h"
#include "presentation/bloc/bloc.h"
#include "presentation/request/request_tab_events.h"
#include "presentation/request/request_tab_state.h"
#include "repository/cookies/i_cookie_repository.h"
#include "repository/requests/request_repository.h"

namespace tolvo {

struct RequestTabDependencies {
    std::shared_ptr<RequestRepository> requests{};  // required
    std::shared_ptr<ICookieRepository> cookies{};   // the automatic Cookie header; none lists none
    TabContentCache* cache = nullptr;               // required
    CollectionEventBus* events = nullptr;           // required
    TimerFactory* timers = nullptr;                 // required
    std::function<std::int64_t()> userId{};         // the signed-in user's id (row orders); none: 0
};

class DraftWriter;

// The state holder of one open request tab. Every change is emitted first and then written into
// the request's node: structural edits at once, typed text 300 ms after the last key, scripts,
// the raw body and the skip-parent-scripts flag one second after the last change, always the
// whole draft in one write, one write after another in the order they were made. Changes of
// the node made elsewhere replace the draft; the echo of the tab's own write does not.
class RequestTabBloc : public Bloc<RequestTabBloc, RequestTabEvent, RequestTabState> {
    friend Bloc;

public:
    RequestTabBloc(RequestTabDependencies deps, std::int64_t tabContentId, TabType tabType, std::int64_t workspaceId,
                   QObject* parent = nullptr);
    ~RequestTabBloc() override;

    // The tab list calls it when it removes a tab, before the tab's view goes: from then on
    // outside changes and late timers leave the tab alone.
    static void signalTabClosure(std::int64_t tabContentId);

    // Tests hold the draft writer's thread right after each write with this (empty: no hold).
    static void holdDraftWritesForTesting(std::function<void()> afterEachWrite);
    // A write of this tab's draft to its node is running or waiting.
    bool writingDraft() const;

    // Writes what the savers still hold and stops following the node. Also run on destruction.
    void close();

    // Whose request settings a send of this tab uses (a stored request, or the tab of an unsaved
    // one): the headers preview lists what they add. At first the tab's own node for a stored
    // request, the tab's source for the others.
    struct SettingsSource {
        std::optional<std::int64_t> requestId{};
        std::optional<std::int64_t> ephemeralSourceId{};
    };
    void setSettingsSource(SettingsSource source);
    // The headers preview is worked out again now (after the settings may have changed).
    void refreshAutoHeadersSoon() { scheduleAutoHeaderRefresh(); }

    std::int64_t tabContentId() const { return tabContentId_; }
    TabType tabType() const { return tabType_; }
    std::int64_t workspaceId() const { return workspaceId_; }
    bool isClosed() const { return closing_; }
    // Either saver holds edits not yet written.
    bool hasPendingEdits() const;

    static constexpr std::chrono::milliseconds kAutoHeaderDelay{500};
    // How long an applied cURL paste can be undone, and how long its error stays.
    static constexpr std::chrono::milliseconds kCurlUndoPeriod{20000};
    static constexpr std::chrono::milliseconds kCurlErrorPeriod{8000};

    // The signed-in user's id (0 without one): it spreads the orders of new rows.
    std::int64_t userId() const { return deps_.userId ? deps_.userId() : 0; }

private:
    void on(const LoadRequest&);
    void on(const UpdateUrlSilent&);
    void on(const UpdateRequestType&);
    void on(const AddRequestParam&);
    void on(const UpdateRequestParam&);
    void on(const RemoveRequestParam&);
    void on(const ReorderRequestParams&);
    void on(const AddRequestHeader&);
    void on(const UpdateRequestHeader&);
    void on(const RemoveRequestHeader&);
    void on(const ReorderRequestHeaders&);
    void on(const UpdateBodyType&);
    void on(const UpdateRawBodyContent&);
    void on(const UpdateRawBodyMode&);
    void on(const UpdateBinaryFilePath&);
    void on(const UpdateGraphQLBody&);
    void on(const AddBodyFormData&);
    void on(const UpdateBodyFormData&);
    void on(const RemoveBodyFormData&);
    void on(const ReorderBodyFormData&);
    void on(const AddBodyUrlEncoded&);
    void on(const UpdateBodyUrlEncoded&);
    void on(const RemoveBodyUrlEncoded&);
    void on(const ReorderBodyUrlEncoded&);
    void on(const UpdateAuth&);
    void on(const UpdatePreScript&);
    void on(const UpdatePostScript&);
    void on(const UpdateVariablesData&);
    void on(const UpdateSkipParentScripts&);
    void on(const AddConsoleEntries&);
    void on(const ClearConsoleEntries&);
    void on(const UpdateHierarchyVariables&);
    void on(const UpdateLastResponseFilePath&);
    void on(const PersistRequest&);
    void on(const ResetSaveError&);
    void on(const CheckRequestSaveStatus&);
    void on(const SaveRequestToCollection&);
    void saveToCollection(const SaveRequestToCollection&);
    void on(const UpdateTabSourceIdAfterSave&);
    void on(const RefreshFromDatabase&);
    void on(const PersistedChanged&);
    void on(const ApplyCurlToRequest&);
    void on(const UndoCurlPaste&);
    void on(const ClearCurlPasteSnapshot&);
    void on(const ShowCurlPasteError&);
    void on(const ClearCurlPasteError&);
    void on(const RefreshAutoHeaders&);
    void on(const UpdatePreviewVariables&);

    enum class Saving { now, text, heavy, none };
    // Emits the state with `draft` (and the given flags) and saves it the way `saving` says.
    void changeDraft(RequestData draft, Saving saving, const std::string& key, std::optional<bool> paramUpdate = {},
                     std::optional<bool> urlFieldUpdate = {});
    // `onFailure` runs on the UI loop when the write that carries this draft fails.
    void writeNow(const RequestData& draft, std::function<void()> onFailure = {});
    void saveDraftFromSaver();
    void cancelSavers();
    void watchNode();
    void takeOutsideRequest(const RequestData& request, bool urlFieldUpdate);
    void recheckWhenWritesEnd(const RequestData& delivered);
    void recheckOutsideChange();
    void scheduleAutoHeaderRefresh();
    void handleCollectionEvent(const CollectionEvent& event);
    bool shouldBlockEmission() const;
    RequestTabState initialStateFromCache() const;

    RequestTabDependencies deps_;
    VariableOptions previewVariables_;  // what the headers preview resolves references with
    std::int64_t tabContentId_;
    TabType tabType_;
    std::int64_t workspaceId_;
    SettingsSource settingsSource_;
    std::shared_ptr<DraftWriter> writer_;
    // The texts this tab wrote lately: their echo from the database is no outside change.
    std::deque<std::string> ownWrites_;
    // A change from elsewhere that came while this tab's writes ran, looked at again once they end.
    std::string deferredOutside_;
    bool recheckScheduled_ = false;
    std::unique_ptr<DebouncedAsyncSaver> textFieldSaver_;
    std::unique_ptr<DebouncedAsyncSaver> heavyDataSaver_;
    std::unique_ptr<db::WatchSubscription> nodeWatch_;
    std::uint64_t watchGeneration_ = 0;
    Subscription collectionEvents_;
    std::unique_ptr<Timer> autoHeaderTimer_;
    // The headers preview follows every change of what it is made from.
    Subscription previewFollower_;
    RequestData previewMadeOf_;
    std::unique_ptr<Timer> curlUndoTimer_;
    std::unique_ptr<Timer> curlErrorTimer_;
    std::shared_ptr<RequestTabBloc*> self_;
    bool closing_ = false;

    static std::set<std::int64_t>& tabsBeingClosed();
};

}  // namespace tolvo
