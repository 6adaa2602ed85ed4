/*
 * Turns the panel's events into new states of what is shown. A handler usually copies the state,
 * changes the copy and gives it to publish(), which makes the body texts match the shown response
 * before it emits. Slow work (listing the history, reading a stored response, laying out a large
 * body) runs elsewhere and comes back as a further event, so its result passes through a handler
 * too. Code that goes on after publish() has to read state() again to see what was published.
 */
#include "presentation/common/response_viewer/response_viewer_bloc.h"

#include <algorithm>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "network/backend/backend_exceptions.h"
#include "presentation/common/response_viewer/response_body_formatting.h"
#include "presentation/common/response_viewer/response_type_detector.h"
#include "services/environment_sync/environment_sync_exception.h"

namespace tolvo {
namespace {

bool sameBody(const ResponseBodyText& a, const ResponseBodyText& b) {
    // The texts belong to the response: the same response and readiness mean the same texts.
    return a.forResponse == b.forResponse && a.ready == b.ready && a.metadataOnly == b.metadataOnly &&
           a.compactType == b.compactType && a.rawType == b.rawType;
}

}  // namespace

// The lambda holds `workspace` by reference, so the bloc must outlive it. The id is looked up at
// each call, so a later change of workspace is seen.
CurrentWorkspaceId currentWorkspaceIdOf(const CurrentWorkspaceBloc& workspace) {
    return [&workspace]() -> std::optional<std::int64_t> {
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state())) return loaded->workspace.id;
        return std::nullopt;
    };
}

ResponsePtr ResponsePanelState::current() const {
    if (selectedResponse) return selectedResponse;
    if (inputs.latestResponse) return inputs.latestResponse;
    return inputs.response;
}

// With nothing selected the error is still given; a selected response other than the latest hides
// it.
std::optional<std::string> ResponsePanelState::shownScriptError() const {
    if (selectedResponse && selectedResponse != inputs.latestResponse) return std::nullopt;
    return inputs.scriptError;
}

// A type picked by the user counts as well, since rawType() prefers it to the detected one.
bool ResponsePanelState::supportsPreview() const {
    const QString type = rawType().toLower();
    return type == QLatin1String("html") || type == QLatin1String("xml");
}

ResponseViewerBloc::ResponseViewerBloc(ResponseViewerDependencies dependencies, QObject* parent)
    : Bloc(ResponsePanelState{}, parent), deps_(std::move(dependencies)) {}

// A new field of the state has to be added here too, or two states that differ in it alone compare
// as the same.
bool ResponseViewerBloc::sameState(const ResponsePanelState& a, const ResponsePanelState& b) {
    return a.inputs == b.inputs && a.selectedTab == b.selectedTab && a.selectedType == b.selectedType &&
           a.history == b.history && a.loadingHistory == b.loadingHistory && a.errorMessage == b.errorMessage &&
           a.selectedResponse == b.selectedResponse && a.loadingSelectedResponse == b.loadingSelectedResponse &&
           a.loadedHistoryNodeId == b.loadedHistoryNodeId && a.selectedHistoryIndex == b.selectedHistoryIndex &&
           a.showPreview == b.showPreview && a.wordWrap == b.wordWrap && a.splitRatio == b.splitRatio &&
           sameBody(a.body, b.body);
}

