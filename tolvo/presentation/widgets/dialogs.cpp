/*
 * Builds and runs the application's confirmation dialogs, along with a title bar and a danger
 * block for larger pages. ContentDialog supplies the frame: it covers its parent's window, paints
 * the dimming and the panel, and keeps the user's answer, which stays empty unless a button goes
 * through closeWith(). The static show() functions fill such a frame, block in exec() and turn the
 * answer into a callback or a return value. Both exec() and openModalDialog() consult one
 * process-wide driver, which replaces the real modal run when set. Colours and sizes are applied
 * again from onThemeChanged() and fitPanel() whenever theme or zoom changes.
 */
#include "presentation/widgets/dialogs.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/modal_open.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/scrolling_text.h"

namespace tolvo {
namespace {

// Room kept on each side of the panel, which the shadows are painted into. It is the outer
// layout's margin, and fitPanel() takes it off twice, so both uses must stay the same value.
constexpr int kShadowMargin = 16;
constexpr int kMaxDialogWidth = 400;
constexpr int kMinDialogWidth = 340;

// The one driver shared by exec() and openModalDialog(), created on first use. An empty function
// means that dialogs run for real.
ModalDialogs::Driver& driver() {
    static ModalDialogs::Driver d;
    return d;
}

// A paragraph in a kit style that wraps.
QLabel* paragraph(const QString& text, const TextStyle& style, QWidget* parent, Qt::TextFormat format = Qt::PlainText) {
    auto* label = new QLabel(text, parent);
    // Plain text by default, so that markup in a message or a name is shown as typed. A caller
    // that asks for rich text has to escape what it inserts.
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setFont(style.font());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    return label;
}

// The button starts as a child of the dialog; addAction() moves it into the action row later.
ButtonWidget* dialogButton(QWidget* parent, const QString& text, ButtonVariant variant, std::function<void()> onPressed,
                           std::optional<char32_t> icon = std::nullopt, bool autofocus = false) {
    ButtonProps props;
    props.text = text;
    props.variant = variant;
    props.onPressed = std::move(onPressed);
    props.icon = icon;
    props.autofocus = autofocus;
    return new ButtonWidget(std::move(props), parent);
}

}  // namespace

// Passing an empty driver brings back real modal running.
void ModalDialogs::setDriver(Driver d) {
    driver() = std::move(d);
}

// With a driver set, the dialog is shown, handed over and, if still visible afterwards, rejected,
// so the call always ends with it closed or deleted.
int ModalDialogs::exec(QDialog& dialog) {
    if (!driver()) return dialog.exec();
    // The driver runs the event loop: what it lets happen may delete the dialog, as an event
    // does under exec().
    const QPointer<QDialog> open(&dialog);
    dialog.show();
    driver()(dialog);
    // The reference must not be touched once the dialog is deleted, so this check comes before
    // isVisible() and result().
    if (!open) return QDialog::Rejected;
    // reject() sets the result but not a ContentDialog's answer, which is how "closed without an
    // answer" stays distinct from Cancel.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

namespace {
// Name of the dynamic property through which leaveOpenAfterDriver() tells openModalDialog() to
// skip its closing step.
constexpr const char* kLeftOpen = "tolvoDialogLeftOpen";
}

// Without a driver this returns at once with the dialog open, unlike exec(), so the caller must
// keep the dialog alive. With one, it returns after the driver has finished.
void openModalDialog(QDialog& dialog) {
    if (!driver()) {
        dialog.open();
        return;
    }
    const QPointer<QDialog> shown(&dialog);
    dialog.show();
    driver()(dialog);
    // The order matters: the pointer is tested first, because the other two conditions read the
    // dialog.
    if (!shown || !dialog.isVisible() || dialog.property(kLeftOpen).toBool()) return;
    dialog.reject();
}

// Has to be called before the driver returns, since the property is read right after that.
// ModalDialogs::exec() ignores it and closes the dialog all the same.
void leaveOpenAfterDriver(QDialog& dialog) {
    dialog.setProperty(kLeftOpen, true);
}

ContentDialog::ContentDialog(const QString& title, QWidget* parent) : Themed<QDialog>(parent) {
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Lets the window below show through the barrier and around the panel's rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // The dialog covers its window (the barrier) and centres its panel in it.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    panel_ = new QWidget(this);
    // The panel sits in the middle cell of a three by three grid; the empty rows and columns 0 and
    // 2 share the spare space equally, which centres it.
    outer->addWidget(panel_, 1, 1);
    outer->setRowStretch(0, 1);
    outer->setRowStretch(2, 1);
    outer->setColumnStretch(0, 1);
    outer->setColumnStretch(2, 1);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* titleLabel = new QLabel(title, panel_);
    // onThemeChanged() and useOwnTitleBar() find the label by this name, so it must change in all
    // three places together.
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    body_ = new QWidget(panel_);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body_);
    column->addSpacing(12);
    actions_ = new QWidget(panel_);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch comes first, so buttons added later line up at the right edge.
    row->addStretch(1);
    column->addWidget(actions_);
    // Called from a constructor, this runs ContentDialog's own version even for a subclass. A
    // subclass must therefore style its own controls at the end of its constructor.
    onThemeChanged();
    // A zoom of the running window resizes the panel as well, whatever a dialog's own reaction.
    new ThemeFollower(this, [this] { fitPanel(); });
    // The dialog does not cover a window yet, so this first fit uses the unrestricted sizes;
    // showEvent() fits again.
    fitPanel();
}

// The body takes ownership. A second call adds its widget below the first instead of replacing it.
void ContentDialog::setContent(QWidget* content) {
    content->setParent(body_);
    body_->layout()->addWidget(content);
}

// Buttons appear from left to right in the order they are added, and the row owns them.
void ContentDialog::addAction(QWidget* button) {
    button->setParent(actions_);
    actions_->layout()->addWidget(button);
}

// A fixed size takes precedence over setPanelWidths(), whichever of the two was called last.
void ContentDialog::setPanelSize(const QSize& size) {
    panelSize_ = size;
    fitPanel();
}

void ContentDialog::setPanelWidths(int minimum, int maximum) {
    // A maximum below the minimum is raised to it: 500 and 400 become 500 and 500.
    panelWidths_ = std::pair{minimum, std::max(minimum, maximum)};
    fitPanel();
}

// Recomputes the panel's limits from the stored unzoomed sizes, so repeated calls do not add up.
// It reads the dialog's current size, which must therefore be set before the call once the dialog
// covers a window.
void ContentDialog::fitPanel() {
    // The sizes are those of text at its first size: a zoomed-in text takes the panel with it.
    const auto zoomed = [this](int length) { return zoomedLength(theme(), length); };
    if (!panelSize_) {
        const auto [minimum, maximum] = panelWidths_.value_or(std::pair{kMinDialogWidth, kMaxDialogWidth});
        int least = zoomed(minimum);
        // In a window 300 wide at the first zoom, the usual minimum of 340 drops to 300 - 2 * 16 =
        // 268. The lower bound of 0 keeps a very narrow window from giving a negative width.
        if (coversWindow_) least = std::min(least, std::max(0, width() - 2 * kShadowMargin));
        panel_->setMinimumWidth(least);
        panel_->setMaximumWidth(std::max(least, zoomed(maximum)));
        return;
    }
    QSize size(zoomed(panelSize_->width()), zoomed(panelSize_->height()));
    // Each side is limited separately: an 800 by 600 panel in a 700 by 500 window becomes 668 by
    // 468.
    if (coversWindow_) size = size.boundedTo(this->size() - QSize(2 * kShadowMargin, 2 * kShadowMargin));
    panel_->setFixedSize(size);
}

// Besides the title and padding, this removes the gap above the action row and hides the row
// itself, so buttons passed to addAction() will not be seen in such a dialog.
void ContentDialog::useOwnTitleBar() {
    if (auto* title = findChild<QLabel*>(QStringLiteral("dialogTitle"))) title->hide();
    auto* column = static_cast<QVBoxLayout*>(panel_->layout());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // spacerItem() is null for the items that hold widgets, so only the fixed gap added in the
    // constructor is collapsed.
    for (int i = 0; i < column->count(); ++i)
        if (QSpacerItem* spacer = column->itemAt(i)->spacerItem()) spacer->changeSize(0, 0);
    actions_->hide();
}

// The answer is stored before done(), because done() ends exec() and notifies listeners, who may
// read it straight away.
void ContentDialog::closeWith(bool answer) {
    answer_ = answer;
    done(answer ? QDialog::Accepted : QDialog::Rejected);
}

void ContentDialog::onThemeChanged() {
    const FluentTheme t = theme().isDark() ? theme().generateDarkTheme() : theme().generateLightTheme();
    if (auto* title = findChild<QLabel*>(QStringLiteral("dialogTitle"))) {
        title->setFont(t.dialogTitle.font());
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, t.dialogTitle.color);
        title->setPalette(p);
    }
    // Drop-downs, check boxes, menus and scroll bars that a dialog leaves to the platform are drawn
    // in the theme's colours too.
    panel_->setStyleSheet(themedControlsCss(theme().isDark(), theme().accentColor().normal.name()));
    update();
}

void ContentDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const FluentTheme t = theme().isDark() ? theme().generateDarkTheme() : theme().generateLightTheme();
    // Only a dialog with a parent dims its surroundings; without one the area around the panel
    // stays transparent.
    if (coversWindow_) painter.fillRect(rect(), t.dialogBarrier);
    const QRectF panel(panel_->geometry());
    // Each call takes a single shadow, so the panel's box is drawn twice to get both the wide and
    // the near one.
    paintBox(painter, panel, t.dialogCornerRadius, t.dialogFill, t.dialogBorder, t.dialogBorderWidth,
             BoxShadow{t.dialogShadowWide, {0, 8}, 16});
    paintBox(painter, panel, t.dialogCornerRadius, t.dialogFill, t.dialogBorder, t.dialogBorderWidth,
             BoxShadow{t.dialogShadowNear, {0, 2}, 4});
}

void ContentDialog::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        coversWindow_ = true;
        // A panel taller or wider than the window would hold the dialog bigger than the window:
        // it is let go first and fitted to the window below.
        panel_->setMinimumSize(0, 0);
        // Recalculates the layout immediately, so that the old minimum size no longer holds when
        // setGeometry() shrinks the dialog to its window.
        layout()->invalidate();
        layout()->activate();
        setGeometry(owner->geometry());
    }
    // Must follow setGeometry(), as the limits come from the dialog's new width and height.
    fitPanel();
    QDialog::showEvent(event);
    // The keyboard comes with the dialog: its window is made the active one and, unless a control
    // asked for the focus, the first control in the Tab order takes it.
    QTimer::singleShot(0, this, [this] {
        // The timer fires on a later pass of the event loop, when the dialog may already be
        // closed.
        if (!isVisible()) return;
        activateWindow();
        // focusWidget() is already set when a control called setFocus() before the dialog was
        // shown, as the confirmation field does; that choice is kept.
        if (!focusWidget()) focusNextPrevChild(true);
    });
}

