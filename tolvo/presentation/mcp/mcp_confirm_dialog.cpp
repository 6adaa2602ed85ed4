#include "presentation/mcp/mcp_confirm_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "common/text/visible.h"
#include "core/event_loop.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_open.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {
namespace {

using mcp::McpConfirmationResponse;

// The tinted box that names the tool.
class ShadedBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = isDarkTheme() ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

QFont monospace() {
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(12 * 0.75);
    font.setPixelSize(12);
    return font;
}

// A count with its thousands grouped: "10,000".
QString grouped(qsizetype n) {
    QString digits = QString::number(n);
    for (auto at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

// `text` with each long run of blanks drawn as what it is ("⟨10,000 spaces⟩"): blanks show
// nothing, and a line that hides its code behind a screen of them must not look like it ends.
QString withBlankRunsShown(const QString& text) {
    constexpr qsizetype kLongRun = 16;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] == c) ++end;
        const auto run = end - i;
        if (run >= kLongRun) {
            out += QStringLiteral("\u27E8") + grouped(run) +
                   (c == QLatin1Char(' ') ? QStringLiteral(" spaces") : QStringLiteral(" tabs")) +
                   QStringLiteral("\u27E9");
        } else {
            out += text.mid(i, run);
        }
        i = end;
    }
    return out;
}

QColor accentOf(const QWidget* widget) {
    return themeManagerOf(widget).accentColor().normal;
}

}  // namespace

