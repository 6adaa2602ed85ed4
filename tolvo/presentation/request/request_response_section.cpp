/*
 * Builds a stack of two pages, a loading page and the response panel, and switches between them as
 * a send progresses. A failure is not a third page: its widget is handed to the panel, which shows
 * it in place of a response until showPanel takes it out again. The loading calls change the
 * current page but leave such a replacement in the panel, so what the user sees depends on both
 * the current page and the panel's content. Downloading changes neither; it passes the response
 * body to the save dialog.
 */
#include "presentation/request/request_response_section.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/common/response_viewer/script_results_views.h"
#include "presentation/request/request_view_parts.h"
#include "presentation/scripts/console_output_view.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"

namespace tolvo {

RequestResponseSection::RequestResponseSection(ResponsePanelServices services, ResponsePanelCallbacks callbacks,
                                               QWidget* parent)
    : Themed<QStackedWidget>(parent), services_(services) {
    setObjectName(QStringLiteral("responseSection"));
    setAccessibleName(QStringLiteral("Response"));
    loadingPage_ = new QWidget(this);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->setContentsMargins(0, 0, 0, 0);
    auto* progress = new FluentLoadingIndicator(3, loadingPage_);
    progress->setObjectName(QStringLiteral("requestProgressBar"));
    progress->setAccessibleName(QStringLiteral("Request in progress"));
    loading->addWidget(progress);
    loading->addStretch(1);
    loadingText_ = namedLabel(QStringLiteral("Sending request..."), QStringLiteral("requestPhaseText"), loadingPage_);
    loadingText_->setAlignment(Qt::AlignCenter);
    loading->addWidget(loadingText_);
    loading->addStretch(1);
    addWidget(loadingPage_);

    // Unlike the loading page, this widget is never added to the stack, so it must not be made its
    // current widget.
    failurePage_ = new QWidget(this);
    failurePage_->setObjectName(QStringLiteral("requestFailure"));
    failurePage_->hide();  // until the panel takes it in
    auto* failure = new QVBoxLayout(failurePage_);
    failure->setContentsMargins(0, 0, 0, 0);
    failureHead_ = new QWidget(failurePage_);
    failureHead_->setObjectName(QStringLiteral("requestFailureHead"));
    auto* head = new QBoxLayout(QBoxLayout::TopToBottom, failureHead_);
    failureIcon_ = new GlyphView(glyph::kErrorBadge, 28, failureHead_);
    failureIcon_->setObjectName(QStringLiteral("requestFailedIcon"));
    head->addWidget(failureIcon_, 0, Qt::AlignHCenter);
    auto* title = namedLabel(QStringLiteral("Request Failed"), QStringLiteral("requestFailedTitle"), failureHead_);
    title->setAlignment(Qt::AlignCenter);
    head->addWidget(title);
    failureText_ = namedLabel({}, QStringLiteral("requestFailedMessage"), failureHead_);
    failureText_->setAlignment(Qt::AlignCenter);
    failureText_->setWordWrap(true);
    head->addWidget(failureText_);
    // The order of these items matters: showFailure addresses the two stretches by index, 0 above
    // the head and 2 below it, and the details area follows at 3.
    failure->addStretch(1);
    failure->addWidget(failureHead_);
    failure->addStretch(1);
    failureDetails_ = new QScrollArea(failurePage_);
    failureDetails_->setObjectName(QStringLiteral("requestFailureDetails"));
    failureDetails_->setWidgetResizable(true);
    failureDetails_->setFrameShape(QFrame::NoFrame);
    // Text alone: a stop of its own, whose arrows scroll it.
    FocusRing::attach(failureDetails_);
    failure->addWidget(failureDetails_, 1);
    failureDetails_->hide();

    // A failure shows in the panel's place for a response, under its header row: the history
    // of the request's responses and the collapse button stay at hand.
    panel_ = new OptimizedResponseViewer(services_, std::move(callbacks), this);
    panel_->setObjectName(QStringLiteral("responsePanel"));
    addWidget(panel_);
    setCurrentWidget(panel_);
    // Gives the failure icon its first colour, so it has to come after the icon is made.
    onThemeChanged();
}

// The first match wins, in lower case, so parameters and vendor prefixes do no harm:
// "application/problem+json; charset=utf-8" gives json. The order decides mixed types:
// "application/xhtml+xml" gives html because that test precedes xml. An empty or unmatched type
// gives txt.
QString RequestResponseSection::responseFileExtension(const std::string& contentType) {
    const QString type = QString::fromStdString(contentType).toLower();
    if (type.contains(QStringLiteral("json"))) return QStringLiteral("json");
    if (type.contains(QStringLiteral("html"))) return QStringLiteral("html");
    if (type.contains(QStringLiteral("xml"))) return QStringLiteral("xml");
    if (type.contains(QStringLiteral("javascript"))) return QStringLiteral("js");
    return QStringLiteral("txt");
}

void RequestResponseSection::showLoading(const RequestExecutionLoading& loading) {
    loadingText_->setText(QString::fromStdString(loadingMessage(loading)));
    setCurrentWidget(loadingPage_);
}

void RequestResponseSection::showLoadingText(const QString& text) {
    loadingText_->setText(text);
    setCurrentWidget(loadingPage_);
}

void RequestResponseSection::showPanel() {
    // A failure stays in the panel through later loading views, so it has to be lifted here before
    // a response can be seen.
    if (panel_->showsReplacement()) panel_->showInstead(nullptr);
    setCurrentWidget(panel_);
}

bool RequestResponseSection::showsFailure() const {
    // Both tests are needed: after a failure, a new send shows the loading page while the panel
    // may still hold the failure.
    return currentWidget() == panel_ && panel_->visibleContent() == failurePage_;
}

// A failure alone is told in the middle; with tests or console lines, it heads their lists.
void RequestResponseSection::showFailure(const RequestExecutionFailure& failure) {
    failureText_->setText(QString::fromStdString(failure.message));
    const bool withResults = !failure.consoleOutput.empty() || !failure.testResults.empty();
    // Both casts rely on the layout types the constructor gave these widgets.
    auto* layout = static_cast<QVBoxLayout*>(failurePage_->layout());
    auto* head = static_cast<QBoxLayout*>(failureHead_->layout());
    head->setDirection(withResults ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    failureIcon_->setFixedSize(withResults ? QSize(16, 16) : QSize(28, 28));
    failureText_->setAlignment(withResults ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    // Beside results the message gets at most two lines: with a line spacing of 16 the limit is 34
    // pixels. Alone, the limit is lifted again, since the same label serves every failure.
    failureText_->setMaximumHeight(withResults ? failureText_->fontMetrics().lineSpacing() * 2 + 2 : QWIDGETSIZE_MAX);
    // With results the outer stretches drop to 0 and the details area, with its stretch of 1,
    // takes the spare height. Without them, equal stretches centre the head.
    layout->setStretch(0, withResults ? 0 : 1);
    layout->setStretch(2, withResults ? 0 : 1);
    failureDetails_->setVisible(withResults);
    // takeWidget passes ownership to the caller, so the lists of the previous failure must be
    // deleted here, even when the new one has none.
    if (QWidget* old = failureDetails_->takeWidget()) old->deleteLater();
    panel_->showInstead(failurePage_);
    setCurrentWidget(panel_);
    if (!withResults) return;
    // Made without a parent; setWidget below gives it to the scroll area.
    auto* lists = new QWidget;
    auto* column = new QVBoxLayout(lists);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!failure.testResults.empty()) {
        auto* tests = new TestResultsView(failure.testResults, TestSummary::fromResults(failure.testResults),
                                          QStringLiteral("Tests"), lists);
        tests->setMaximumHeight(250);
        column->addWidget(tests);
    }
    if (!failure.consoleOutput.empty())
        column->addWidget(new ConsoleOutputView(
            failure.consoleOutput, {.maximumHeight = 300, .timers = services_.timers, .wrap = failure.isScriptError},
            lists));
    // Takes up the spare height, so that short lists stay at the top.
    column->addStretch(1);
    failureDetails_->setWidget(lists);
}

void RequestResponseSection::download(const ResponseWithMetrics& response) {
    // Without a save dialog or timers the call does nothing and reports nothing; both are
    // dereferenced below.
    if (!services_.saveDialog || !services_.timers) return;
    // A response without a content type is treated as an empty one and gets txt.
    const QString extension = responseFileExtension(response.response.headers.get("content-type").value_or(""));
    saveResponseBytes(this, *services_.saveDialog, *services_.timers, response.response.body, extension);
}

void RequestResponseSection::onThemeChanged() {
    Themed<QStackedWidget>::onThemeChanged();
    // The icon pointer is null until the constructor has made it, hence the check.
    if (failureIcon_) failureIcon_->setColor(pick(isDarkTheme(), 0xFFFF6B6B, 0xFFD13438));
}

}  // namespace tolvo