void ContentDialog::mousePressEvent(QMouseEvent* event) {
    // The shadow margin around the panel counts as outside. reject() leaves the answer empty, so
    // the caller sees neither yes nor no.
    if (!panel_->geometry().contains(event->position().toPoint()) && barrierDismissible_) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

// --- CommonActionDialog

void CommonActionDialog::show(QWidget* parent, ActionDialogArgs args) {
    ModalDialog<ContentDialog> dialog(args.title, parent);
    // The button handlers keep this raw pointer; the buttons belong to the dialog and go with it.
    auto* d = dialog.get();
    d->setObjectName(QStringLiteral("commonActionDialog"));
    d->setAccessibleName(args.title);
    d->setBarrierDismissible(args.barrierDismissible);
    // Custom content wins over the message, which is then not shown at all.
    if (args.customContent) {
        d->setContent(args.customContent);
    } else {
        d->setContent(paragraph(args.message, AppTextStyles::fluentBody(d->theme()), d));
    }
    auto* negative = dialogButton(d, args.negativeButtonText, ButtonVariant::secondary, [d] { d->closeWith(false); });
    negative->setObjectName(QStringLiteral("commonActionNegative"));
    auto* positive = dialogButton(d, args.positiveButtonText, args.positiveButtonVariant, [d] { d->closeWith(true); });
    positive->setObjectName(QStringLiteral("commonActionPositive"));
    d->addAction(negative);
    d->addAction(positive);
    dialog.exec();
    // A parent that went while the dialog was open takes the question with it: no action runs.
    if (!dialog) return;
    // An empty answer equals neither true nor false, so closing by the barrier runs neither
    // action.
    if (dialog->answer() == true && args.onPositivePressed) args.onPositivePressed();
    if (dialog->answer() == false && args.onNegativePressed) args.onNegativePressed();
}

// --- CommonDeletionDialog

std::optional<bool> CommonDeletionDialog::show(QWidget* parent, const QString& title, const QString& content,
                                               const QString& deleteText, AsyncAction onConfirmAsync) {
    // With an asynchronous action the dialog stays open until it reports success; otherwise the
    // dialog closes on the press and the caller does the deleting.
    if (onConfirmAsync) {
        ModalDialog<AsyncDeletionDialog> dialog(title, content, deleteText, std::move(onConfirmAsync), parent);
        dialog.exec();
        return dialog ? dialog->answer() : std::nullopt;
    }
    ModalDialog<ContentDialog> dialog(title, parent);
    auto* d = dialog.get();
    d->setObjectName(QStringLiteral("commonDeletionDialog"));
    d->setAccessibleName(title);
    d->setContent(paragraph(content, AppTextStyles::fluentBody(d->theme()), d));
    // Cancel asks for the focus, so that a key pressed too early does not land on the delete
    // button.
    auto* cancel = dialogButton(
        d, QStringLiteral("Cancel"), ButtonVariant::secondary, [d] { d->closeWith(false); }, std::nullopt,
        /*autofocus=*/true);
    cancel->setObjectName(QStringLiteral("commonDeletionCancel"));
    auto* confirm = dialogButton(
        d, deleteText, ButtonVariant::danger, [d] { d->closeWith(true); }, glyph::kDelete);
    confirm->setObjectName(QStringLiteral("commonDeletionConfirm"));
    d->addAction(cancel);
    d->addAction(confirm);
    dialog.exec();
    return dialog ? dialog->answer() : std::nullopt;
}

AsyncDeletionDialog::AsyncDeletionDialog(const QString& title, const QString& content, const QString& deleteText,
                                         AsyncAction onConfirmAsync, QWidget* parent)
    : ContentDialog(title, parent), deleteText_(deleteText), onConfirmAsync_(std::move(onConfirmAsync)) {
    setObjectName(QStringLiteral("commonDeletionDialog"));
    setAccessibleName(title);
    // What is deleted may be named at any length (an agent names it): the text scrolls to its end.
    auto* text = new WrapAnywhereLabel(content);
    text->setObjectName(QStringLiteral("commonDeletionMessage"));
    text->setAccessibleName(content);
    const auto style = AppTextStyles::fluentBody(theme());
    text->setFont(style.font());
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, style.color);
    text->setPalette(palette);
    const auto* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // The message gets a third of the screen height but at least 120: a height of 1080 gives 360,
    // one of 300 gives 120. The fallback of 800 gives 266.
    const int available = screen ? screen->availableGeometry().height() : 800;
    auto* scroll = new ScrollingText(text, std::max(120, available / 3), ScrollingText::Focus::whenItScrolls, this);
    scroll->setObjectName(QStringLiteral("commonDeletionMessageScroll"));
    scroll->setAccessibleName(QStringLiteral("Message"));
    setContent(scroll);
    // Both buttons are made without handlers; refreshButtons() installs them and so must run after
    // both exist.
    cancel_ = dialogButton(this, QStringLiteral("Cancel"), ButtonVariant::secondary, {}, std::nullopt, true);
    cancel_->setObjectName(QStringLiteral("commonDeletionCancel"));
    delete_ = dialogButton(this, deleteText_, ButtonVariant::danger, {});
    delete_->setObjectName(QStringLiteral("commonDeletionConfirm"));
    addAction(cancel_);
    addAction(delete_);
    refreshButtons();
}

