/*
 * Builds the list of test results: a title with a pass badge, then one row per test, with the
 * error text below a row that is open, or a placeholder when there are no tests. render() throws
 * the widgets away and builds them anew whenever the results change or a row is toggled, so what
 * must last lives in the results, the summary and the set of open indices. A clicked row is itself
 * replaced by that redraw, which is why its toggle is posted to the event loop and not run inside
 * the click.
 */
#include "presentation/common/response_viewer/script_results_views.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

QWidget* header(const QString& title, const QString& detail, EnhancedThemeManager& theme, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    auto* t = new TextLabel(title, row);
    t->setStyle(AppTextStyles::fluentBodyStrong(theme));
    layout->addWidget(t);
    auto* d = new TextLabel(detail, row);
    // render() finds the label by this name to hide it.
    d->setObjectName(QStringLiteral("scriptViewDetail"));
    d->setStyle(AppTextStyles::fluentCaption(theme, pick(theme.isDark(), 0xFF9D9D9D, 0xFF6A6A6A)));
    layout->addWidget(d);
    // The stretch ends the row, so a widget added later, like the summary badge, lands at the
    // right edge.
    layout->addStretch(1);
    return row;
}

QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // Text alone: a stop of its own, whose arrows scroll it.
    FocusRing::attach(area);
    // The content follows the width of the area, which lets long messages wrap instead of running
    // out sideways.
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The area takes ownership of the content here, so the caller may create it without a parent.
    area->setWidget(content);
    return area;
}

}  // namespace

namespace {

QColor successColor(bool dark) {
    return pick(dark, 0xFF54B054, 0xFF0F7B0F);
}
QColor failureColor(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}
// The alpha is written as a whole number from 0 to 255: 0.2 becomes 51 and 0.4 becomes 102.
QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

// One test: a status disc, the name, the time taken and, for a message, a chevron that opens it.
class TestResultRow : public PointerControl {
public:
    TestResultRow(const TestResult& result, bool open, std::function<void()> onToggle, QWidget* parent)
        : PointerControl(parent),
          onToggle_(result.error && !result.error->empty() ? std::move(onToggle) : std::function<void()>()) {
        setObjectName(QStringLiteral("testResultRow"));
        setAccessibleName(QString::fromStdString(result.name));
        const bool dark = isDarkTheme();
        const QColor status = result.passed ? successColor(dark) : failureColor(dark);
        const QColor fill = result.passed ? pick(dark, 0xFF0D4A2D, 0xFFE8F5E8) : pick(dark, 0xFF442726, 0xFFFDE7E9);
        // A widget subclass needs this attribute for its style sheet background to be painted.
        setAttribute(Qt::WA_StyledBackground);
        // The selectors name the row, so the labels inside do not get a border of their own.
        setStyleSheet(QStringLiteral("TestResultRow, QWidget#testResultRow { background: %1; border: 1px solid %2; "
                                     "border-radius: 4px; }")
                          .arg(rgba(fill, 0.3), rgba(status, 0.2)));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        auto* disc = new GlyphDisc(result.passed ? glyph::kCheckMark : glyph::kClose, status, this);
        line->addWidget(disc);
        auto* name = new TextLabel(QString::fromStdString(result.name), this);
        name->setObjectName(QStringLiteral("testResultName"));
        name->setStyle(AppTextStyles::fluentBody(theme()));
        // The name takes the spare width and pushes the duration and the chevron to the right.
        line->addWidget(name, 1);
        const QString duration = TestResultsView::durationText(result);
        if (!duration.isEmpty()) {
            auto* ms = new TextLabel(duration, this);
            ms->setObjectName(QStringLiteral("testResultDuration"));
            ms->setStyle(AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF6A6A6A)));
            line->addWidget(ms);
        }
        if (onToggle_) {
            auto* chevron = new GlyphView(open ? glyph::kChevronDown : glyph::kChevronRight, 12, this);
            chevron->setObjectName(QStringLiteral("testResultChevron"));
            chevron->setColor(pick(dark, 0xFFB0B0B0, 0xFF605E5C));
            line->addWidget(chevron);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus);
        }
    }