McpConfirmDialog::McpConfirmDialog(mcp::McpConfirmationRequest request, TimerFactory& timers, QWidget* parent)
    : ContentDialog(QStringLiteral("MCP Tool Confirmation"), parent),
      request_(std::move(request)),
      timers_(timers),
      remaining_(request_.timeoutSeconds) {
    setObjectName(QStringLiteral("mcpConfirmDialog"));
    setAccessibleName(QStringLiteral("MCP Tool Confirmation"));
    setBarrierDismissible(false);
    useOwnTitleBar();

    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleBar_ = new DialogTitleBar(
        QStringLiteral("MCP Tool Confirmation"), [this] { finish(McpConfirmationResponse::denied); }, nullptr, body);
    titleBar_->setObjectName(QStringLiteral("mcpConfirmTitleBar"));
    if (auto* close = titleBar_->closeButton()) {
        close->setObjectName(QStringLiteral("mcpConfirmClose"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    column->addWidget(titleBar_);

    auto* content = new QWidget(body);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(20, 16, 20, 8);
    inner->setSpacing(12);

    auto* heading = new QWidget(content);
    auto* headingRow = rowOf(heading, 10);
    auto* icon = new GlyphView(glyph::kShield, 20, heading);
    icon->setObjectName(QStringLiteral("mcpConfirmIcon"));
    headingRow->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new TextLabel(QString::fromStdString(common::withControlsShown(request_.title)), heading);
    title->setObjectName(QStringLiteral("mcpConfirmActionTitle"));
    title->setAccessibleName(title->text());
    headingRow->addWidget(title, 1);
    inner->addWidget(heading);

    auto* description =
        new WrapAnywhereLabel(QString::fromStdString(common::withControlsShown(request_.description, true)), content);
    description->setObjectName(QStringLiteral("mcpConfirmDescription"));
    description->setAccessibleName(description->text());
    // However long the description, the dialog fits the screen: the description scrolls, a word
    // too long for a line (a URL) breaks inside, and what follows it stays in view. It is taken by
    // Tab so that the keyboard scrolls it to its end too; its ring shows where the keyboard is.
    const auto* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 800;
    auto* descriptionScroll =
        new ScrollingText(description, std::max(120, available / 3), ScrollingText::Focus::always, content);
    descriptionScroll->setObjectName(QStringLiteral("mcpConfirmDescriptionScroll"));
    descriptionScroll->setAccessibleName(QStringLiteral("Description"));
    descriptionScroll->setStyleSheet(
        QStringLiteral("QScrollArea#mcpConfirmDescriptionScroll { border: 1px solid transparent; border-radius: 4px; }"
                       "QScrollArea#mcpConfirmDescriptionScroll:focus { border: 1px solid %1; }")
            .arg(accentOf(this).name()));
    inner->addWidget(descriptionScroll);
    addBlocks(content, inner);

    auto* toolBox = new ShadedBox(content);
    toolBox->setObjectName(QStringLiteral("mcpConfirmToolBox"));
    auto* toolRow = rowOf(toolBox, 8);
    toolRow->setContentsMargins(10, 8, 10, 8);
    auto* toolIcon = new GlyphView(glyph::kCode, 14, toolBox);
    toolRow->addWidget(toolIcon);
    auto* toolName = new QLabel(
        QStringLiteral("Tool: ") + QString::fromStdString(common::withControlsShown(request_.toolName)), toolBox);
    toolName->setObjectName(QStringLiteral("mcpConfirmToolName"));
    toolName->setAccessibleName(toolName->text());
    toolName->setFont(monospace());
    toolName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    toolRow->addWidget(toolName, 1);
    inner->addWidget(toolBox);

    auto* timerRow = new QWidget(content);
    auto* timerLayout = rowOf(timerRow, 6);
    auto* clock = new GlyphView(glyph::kClock, 12, timerRow);
    timerLayout->addWidget(clock);
    countdownLabel_ = new TextLabel(QString(), timerRow);
    countdownLabel_->setObjectName(QStringLiteral("mcpConfirmCountdown"));
    timerLayout->addWidget(countdownLabel_, 1);
    inner->addWidget(timerRow);
    column->addWidget(content);

    auto* actions = new QWidget(body);
    auto* actionRow = rowOf(actions, 8);
    actionRow->setContentsMargins(20, 8, 20, 16);
    actionRow->addStretch(1);
    deny_ = makeButton(
        QStringLiteral("Deny"), ButtonVariant::secondary, ButtonSize::medium,
        [this] { finish(McpConfirmationResponse::denied); }, std::nullopt, actions);
    deny_->setObjectName(QStringLiteral("mcpConfirmDeny"));
    deny_->setAccessibleName(QStringLiteral("Deny"));
    allow_ = makeButton(
        QStringLiteral("Allow"), ButtonVariant::primary, ButtonSize::medium,
        [this] { finish(McpConfirmationResponse::approved); }, std::nullopt, actions);
    allow_->setObjectName(QStringLiteral("mcpConfirmAllow"));
    allow_->setAccessibleName(QStringLiteral("Allow"));
    actionRow->addWidget(deny_);
    actionRow->addWidget(allow_);
    column->addWidget(actions);
    setContent(body);

    restyled_ = {icon, title, description, toolIcon, toolName, clock};
    refreshCountdown();
    onThemeChanged();
}

// Each text the question shows whole (a script): its heading, then the text as written, every
// invisible character shown as an escape, in a box that scrolls through all of it.
void McpConfirmDialog::addBlocks(QWidget* content, QVBoxLayout* column) {
    constexpr int kShownLines = 14;
    for (std::size_t i = 0; i < request_.blocks.size(); ++i) {
        const auto& block = request_.blocks[i];
        const auto suffix = QString::number(i);
        auto* heading = new TextLabel(QString::fromStdString(common::withControlsShown(block.heading)), content);
        heading->setObjectName(QStringLiteral("mcpConfirmBlockHeading") + suffix);
        heading->setAccessibleName(heading->text());
        column->addWidget(heading);
        auto* frame = new ShadedBox(content);
        frame->setObjectName(QStringLiteral("mcpConfirmBlockFrame") + suffix);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(8, 6, 4, 6);
        auto* text = new QPlainTextEdit(frame);
        text->setObjectName(QStringLiteral("mcpConfirmBlock") + suffix);
        text->setAccessibleName(heading->text());
        text->setReadOnly(true);
        // Read by the keyboard as well: the arrows, Page Down and Ctrl+End go through all of it.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QObject::connect(text, &QPlainTextEdit::cursorPositionChanged, text, [text] { text->ensureCursorVisible(); });
        text->setTabChangesFocus(true);
        text->setFrameShape(QFrame::NoFrame);
        // Lines as written, never wrapped: one line longer than the box (a screen of blanks, then
        // code) scrolls sideways, where a wrapped one would hide its end below the box.
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text->setFont(monospace());
        text->viewport()->setAutoFillBackground(false);
        text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        text->setPlainText(withBlankRunsShown(QString::fromStdString(common::withControlsShown(block.text, true))));
        const auto lines = std::min(kShownLines, std::max(3, static_cast<int>(text->document()->blockCount())));
        text->setFixedHeight(QFontMetrics(text->font()).lineSpacing() * lines + 10 +
                             text->horizontalScrollBar()->sizeHint().height());
        frameLayout->addWidget(text);
        column->addWidget(frame);
        blockHeadings_.push_back(heading);
        blockTexts_.push_back(text);
    }
}

McpConfirmDialog::~McpConfirmDialog() {
    countdown_.reset();
}

QWidget* McpConfirmDialog::closeButton() const {
    return titleBar_->closeButton();
}

void McpConfirmDialog::reject() {
    if (closed_) {
        ContentDialog::reject();
        return;
    }
    finish(McpConfirmationResponse::denied);
}

void McpConfirmDialog::showEvent(QShowEvent* event) {
    ContentDialog::showEvent(event);
    // A key pressed out of habit (Enter, Space) must never allow: the focus starts on Deny, and
    // Esc denies as well; only a deliberate press of Allow approves.
    deny_->setFocus(Qt::OtherFocusReason);
    // The countdown starts when the user can see the question.
    if (!countdown_ && !closed_) countdown_ = timers_.startRepeating(std::chrono::seconds(1), [this] { tick(); });
}

void McpConfirmDialog::tick() {
    if (closed_) return;
    if (remaining_ > 1) {
        --remaining_;
        refreshCountdown();
        return;
    }
    finish(McpConfirmationResponse::timedOut);
}

void McpConfirmDialog::finish(McpConfirmationResponse response) {
    if (closed_) return;
    closed_ = true;
    if (countdown_) countdown_->stop();
    response_ = response;
    closeWith(response == McpConfirmationResponse::approved);
}

void McpConfirmDialog::refreshCountdown() {
    countdownLabel_->setText(QStringLiteral("Auto-denies in %1s").arg(remaining_));
    countdownLabel_->setAccessibleName(countdownLabel_->text());
}

void McpConfirmDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    if (restyled_.size() < 6) return;
    auto& t = theme();
    const auto secondary = AppTextStyles::secondaryText(t);
    static_cast<GlyphView*>(restyled_[0])->setColor(accentOf(this));
    static_cast<TextLabel*>(restyled_[1])->setStyle(AppTextStyles::fluentBodyStrong(t));
    restyleLabel(static_cast<QLabel*>(restyled_[2]), secondary);
    static_cast<GlyphView*>(restyled_[3])->setColor(secondary.color);
    auto* tool = static_cast<QLabel*>(restyled_[4]);
    QPalette palette = tool->palette();
    palette.setColor(QPalette::WindowText, AppTextStyles::fluentBody(t).color);
    tool->setPalette(palette);
    tool->setFont(monospace());
    static_cast<GlyphView*>(restyled_[5])->setColor(secondary.color);
    countdownLabel_->setStyle(AppTextStyles::fluentCaption(t, secondary.color));
    for (auto* heading : blockHeadings_) heading->setStyle(AppTextStyles::fluentCaption(t, secondary.color));
    for (auto* text : blockTexts_) {
        QPalette shown = text->palette();
        shown.setColor(QPalette::Text, AppTextStyles::fluentBody(t).color);
        text->setPalette(shown);
        text->setFont(monospace());
    }
}

void McpConfirmDialog::open(const mcp::McpConfirmationRequest& request, TimerFactory& timers, QWidget* parent,
                            std::function<void(mcp::McpConfirmationResponse)> answered) {
    // Never a nested event loop: the answer of a dialog below another one reaches its agent
    // when it is given (its countdown runs out), not once every dialog above it has closed.
    auto pending = std::make_shared<std::function<void(McpConfirmationResponse)>>(std::move(answered));
    const auto give = [pending](McpConfirmationResponse response) {
        if (!*pending) return;
        const auto once = std::move(*pending);
        *pending = nullptr;
        once(response);
    };
    auto* dialog = new McpConfirmDialog(request, timers, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, give] {
        give(dialog->response().value_or(McpConfirmationResponse::denied));
        dialog->deleteLater();
    });
    // A window that went while the question was open gave no answer: the agent is denied.
    QObject::connect(dialog, &QObject::destroyed, [give] { give(McpConfirmationResponse::denied); });
    openModalDialog(*dialog);
}

WindowConfirmationPresenter::WindowConfirmationPresenter(std::function<QWidget*()> window, TimerFactory& timers)
    : window_(std::move(window)), timers_(timers) {}

Future<mcp::McpConfirmationResponse> WindowConfirmationPresenter::present(const mcp::McpConfirmationRequest& request) {
    if (!window_ || !window_()) return makeReadyFuture(McpConfirmationResponse::mainAppUnresponsive);
    Promise<McpConfirmationResponse> answer;
    // Shown from the event loop's next turn, after the window has drawn, never from inside the
    // dispatch that asked.
    postToEventLoop([this, answer, request] {
        QPointer<QWidget> window = window_ ? window_() : nullptr;
        if (!window) {
            answer.resolve(McpConfirmationResponse::mainAppUnresponsive);
            return;
        }
        try {
            McpConfirmDialog::open(request, timers_, window,
                                   [answer](McpConfirmationResponse response) { answer.resolve(response); });
        } catch (...) {
            answer.resolve(McpConfirmationResponse::mainAppUnresponsive);
        }
    });
    return answer.future();
}

}  // namespace tolvo