// Brings both buttons in line with isDeleting_. Cancel is disabled during the deletion, so the
// answer cannot become false while the action is still running.
void AsyncDeletionDialog::refreshButtons() {
    ButtonProps cancel = cancel_->props();
    cancel.isDisabled = isDeleting_;
    cancel.onPressed = [this] { closeWith(false); };
    cancel_->setProps(cancel);
    ButtonProps del = delete_->props();
    del.isLoading = isDeleting_;
    del.onPressed = [this] { handleDelete(); };
    delete_->setProps(del);
}

void AsyncDeletionDialog::handleDelete() {
    // A second press must not start the action again.
    if (isDeleting_) return;
    isDeleting_ = true;
    refreshButtons();
    // The action may report after the dialog has been deleted, so the callback holds a guarded
    // pointer instead of `this`.
    QPointer<AsyncDeletionDialog> self(this);
    onConfirmAsync_([self](bool succeeded) {
        // A dialog closed in the meantime keeps its empty answer, even if the deletion then
        // succeeds.
        if (!self || !self->isVisible()) return;
        if (succeeded) {
            self->closeWith(true);
            return;
        }
        // After a failure the dialog stays open with both buttons usable, so the user can try
        // again or cancel. An action that never reports leaves it in the loading state.
        self->isDeleting_ = false;
        self->refreshButtons();
    });
}

// --- TypeToConfirmDeletionDialog

