#pragma once

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/timer.h"
#include "presentation/common/response_viewer/response_view_tab.h"
#include "presentation/common/response_viewer/response_viewer_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

class CenteredNotice;

class CodeForgeResponseViewer;
class HtmlPreviewWidget;

// Asks the user where a response body is saved.
class ResponseSaveDialog {
public:
    virtual ~ResponseSaveDialog() = default;
    // The chosen path, or none when cancelled.
    virtual std::optional<QString> askSavePath(QWidget* parent, const QString& title, const QString& proposedName,
                                               const QStringList& extensions) = 0;
};

// The platform's save-file dialog.
class NativeResponseSaveDialog : public ResponseSaveDialog {
public:
    std::optional<QString> askSavePath(QWidget* parent, const QString& title, const QString& proposedName,
                                       const QStringList& extensions) override;
};

// Asks where a response goes and writes its bytes there as they were received (an image or any
// other binary body too); a notice on `context` says where it went, or why it could not be
// written. Cancelling writes nothing and shows nothing.
void saveResponseBytes(QWidget* context, ResponseSaveDialog& dialog, TimerFactory& timers, const std::string& bytes,
                       const QString& extension);

struct ResponsePanelServices {
    EnhancedThemeManager* theme = nullptr;
    TimerFactory* timers = nullptr;
    std::shared_ptr<ResponseHistoryRepository> history{};  // request-tab mode
    CurrentWorkspaceId currentWorkspaceId{};
    ResponseSaveDialog* saveDialog = nullptr;
    QString temporaryDirectory{};  // where the largest bodies pass through files
};

struct ResponsePanelCallbacks {
    std::function<void(const ResponseHistoryItem&)> onOpenHistoryItemInNewTab{};
    std::function<void(bool minimized)> onToggleMinimize{};
};

// The response panel under the request editor: the views Body, Headers, Cookies and Scripts
// (only with script results) of one response under a header row with the history button, the
// status, time and size, and the collapse button. It renders the states of its holder.
class OptimizedResponseViewer : public Themed<QWidget> {
public:
    OptimizedResponseViewer(ResponsePanelServices services, ResponsePanelCallbacks callbacks,
                            QWidget* parent = nullptr);
    ~OptimizedResponseViewer() override;

    // What the request editor gives the panel, each time it changes.
    void setInputs(ResponsePanelInputs inputs, bool isTabActive = true, bool isMinimized = false);
    // Folds the panel to its header (or unfolds it), keeping what it shows.
    void setMinimized(bool minimized);
    bool isMinimized() const { return minimized_; }
    // The background save of the latest response wrote its file.
    void responseFileSaved(const std::string& path);
    // Shows `page` in place of the response views, under the header row with its history and
    // collapse buttons (a send that failed before any response); nullptr shows them again.
    void showInstead(QWidget* page);
    bool showsReplacement() const { return replacement_ != nullptr; }

    ResponseViewerBloc& bloc() { return bloc_; }
    const ResponsePanelState& state() const { return bloc_.state(); }

    // The pieces, for the tests and the gallery.
    ResponseViewTab* tab(int index) const { return tabs_[index]; }
    TextLabel* title() const { return title_; }
    TextLabel* duration() const { return duration_; }
    TextLabel* size() const { return size_; }
    // The size chip's text: bytes under 1 KB ("36B"), KB with one decimal under 1 MB ("1.5KB"),
    // then MB ("100.0MB").
    static QString responseSizeText(double sizeKb);
    TextLabel* statusBadge() const { return status_; }
    QToolButton* historyButton() const { return historyButton_; }
    GlyphButton* minimizeButton() const { return minimize_; }
    QToolButton* typeButton() const { return typeButton_; }
    QWidget* previewSwitch() const { return previewSwitch_; }
    GlyphButton* wrapButton() const { return wrap_; }
    GlyphButton* downloadButton() const { return download_; }
    GlyphButton* copyButton() const { return copy_; }
    CodeForgeResponseViewer* bodyView() const { return body_; }
    HtmlPreviewWidget* preview() const { return preview_; }
    QWidget* visibleContent() const;
    QWidget* headersView() const { return headers_; }
    QWidget* cookiesView() const { return cookies_; }
    QWidget* scriptsView() const { return scripts_; }
    QWidget* errorView() const { return errorView_; }
    // In the body's place for a send that got no status.
    CenteredNotice* failureNotice() const { return failure_; }
    QLabel* cutNotice() const { return cutNotice_; }
    // The bar under the header that says a script of the shown response threw, and its text.
    QWidget* scriptErrorBar() const { return scriptErrorBar_; }
    QLabel* scriptErrorText() const { return scriptErrorText_; }
    QWidget* scriptErrorShowButton() const { return scriptErrorShow_; }
    // Shown over a body that the send cut at its size cap.
    static QString cutBodyNotice();
    // The same for a stored response, whose file keeps no body that large.
    static QString storedCutBodyNotice();
    QAbstractButton* retryButton() const { return retry_; }
    QColor statusColor() const;
    QStringList historyMenuTexts() const;
    void chooseHistoryItem(int index);