// Reads nothing but its argument, so it can run on a worker as well as inline. No response gives a
// ready, empty body; a response without a stored body is marked metadataOnly; text that is not
// JSON fills both layouts with the same string.
ResponseBodyText ResponseViewerBloc::prepareBody(const ResponsePtr& response) {
    ResponseBodyText body;
    body.forResponse = response;
    body.ready = true;
    if (!response) return body;
    if (!response->hasBody) {
        body.metadataOnly = true;
        return body;
    }
    const std::string& data = response->response.body;
    if (response->bodyIsJson) {
        const auto value = common::parseJson<tolvo::common::OrderedJson>(data, false);
        // Text that does not parse is shown as it came, in both layouts.
        if (!value.is_discarded()) {
            // An indent of -1 writes one line, 2 writes one member per line: {"a":1} stays as it
            // is here and takes three lines in `raw`. The replace handler puts a replacement
            // character for invalid UTF-8, where the default handler would throw.
            body.compact = QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            body.raw = QString::fromStdString(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
        } else {
            body.compact = body.raw = QString::fromStdString(data);
        }
        body.compactType = ResponseTypeDetector::detectType(body.compact);
        body.rawType = ResponseTypeDetector::detectType(body.raw);
        return body;
    }
    body.compact = body.raw = QString::fromStdString(data);
    body.compactType = body.rawType = ResponseTypeDetector::detectType(body.compact);
    return body;
}

QString ResponseViewerBloc::failureMessage(std::exception_ptr failure) {
    // The application's typed failures carry a message meant for the user; anything else does not.
    try {
        // Rethrowing a null pointer is undefined, so callers with no exception at hand may pass {}
        // and get the general message at the end.
        if (failure) std::rethrow_exception(failure);
    } catch (const BackendException& e) {
        return QString::fromStdString(e.message);
    } catch (const EnvironmentSyncException& e) {
        return QString::fromStdString(e.message());
    } catch (...) {
    }
    return QStringLiteral("An unexpected error occurred. Please try again.");
}

void ResponseViewerBloc::publish(ResponsePanelState next) {
    const ResponsePtr current = next.current();
    // A body is made again only when the shown response is another object. With no response both
    // pointers are null, so the second test is what notices a ready body and resets it.
    if (next.body.forResponse != current || (!current && next.body.ready)) {
        if (!current) {
            // JSON with a body goes to the worker whatever its length, as it is parsed and written
            // twice. Other text is prepared here up to the limit: 5000 bytes inline, 5001 on the
            // worker.
            next.body = {};
        } else if (!current->hasBody || (!current->bodyIsJson &&
                                         current->response.body.size() <= static_cast<std::size_t>(kInlineBodyLimit))) {
            next.body = prepareBody(current);
        } else {
            // The placeholder already names its response but is not ready. Later calls made while
            // the worker runs, such as a tab change, find the pointer matching and start no second
            // job.
            next.body = ResponseBodyText{.forResponse = current};
            work([current] { return prepareBody(current); },
                 [this](ResponseBodyText body) { on(ResponseBodyPrepared{std::move(body)}); },
                 [](std::exception_ptr) {});
        }
    }
    // The texts of the body before are let go of off the loop once the state no longer holds them.
    ResponseBodyText before = state().body;
    emitState(std::move(next));
    response_formatting::releaseOffTheLoop(std::move(before.compact));
    response_formatting::releaseOffTheLoop(std::move(before.raw));
}

void ResponseViewerBloc::on(const SetResponsePanelInputs& event) {
    const ResponsePanelState& before = state();
    // True for the first event alone, so the first inputs are taken as new without comparing them.
    const bool first = !std::exchange(started_, true);
    const ResponsePanelInputs& in = event.inputs;
    ResponsePanelState next = before;
    next.inputs = in;
    // Compared by pointer: a new execution takes over the selection and drops the chosen type,
    // while the same response sent again, say with more console entries, leaves both alone.
    if (in.latestResponse && in.latestResponse != before.inputs.latestResponse) {
        next.selectedHistoryIndex = 0;
        next.selectedResponse = in.latestResponse;
        next.selectedType.clear();
    }
    const bool requestTab = in.showHistory && in.nodeId.has_value();
    // Outside a request tab the fixed response is the one shown, also when it is replaced
    // (the history-item tab sends its request again).
    if (!requestTab && in.response && (first || in.response != before.inputs.response) && !in.latestResponse) {
        next.selectedResponse = in.response;
        next.selectedType.clear();
    }
    publish(std::move(next));
    if (requestTab && (first || in.nodeId != before.inputs.nodeId)) loadHistory(false);
}

void ResponseViewerBloc::on(const SelectResponseTab& event) {
    ResponsePanelState next = state();
    next.selectedTab = event.index;
    publish(std::move(next));
}

void ResponseViewerBloc::on(const SelectResponseBodyType& event) {
    ResponsePanelState next = state();
    next.selectedType = event.type;
    // Preview depends on the type, so choosing one goes back to the code view.
    next.showPreview = false;
    publish(std::move(next));
}

void ResponseViewerBloc::on(const ToggleResponsePreview&) {
    ResponsePanelState next = state();
    next.showPreview = !next.showPreview;
    publish(std::move(next));
}

void ResponseViewerBloc::on(const ToggleResponseWordWrap&) {
    ResponsePanelState next = state();
    next.wordWrap = !next.wordWrap;
    publish(std::move(next));
}

void ResponseViewerBloc::on(const SetResponseSplitRatio& event) {
    ResponsePanelState next = state();
    // Neither side can be squeezed away: 0.1 becomes 0.3 and 0.9 becomes 0.7.
    next.splitRatio = std::clamp(event.ratio, 0.3, 0.7);
    publish(std::move(next));
}

void ResponseViewerBloc::on(const RetryResponsePanel&) {
    ResponsePanelState next = state();
    next.errorMessage.reset();
    publish(std::move(next));
    // Unlike the other callers this one asks for autoSelect, so the newest stored response is
    // opened when the selected index lies outside the new list.
    if (requestTabMode()) loadHistory(true);
}

void ResponseViewerBloc::on(const ResponseFileSaved& event) {
    // The same path twice in a row lists the history once. The path is noted before the mode is
    // tested, so one reported outside request-tab mode is also taken as handled.
    if (event.path.empty() || event.path == lastSavedPath_) return;
    lastSavedPath_ = event.path;
    if (!requestTabMode()) return;
    ResponsePanelState next = state();
    // Without this loadHistory() would return early, as it holds a list for this node already. The
    // old list stays in the state until the new one arrives.
    next.loadedHistoryNodeId.reset();
    publish(std::move(next));
    loadHistory(false);
}

void ResponseViewerBloc::loadHistory(bool autoSelect) {
    const ResponsePanelState& s = state();
    if (!s.inputs.nodeId) return;
    const std::int64_t nodeId = *s.inputs.nodeId;
    // Both must hold: a list is there and it belongs to this node.
    if (s.loadedHistoryNodeId == nodeId && s.history) return;
    ResponsePanelState next = s;
    next.loadingHistory = true;
    next.errorMessage.reset();
    publish(std::move(next));
    if (!deps_.history) {
        // The repository is missing: the load fails like any unexpected failure.
        on(ResponsePanelFailed{failureMessage({}).toStdString(), false});
        return;
    }
    const std::optional<std::int64_t> workspaceId =
        deps_.currentWorkspaceId ? deps_.currentWorkspaceId() : std::nullopt;
    // No loaded workspace is not reported as an error: the loading flag goes down and the panel
    // stays as it was.
    if (!workspaceId) {
        ResponsePanelState idle = state();
        idle.loadingHistory = false;
        publish(std::move(idle));
        return;
    }
    // The job holds its own shared pointer and copies of the ids, so it does not reach into the
    // bloc from the worker.
    work([repository = deps_.history, nodeId,
          workspaceId] { return repository->getFormattedHistory(nodeId, *workspaceId); },
         [this, nodeId, autoSelect](std::vector<ResponseHistoryItem> items) {
             on(ResponseHistoryLoaded{nodeId, autoSelect, std::move(items)});
         },
         [this](std::exception_ptr failure) {
             on(ResponsePanelFailed{failureMessage(failure).toStdString(), false});
         });
}

void ResponseViewerBloc::on(const ResponseHistoryLoaded& event) {
    ResponsePanelState next = state();
    next.history = event.items;
    next.loadingHistory = false;
    next.loadedHistoryNodeId = event.nodeId;
    bool loadNewest = false;
    // The latest execution wins over the stored list. Otherwise autoSelect decides: with three
    // items an index of -1 or 3 moves to 0 and that response is loaded, and an empty list selects
    // nothing. Without autoSelect the list is filled and the selection cleared.
    if (next.inputs.latestResponse) {
        next.selectedHistoryIndex = 0;
        next.selectedResponse = next.inputs.latestResponse;
    } else if (event.autoSelect) {
        if (event.items.empty()) {
            next.selectedHistoryIndex = -1;
            next.selectedResponse.reset();
        } else if (next.selectedHistoryIndex < 0 || next.selectedHistoryIndex >= static_cast<int>(event.items.size())) {
            next.selectedHistoryIndex = 0;
            loadNewest = true;
        }
    } else {
        next.selectedHistoryIndex = -1;
        next.selectedResponse.reset();
    }
    publish(std::move(next));
    // Comes after publish() because loadSelectedResponse() takes the list from the state.
    if (loadNewest) loadSelectedResponse();
}

// Shows the first item of the list. A latest response takes its place and needs no stored file, so
// the loading flag is lowered again at once.
void ResponseViewerBloc::loadSelectedResponse() {
    ResponsePanelState next = state();
    next.loadingSelectedResponse = true;
    next.selectedHistoryIndex = 0;
    if (next.inputs.latestResponse) {
        next.selectedResponse = next.inputs.latestResponse;
        next.loadingSelectedResponse = false;
        next.selectedType.clear();
        publish(std::move(next));
        return;
    }
    publish(next);
    if (!next.history || next.history->empty() || !deps_.history) {
        on(ResponsePanelFailed{failureMessage({}).toStdString(), true});  // no stored response to show
        return;
    }
    follow(deps_.history->loadResponseFromHistory(next.history->front().history),
           [this](const std::optional<tolvo::common::OrderedJson>& map) {
               ResponsePtr response;
               try {
                   if (map) response = std::make_shared<const ResponseWithMetrics>(ResponseWithMetrics::fromMap(*map));
               } catch (...) {
                   // An unreadable stored response is shown as no response, as a missing file is.
               }
               // Sent with a null response too, since this event is what lowers
               // loadingSelectedResponse.
               on(StoredResponseLoaded{std::move(response)});
           });
}

void ResponseViewerBloc::on(const StoredResponseLoaded& event) {
    ResponsePanelState next = state();
    // When this is null, current() falls back to the latest or the fixed response.
    next.selectedResponse = event.response;
    next.loadingSelectedResponse = false;
    next.selectedType.clear();
    publish(std::move(next));
}

void ResponseViewerBloc::on(const ResponsePanelFailed& event) {
    ResponsePanelState next = state();
    next.errorMessage = QString::fromStdString(event.message);
    // Lowers the flag of the load that failed and leaves the other one alone.
    if (event.whileSelecting) {
        next.loadingSelectedResponse = false;
    } else {
        next.loadingHistory = false;
    }
    publish(std::move(next));
}

void ResponseViewerBloc::on(const ResponseBodyPrepared& event) {
    if (state().current() != event.body.forResponse) return;  // another response is shown by now
    ResponsePanelState next = state();
    next.body = event.body;
    // Emitted directly: the test above has shown that this body belongs to the current response,
    // so publish() would have nothing to prepare.
    emitState(std::move(next));
}

}  // namespace tolvo
