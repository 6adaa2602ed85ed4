#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/auth/auth_resolver.h"
#include "core/cache/tab_caches.h"
#include "core/shortcuts/tab_actions_registry.h"
#include "model/tab_model.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/common/variable_sources.h"
#include "presentation/request/body_screen.h"
#include "presentation/request/oauth2_token_bloc.h"
#include "presentation/request/request_breadcrumb.h"
#include "presentation/request/request_execution_bloc.h"
#include "presentation/request/request_response_section.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/request/request_url_text_field.h"
#include "presentation/theme/themed.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTabBar;

namespace tolvo {

class ActionTextButton;
class AuthorizationScreen;
class CollectionBloc;
class RequestScriptsScreen;
class RequestVariablesScreen;
class ButtonWidget;
class EnvironmentVariableCodeForgeEditor;
class EnvironmentVariableSuggestBox;
class GlyphView;
class GraphQLEditor;
class KeyValueTable;
struct KeyValueLeadRow;

// Which settings the request settings dialog edits: a stored request's or an unsaved tab's.
struct RequestSettingsTarget {
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> ephemeralSourceId{};
    std::optional<std::int64_t> workspaceId{};
};

// What every request tab is built with; the composition root fills it once.
struct RequestTabServices {
    RequestTabDependencies tab{};                           // the tab state holder's collaborators
    ScriptExecutionFactory* scripts = nullptr;              // none: scripts never run
    std::function<ScriptExecutionConfig()> scriptConfig{};  // the scripts' limits; none: the defaults
    TabActionsRegistry* actions = nullptr;                  // required: what the shortcuts run
    CurrentWorkspaceId currentWorkspaceId{};                // required (currentWorkspaceIdOf)
    std::function<std::optional<std::int64_t>()> activeEnvironmentId{};
    VariableInputServices inputs{};    // the tab's own hierarchy variables are added per tab
    ResponsePanelServices response{};  // history, save dialog, temporary folder
    TabsBloc* tabs = nullptr;          // the tab header follows the method; optional
    // The collection tree: it selects a request once saved and opens the ancestors the breadcrumb
    // links to. None: the breadcrumb has no links.
    CollectionBloc* collections = nullptr;
    // Opens the request settings dialog; none: the tab offers no settings button.
    std::function<void(QWidget* context, RequestSettingsTarget target)> openSettings{};
    // Opens the cURL export dialog for the draft (its tab content id and the title); none: the
    // tab offers no cURL export button.
    std::function<void(QWidget* context, const RequestData& request, std::int64_t nodeId, const QString& title)>
        exportCurl{};
    // `tolvo-cli parse-curl` for a command pasted into the URL field; none: pastes are URLs.
    std::function<Future<Json>(std::string command)> parseCurl{};
    // Whether the user may save requests into collections (owners, managers, editors); none: a
    // viewer's rights.
    std::function<bool()> canEdit{};
    // The collection picker for a request that has no collection yet: the place and name chosen,
    // none when cancelled. None: such requests cannot be placed.
    std::function<std::optional<CollectionSelectionResult>(QWidget* context, std::int64_t workspaceId,
                                                           const std::string& suggestedName)>
        chooseCollection{};
    // The OAuth 2.0 editor's token requests and browser flow; the defaults reach the network and
    // the desktop's browser.
    OAuth2TokenServices oauth2{};
    // The GraphQL body's introspection and the schemas every tab shares; none: no "Fetch Schema".
    GraphQLSchemaServices graphql{};
    // The platform's file dialog for a binary body or a form-data file: the path chosen, none
    // when cancelled. None: no file can be picked.
    std::function<std::optional<QString>(QWidget* context)> pickFile{};
    // Where an inherited auth comes from, shown in the Auth sub-tab; none: only a notice.
    std::shared_ptr<AuthResolver> authResolver{};
    // Hands the settings an unsaved tab had over to the request it became (collection id, new
    // request id, old source id, workspace id).
    std::function<void(std::optional<std::int64_t>, std::int64_t, std::int64_t, std::int64_t)>
        migrateSettings{};  // Opens a response-history entry (workspace id, history row id, tab title) in a tab of its
    // own, or shows the one already open; none: the panel's entries open nothing.
    std::function<void(std::int64_t workspaceId, std::int64_t historyId, const std::string& title)> openHistoryItem{};
    // Opens the cookie manager of a workspace; none: no "Cookies" button.
    std::function<void(QWidget* context, std::int64_t workspaceId)> openCookies{};
    // Keeps the selected sub-tab and the minimised response of a tab while it has no view; none:
    // each view starts on Params with the response shown.
    TabUIStateCache* uiState = nullptr;
};

// The body of one request tab (a stored request, an unsaved one or a history item): the
// request line (method, URL, Send), the sub-tabs Params, Headers and Body, and the response
// below a divider. It renders its two state holders and sends them events; it keeps no request
// data of its own.
class TabContentWidget : public Themed<QWidget> {
    Q_OBJECT

public:
    TabContentWidget(RequestTabServices services, TabModel tab, QWidget* parent = nullptr);
    ~TabContentWidget() override;

