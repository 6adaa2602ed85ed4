/*
 * Shows one response with its header row and its body, headers, cookies and script results. Clicks
 * and keys become events for bloc_, whose listener calls render() with the new state; render()
 * chooses the loading, error or main page and then brings the parts up to date. What the bloc does
 * not hold, namely the minimized and active flags and a replacement page, is kept here, so the
 * setters for it call render() themselves. The header, cookie and script views are costly to
 * build, so they remember what they were built from and are left alone while it is unchanged.
 */
#include "presentation/common/response_viewer/optimized_response_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "network/transfer_options.h"
#include "presentation/common/response_viewer/code_forge_response_viewer.h"
#include "presentation/common/response_viewer/html_preview.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/common/response_viewer/script_results_views.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/scripts/console_output_view.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/widgets/skeleton/skeletons.h"

namespace tolvo {

using namespace std::chrono_literals;

namespace {

constexpr int kHeaderHeight = 40;
constexpr int kToolbarHeight = 36;

// Redirects count as success: 204 and 302 pass, 404 and 500 do not. Nor does 0, which the history
// menu meets for a send without a status.
bool isSuccess(int code) {
    return code >= 200 && code <= 399;
}

QColor successColor(bool ok, bool dark) {
    if (ok) return pick(dark, 0xFF6CCB5F, 0xFF0F7B0F);
    return pick(dark, 0xFFFF6B6B, 0xFFC42B1C);
}

// The button shows only a glyph, so the tooltip text doubles as its accessible name. A caller that
// changes the one later must change the other too, as renderHeader() and renderBody() do.
GlyphButton* toolButton(char32_t glyph, const QString& tooltip, const char* name, QWidget* parent) {
    auto* b = new GlyphButton(glyph, 16, 6, parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A row separated from the next by a thin line.
class ListRow : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The line takes the bottom pixel row: in a row 40 pixels high it lies at y = 39.
        p.fillRect(QRectF(0, height() - 1, width(), 1), pick(isDarkTheme(), 0xFF333333, 0xFFEDEBE9));
    }
};

// The drag handle between the tests and the console.
class SplitDivider : public QWidget {
public:
    // `onDrag` gets the horizontal movement in pixels, positive to the right; turning it into a
    // ratio is left to the caller.
    SplitDivider(std::function<void(int dx)> onDrag, QWidget* parent) : QWidget(parent), onDrag_(std::move(onDrag)) {
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
        setObjectName(QStringLiteral("scriptsDivider"));
        setAccessibleName(QStringLiteral("Resize"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The widget is 8 pixels wide to be easy to grab, while the visible line is 1 pixel in its
        // middle: 3.5 + 1 + 3.5.
        p.fillRect(QRectF(3.5, 0, 1, height()),
                   themeManagerOf(this).isDark() ? QColor(0x3C, 0x3C, 0x3C) : QColor(0xE1, 0xDF, 0xDD));
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int x = e->globalPosition().toPoint().x();
        if (onDrag_) onDrag_(x - last_);
        last_ = x;
    }

private:
    std::function<void(int)> onDrag_;
    int last_ = 0;
};

// The label's real width is not known yet, so the text is cut for an assumed 600 pixels a line:
// two lines allow 1200 pixels of text. The height is capped to match, at 38 pixels for two lines
// of 18. The whole text stays in the tooltip.
QLabel* wrappedLabel(const QString& text, int lines, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(style.font(parent->font()));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
    const QFontMetrics metrics(label->font());
    label->setMaximumHeight(metrics.lineSpacing() * lines + 2);
    // At most `lines` lines, the rest cut with an ellipsis.
    const QString elided = metrics.elidedText(text, Qt::ElideRight, std::max(1, 600 * lines));
    label->setText(elided);
    label->setToolTip(text);
    return label;
}

}  // namespace

std::optional<QString> NativeResponseSaveDialog::askSavePath(QWidget* parent, const QString& title,
                                                             const QString& proposedName,
                                                             const QStringList& extensions) {
    QStringList filters;
    // Builds the list in Qt's filter form: json and txt become "JSON (*.json);;TXT (*.txt)".
    for (const QString& e : extensions) filters << e.toUpper() + QStringLiteral(" (*.") + e + u')';
    const QString path = FileChoosers::saveFile(parent, QStringLiteral("saveResponseDialog"), title, proposedName,
                                                filters.join(QStringLiteral(";;")));
    // An empty path means that no file was chosen. Callers see it as nullopt and save nothing.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// bloc_ is set up from services_ and not from the parameter, which has been moved from by then.
OptimizedResponseViewer::OptimizedResponseViewer(ResponsePanelServices services, ResponsePanelCallbacks callbacks,
                                                 QWidget* parent)
    : Themed<QWidget>(parent),
      services_(std::move(services)),
      callbacks_(std::move(callbacks)),
      bloc_({services_.history, services_.currentWorkspaceId}) {
    // The theme and the timers are required and used later without a check. The save dialog may be
    // missing; downloadResponse() tests for it.
    Q_ASSERT(services_.theme && services_.timers);
    // Comes before the children are built, because widgets such as SplitDivider find their theme
    // through themeManagerOf().
    provideThemeManager(this, services_.theme);
    setObjectName(QStringLiteral("optimizedResponseViewer"));
    setAccessibleName(QStringLiteral("Response"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Three stacks are nested: root_ holds the loading, error and main pages; content_, inside the
    // main page, holds the empty state, the views and any replacement page; views_ holds the four
    // tabs. A tab is seen only when all three point to it.
    root_ = new QStackedWidget(this);
    layout->addWidget(root_);

    auto* loadingBox = new QWidget(root_);
    auto* loadingLayout = new QVBoxLayout(loadingBox);
    loadingLayout->addWidget(new ResponseLoadingSkeleton(loadingBox));
    loading_ = loadingBox;
    root_->addWidget(loading_);
    errorView_ = buildErrorView();
    root_->addWidget(errorView_);

    main_ = new QWidget(root_);
    auto* column = new QVBoxLayout(main_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = buildHeader();
    column->addWidget(header_);
    column->addWidget(buildScriptErrorBar());
    content_ = new QStackedWidget(main_);
    empty_ = new EnhancedResponseEmptyState(content_);
    content_->addWidget(empty_);
    views_ = new QStackedWidget(content_);
    // The order of the pages in views_ is fixed: body 0, headers 1, cookies 2, scripts 3. render()
    // uses the selected tab number directly as the index, and the tab buttons, the Alt keys and
    // "Show console" count the same way.
    views_->addWidget(buildBodyView());
    headers_ = new QScrollArea(views_);
    headers_->setObjectName(QStringLiteral("responseHeadersView"));
    cookies_ = new QScrollArea(views_);
    cookies_->setObjectName(QStringLiteral("responseCookiesView"));
    scripts_ = new QWidget(views_);
    scripts_->setObjectName(QStringLiteral("responseScriptsView"));
    new QHBoxLayout(scripts_);
    scripts_->layout()->setContentsMargins(0, 0, 0, 0);
    scripts_->layout()->setSpacing(0);
    for (auto* area : {static_cast<QScrollArea*>(headers_), static_cast<QScrollArea*>(cookies_)}) {
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        // Text alone: a stop of its own, whose arrows scroll it.
        FocusRing::attach(area);
        area->viewport()->setAutoFillBackground(false);
    }
    views_->addWidget(headers_);
    views_->addWidget(cookies_);
    views_->addWidget(scripts_);
    content_->addWidget(views_);
    column->addWidget(content_, 1);
    root_->addWidget(main_);

    subscription_ = bloc_.listen([this](const ResponsePanelState& s) { render(s); });
    // Draws the starting state once, so the widgets match the bloc without waiting for its first
    // change.
    render(bloc_.state());
}

OptimizedResponseViewer::~OptimizedResponseViewer() {
    // Cancelled before the members are destroyed, so no late state reaches render() on a
    // half-destroyed widget.
    subscription_.cancel();
}

// Built once and kept. render() fills in the message whenever the state carries one, and Retry
// only sends an event, so leaving this page is up to the next state.
QWidget* OptimizedResponseViewer::buildErrorView() {
    auto* box = new QWidget(root_);
    box->setObjectName(QStringLiteral("responseErrorView"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto* icon = new GlyphView(glyph::kErrorBadge, 40, box);
    icon->setColor(pick(services_.theme->isDark(), 0xFFFF6B6B, 0xFFC42B1C));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("Error loading response"), box);
    title->setStyle(AppTextStyles::fluentBodyStrong(*services_.theme));
    column->addWidget(title, 0, Qt::AlignHCenter);
    errorText_ = new QLabel(box);
    errorText_->setObjectName(QStringLiteral("responseErrorMessage"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorText_, 0, Qt::AlignHCenter);
    auto* retry = new ButtonWidget({.text = QStringLiteral("Retry"),
                                    .onPressed = [this] { bloc_.add(RetryResponsePanel{}); },
                                    .variant = ButtonVariant::secondary,
                                    .size = ButtonSize::small,
                                    .icon = std::nullopt},
                                   box);
    retry->setObjectName(QStringLiteral("responseRetry"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    retry_ = retry;
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

// Under the header, above every view: a script of the shown response threw. The message stays
// whole (it wraps), and "Show console" opens the Scripts view, where the console has its line.
QWidget* OptimizedResponseViewer::buildScriptErrorBar() {
    scriptErrorBar_ = new QFrame(main_);
    scriptErrorBar_->setObjectName(QStringLiteral("responseScriptErrorBar"));
    auto* row = new QHBoxLayout(scriptErrorBar_);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    scriptErrorIcon_ = new GlyphView(glyph::kErrorBadge, 14, scriptErrorBar_);
    row->addWidget(scriptErrorIcon_, 0, Qt::AlignTop);
    scriptErrorText_ = new QLabel(scriptErrorBar_);
    scriptErrorText_->setObjectName(QStringLiteral("responseScriptError"));
    scriptErrorText_->setWordWrap(true);
    // The message comes from a script, so any markup in it is shown as typed and not interpreted.
    scriptErrorText_->setTextFormat(Qt::PlainText);
    scriptErrorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(scriptErrorText_, 1);
    scriptErrorShow_ = new ButtonWidget({.text = QStringLiteral("Show console"),
                                         .onPressed = [this] { bloc_.add(SelectResponseTab{3}); },
                                         .variant = ButtonVariant::secondary,
                                         .size = ButtonSize::small,
                                         .icon = std::nullopt},
                                        scriptErrorBar_);
    scriptErrorShow_->setObjectName(QStringLiteral("responseScriptErrorShow"));
    scriptErrorShow_->setAccessibleName(QStringLiteral("Show console"));
    row->addWidget(scriptErrorShow_, 0, Qt::AlignTop);
    // Stays hidden until renderScriptError() finds an error to show.
    scriptErrorBar_->hide();
    return scriptErrorBar_;
}

// Runs on each render of the main page. Without an error it stops after hiding the bar, and the
// old texts stay in it unseen. A minimized panel hides the bar as well, since only the header row
// is to remain.
void OptimizedResponseViewer::renderScriptError(const ResponsePanelState& state) {
    const auto error = state.current() ? state.shownScriptError() : std::nullopt;
    scriptErrorBar_->setVisible(error.has_value() && !minimized_);
    if (!error) return;
    const bool dark = services_.theme->isDark();
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFC42B1C);
    // The selector names the bar's object, so the background and border do not spread to the
    // labels inside, which are frames too. The colours are written with their alpha: 12% red for
    // the fill and 45% for the line.
    scriptErrorBar_->setStyleSheet(
        QStringLiteral("QFrame#responseScriptErrorBar { background: %1; border-bottom: 1px solid %2; }")
            .arg(withOpacity(red, 0.12).name(QColor::HexArgb), withOpacity(red, 0.45).name(QColor::HexArgb)));
    scriptErrorIcon_->setColor(red);
    const QString text = QStringLiteral("Script error: ") + QString::fromStdString(*error);
    scriptErrorText_->setText(text);
    scriptErrorText_->setAccessibleName(text);
    scriptErrorText_->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name()));
    // The button would lead nowhere new when the Scripts view is already open.
    scriptErrorShow_->setVisible(state.selectedTab != 3);
}

QWidget* OptimizedResponseViewer::buildHeader() {
    auto* header = new QWidget(main_);
    header->setObjectName(QStringLiteral("responseHeaderRow"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(2);
    // The order must match the pages in views_ and the counts in renderHeader().
    const char* labels[] = {"Body", "Headers", "Cookies", "Scripts"};
    for (int i = 0; i < 4; ++i) {
        tabs_[i] = new ResponseViewTab(
            QString::fromLatin1(labels[i]), [this, i] { bloc_.add(SelectResponseTab{i}); }, header);
        row->addWidget(tabs_[i]);
    }
    title_ = new TextLabel(QStringLiteral("Response"), header);
    title_->setObjectName(QStringLiteral("responseTitle"));
    row->addWidget(title_);
    historyButton_ = new QToolButton(header);
    historyButton_->setObjectName(QStringLiteral("responseHistoryButton"));
    historyButton_->setToolTip(QStringLiteral("Response History"));
    historyButton_->setAccessibleName(QStringLiteral("Response History"));
    historyButton_->setPopupMode(QToolButton::InstantPopup);
    historyButton_->setAutoRaise(true);
    historyButton_->setMenu(new QMenu(historyButton_));
    // Removes the arrow that Qt draws on a button with a menu, so only the history glyph shows.
    historyButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    row->addWidget(historyButton_);
    historySpinner_ = new ProgressRing(16, header);
    row->addWidget(historySpinner_);
    row->addStretch(1);

    // The figures share one box so that they disappear together when there is no response.
    // Duration and size also have boxes of their own, which applyWidthRules() can hide one at a
    // time in a narrow panel.
    metrics_ = new QWidget(header);
    auto* metrics = new QHBoxLayout(metrics_);
    metrics->setContentsMargins(0, 0, 0, 0);
    metrics->setSpacing(10);
    durationBox_ = new QWidget(metrics_);
    auto* d = new QHBoxLayout(durationBox_);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(4);
    auto* clock = new GlyphView(glyph::kClock, 13, durationBox_);
    clock->setObjectName(QStringLiteral("durationIcon"));
    durationIcon_ = clock;
    duration_ = new TextLabel({}, durationBox_);
    duration_->setObjectName(QStringLiteral("responseDuration"));
    d->addWidget(clock);
    d->addWidget(duration_);
    metrics->addWidget(durationBox_);
    status_ = new TextLabel({}, metrics_);
    status_->setObjectName(QStringLiteral("responseStatus"));
    status_->setAlignment(Qt::AlignCenter);
    metrics->addWidget(status_);
    sizeBox_ = new QWidget(metrics_);
    auto* s = new QHBoxLayout(sizeBox_);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(4);
    auto* storage = new GlyphView(glyph::kStorage, 13, sizeBox_);
    storage->setObjectName(QStringLiteral("sizeIcon"));
    sizeIcon_ = storage;
    size_ = new TextLabel({}, sizeBox_);
    size_->setObjectName(QStringLiteral("responseSize"));
    s->addWidget(storage);
    s->addWidget(size_);
    metrics->addWidget(sizeBox_);
    row->addWidget(metrics_);

    minimize_ = toolButton(glyph::kChevronDown, QStringLiteral("Minimize panel"), "responseMinimize", header);
    connect(minimize_, &QAbstractButton::clicked, this, [this] {
        // Only asks for the change, passing the wanted state. minimized_ itself changes when the
        // owner answers through setMinimized() or setInputs().
        if (callbacks_.onToggleMinimize) callbacks_.onToggleMinimize(!minimized_);
    });
    row->addWidget(minimize_);
    return header;
}

// The limit is taken from the constant that defines it, so the text follows when it changes. The
// division is in whole numbers: a cap of 2.5 MB would read as 2.
QString OptimizedResponseViewer::cutBodyNotice() {
    return QStringLiteral("The response body was larger than %1 MB and was cut: only its beginning is shown.")
        .arg(kDefaultResponseBodyCapBytes / (1024 * 1024));
}

// For a body that was not kept, where not even a beginning can be seen.
QString OptimizedResponseViewer::storedCutBodyNotice() {
    return QStringLiteral("The response body was larger than %1 MB and was cut.")
        .arg(kDefaultResponseBodyCapBytes / (1024 * 1024));
}

QWidget* OptimizedResponseViewer::buildBodyView() {
    // Created without a parent; adding it to views_ in the constructor hands over the ownership.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("responseBodyView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(4);
    bodyToolbar_ = new QWidget(view);
    bodyToolbar_->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(bodyToolbar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    typeButton_ = new QToolButton(bodyToolbar_);
    typeButton_->setObjectName(QStringLiteral("responseTypeButton"));
    typeButton_->setAccessibleName(QStringLiteral("Body type"));
    typeButton_->setPopupMode(QToolButton::InstantPopup);
    typeButton_->setMenu(new QMenu(typeButton_));
    typeButton_->setAutoRaise(true);
    // The face's own chevron marks the drop-down.
    typeButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    row->addWidget(typeButton_);
    previewSwitch_ = new QPushButton(bodyToolbar_);
    previewSwitch_->setObjectName(QStringLiteral("responsePreviewSwitch"));
    // The member has a more general type than the button created here, hence the casts. They hold
    // as long as this is the only place that creates it.
    static_cast<QPushButton*>(previewSwitch_)->setFlat(true);
    previewSwitch_->setCursor(Qt::PointingHandCursor);
    connect(static_cast<QPushButton*>(previewSwitch_), &QPushButton::clicked, this,
            [this] { bloc_.add(ToggleResponsePreview{}); });
    row->addWidget(previewSwitch_);
    row->addStretch(1);
    wrap_ = toolButton(glyph::kTextWrapOff, QStringLiteral("Enable Word Wrap"), "responseWordWrap", bodyToolbar_);
    download_ = toolButton(glyph::kDownload, QStringLiteral("Download Response"), "responseDownload", bodyToolbar_);
    copy_ = toolButton(glyph::kCopy, QStringLiteral("Copy Response"), "responseCopy", bodyToolbar_);
    connect(wrap_, &QAbstractButton::clicked, this, [this] { bloc_.add(ToggleResponseWordWrap{}); });
    connect(download_, &QAbstractButton::clicked, this, [this] { downloadResponse(); });
    connect(copy_, &QAbstractButton::clicked, this,
            [this] { copyToClipboard(bloc_.state().body.raw, QStringLiteral("Response Body")); });
    row->addWidget(wrap_);
    row->addWidget(download_);
    row->addWidget(copy_);
    column->addWidget(bodyToolbar_);

    // Wrapped: in a narrow panel it takes more lines, never less of its text.
    cutNotice_ = new QLabel(cutBodyNotice(), view);
    cutNotice_->setObjectName(QStringLiteral("responseBodyCutNotice"));
    cutNotice_->setAccessibleName(cutBodyNotice());
    cutNotice_->setWordWrap(true);
    cutNotice_->hide();
    column->addWidget(cutNotice_);
    bodyArea_ = new QStackedWidget(view);
    noResponse_ = new ResponseEmptyState(QStringLiteral("No Response"), QStringLiteral("No response data available"),
                                         glyph::kDocument, bodyArea_);
    metadataOnly_ = new EnhancedResponseEmptyState(bodyArea_);
    failure_ = new ResponseFailureNotice(bodyArea_);
    body_ = new CodeForgeResponseViewer(services_.theme, services_.temporaryDirectory, bodyArea_);
    // A lasting, empty page for the preview. The web view inside it is created when a preview is
    // first asked for and deleted on the way back to code, while the place in the stack remains.
    previewHost_ = new QWidget(bodyArea_);
    previewHost_->setObjectName(QStringLiteral("responsePreviewHost"));
    new QVBoxLayout(previewHost_);
    previewHost_->layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w :
         {noResponse_, metadataOnly_, static_cast<QWidget*>(failure_), static_cast<QWidget*>(body_), previewHost_})
        bodyArea_->addWidget(w);
    column->addWidget(bodyArea_, 1);
    return view;
}

// The two flags are set first, because adding the event can already lead to render(), which reads
// them. The extra render() at the end covers a call in which only the flags changed and the bloc
// has nothing new to report.
void OptimizedResponseViewer::setInputs(ResponsePanelInputs inputs, bool isTabActive, bool isMinimized) {
    tabActive_ = isTabActive;
    minimized_ = isMinimized;
    bloc_.add(SetResponsePanelInputs{std::move(inputs)});
    render(bloc_.state());
}

void OptimizedResponseViewer::setMinimized(bool minimized) {
    if (minimized_ == minimized) return;
    minimized_ = minimized;
    render(bloc_.state());
}

void OptimizedResponseViewer::responseFileSaved(const std::string& path) {
    bloc_.add(ResponseFileSaved{path});
}

// Follows the nested stacks from the outside in and returns the first page that is not just a
// container: the loading or error page, then the empty state or a replacement, then the selected
// tab.
QWidget* OptimizedResponseViewer::visibleContent() const {
    if (root_->currentWidget() != main_) return root_->currentWidget();
    if (content_->currentWidget() == empty_ || content_->currentWidget() == replacement_)
        return content_->currentWidget();
    return views_->currentWidget();
}

// Null brings the response back. A page is added to content_ only the first time, and content_
// then owns it; it stays there after being replaced, so showing it again costs nothing.
void OptimizedResponseViewer::showInstead(QWidget* page) {
    if (page && content_->indexOf(page) < 0) content_->addWidget(page);
    replacement_ = page;
    render(bloc_.state());
}

// While a replacement page is shown this acts as if there were no response, so the header drops
// its tabs and figures and the Alt keys do nothing. Code that needs the real response asks
// state.current().
ResponsePtr OptimizedResponseViewer::shownResponse(const ResponsePanelState& state) const {
    return replacement_ ? nullptr : state.current();
}

// Loading comes before an error, and an error before the main page. The two early returns leave
// the main page as it was, since it cannot be seen then and the next state without them renders it
// again.
void OptimizedResponseViewer::render(const ResponsePanelState& state) {
    if (state.loadingSelectedResponse) {
        root_->setCurrentWidget(loading_);
        return;
    }
    if (state.errorMessage) {
        errorText_->setText(*state.errorMessage);
        // A wrapped label in a centred column would shrink to a narrow block. Its minimum width is
        // therefore that of the text plus 4, up to 420: a message of 300 pixels gets 304, one of
        // 900 gets 420 and wraps.
        errorText_->setMinimumWidth(
            std::min(QFontMetrics(errorText_->font()).horizontalAdvance(*state.errorMessage) + 4, 420));
        root_->setCurrentWidget(errorView_);
        return;
    }
    root_->setCurrentWidget(main_);
    renderHeader(state);
    renderScriptError(state);
    // Minimizing hides everything below the header, but the steps after this still run, so the
    // content is up to date when the panel is restored.
    content_->setVisible(!minimized_);
    const ResponsePtr current = shownResponse(state);
    content_->setCurrentWidget(replacement_ ? replacement_ : current ? static_cast<QWidget*>(views_) : empty_);
    // The lists follow even with no response, behind the invitation: they then say so themselves.
    renderLists(state);
    // Without a response, the body and script views keep their last content, hidden behind the
    // empty state or the replacement page.
    if (!current) return;
    // Keeps the index within the four pages whatever tab number the state holds.
    views_->setCurrentIndex(std::clamp(state.selectedTab, 0, 3));
    renderBody(state);
    renderScripts(state);
}

void OptimizedResponseViewer::renderHeader(const ResponsePanelState& state) {
    const bool dark = services_.theme->isDark();
    const ResponsePtr current = shownResponse(state);
    title_->setVisible(!current);
    title_->setStyle(AppTextStyles::fluentBodyStrong(*services_.theme));
    if (current) {
        // Counts distinct names, so the figure equals the number of rows renderLists() makes: two
        // Set-Cookie entries and one Date give 2. Each cookie is counted on its own tab instead.
        std::vector<std::string> names;
        for (const auto& [name, value] : current->response.headers.entries())
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& n) { return headerNameEquals(n, name); }))
                names.push_back(name);
        // One figure per tab, in tab order; the body has nothing to count and passes 0.
        const int counts[] = {0, static_cast<int>(names.size()),
                              static_cast<int>(current->response.headers.values("set-cookie").size()),
                              state.scriptResultCount()};
        for (int i = 0; i < 4; ++i)
            tabs_[i]->set(counts[i], state.selectedTab == i, i == 3 && state.shownScriptError().has_value());
    }
    // All tabs need a response to show, and Scripts also needs results. The Alt keys apply the
    // same rule.
    for (int i = 0; i < 4; ++i) tabs_[i]->setVisible(current && (i < 3 || state.hasScriptResults()));
    // History belongs to a saved request, so both the option and a node id are needed. The button
    // and the spinner then take turns in the same place while the history loads.
    const bool requestTab = state.inputs.showHistory && state.inputs.nodeId;
    historyButton_->setVisible(requestTab && !state.loadingHistory);
    historySpinner_->setVisible(requestTab && state.loadingHistory);
    historyButton_->setIcon(
        QIcon(glyphPixmap(glyph::kHistory, 16, services_.theme->accentColor().normal, devicePixelRatioF())));
    renderHistoryMenu(state);
    metrics_->setVisible(static_cast<bool>(current));
    if (current) {
        const QColor grey = pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
        duration_->setStyle(AppTextStyles::fluentCaption(*services_.theme, grey));
        // From milliseconds to seconds with two decimals: 1234 becomes "1.23s".
        duration_->setText(QString::number(static_cast<double>(current->durationMs) / 1000.0, 'f', 2) + u's');
        size_->setStyle(AppTextStyles::fluentCaption(*services_.theme, grey));
        size_->setText(responseSizeText(current->sizeKb));
        for (GlyphView* icon : {durationIcon_, sizeIcon_}) icon->setColor(grey);
        const QString message = QString::fromStdString(current->statusMessage);
        // Cuts at 20 characters: "Request Header Fields Too Large" becomes "Request Header
        // Field...". Both forms are kept in members, because fitStatusText() chooses between them
        // again on each resize without a new render.
        const QString shown = message.size() > 20 ? message.left(20) + QStringLiteral("...") : message;
        // A send that got no status shows what went wrong, and no number a server never sent.
        const QString code = current->failure ? QString() : QString::number(current->statusCode) + u' ';
        statusWhole_ = code + message;
        statusCut_ = code + shown;
        status_->setText(statusCut_);
        // The tooltip always has the whole message. For a failed send it adds the failure after a
        // colon in place of a status code.
        status_->setToolTip(current->failure
                                ? message + QStringLiteral(": ") + QString::fromStdString(*current->failure)
                                : code + message);
        status_->setStyle(AppTextStyles::fluentCaption(*services_.theme, statusColor()).withWeight(600));
        // Without this flag the label would not paint the Window colour set below, and the tint
        // behind the status would be missing.
        status_->setAutoFillBackground(true);
        QPalette pal = status_->palette();
        pal.setColor(QPalette::Window, withOpacity(statusColor(), 0.15));
        status_->setPalette(pal);
    }
    minimize_->setGlyph(minimized_ ? glyph::kChevronUp : glyph::kChevronDown);
    const QString tip = minimized_ ? QStringLiteral("Restore panel") : QStringLiteral("Minimize panel");
    minimize_->setToolTip(tip);
    minimize_->setAccessibleName(tip);
    minimize_->setColor(pick(dark, 0xFFCCCCCC, 0xFF424242));
    // Comes last, because it measures the texts, fonts and visible items set above.
    applyWidthRules();
}

// A failed send counts as unsuccessful whatever number its status field holds, and so does having
// no response.
QColor OptimizedResponseViewer::statusColor() const {
    const ResponsePtr current = bloc_.state().current();
    return successColor(current && !current->failure && isSuccess(current->statusCode), services_.theme->isDark());
}

// Drops figures as the row gets narrower: from 500 pixels both show, at 450 only the duration,
// below 400 neither. A failed send has no size to show at any width. The status is fitted last,
// since its room depends on which boxes are hidden.
void OptimizedResponseViewer::applyWidthRules() {
    const int w = header_->width();
    const ResponsePtr current = bloc_.state().current();
    durationBox_->setVisible(w >= 400);
    sizeBox_->setVisible(w >= 500 && !(current && current->failure));
    fitStatusText();
}

// A long status message is cut only when the row has no room for it whole.
void OptimizedResponseViewer::fitStatusText() {
    // Empty until a response has been rendered for the first time, when there is nothing to fit.
    if (statusWhole_.isEmpty()) return;
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    const QMargins margins = row->contentsMargins();
    int used = margins.left() + margins.right();
    // Adds up what the rest of the row needs. The stretch has no widget and is passed over, and
    // metrics_ is left out because its boxes are added one by one below. isHidden() reads the
    // item's own flag, so the sum is also right while the panel itself is not on screen yet.
    for (int i = 0; i < row->count(); ++i) {
        QWidget* item = row->itemAt(i)->widget();
        if (!item || item == metrics_ || item->isHidden()) continue;
        used += item->sizeHint().width() + row->spacing();
    }
    const int gap = metrics_->layout()->spacing();
    for (QWidget* box : {durationBox_, sizeBox_})
        if (!box->isHidden()) used += box->sizeHint().width() + gap;
    const QFontMetrics metrics(status_->font());
    // The 16 pixels are the space around the text. In a header of 600 pixels with 400 used, 200
    // remain: a text of 180 needs 196 and stays whole, one of 190 needs 206 and is shown in its
    // cut form.
    const int whole = metrics.horizontalAdvance(statusWhole_) + 16;
    const QString& shown = whole <= header_->width() - used ? statusWhole_ : statusCut_;
    status_->setText(shown);
    // A fixed width keeps the layout from squeezing the label below the chosen text.
    status_->setFixedWidth(metrics.horizontalAdvance(shown) + 16);
}

// The input is in units of 1024 bytes: 0.5 gives "512B" and 1.5 gives "1.5KB". Negative sizes are
// treated as 0.
QString OptimizedResponseViewer::responseSizeText(double sizeKb) {
    const double bytes = std::max(0.0, sizeKb * 1024.0);
    if (std::llround(bytes) < 1024) return QString::number(std::llround(bytes)) + u'B';
    // A unit is left once its figure would read 1024.0.
    const double kb = bytes / 1024.0;
    // Compares the figure as it will be printed, in tenths: 1023.94 rounds to 10239 and reads
    // "1023.9KB", while 1023.96 rounds to 10240 and becomes "1.0MB".
    if (std::round(kb * 10) < 10240) return QString::number(kb, 'f', 1) + QStringLiteral("KB");
    return QString::number(kb / 1024.0, 'f', 1) + QStringLiteral("MB");
}

// Emptied and refilled on each header render, so the entries always belong to the history in the
// given state. While loading, or with no history, a single disabled line says so.
void OptimizedResponseViewer::renderHistoryMenu(const ResponsePanelState& state) {
    QMenu* menu = historyButton_->menu();
    menu->clear();
    const bool dark = services_.theme->isDark();
    if (state.loadingHistory) {
        menu->addAction(QStringLiteral("Loading history..."))->setEnabled(false);
        return;
    }
    if (!state.history || state.history->empty()) {
        auto* none = menu->addAction(QIcon(glyphPixmap(glyph::kHistory, 16, pick(dark, 0x80FFFFFF, 0x80000000))),
                                     QStringLiteral("No history available"));
        none->setEnabled(false);
        return;
    }
    // Takes the first five entries in the order in which the history holds them, or fewer if there
    // are not that many.
    const int shown = std::min<int>(5, static_cast<int>(state.history->size()));
    for (int i = 0; i < shown; ++i) {
        const ResponseHistoryItem& item = (*state.history)[i];
        const int code = item.statusCode();
        const QColor color = successColor(isSuccess(code), dark);
        // A send that got no status is listed by what went wrong.
        const QString outcome = code != 0 ? QString::number(code) : QString::fromStdString(item.statusText);
        auto* action = menu->addAction(
            QIcon(dotPixmap(12, 6, color)),
            outcome + QStringLiteral("   ") + QString::fromStdString(item.displayDate) + QStringLiteral("   ↗"));
        action->setObjectName(QStringLiteral("historyItem%1").arg(i));
        // The action keeps only the index; the item is looked up when it is chosen.
        connect(action, &QAction::triggered, this, [this, i] { chooseHistoryItem(i); });
    }
}

QStringList OptimizedResponseViewer::historyMenuTexts() const {
    QStringList out;
    for (QAction* a : historyButton_->menu()->actions()) out << a->text();
    return out;
}

// The index is checked against the history as it is now, which may be missing or shorter than when
// the menu was filled. An index out of range does nothing.
void OptimizedResponseViewer::chooseHistoryItem(int index) {
    const auto& history = bloc_.state().history;
    if (!history || index < 0 || index >= static_cast<int>(history->size())) return;
    if (callbacks_.onOpenHistoryItemInNewTab) callbacks_.onOpenHistoryItemInNewTab((*history)[index]);
}

// First brings the toolbar and the cut notice up to date, then picks one page of bodyArea_. The
// tests go from the most limiting case to the plain one: no response, failed send, body not kept,
// preview, code.
void OptimizedResponseViewer::renderBody(const ResponsePanelState& state) {
    const bool dark = services_.theme->isDark();
    const QColor accent = services_.theme->accentColor().normal;
    const QColor grey = pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
    const ResponseBodyText& body = state.body;
    const ResponsePtr current = state.current();
    const bool failed = current && current->failure;
    // Without a body text there is nothing to wrap, copy, save or show as another type.
    bodyToolbar_->setVisible(!body.metadataOnly && !failed);
    // The type drop-down shows the type of the raw text.
    const QString shownType = state.rawType();
    typeButton_->setText(shownType + QStringLiteral("  ▾"));
    QMenu* menu = typeButton_->menu();
    // The menu is rebuilt each time, so the check mark and the heavier font move to the type now
    // in use. Choosing an entry only sends an event; the mark follows with the next state.
    menu->clear();
    for (const char* t : {"JSON", "XML", "HTML", "Javascript", "Text"}) {
        const QString type = QString::fromLatin1(t);
        QAction* action = menu->addAction(type);
        action->setCheckable(true);
        action->setChecked(type == shownType);
        QFont f = action->font();
        f.setWeight(type == shownType ? QFont::DemiBold : QFont::Normal);
        action->setFont(f);
        connect(action, &QAction::triggered, this, [this, type] { bloc_.add(SelectResponseBodyType{type}); });
    }
    const bool previewable = state.supportsPreview();
    previewSwitch_->setVisible(previewable);
    auto* previewButton = static_cast<QPushButton*>(previewSwitch_);
    // The preview choice can stay on in the state while the type does not allow one. It is then
    // ignored here, and the code view is shown.
    const bool previewing = state.showPreview && previewable;
    previewButton->setText(previewing ? QStringLiteral("Code") : QStringLiteral("Preview"));
    previewButton->setAccessibleName(previewButton->text());
    previewButton->setIcon(
        QIcon(glyphPixmap(previewing ? glyph::kCode : glyph::kView, 14, previewing ? accent : grey)));
    previewButton->setStyleSheet(
        previewing ? QStringLiteral("QPushButton{color:%1;font-weight:600;background:%2;border:none;"
                                    "border-radius:4px;padding:3px 8px;}")
                         .arg(accent.name(), withOpacity(accent, 0.15).name(QColor::HexArgb))
                   : QStringLiteral("QPushButton{color:%1;border:none;padding:3px 8px;}").arg(grey.name()));
    wrap_->setGlyph(state.wordWrap ? glyph::kTextWrap : glyph::kTextWrapOff);
    wrap_->setColor(state.wordWrap ? accent : grey);
    const QString wrapTip = state.wordWrap ? QStringLiteral("Disable Word Wrap") : QStringLiteral("Enable Word Wrap");
    wrap_->setToolTip(wrapTip);
    wrap_->setAccessibleName(wrapTip);
    for (GlyphButton* b : {download_, copy_}) b->setColor(pick(dark, 0xFFCCCCCC, 0xFF424242));
    const TextStyle cutStyle = AppTextStyles::fluentCaption(*services_.theme, pick(dark, 0xFFFCE100, 0xFF9D5D00));
    cutNotice_->setFont(cutStyle.font(font()));
    QPalette cutPalette = cutNotice_->palette();
    cutPalette.setColor(QPalette::WindowText, cutStyle.color);
    cutNotice_->setPalette(cutPalette);
    // A stored cut response is too large to keep its body: the notice says it was cut all the same.
    const QString cutText = body.metadataOnly ? storedCutBodyNotice() : cutBodyNotice();
    cutNotice_->setText(cutText);
    cutNotice_->setAccessibleName(cutText);
    cutNotice_->setVisible(state.current() && state.current()->response.bodyTruncated);

    if (!current) {
        bodyArea_->setCurrentWidget(noResponse_);
        return;
    }
    if (failed) {
        failure_->setTexts(QString::fromStdString(current->statusMessage), QString::fromStdString(*current->failure));
        bodyArea_->setCurrentWidget(failure_);
        return;
    }
    if (body.metadataOnly) {
        bodyArea_->setCurrentWidget(metadataOnly_);
        return;
    }
    if (previewing) {
        if (!preview_) {
            // The web view is expensive, so it waits for the first preview. Later renders pass
            // through setContent(), which loads again only when the text differs.
            preview_ = new HtmlPreviewWidget(body.raw, dark, previewHost_);
            previewHost_->layout()->addWidget(preview_);
        } else {
            preview_->setContent(body.raw, dark);
        }
        bodyArea_->setCurrentWidget(previewHost_);
        return;
    }
    // Leaving the preview deletes the web view and what it holds. The next preview is built anew
    // and so starts in the theme of that moment.
    if (preview_) {
        delete preview_;
        preview_ = nullptr;
    }
    bodyArea_->setCurrentWidget(body_);
    // The code page is already in front, but its inputs stay as they were until a state arrives
    // with the texts ready.
    if (!body.ready) return;  // the texts are being prepared
    // Exactly 500,000 characters are still highlighted; one more turns off both folding and
    // highlighting.
    const bool large = body.compact.size() > 500000;
    body_->setInputs({.content = body.compact,
                      .contentType = state.compactType(),
                      .isVisible = tabActive_ && state.selectedTab == 0,
                      .wordWrap = state.wordWrap,
                      .isLargeContent = large,
                      .highlightingDisabled = large});
}

void OptimizedResponseViewer::renderLists(const ResponsePanelState& state) {
    const ResponsePtr current = state.current();
    // The comparison is by response, so repeated renders of the same one keep the rows and their
    // scroll position. The separate flag is needed for the first run, when "no response" already
    // equals the initial listedFor_, and for onThemeChanged(), which clears it to force a rebuild.
    if (listsRendered_ && current == listedFor_) return;
    listsRendered_ = true;
    listedFor_ = current;
    const bool dark = services_.theme->isDark();
    EnhancedThemeManager& theme = *services_.theme;
    const auto emptyOf = [&](const QString& title, const QString& message, char32_t icon, QWidget* parent) {
        return new CenteredNotice(icon, title, message, CenteredNotice::Look::circle, parent);
    };
    const auto listOf = [](QScrollArea* area) {
        // takeWidget() hands the old list over to the caller, so it must be deleted here. On the
        // first run it returns null, for which delete does nothing.
        delete area->takeWidget();
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(8, 0, 8, 8);
        rows->setSpacing(0);
        return list;
    };
    auto* headerArea = static_cast<QScrollArea*>(headers_);
    QWidget* headerList = listOf(headerArea);
    auto* headerRows = static_cast<QVBoxLayout*>(headerList->layout());
    // Collects the values of each header under the spelling met first, in order of first
    // appearance, which a sorted map would lose. "Vary: a", "Date: x", "vary: b" become Vary with
    // a and b, then Date.
    std::vector<std::pair<std::string, std::vector<std::string>>> grouped;
    if (current) {
        for (const auto& [name, value] : current->response.headers.entries()) {
            auto it = std::find_if(grouped.begin(), grouped.end(),
                                   [&](const auto& g) { return headerNameEquals(g.first, name); });
            if (it == grouped.end()) {
                grouped.push_back({name, {value}});
            } else {
                it->second.push_back(value);
            }
        }
    }
    // The order of the tests matters: a missing response must be ruled out before its failure is
    // read, and a failed send gets its own words instead of "No Headers".
    if (!current) {
        headerRows->addWidget(emptyOf(QStringLiteral("No Response"), QStringLiteral("Execute a request to see headers"),
                                      glyph::kDocument, headerList));
    } else if (current->failure) {
        headerRows->addWidget(emptyOf(QStringLiteral("No Response"),
                                      QStringLiteral("The request got no answer, so there are no headers"),
                                      glyph::kDocument, headerList));
    } else if (grouped.empty()) {
        headerRows->addWidget(emptyOf(QStringLiteral("No Headers"), QStringLiteral("This response contains no headers"),
                                      glyph::kDocument, headerList));
    } else {
        for (const auto& [name, values] : grouped) {
            QStringList joinedValues;
            for (const auto& v : values) joinedValues << QString::fromStdString(v);
            const QString joined = joinedValues.join(QStringLiteral(", "));
            const QString headerName = QString::fromStdString(name);
            auto* row = new ListRow(headerList);
            row->setObjectName(QStringLiteral("headerRow"));
            row->setAccessibleName(headerName);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 8, 4, 8);
            auto* copy = toolButton(glyph::kCopy, QStringLiteral("Copy"), "headerCopy", row);
            auto* label = new TextLabel(headerName, row);
            label->setStyle(AppTextStyles::fluentBodyStrong(theme));
            label->setFixedWidth(140);
            // As tall as the copy button, so name, first value line and button share one middle.
            label->setMinimumHeight(copy->sizeHint().height());
            line->addWidget(label, 0, Qt::AlignTop);
            QLabel* value = wrappedLabel(joined, 2, AppTextStyles::fluentCaption(theme), row);
            value->setMinimumHeight(copy->sizeHint().height());
            line->addWidget(value, 1, Qt::AlignTop);
            copy->setColor(pick(dark, 0xFFCCCCCC, 0xFF424242));
            connect(copy, &QAbstractButton::clicked, this,
                    [this, joined, headerName] { copyToClipboard(joined, headerName); });
            line->addWidget(copy, 0, Qt::AlignTop);
            headerRows->addWidget(row);
        }
        // Takes up the spare height, so that a few rows stay at the top instead of spreading over
        // the view.
        headerRows->addStretch(1);
    }
    // Handed to the scroll area only now, when its layout and rows exist, because a scroll area
    // expects a widget's layout to be in place before it is set.
    headerArea->setWidget(headerList);

    auto* cookieArea = static_cast<QScrollArea*>(cookies_);
    QWidget* cookieList = listOf(cookieArea);
    auto* cookieRows = static_cast<QVBoxLayout*>(cookieList->layout());
    // Each Set-Cookie value gets a row of its own and is never joined with others: a cookie's
    // expiry date can contain a comma, so a joined list could not be told apart again.
    const auto cookies = current ? current->response.headers.values("set-cookie") : std::vector<std::string>{};
    if (!current) {
        cookieRows->addWidget(emptyOf(QStringLiteral("No Response"), QStringLiteral("Execute a request to see cookies"),
                                      glyph::kDocument, cookieList));
    } else if (current->failure) {
        cookieRows->addWidget(emptyOf(QStringLiteral("No Response"),
                                      QStringLiteral("The request got no answer, so no cookies were set"),
                                      glyph::kDocument, cookieList));
    } else if (cookies.empty()) {
        cookieRows->addWidget(emptyOf(QStringLiteral("No Cookies"), QStringLiteral("This response set no cookies"),
                                      glyph::kCookies, cookieList));
    } else {
        for (const auto& c : cookies) {
            const QString value = QString::fromStdString(c);
            auto* row = new ListRow(cookieList);
            row->setObjectName(QStringLiteral("cookieRow"));
            row->setAccessibleName(value);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 8, 4, 8);
            line->addWidget(wrappedLabel(value, 2, AppTextStyles::fluentBody(theme), row), 1);
            auto* copy = toolButton(glyph::kCopy, QStringLiteral("Copy"), "cookieCopy", row);
            copy->setColor(pick(dark, 0xFFCCCCCC, 0xFF424242));
            connect(copy, &QAbstractButton::clicked, this,
                    [this, value] { copyToClipboard(value, QStringLiteral("Cookie")); });
            line->addWidget(copy, 0, Qt::AlignTop);
            cookieRows->addWidget(row);
        }
        cookieRows->addStretch(1);
    }
    cookieArea->setWidget(cookieList);
}

void OptimizedResponseViewer::renderScripts(const ResponsePanelState& state) {
    const auto& entries = state.inputs.consoleEntries;
    const auto& results = state.inputs.testResults;
    // Rebuilding would lose what the user has scrolled to or selected, so it happens only when the
    // entries, the results or the split have changed. The flag makes the first run build even with
    // empty inputs, and a theme change clears it.
    if (scriptsRendered_ && entries == scriptedEntries_ && results == scriptedResults_ &&
        renderedRatio_ == state.splitRatio)
        return;
    // A console with an error line wraps from the start: the line is read whole, not scrolled to.
    const bool wrap = std::any_of(entries.begin(), entries.end(),
                                  [](const ConsoleEntry& e) { return e.level == ConsoleLevel::error; });
    const ConsoleOutputView::Props console{.timers = services_.timers, .wrap = wrap};
    scriptsRendered_ = true;
    scriptedEntries_ = entries;
    scriptedResults_ = results;
    renderedRatio_ = state.splitRatio;
    auto* layout = static_cast<QHBoxLayout*>(scripts_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const TestSummary summary = TestSummary::fromResults(results);
    if (!results.empty() && entries.empty()) {
        layout->addWidget(new TestResultsView(results, summary, QStringLiteral("Tests"), scripts_));
    } else if (results.empty() && !entries.empty()) {
        layout->addWidget(new ConsoleOutputView(entries, console, scripts_));
    } else if (!results.empty()) {
        // Layout stretches are whole numbers, so the ratio is taken in thousandths: 0.62 gives the
        // tests 620 and the console 380.
        const int stretch = qRound(state.splitRatio * 1000);
        layout->addWidget(new TestResultsView(results, summary, QStringLiteral("Tests"), scripts_), stretch);
        layout->addWidget(new SplitDivider(
            [this](int dx) {
                // The movement becomes a share of the full width: 50 pixels of 1000 change the
                // ratio by 0.05. The lower bound of 1 prevents a division by zero before the view
                // has a width.
                const int w = std::max(1, scripts_->width());
                bloc_.add(SetResponseSplitRatio{bloc_.state().splitRatio + static_cast<double>(dx) / w});
            },
            scripts_));
        layout->addWidget(new ConsoleOutputView(entries, console, scripts_), 1000 - stretch);
    } else {
        layout->addWidget(new CenteredNotice(glyph::kCode, QStringLiteral("No script results"),
                                             QStringLiteral("Run a request with scripts to see results here"),
                                             CenteredNotice::Look::plain, scripts_));
    }
}

// `label` names the copied thing in the notice, as in "Cookie copied to clipboard", so it should
// read as the start of a sentence.
void OptimizedResponseViewer::copyToClipboard(const QString& text, const QString& label) {
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(text);
    displayInfoBar(this, {.title = label + QStringLiteral(" copied to clipboard"), .severity = InfoBarSeverity::info},
                   1s, *services_.timers);
}

// Ignores letter case, so the menu's "Javascript" gives "js". Types not listed, "Text" among them,
// are saved as txt.
QString OptimizedResponseViewer::extensionForType(const QString& type) {
    const QString lower = type.toLower();
    if (lower == QLatin1String("json")) return QStringLiteral("json");
    if (lower == QLatin1String("html")) return QStringLiteral("html");
    if (lower == QLatin1String("xml")) return QStringLiteral("xml");
    if (lower == QLatin1String("javascript")) return QStringLiteral("js");
    return QStringLiteral("txt");
}

void saveResponseBytes(QWidget* context, ResponseSaveDialog& dialog, TimerFactory& timers, const std::string& bytes,
                       const QString& extension) {
    // The event loop can run while the file dialog is open, and the widget may be deleted
    // meanwhile. The guard then turns null, and `context` must not be used any more.
    QPointer<QWidget> guard(context);
    try {
        const auto path =
            dialog.askSavePath(context, QStringLiteral("Save Response"), QStringLiteral("response.") + extension,
                               {extension, QStringLiteral("txt")});
        // No path means that the user cancelled, which ends without a notice.
        if (!path || !guard) return;
        // QSaveFile writes to a temporary file and puts it in place on commit(). If a write fails,
        // an existing file under that name keeps its old content.
        QSaveFile file(*path);
        // The steps run in order and stop at the first that fails. A short write counts as a
        // failure too, and each case reaches the one handler below with the file's own error text.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
            !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        displayInfoBar(context,
                       {.title = QStringLiteral("Response saved to ") + *path, .severity = InfoBarSeverity::success},
                       2s, timers);
    } catch (const std::exception& e) {
        // Checked again, because the exception may come from the dialog after the widget has gone.
        if (!guard) return;
        displayInfoBar(context,
                       {.title = QStringLiteral("Failed to save file: ") + QString::fromUtf8(e.what()),
                        .severity = InfoBarSeverity::error},
                       2s, timers);
    }
}

// The file holds the bytes received, not the text the views decoded from them.
void OptimizedResponseViewer::downloadResponse() {
    const ResponsePanelState& state = bloc_.state();
    const ResponsePtr response = state.current();
    if (!response || !services_.saveDialog) return;
    // A reference into `response`, which must therefore stay in scope until the save is done.
    const std::string& bytes = response->response.body;
    if (bytes.empty()) return;
    saveResponseBytes(this, *services_.saveDialog, *services_.timers, bytes, extensionForType(state.rawType()));
}

void OptimizedResponseViewer::keyPressEvent(QKeyEvent* event) {
    const ResponsePanelState& state = bloc_.state();
    // Alt must be the only modifier, so Ctrl+Alt+1 is left to others. The digit keys have
    // consecutive codes: Alt+3 gives index 2, Cookies. Alt+4 works only while the Scripts tab is
    // shown. Keys not used here go on to the base class.
    if (shownResponse(state) && event->modifiers() == Qt::AltModifier) {
        const int index = event->key() - Qt::Key_1;
        if (index >= 0 && index <= 3 && (index < 3 || state.hasScriptResults())) {
            bloc_.add(SelectResponseTab{index});
            event->accept();
            return;
        }
    }
    Themed<QWidget>::keyPressEvent(event);
}

void OptimizedResponseViewer::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // A change of width affects which figures fit and how much of the status text shows, but no
    // state, so a full render is not needed.
    applyWidthRules();
}

// The rows and script views take their colours when they are built, and they would be skipped
// because their data is unchanged. Clearing both flags makes render() build them again.
void OptimizedResponseViewer::onThemeChanged() {
    listsRendered_ = false;
    scriptsRendered_ = false;
    render(bloc_.state());
}

}  // namespace tolvo
