#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/test_result.h"
#include "network/response_with_metrics.h"
#include "presentation/bloc/bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/history/response_history_repository.h"

namespace tolvo {

// Responses are shown by identity: a new execution is a new record even when it reads the same.
using ResponsePtr = std::shared_ptr<const ResponseWithMetrics>;

// What the request editor hands the panel.
struct ResponsePanelInputs {
    ResponsePtr response{};                // a fixed response (a history-item tab)
    std::optional<std::int64_t> nodeId{};  // the request whose stored responses the history lists
    bool showHistory = false;              // request-tab mode
    ResponsePtr latestResponse{};          // the tab's latest execution
    std::vector<ConsoleEntry> consoleEntries{};
    std::vector<TestResult> testResults{};
    // The message of a script of the latest execution that threw; none when every script ran.
    std::optional<std::string> scriptError{};
    bool operator==(const ResponsePanelInputs&) const = default;
};

// The body of the shown response as text, prepared once per response: `compact` is what the
// code view shows (decoded JSON without indentation), `raw` what is copied, saved, previewed
// and typed (decoded JSON with two spaces); each with its detected type.
struct ResponseBodyText {
    ResponsePtr forResponse{};
    bool ready = false;
    bool metadataOnly = false;
    QString compact{};
    QString raw{};
    QString compactType = QStringLiteral("Text");
    QString rawType = QStringLiteral("Text");
    bool operator==(const ResponseBodyText&) const = default;
};

struct SetResponsePanelInputs {
    ResponsePanelInputs inputs;
};
struct SelectResponseTab {
    int index = 0;  // 0 Body, 1 Headers, 2 Cookies, 3 Scripts
};
struct SelectResponseBodyType {
    QString type;  // "JSON", "XML", "HTML", "Javascript" or "Text"
};
struct ToggleResponsePreview {};
struct ToggleResponseWordWrap {};
struct SetResponseSplitRatio {
    double ratio = 0.5;
};
struct RetryResponsePanel {};
// The background save of the latest response wrote its file: the history is listed again.
struct ResponseFileSaved {
    std::string path;
};
struct ResponseHistoryLoaded {
    std::int64_t nodeId = 0;
    bool autoSelect = false;
    std::vector<ResponseHistoryItem> items;
};
struct ResponsePanelFailed {
    std::string message{};
    bool whileSelecting = false;
};
struct StoredResponseLoaded {
    ResponsePtr response;  // none when the file is gone or unreadable
};
struct ResponseBodyPrepared {
    ResponseBodyText body;
};
using ResponseViewerEvent =
    std::variant<SetResponsePanelInputs, SelectResponseTab, SelectResponseBodyType, ToggleResponsePreview,
                 ToggleResponseWordWrap, SetResponseSplitRatio, RetryResponsePanel, ResponseFileSaved,
                 ResponseHistoryLoaded, ResponsePanelFailed, StoredResponseLoaded, ResponseBodyPrepared>;

struct ResponsePanelState {
    ResponsePanelInputs inputs;
    int selectedTab = 0;
    QString selectedType;  // empty: detected
    std::optional<std::vector<ResponseHistoryItem>> history;
    bool loadingHistory = false;
    std::optional<QString> errorMessage;
    ResponsePtr selectedResponse;
    bool loadingSelectedResponse = false;
    std::optional<std::int64_t> loadedHistoryNodeId;
    int selectedHistoryIndex = 0;
    bool showPreview = false;
    bool wordWrap = false;
    double splitRatio = 0.5;
    ResponseBodyText body;

    // The shown response: the one chosen in the panel, else the latest, else the fixed one.
    ResponsePtr current() const;
    bool hasScriptResults() const {
        return !inputs.consoleEntries.empty() || !inputs.testResults.empty() || inputs.scriptError.has_value();
    }
    // The script error of the shown response: the latest execution's, while it is the one shown.
    std::optional<std::string> shownScriptError() const;
    int scriptResultCount() const { return static_cast<int>(inputs.consoleEntries.size() + inputs.testResults.size()); }
    QString compactType() const { return selectedType.isEmpty() ? body.compactType : selectedType; }
    QString rawType() const { return selectedType.isEmpty() ? body.rawType : selectedType; }
    bool supportsPreview() const;
    bool operator==(const ResponsePanelState&) const = default;
};

// The id of the current workspace, when one is loaded (see currentWorkspaceIdOf).
using CurrentWorkspaceId = std::function<std::optional<std::int64_t>()>;
// Reads it from the current workspace's state holder.
CurrentWorkspaceId currentWorkspaceIdOf(const CurrentWorkspaceBloc& workspace);

struct ResponseViewerDependencies {
    std::shared_ptr<ResponseHistoryRepository> history{};  // request-tab mode
    CurrentWorkspaceId currentWorkspaceId{};
};

// The response panel's state: which response it shows (the latest execution, the newest
// stored one after a restart, or a fixed one), its stored responses, the chosen view, body
// type and options, and the body as text. Database reads, decrypting stored response files and
// turning large bodies into text run on workers.
class ResponseViewerBloc : public Bloc<ResponseViewerBloc, ResponseViewerEvent, ResponsePanelState> {
public:
    static constexpr int kInlineBodyLimit = 5000;

    explicit ResponseViewerBloc(ResponseViewerDependencies dependencies, QObject* parent = nullptr);

    // States compare on everything but the body's texts, which belong to their response.
    static bool sameState(const ResponsePanelState& a, const ResponsePanelState& b);

    // The texts of a response's body (also used by the worker).
    static ResponseBodyText prepareBody(const ResponsePtr& response);
    // The message of the application's typed failures (backend and environment errors);
    // "An unexpected error occurred. Please try again." for anything else.
    static QString failureMessage(std::exception_ptr failure);

private:
    friend Bloc;
    void on(const SetResponsePanelInputs& event);
    void on(const SelectResponseTab& event);
    void on(const SelectResponseBodyType& event);
    void on(const ToggleResponsePreview&);
    void on(const ToggleResponseWordWrap&);
    void on(const SetResponseSplitRatio& event);
    void on(const RetryResponsePanel&);
    void on(const ResponseFileSaved& event);
    void on(const ResponseHistoryLoaded& event);
    void on(const ResponsePanelFailed& event);
    void on(const StoredResponseLoaded& event);
    void on(const ResponseBodyPrepared& event);

    bool requestTabMode() const { return state().inputs.showHistory && state().inputs.nodeId.has_value(); }
    void loadHistory(bool autoSelect);
    void loadSelectedResponse();
    // Emits `next`, first making its body the one of its current response (prepared on a
    // worker when it is large).
    void publish(ResponsePanelState next);

    ResponseViewerDependencies deps_;
    bool started_ = false;
    std::optional<std::string> lastSavedPath_;
};

}  // namespace tolvo