TypeToConfirmDeletionDialog::TypeToConfirmDeletionDialog(TypeToConfirmArgs args, QWidget* parent)
    : ContentDialog(args.title, parent), args_(std::move(args)) {
    const auto& t = theme();
    const bool dark = t.isDark();
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The label is rich text for the bold name, so the name is escaped: an item called <b> is
    // shown literally.
    const QString intro = QStringLiteral("You are about to delete <span style=\"font-weight:600\">\"%1\"</span>")
                              .arg(args_.itemName.toHtmlEscaped());
    column->addWidget(paragraph(intro, AppTextStyles::fluentBody(t), content, Qt::RichText));
    column->addSpacing(16);
    column->addWidget(
        paragraph(args_.warningMessage, AppTextStyles::fluentBody(t, pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), content));
    column->addSpacing(8);
    column->addWidget(paragraph(QStringLiteral("This action cannot be undone."),
                                AppTextStyles::fluentBody(t, pick(dark, 0xFFFF6B6B, 0xFFD13438)).withWeight(600),
                                content));
    column->addSpacing(24);
    column->addWidget(paragraph(QStringLiteral("Type \"%1\" to confirm:").arg(args_.confirmWord),
                                AppTextStyles::fluentCaption(t, pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), content));
    column->addSpacing(8);
    input_ = new QLineEdit(content);
    input_->setObjectName(QStringLiteral("confirmDeletionInput"));
    input_->setAccessibleName(QStringLiteral("Type \"%1\" to confirm").arg(args_.confirmWord));
    input_->setPlaceholderText(args_.confirmWord);
    input_->setFont(AppTextStyles::fluentBody(t).font());
    column->addWidget(input_);
    setContent(content);

    addAction(dialogButton(this, QStringLiteral("Cancel"), ButtonVariant::secondary, [this] { closeWith(false); }));
    delete_ = dialogButton(
        this, QStringLiteral("Delete"), ButtonVariant::danger, [this] { closeWith(true); }, glyph::kDelete);
    addAction(delete_);
    connect(input_, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        // Return follows the same rule as the delete button and does nothing until the word
        // matches.
        if (isConfirmed_) closeWith(true);
    });
    input_->setFocus();
    onTextChanged();
    // Needed as well as the call above: with a word such as "delete" the empty field does not
    // match, isConfirmed_ does not change, and onTextChanged() returns before styling.
    styleInput();
}

void TypeToConfirmDeletionDialog::onTextChanged() {
    // Outer spaces are dropped from the typed text only, so " Delete " matches "delete" when case
    // is ignored, while a confirm word with outer spaces could never match.
    const QString typed = input_->text().trimmed();
    const bool matches =
        args_.caseSensitive ? typed == args_.confirmWord : typed.toLower() == args_.confirmWord.toLower();
    ButtonProps props = delete_->props();
    props.isDisabled = !matches;
    delete_->setProps(props);
    // The style sheet is rebuilt only when the state flips, not on every keystroke.
    if (matches == isConfirmed_) return;
    isConfirmed_ = matches;
    styleInput();
}

void TypeToConfirmDeletionDialog::styleInput() {
    const bool dark = theme().isDark();
    const QColor border = isConfirmed_ ? pick(dark, 0xFFFF6B6B, 0xFFD13438) : pick(dark, 0xFF505050, 0xFFE1DFDD);
    const QColor text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A);
    const QColor fill = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
    input_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 5px 8px; "
                                         "color: %2; background: %3; }")
                              .arg(border.name(QColor::HexArgb), text.name(), fill.name()));
}

// The base constructor's call does not reach this override, so input_ exists by the time it runs.
void TypeToConfirmDeletionDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    styleInput();
}

bool TypeToConfirmDeletionDialog::show(QWidget* parent, TypeToConfirmArgs args) {
    ModalDialog<TypeToConfirmDeletionDialog> dialog(std::move(args), parent);
    dialog.exec();
    // A deleted dialog and an empty answer both count as not confirmed.
    return dialog && dialog->answer().value_or(false);
}

// --- DialogTitleBar