    RequestTabBloc& tabBloc() { return *tabBloc_; }
    RequestExecutionBloc& executionBloc() { return *execution_; }

    // The four actions the shortcuts run in this tab.
    void save();
    void send();
    void focusUrl();
    void sendAndDownload();

    // The pieces, for the tests and the gallery.
    QComboBox* methodPicker() const { return method_; }
    EnvironmentVariableSuggestBox* urlField() const { return url_->box(); }
    RequestUrlTextField* urlTextField() const { return url_; }
    ButtonWidget* sendButton() const { return send_; }
    ButtonWidget* settingsButton() const { return settings_; }
    ButtonWidget* curlExportButton() const { return curlExport_; }
    ButtonWidget* saveButton() const { return saveButton_; }
    QWidget* viewOnlyBadge() const { return viewOnly_; }
    // The names from the collection down to the request, and the same joined for display.
    const std::vector<QString>& breadcrumbNames() const { return crumbNames_; }
    QString breadcrumbText() const;
    RequestBreadcrumb* breadcrumb() const { return breadcrumb_; }
    // The request's ancestors, nearest first, once loaded.
    const std::optional<std::vector<std::int64_t>>& ancestorIds() const { return ancestors_; }
    // The node the tab loads, sends and registers under; a saved history item moves it.
    std::int64_t tabContentId() const { return tabContentId_; }
    bool isSaving() const { return saving_; }
    // The line under the request line after a cURL paste: its text, the undo link and the close icon.
    QWidget* curlBanner() const { return curlBanner_; }
    QLabel* curlBannerText() const { return curlBannerText_; }
    QWidget* curlUndoLink() const { return curlUndo_; }
    ButtonWidget* curlBannerClose() const { return curlClose_; }
    // What the settings button opens for this tab.
    RequestSettingsTarget settingsTarget() const;
    QTabBar* subTabs() const { return subTabs_; }
    KeyValueTable* paramsTable() const { return params_; }
    KeyValueTable* headersTable() const { return headers_; }
    BodyScreen* bodyScreen() const { return body_; }
    KeyValueTable* formDataTable() const { return body_->formDataTable(); }
    KeyValueTable* urlEncodedTable() const { return body_->urlEncodedTable(); }
    // The body header's add actions of the form-data and url-encoded rows.
    ActionTextButton* addFormDataButton() const { return body_->addFormDataButton(); }
    ActionTextButton* addUrlEncodedButton() const { return body_->addUrlEncodedButton(); }
    QComboBox* bodyTypePicker() const { return body_->bodyTypePicker(); }
    QComboBox* rawModePicker() const { return body_->rawModePicker(); }
    GraphQLEditor* graphqlEditor() const { return body_->graphqlEditor(); }
    // The binary body: Browse without a file; the file's name, Change and Remove with one.
    ButtonWidget* binaryBrowseButton() const { return body_->binaryBrowseButton(); }
    ButtonWidget* binaryChangeButton() const { return body_->binaryChangeButton(); }
    ButtonWidget* binaryRemoveButton() const { return body_->binaryRemoveButton(); }
    QLabel* binaryFileName() const { return body_->binaryFileName(); }
    GraphQLSchemaBloc* schemaBloc() const { return body_->schemaBloc(); }
    ButtonWidget* fetchSchemaButton() const { return body_->fetchSchemaButton(); }
    GlyphView* schemaWarning() const { return body_->schemaWarning(); }
    EnvironmentVariableCodeForgeEditor* rawBodyEditor() const { return body_->rawBodyEditor(); }
    OptimizedResponseViewer* responsePanel() const { return response_->panel(); }
    RequestResponseSection* responseSection() const { return response_; }
    QLabel* loadingText() const { return response_->loadingText(); }
    QLabel* failureText() const { return response_->failureText(); }
    // The tests and console of a failed send, when it had any.
    QScrollArea* failureDetails() const { return response_->failureDetails(); }
    // Shows and hides the automatic headers above the headers' own rows.
    ButtonWidget* autoHeadersToggle() const { return autoHeadersToggle_; }
    bool downloadAfterSend() const { return downloadAfterSend_; }
    AuthorizationScreen* authScreen() const { return authScreen_; }
    RequestScriptsScreen* scriptsScreen() const { return scriptsScreen_; }
    // "Cookies" at the end of the sub-tab bar: the workspace's cookie manager.
    ActionTextButton* cookiesButton() const { return cookies_; }
    // The response pane is folded to the panel's header.
    bool responseMinimized() const { return responseMinimized_; }
    RequestVariablesScreen* variablesScreen() const { return variablesScreen_; }