protected:
    bool acceptsHover() const override { return static_cast<bool>(onToggle_); }
    void tapped(QMouseEvent*) override { activated(); }
    // Returns whether there was something to toggle; tapped() has no use for the answer.
    bool activated() override {
        if (!onToggle_) return false;
        // The row goes with the redraw that the toggle starts: run it after this event.
        postToEventLoop(onToggle_, parentWidget());
        return true;
    }

private:
    // A round status mark with a white glyph.
    class GlyphDisc : public QWidget {
    public:
        GlyphDisc(char32_t code, QColor color, QWidget* parent) : QWidget(parent), code_(code), color_(color) {
            setFixedSize(18, 18);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color_);
            painter.drawEllipse(QRectF(0, 0, 18, 18));
            // The glyph's box of 10 sits 4 in from each edge of the 18 wide disc.
            paintGlyph(painter, QRectF(4, 4, 10, 10), code_, Qt::white);
        }

    private:
        char32_t code_;
        QColor color_;
    };

    std::function<void()> onToggle_;
};

}  // namespace

TestResultsView::TestResultsView(std::vector<TestResult> results, TestSummary summary, QString title, QWidget* parent)
    : Themed<QWidget>(parent), results_(std::move(results)), summary_(summary), title_(std::move(title)) {
    setObjectName(QStringLiteral("testResultsView"));
    setAccessibleName(title_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout must be in place by now, since render() fetches it through layout() and fills it.
    render();
}

void TestResultsView::setResults(std::vector<TestResult> results, TestSummary summary) {
    results_ = std::move(results);
    summary_ = summary;
    render();
}

// Times below 1 ms give an empty string and the row then leaves the label out; 12 gives "12ms".
QString TestResultsView::durationText(const TestResult& result) {
    const auto ms = result.durationMs();
    return ms >= 1 ? QString::number(ms) + QStringLiteral("ms") : QString();
}

// Three of four reads "3/4 passed"; a total of 0 gives an empty text, and render() shows no badge.
QString TestResultsView::summaryText() const {
    if (summary_.total <= 0) return {};
    return QString::number(summary_.passed) + u'/' + QString::number(summary_.total) + QStringLiteral(" passed");
}

// Rows are created in the order of the results, so the position among the children found is the
// index of the test. Null comes back for an index out of range and while the placeholder is shown.
QWidget* TestResultsView::row(int index) const {
    const auto rows = body_ ? body_->findChildren<QWidget*>(QStringLiteral("testResultRow")) : QList<QWidget*>();
    return index >= 0 && index < rows.size() ? rows[index] : nullptr;
}

// The label exists only while its row is open, so null also means closed.
QWidget* TestResultsView::expandedMessage(int index) const {
    return body_ ? body_->findChild<QWidget*>(QStringLiteral("testResultMessage%1").arg(index)) : nullptr;
}

void TestResultsView::toggle(int index) {
    if (index < 0 || index >= rowCount()) return;
    const auto& error = results_[static_cast<std::size_t>(index)].error;
    // Rows without a message have nothing to open and never enter expanded_.
    if (!error || error->empty()) return;
    // If erase() removed the index, the row was open and is now closed; if it found nothing, the
    // row is opened. Other rows keep their state, so several can be open together.
    if (!expanded_.erase(index)) expanded_.insert(index);
    render();
}

void TestResultsView::render() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // takeAt() hands over the layout item, which is deleted here, but not the widget in it. The
    // widget is hidden at once, so it does not show through the new content, and deleted later,
    // when control is back in the event loop.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool dark = isDarkTheme();
    auto* top = header(title_, {}, theme(), this);
    // The title stands alone here, so the empty detail label is hidden and takes no room in the
    // row.
    if (auto* detail = top->findChild<TextLabel*>(QStringLiteral("scriptViewDetail"))) detail->hide();
    if (summary_.total > 0) {
        const QColor tone = summaryIsSuccess() ? successColor(dark) : failureColor(dark);
        auto* badge = new QWidget(top);
        badge->setObjectName(QStringLiteral("testSummaryBadge"));
        badge->setAccessibleName(summaryText());
        badge->setAttribute(Qt::WA_StyledBackground);
        badge->setStyleSheet(
            QStringLiteral("QWidget#testSummaryBadge { background: %1; border-radius: 4px; }").arg(rgba(tone, 0.15)));
        auto* inner = new QHBoxLayout(badge);
        inner->setContentsMargins(6, 2, 6, 2);
        inner->setSpacing(4);
        auto* mark = new GlyphView(summaryIsSuccess() ? glyph::kCompleted : glyph::kClose, 12, badge);
        mark->setObjectName(QStringLiteral("testSummaryGlyph"));
        mark->setColor(tone);
        inner->addWidget(mark);
        auto* text = new TextLabel(summaryText(), badge);
        text->setObjectName(QStringLiteral("testSummaryText"));
        auto style = AppTextStyles::fluentCaption(theme(), tone);
        style.weight = 600;
        text->setStyle(style);
        inner->addWidget(text);
        top->layout()->addWidget(badge);
    }
    column->addWidget(top);

    if (results_.empty()) {
        // The placeholder goes straight into the column, with no scroll area. The stretches at its
        // top and bottom keep it in the middle of the height.
        body_ = new QWidget(this);
        body_->setObjectName(QStringLiteral("testResultsEmpty"));
        auto* empty = new QVBoxLayout(body_);
        empty->addStretch(1);
        auto* icon = new GlyphView(glyph::kCompleted, 40, body_);
        QColor grey = pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
        grey.setAlphaF(0.5);
        icon->setColor(grey);
        empty->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = new TextLabel(QStringLiteral("No tests run"), body_);
        title->setStyle(AppTextStyles::fluentBody(theme()));
        title->setAlignment(Qt::AlignHCenter);
        empty->addWidget(title);
        auto* hint = new TextLabel(QStringLiteral("Test results will appear here"), body_);
        hint->setStyle(AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF9D9D9D, 0xFF6A6A6A)));
        hint->setAlignment(Qt::AlignHCenter);
        empty->addWidget(hint);
        empty->addStretch(1);
        column->addWidget(body_, 1);
        return;
    }
    // Has no parent yet; scrolling() passes it to the scroll area at the end.
    body_ = new QWidget;
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(10, 0, 10, 10);
    rows->setSpacing(4);
    // A posted toggle may run after the view is gone; the guarded pointer is null by then and the
    // call is skipped.
    QPointer<TestResultsView> self(this);
    for (int i = 0; i < rowCount(); ++i) {
        const TestResult& r = results_[static_cast<std::size_t>(i)];
        // expanded_ holds indices and outlives a change of results, so an index may now belong to
        // a test without a message. The error is tested again because it is dereferenced below.
        const bool open = expanded_.contains(i) && r.error && !r.error->empty();
        rows->addWidget(new TestResultRow(
            r, open,
            [self, i] {
                if (self) self->toggle(i);
            },
            body_));
        if (!open) continue;
        auto* message = new QLabel(QString::fromStdString(*r.error), body_);
        // The number in the name is what expandedMessage() searches by.
        message->setObjectName(QStringLiteral("testResultMessage%1").arg(i));
        message->setAccessibleName(message->text());
        // Left to detect the format itself, the label could take a message such as "expected
        // <b>x</b>" for rich text and swallow the tags.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono(QStringLiteral("Consolas"));
        // The hint picks another fixed-width font where Consolas is not installed.
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(12);
        message->setFont(mono);
        message->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                           "padding: 6px; margin-left: 26px; }")
                .arg(failureColor(dark).name(), rgba(pick(dark, 0xFF442726, 0xFFFDE7E9), 0.6),
                     rgba(failureColor(dark), 0.4)));
        rows->addWidget(message);
    }
    // Keeps a few rows together at the top instead of spreading them over the height.
    rows->addStretch(1);
    column->addWidget(scrolling(body_, this), 1);
}

}  // namespace tolvo