DialogTitleBar::DialogTitleBar(const QString& title, std::function<void()> onClose, ViewOnlyBadge* badge,
                               QWidget* parent)
    : Themed<QWidget>(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 13);
    row->setSpacing(0);
    title_ = new TextLabel(title, this);
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(title_, 1);
    // The bar takes over the badge and places it between the title and the close button.
    if (badge) {
        badge->setParent(this);
        row->addWidget(badge);
        row->addSpacing(8);
    }
    // Without a handler there is no close button, and closeButton() returns null.
    if (onClose) {
        auto* close = new GlyphButton(glyph::kClose, 16, 8, this);
        close->setObjectName(QStringLiteral("dialogClose"));
        close->setAccessibleName(QStringLiteral("Close"));
        connect(close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        close_ = close;
        row->addWidget(close);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onThemeChanged();
}

QColor DialogTitleBar::gradientColor(int index) const {
    const bool dark = isDarkTheme();
    const AccentSwatch accent = theme().accentColor();
    const QColor base = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
    const int alpha = dark ? 20 : 15;
    switch (index) {
        case 0:
            // The accent tint is laid over the base colour at three stops, from the dark shade to
            // the light one; the last stop is the plain base, so the tint fades out at the bottom
            // right.
            return composite(withAlpha(accent.dark, alpha), base);
        case 1:
            return composite(withAlpha(accent.normal, alpha), base);
        case 2:
            return composite(withAlpha(accent.light, alpha), base);
        default:
            return base;
    }
}

void DialogTitleBar::onThemeChanged() {
    title_->setStyle(AppTextStyles::fluentTitle(theme()));
    // The cast holds because close_ is only ever given a GlyphButton; a null pointer stays null.
    if (auto* close = static_cast<GlyphButton*>(close_)) close->setColor(pick(isDarkTheme(), 0xFF9D9D9D, 0xFF5C5C5C));
    update();
}

void DialogTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF header(0, 0, width(), height() - 0.75);
    QLinearGradient gradient(header.topLeft(), header.bottomRight());
    for (int i = 0; i < 4; ++i) gradient.setColorAt(i / 3.0, gradientColor(i));
    QPainterPath path;
    // Rounds the top corners only. The shape reaches 8 below the header, so its lower curves fall
    // outside and the clip removes them: at height 60 the header ends at 59.25 and the shape at
    // 67.25.
    path.addRoundedRect(header.adjusted(0, 0, 0, 8), 8, 8);
    QPainterPath clip;
    clip.addRect(header);
    painter.fillPath(path.intersected(clip), gradient);
    painter.fillRect(QRectF(0, height() - 0.75, width(), 0.75), pick(isDarkTheme(), 0xFF505050, 0xFFE1DFDD));
}

// --- DangerZoneSection

DangerZoneSection::DangerZoneSection(DangerZoneProps props, QWidget* parent)
    : Themed<QWidget>(parent), props_(std::move(props)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(8);
    warning_ = new GlyphView(glyph::kWarning, 16, this);
    heading->addWidget(warning_);
    title_ = new TextLabel(props_.title, this);
    heading->addWidget(title_, 1);
    column->addLayout(heading);
    column->addSpacing(4);
    description_ = paragraph(props_.description, AppTextStyles::fluentBody(theme()), this);
    column->addWidget(description_);
    column->addSpacing(12);
    // Exactly one of button_ and permission_ is created, so one of the two accessors returns null.
    // The choice is made once, here; a later loading state has to be set through the button
    // itself.
    if (props_.canPerformAction) {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        ButtonProps button;
        button.text = props_.actionLabel;
        button.variant = ButtonVariant::danger;
        button.icon = glyph::kDelete;
        button.isLoading = props_.isLoading;
        button.onPressed = props_.onAction;
        button_ = new ButtonWidget(button, this);
        row->addWidget(button_);
        column->addLayout(row);
    } else {
        permission_ = new InfoBar(QStringLiteral("Permission Required — ") + props_.permissionMessage,
                                  InfoBarSeverity::info, std::nullopt, this);
        column->addWidget(permission_);
    }
    onThemeChanged();
}

// Also called at the end of the constructor, and it uses the glyph, title and description without
// checks, so all three must be created before that.
void DangerZoneSection::onThemeChanged() {
    const bool dark = isDarkTheme();
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    warning_->setColor(red);
    title_->setStyle(AppTextStyles::fluentBody(theme(), red).withWeight(600));
    const TextStyle description = AppTextStyles::fluentBody(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
    description_->setFont(description.font());
    QPalette p = description_->palette();
    p.setColor(QPalette::WindowText, description.color);
    description_->setPalette(p);
    update();
}

void DangerZoneSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    paintBox(painter, QRectF(rect()), 8, AppColors::getErrorBackgroundColor(dark), pick(dark, 0xFFFF6B6B, 0xFFD13438),
             0.75);
}

}  // namespace tolvo