    void copyToClipboard(const QString& text, const QString& label);
    void downloadResponse();
    static QString extensionForType(const QString& type);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void onThemeChanged() override;

private:
    void render(const ResponsePanelState& state);
    void renderHeader(const ResponsePanelState& state);
    // The response the views show: none while a replacement page stands in their place.
    ResponsePtr shownResponse(const ResponsePanelState& state) const;
    void renderBody(const ResponsePanelState& state);
    void renderLists(const ResponsePanelState& state);
    void renderScripts(const ResponsePanelState& state);
    void renderHistoryMenu(const ResponsePanelState& state);
    void applyWidthRules();
    void fitStatusText();
    QWidget* buildBodyView();
    QWidget* buildHeader();
    QWidget* buildErrorView();
    QWidget* buildScriptErrorBar();
    void renderScriptError(const ResponsePanelState& state);

    ResponsePanelServices services_;
    ResponsePanelCallbacks callbacks_;
    ResponseViewerBloc bloc_;
    Subscription subscription_;
    bool tabActive_ = true;
    bool minimized_ = false;

    QStackedWidget* root_;
    QWidget* loading_;
    QWidget* errorView_;
    QLabel* errorText_ = nullptr;
    QAbstractButton* retry_ = nullptr;
    QWidget* main_;
    QWidget* header_;
    QFrame* scriptErrorBar_ = nullptr;
    GlyphView* scriptErrorIcon_ = nullptr;
    QLabel* scriptErrorText_ = nullptr;
    QWidget* scriptErrorShow_ = nullptr;
    ResponseViewTab* tabs_[4] = {};
    TextLabel* title_;
    QToolButton* historyButton_;
    QWidget* historySpinner_ = nullptr;
    QWidget* metrics_;
    QWidget* durationBox_;
    GlyphView* durationIcon_ = nullptr;
    GlyphView* sizeIcon_ = nullptr;
    TextLabel* duration_;
    TextLabel* status_;
    // The status text whole, and cut to its message's first 20 characters where the row is short.
    QString statusWhole_;
    QString statusCut_;
    QWidget* sizeBox_;
    TextLabel* size_;
    GlyphButton* minimize_;
    QStackedWidget* content_;
    QWidget* empty_;
    QWidget* replacement_ = nullptr;  // shown in place of the views, see showInstead
    QStackedWidget* views_;
    QToolButton* typeButton_;
    QWidget* previewSwitch_;
    TextLabel* previewLabel_ = nullptr;
    GlyphView* previewIcon_ = nullptr;
    GlyphButton* wrap_;
    GlyphButton* download_;
    GlyphButton* copy_;
    QWidget* bodyToolbar_;
    QLabel* cutNotice_ = nullptr;
    QStackedWidget* bodyArea_;
    QWidget* noResponse_;
    QWidget* metadataOnly_;
    CenteredNotice* failure_;
    CodeForgeResponseViewer* body_;
    HtmlPreviewWidget* preview_ = nullptr;
    QWidget* previewHost_;
    QWidget* headers_;
    QWidget* cookies_;
    QWidget* scripts_;
    ResponsePtr listedFor_;
    bool listsRendered_ = false;
    std::vector<ConsoleEntry> scriptedEntries_;
    std::vector<TestResult> scriptedResults_;
    bool scriptsRendered_ = false;
    double renderedRatio_ = -1;
};

}  // namespace tolvo