    static constexpr int kParamsTab = 0;
    static constexpr int kAuthTab = 1;
    static constexpr int kHeadersTab = 2;
    static constexpr int kBodyTab = 3;
    static constexpr int kVariablesTab = 4;
    static constexpr int kScriptsTab = 5;
    // The height of a folded response pane: the panel's header row.
    static constexpr int kMinimizedResponseHeight = 36;

    static const QStringList& methods();
    // Which sub-tabs hold something (Params to Scripts, in order): their labels carry a dot.
    static std::vector<bool> subTabsWithContent(const RequestTabState& state);
    // The dot shown on sub-tab `index`, or null.
    QWidget* subTabDot(int index) const;
    // An API key value as the params table shows it: hidden by "•", references kept readable.
    static QString obscureAuthValue(const QString& value);
    // The request name of a send: the breadcrumb's last part, trimmed.
    static std::string requestNameOf(const std::string& breadcrumb);
    // The file extension a saved response gets from its content type.
    static QString responseFileExtension(const std::string& contentType) {
        return RequestResponseSection::responseFileExtension(contentType);
    }

protected:
    void onThemeChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    void sendDraft();  // sends the draft as it is now
    QWidget* buildRequestLine();
    QWidget* buildEditors();
    QWidget* buildResponseSection();
    void registerActions();
    void decideSave(const RequestTabState& state);
    void chooseCollectionAndSave(const RequestTabState& state);
    void followPlacement();
    void showSaveError(const QString& message);
    void showRefusedSave();
    void applySaveResult(const RequestSavedToCollection& result);
    void renderSaveButton(const RequestTabState& state);
    bool canEdit() const;
    void loadAncestors();
    void renderBreadcrumb();
    void openAncestor(int part);
    void handleNodeEvent(const CollectionEvent& event);
    void reloadHierarchyVariables();
    bool isRepointed() const;
    // The request (or unsaved tab) whose settings a send uses.
    RequestTabBloc::SettingsSource settingsSourceOfSend() const;
    void render(const RequestTabState& state);
    void renderExecution(const RequestExecutionState& state);
    void renderHeaders(const RequestTabState& state, bool reload = false);
    static std::vector<KeyValueLeadRow> authManagedParams(const Auth& auth);
    void renderCurlBanner(const RequestTabState& state);
    void showSubTab(int index);
    void setResponseMinimized(bool minimized);
    void loadHistoryResponse();
    void showHistoryResponse();
    bool showsFixedResponse() const;
    std::optional<std::int64_t> historyNodeId() const;
    ResponsePanelInputs historyPanelInputs(ResponsePtr latest) const;
    void openHistoryItem(const ResponseHistoryItem& item);
    void paintMethodMarkers();
    bool isUnsaved() const;
    std::optional<std::int64_t> workspaceId() const;
    VariableInputServices inputServices();

    RequestTabServices services_;
    TabModel tab_;
    HierarchyVariablesValue hierarchy_;
    std::unique_ptr<RequestTabBloc> tabBloc_;
    std::unique_ptr<RequestExecutionBloc> execution_;
    Subscription tabSubscription_;
    Subscription executionSubscription_;
    int shownRevision_ = -1;
    bool downloadAfterSend_ = false;
    std::string announcedMethod_;
    std::optional<bool> announcedEdited_;  // what the tab strip was told of a history tab
    std::int64_t tabContentId_ = 0;
    std::vector<QString> crumbNames_;
    std::optional<std::vector<std::int64_t>> ancestors_;
    bool ancestorsLoading_ = true;
    int ancestorGeneration_ = 0;
    std::optional<std::string> variablesSeen_;  // the request variables the hierarchy was loaded with
    Subscription nodeEvents_;
    bool saving_ = false;  // a save flow or the refused-save notice runs
    bool savedToCollection_ = false;
    std::optional<RequestSavedToCollection> appliedResult_;
    bool responseMinimized_ = false;
    // A history item's stored response, once read; read again never.
    ResponsePtr historyResponse_;
    bool historyLoading_ = false;
    bool paintingMarkers_ = false;

    QComboBox* method_ = nullptr;
    ActionTextButton* cookies_ = nullptr;
    RequestUrlTextField* url_ = nullptr;
    ButtonWidget* send_ = nullptr;
    ButtonWidget* saveButton_ = nullptr;
    QWidget* viewOnly_ = nullptr;
    ButtonWidget* settings_ = nullptr;
    ButtonWidget* curlExport_ = nullptr;
    QWidget* curlBanner_ = nullptr;
    QLabel* curlBannerText_ = nullptr;
    QWidget* curlUndo_ = nullptr;
    ButtonWidget* curlClose_ = nullptr;
    RequestBreadcrumb* breadcrumb_ = nullptr;
    QTabBar* subTabs_ = nullptr;
    QStackedWidget* editors_ = nullptr;
    KeyValueTable* params_ = nullptr;
    QWidget* authHost_ = nullptr;
    AuthorizationScreen* authScreen_ = nullptr;
    QWidget* variablesHost_ = nullptr;
    RequestVariablesScreen* variablesScreen_ = nullptr;
    QWidget* scriptsHost_ = nullptr;
    RequestScriptsScreen* scriptsScreen_ = nullptr;
    KeyValueTable* headers_ = nullptr;
    ButtonWidget* autoHeadersToggle_ = nullptr;
    bool showAutoHeaders_ = false;  // the headers table lists the automatic headers too
    bool sending_ = false;          // a send of this tab is under way
    BodyScreen* body_ = nullptr;
    QStackedWidget* panes_ = nullptr;  // the placeholder until the request is read, then the two panes
    QWidget* skeleton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    RequestResponseSection* response_ = nullptr;
    bool rendering_ = false;
};

// The content factory of request tabs (stored requests, unsaved requests and history items)
// for the tab strip.
std::function<QWidget*(const TabModel&, QWidget*)> requestTabFactory(RequestTabServices services);

// Opens the request `requestId` in a tab of the tab strip, or activates the tab that shows it.
void openRequestTab(TabsBloc& tabs, std::int64_t workspaceId, std::int64_t requestId, const std::string& name,
                    const std::string& method = "GET");

}  // namespace tolvo
