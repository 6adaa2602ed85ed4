/*
 * Builds the themed text controls: a form field, a row of one-digit code boxes, an in-place text
 * editor, a copyable value and a password meter. The form field, code boxes and in-place editor
 * turn Qt's edit signals and filtered events into callbacks handed in at construction, while the
 * copyable value and the meter only display what they are given. Colours and fonts are set in a
 * restyle step that runs at construction and again on a theme change, except that the meter
 * recomputes its bar and paints its texts afresh. Several focus moves are queued with zero-length
 * timers, so they run after the current event, and flags keep the controls from reacting to their
 * own writes.
 */
#include "presentation/widgets/text_inputs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <limits>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {
namespace {

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count) {
    // Cutting at grapheme boundaries keeps a letter and its combining mark, or a joined emoji, in
    // one piece. For "e", U+0301, "x" and a count of 1, the first boundary is at position 2, so
    // both units of the accented letter are kept. Text with fewer characters than the count comes
    // back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1)
        if (++seen == count) return text.left(finder.position());
    return text;
}

// `type` is the Qt class name used as the style sheet selector. HexArgb keeps the colour's alpha,
// which the plain name() would drop.
QString editorStyleSheet(const char* type, const TextStyle& style) {
    return QStringLiteral("%1 { border: none; background: transparent; color: %2; }")
        .arg(QLatin1String(type), style.color.name(QColor::HexArgb));
}

// The style sheet above names only the text colour, so the placeholder's colour goes in through
// the palette.
void setPlaceholderColor(QWidget* editor, const QColor& color) {
    QPalette p = editor->palette();
    p.setColor(QPalette::PlaceholderText, color);
    editor->setPalette(p);
}

// Longer than this without a place to break, a run is laid out by breaking it anywhere.
constexpr int kLongestWordWrapRun = 2000;

// Counts UTF-16 units between whitespace: a run of 2000 is still short, the 2001st unit makes it
// long, and the scan stops there.
bool holdsLongRun(const QString& text) {
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWordWrapRun) return true;
    }
    return false;
}

}  // namespace

// QLineEdit caps its text at 32767 characters by default and cuts longer text, so the cap is
// raised as far as an int goes.
void takeTextOfAnySize(QLineEdit& edit) {
    edit.setMaxLength(std::numeric_limits<int>::max());
}

// Must run before the text goes in, so that the new text is first laid out in the right mode. The
// text already in the box counts too, since the mode applies to the whole document; once neither
// holds a long run, word wrapping returns.
void wrapForText(QPlainTextEdit& box, const QString& incoming) {
    const bool anywhere = holdsLongRun(incoming) || holdsLongRun(box.toPlainText());
    const auto mode = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    // Setting the mode lays the document out again, so an unchanged mode is left alone.
    if (box.wordWrapMode() != mode) box.setWordWrapMode(mode);
}

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {}

// Pasted and dropped text arrives here, which gives the last chance to choose the wrapping before
// the base class inserts it.
void TextBox::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) wrapForText(*this, source->text());
    QPlainTextEdit::insertFromMimeData(source);
}

// --- TextFieldWidget

TextFieldWidget::TextFieldWidget(TextFieldProps props, QWidget* parent)
    : Themed<QWidget>(parent),
      props_(std::move(props)),
      obscure_(props_.obscureText),
      obscureProp_(props_.obscureText) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(4);
    if (props_.prefix) {
        props_.prefix->setParent(this);
        row->addWidget(props_.prefix);
    }
    // Exactly one of multi_ and line_ is created, and the other methods tell the two kinds of
    // field apart by testing these pointers.
    if (props_.maxLines > 1) {
        multi_ = new TextBox(this);
        multi_->setReadOnly(props_.readOnly);
        // A form's box of several lines: Tab goes on to the next field, as in a one-line box.
        multi_->setTabChangesFocus(true);
        multi_->setInputMethodHints(props_.keyboardType);
        multi_->setPlaceholderText(props_.placeholder.value_or(QString()));
        multi_->installEventFilter(this);
        // textChanged also fires for text set from code, so setText on a box of several lines
        // reports through onChanged and is held to the limit.
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (props_.maxLength) {
                const QString text = multi_->toPlainText();
                const QString kept = firstCharacters(text, *props_.maxLength);
                if (kept.size() != text.size()) {
                    // This call emits textChanged again, and that nested run, now within the
                    // limit, reports the kept text. The return below stops the outer run from
                    // reporting a second time.
                    multi_->setPlainText(kept);
                    // setPlainText puts the cursor at the start; without this, further typing
                    // would land before the kept text.
                    multi_->moveCursor(QTextCursor::End);
                    return;
                }
            }
            if (props_.onChanged) props_.onChanged(multi_->toPlainText());
        });
        // Its lines start at the top of the box when a form gives the box more height than they
        // take (centred, the command box of the import dialog began a band below its top).
        row->addWidget(multi_, 1, Qt::AlignTop);
    } else {
        line_ = new QLineEdit(this);
        // With a limit set, Qt's own cap stays and the handler below trims to the limit.
        if (!props_.maxLength) takeTextOfAnySize(*line_);
        line_->setReadOnly(props_.readOnly);
        line_->setInputMethodHints(props_.keyboardType);
        line_->setPlaceholderText(props_.placeholder.value_or(QString()));
        line_->installEventFilter(this);
        FocusRing::showsOwnFocus(line_);  // the box draws it
        // As tall as its row (beside a visibility toggle too): the box's focus bar lies along its
        // lower edge, where a user looks for the focus of the box's text.
        line_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // textEdited fires for the user's edits only, so neither setText from outside nor the
        // trimming below comes back through here.
        connect(line_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            QString text = typed;
            // The limit counts what the user sees as characters, not UTF-16 units.
            if (props_.maxLength) {
                const QString kept = firstCharacters(typed, *props_.maxLength);
                if (kept.size() != typed.size()) {
                    // Read before setText, which moves the cursor to the end. With a limit of 4,
                    // typing X into "abcd" after "ab" gives "abXcd" with the cursor at 3; "abXc"
                    // is kept and the cursor stays at 3. The min keeps it inside shortened text.
                    const int cursor = std::min<int>(line_->cursorPosition(), static_cast<int>(kept.size()));
                    line_->setText(kept);
                    line_->setCursorPosition(cursor);
                    text = kept;
                }
            }
            if (props_.onChanged) props_.onChanged(text);
        });
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (props_.onSubmitted) props_.onSubmitted(line_->text());
        });
        row->addWidget(line_, 1);
    }
    if (props_.showVisibilityToggle) {
        eye_ = new GlyphButton(glyph::kHide, 16, 0, this);
        // Its owner may name it after the field ("Show Password").
        eye_->setObjectName(QStringLiteral("visibilityToggle"));
        eye_->setAccessibleName(QStringLiteral("Show text"));
        // No taller than the line it sits on: a box with the eye stood 6 px taller than the plain
        // boxes above and below it in the same form.
        eye_->setFixedSize(16 + 16, 16 + 2);
        // Flips only what is shown now. obscureProp_ keeps the owner's wish, against which
        // setObscureTextProp compares.
        connect(eye_, &QAbstractButton::clicked, this, [this] {
            obscure_ = !obscure_;
            applyObscure();
        });
        // The eye appears only while the owner wants the text hidden, since plain text has nothing
        // to reveal.
        eye_->setVisible(obscureProp_);
        row->addWidget(eye_);
    } else if (props_.suffix) {
        props_.suffix->setParent(this);
        row->addWidget(props_.suffix);
    }
    column->addLayout(row);
    // Kept because paintEvent takes the height of the drawn box from this row, leaving out the
    // error label and the stretch below it.
    row_ = row;
    errorLabel_ = new TextLabel(QString(), this);
    errorLabel_->hide();
    column->addWidget(errorLabel_);
    // Given more height than it needs (beside a box with its error in a row, a taller control)
    // the box keeps its own height at the top: one with the eye stood as tall as the row.
    column->addStretch(1);
    applyObscure();
    restyle();
}

QWidget* TextFieldWidget::editor() const {
    return line_ ? static_cast<QWidget*>(line_) : multi_;
}

QString TextFieldWidget::text() const {
    return line_ ? line_->text() : multi_->toPlainText();
}

// The one-line editor does not report this change through onChanged, as it listens to textEdited;
// the box of several lines does.
void TextFieldWidget::setText(const QString& text) {
    if (line_) {
        line_->setText(text);
    } else {
        wrapForText(*multi_, text);
        multi_->setPlainText(text);
    }
}

// An owner that passes the same value again leaves the user's choice with the eye untouched. A
// real change overrides that choice.
void TextFieldWidget::setObscureTextProp(bool obscure) {
    if (obscure == obscureProp_) return;
    obscureProp_ = obscure;
    obscure_ = obscure;
    if (eye_) eye_->setVisible(obscure);
    applyObscure();
}

// Only the one-line editor has an echo mode, so text in a box of several lines stays readable
// whatever the flag says.
void TextFieldWidget::applyObscure() {
    if (line_) line_->setEchoMode(obscure_ ? QLineEdit::Password : QLineEdit::Normal);
    if (eye_) eye_->setGlyph(obscure_ ? glyph::kHide : glyph::kView);
}

// A field without a validator passes and loses any earlier error. The result hangs on whether the
// validator returned a value, so even an empty message counts as a failure and turns the border
// red.
bool TextFieldWidget::validate() {
    error_ = props_.validator ? props_.validator(text()) : std::nullopt;
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    update();
    return !error_;
}

void TextFieldWidget::clearError() {
    error_.reset();
    errorLabel_->setText(QString());
    errorLabel_->setVisible(false);
    update();
}

void TextFieldWidget::restyle() {
    const auto& t = theme();
    const TextStyle style = props_.style.value_or(AppTextStyles::fluentBody(t));
    QWidget* e = editor();
    e->setFont(style.font());
    e->setStyleSheet(editorStyleSheet(line_ ? "QLineEdit" : "QPlainTextEdit", style));
    setPlaceholderColor(e, AppTextStyles::inputHint(t).color);
    if (multi_) {
        const double lineHeight = style.lineHeight();
        // The height follows the font and so is set again with each restyle: 3 lines of 20 px give
        // 60 + 12 = 72 px. Rounding up keeps a fractional line height from clipping the last line.
        multi_->setFixedHeight(qCeil(lineHeight * props_.maxLines) + 12);
    }
    if (eye_) eye_->setColor(pick(t.isDark(), 0xFF9D9D9D, 0xFF5C5C5C));
    errorLabel_->setStyle(AppTextStyles::validationError(t));
    update();
}

void TextFieldWidget::onThemeChanged() {
    restyle();
}

// The box around the editor is painted by this widget, so the editor's focus changes must trigger
// a repaint here. Each path returns false, which lets the editor handle its events as usual.
bool TextFieldWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor()) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    // The editor takes the keys and is what a screen reader names: without a name of its own it
    // is read out by the box's, given once the box is built.
    if (event->type() == QEvent::Polish && editor()->accessibleName().isEmpty() && !accessibleName().isEmpty())
        editor()->setAccessibleName(accessibleName());
    return false;
}

void TextFieldWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto& t = theme();
    const bool dark = t.isDark();
    // An integer rectangle's bottom() is its last row of pixels, so a row 32 px high at the top
    // reports 31 and needs the 1 added.
    const int boxHeight = row_->geometry().bottom() + 1;
    const QRectF box(0, 0, width(), boxHeight);
    const QColor fill = props_.readOnly ? pick(dark, 0xFF262626, 0xFFF9F9F9) : pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
    QColor border = pick(dark, 0xFF505050, 0xFFE1DFDD);
    if (error_) border = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    paintBox(painter, box, 4, fill, border, 1);
    if (editor()->hasFocus()) {
        // Two pixels high along the lower edge and inset by 2 on both sides, clear of the rounded
        // corners. An error colours this bar as well, so focus does not hide it.
        painter.fillRect(QRectF(2, box.bottom() - 2, box.width() - 4, 2), error_ ? border : t.accentColor().normal);
    }
}

// --- OtpInputField

OtpInputField::OtpInputField(std::function<void(const QString&)> onChanged,
                             std::function<void(const QString&)> onCompleted, bool isDisabled, QWidget* parent)
    : Themed<QWidget>(parent), onChanged_(std::move(onChanged)), onCompleted_(std::move(onCompleted)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    // The index captured here ties each box's signal to its entries in boxes_ and accepted_, so
    // the order of creation is the order of the code's digits.
    for (int i = 0; i < kLength; ++i) {
        auto* box = new QLineEdit(this);
        box->setFixedSize(48, 48);
        box->setAlignment(Qt::AlignCenter);
        box->setEnabled(!isDisabled);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->installEventFilter(this);
        FocusRing::showsOwnFocus(box);  // its own border shows it
        // textChanged rather than textEdited, because eventFilter writes typed digits with
        // setText, and those must reach onEdited too.
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) { onEdited(i, text); });
        boxes_[i] = box;
        row->addWidget(box);
    }
    row->addStretch(1);
    restyle();
    // Queued until the event loop runs, as the field is still being built here. With `this` as
    // context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, this, [this] { focusBox(0); });
}

// Empty boxes leave no gap: digits 1 and 3 in the first and third boxes read as "13". Since a box
// settles on at most one digit, a length of kLength means that all are filled.
QString OtpInputField::code() const {
    QString code;
    for (auto* box : boxes_) code += box->text();
    return code;
}

int OtpInputField::focusedBox() const {
    for (int i = 0; i < kLength; ++i)
        if (boxes_[i]->hasFocus()) return i;
    return -1;
}

void OtpInputField::focusBox(int index) {
    boxes_[index]->setFocus(Qt::OtherFocusReason);
}

// Callers set updating_ first, or the textChanged from setText would run onEdited for this write.
// accepted_ is kept in step, so that a later refused edit restores the right digit.
void OtpInputField::setBoxText(int index, const QString& text) {
    boxes_[index]->setText(text);
    boxes_[index]->deselect();
    accepted_[index] = text;
}

void OtpInputField::report() {
    const QString c = code();
    if (onChanged_) onChanged_(c);
    if (c.size() == kLength && onCompleted_) onCompleted_(c);
}

// Takes each box text not written under updating_ and settles it in one of three ways: refuse it,
// spread several digits over the boxes, or accept a single digit or an emptied box. accepted_
// holds the last text taken for each box.
void OtpInputField::onEdited(int index, const QString& text) {
    if (updating_) return;
    QString digits;
    for (QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
    digits.truncate(kLength);
    // With "5" accepted, an edit to "5x" filters down to "5" again, so the box is put back and no
    // callback runs. The same edit in an empty box that yields "7" from "a7" differs from the
    // accepted text and goes on.
    if (digits != text && digits == accepted_[index]) {
        // The input filter refuses the edit: nothing changes.
        updating_ = true;
        boxes_[index]->setText(accepted_[index]);
        updating_ = false;
        return;
    }
    // Two or more digits come from a paste or an input method, or from a digit added beside the
    // one already there.
    if (digits.size() >= 2) {
        spread(index, digits);
        return;
    }
    if (digits != text) {
        updating_ = true;
        boxes_[index]->setText(digits);
        updating_ = false;
    }
    accepted_[index] = digits;
    const QString c = code();
    if (onChanged_) onChanged_(c);
    // An emptied box keeps the focus, and the last box has nowhere further to go.
    if (digits.size() == 1 && index < kLength - 1) focusBox(index + 1);
    // While a full code is being overtyped, its length stays kLength after every digit;
    // overtyping_ keeps each of those from counting as a completion.
    if (c.size() == kLength && !overtyping_ && onCompleted_) onCompleted_(c);
}

void OtpInputField::spread(int index, const QString& digits) {
    updating_ = true;
    // Writes one digit per box from `index` on, replacing what is there and dropping digits past
    // the last box. updating_ stays set for the whole loop, so the callbacks see the finished code
    // once, through report(), and not each step.
    for (int k = 0; k < digits.size() && index + k < kLength; ++k) setBoxText(index + k, digits.mid(k, 1));
    updating_ = false;
    // The focus goes to the first empty box of the whole row, even one before `index`, or to the
    // last box when none is empty.
    int target = kLength - 1;
    for (int i = 0; i < kLength; ++i) {
        if (boxes_[i]->text().isEmpty()) {
            target = i;
            break;
        }
    }
    focusBox(target);
    report();
}

// Separates characters from commands: a shortcut such as Ctrl+V has a modifier, and Backspace or
// Tab carries no printable text, so these give nullopt and the caller treats them as keys.
std::optional<QChar> typedCodeCharacter(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const QString text = event.text();
    if (text.size() != 1 || !text[0].isPrint()) return std::nullopt;
    return text[0];
}

bool OtpInputField::eventFilter(QObject* watched, QEvent* event) {
    // For an object that is not one of the boxes, find returns end(), which makes the index
    // kLength.
    const int index = static_cast<int>(std::find(boxes_.begin(), boxes_.end(), watched) - boxes_.begin());
    if (index >= kLength) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Border width and colour depend on which box has the focus, so both the box losing it and
        // the one gaining it need new styles.
        restyle();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto& press = *static_cast<QKeyEvent*>(event);
    if (const auto typed = typedCodeCharacter(press)) {
        // A digit replaces the box's digit; anything else changes nothing.
        if (typed->isDigit() && typed->unicode() < 128) {
            // Typed over a full code, it is complete again only once its last box is typed.
            overtyping_ = code().size() == kLength && index < kLength - 1;
            const QString digit(*typed);
            // setText with an unchanged text emits no signal. Calling onEdited directly still
            // moves the focus on and runs the callbacks when the user retypes the same digit.
            if (boxes_[index]->text() == digit)
                onEdited(index, digit);
            else
                boxes_[index]->setText(digit);
            // Both calls above run onEdited before they return, so the flag covers just this one
            // key press.
            overtyping_ = false;
        }
        // Printable keys stop here, so the line edit never inserts them beside the digit it holds.
        return true;
    }
    const int key = press.key();
    // In a filled box Backspace goes on to the line edit. In an empty one it steps back and clears
    // the box before, so repeated presses walk back through the code.
    if (key == Qt::Key_Backspace && boxes_[index]->text().isEmpty() && index > 0) {
        focusBox(index - 1);
        updating_ = true;
        setBoxText(index - 1, QString());
        updating_ = false;
        return true;
    }
    if (key == Qt::Key_Left && index > 0) {
        focusBox(index - 1);
        return true;
    }
    if (key == Qt::Key_Right && index < kLength - 1) {
        focusBox(index + 1);
        return true;
    }
    return false;
}

void OtpInputField::restyle() {
    const auto& t = theme();
    const bool dark = t.isDark();
    const QColor accent = t.accentColor().normal;
    TextStyle style = AppTextStyles::fluentTitle(t).withSize(24);
    for (auto* box : boxes_) {
        const bool focused = box->hasFocus();
        const QColor border = focused ? accent : pick(dark, 0xFF4D4D5D, 0xFFD0D0D0);
        box->setFont(style.font());
        box->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; "
                                          "border-radius: 6px; }")
                               .arg(pick(dark, 0xFF2D2D3D, 0xFFF5F5F5).name(), style.color.name(),
                                    QString::number(focused ? 2 : 1), border.name()));
    }
}

void OtpInputField::onThemeChanged() {
    restyle();
}

// --- EditableTextView

EditableTextView::EditableTextView(Props props, QWidget* parent)
    : Themed<QLineEdit>(parent),
      props_(std::move(props)),
      lifecycle_([] { return QGuiApplication::applicationState(); }) {
    setObjectName(QStringLiteral("EditableTextViewFocus"));
    setText(props_.initialText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextMargins(10 - 2, 5 - 2, 6 - 2, 6 - 2);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (props_.onChanged) props_.onChanged(text);
    });
    // finish() does not test finished_ itself, so each caller does; otherwise Enter followed by
    // the loss of focus would submit twice.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (!finished_) finish(true);
    });
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &EditableTextView::didChangeAppLifecycleState);
    }
    // An empty message counts as no error, here and in paintEvent. The action starts without an
    // icon; restyle finds it by its object name and draws one in the theme's red.
    if (props_.errorText && !props_.errorText->isEmpty()) {
        QAction* error = addAction(QIcon(), QLineEdit::TrailingPosition);
        error->setObjectName(QStringLiteral("errorIcon"));
        error->setToolTip(*props_.errorText);
    }
    restyle();
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    });
}

void EditableTextView::restyle() {
    const bool dark = isDarkTheme();
    const bool hasError = props_.errorText && !props_.errorText->isEmpty();
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    const TextStyle style = AppTextStyles::fluentBody(theme());
    setFont(style.font());
    setStyleSheet(
        QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; }").arg(style.color.name()));
    if (auto* error = findChild<QAction*>(QStringLiteral("errorIcon")))
        error->setIcon(QIcon(glyphPixmap(glyph::kErrorBadge, 16, red)));
    (void)hasError;
    update();
}

void EditableTextView::onThemeChanged() {
    restyle();
}

void EditableTextView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLineEdit opens its own, as a widget may have
        // only one active painter at a time. The box goes first, so the text lands on top of it.
        QPainter painter(this);
        const bool dark = isDarkTheme();
        const bool hasError = props_.errorText && !props_.errorText->isEmpty();
        const QColor border = hasError ? pick(dark, 0xFFFF6B6B, 0xFFD13438) : pick(dark, 0xFF505050, 0xFFE1DFDD);
        paintBox(painter, QRectF(rect()), 4, pick(dark, 0xFF2D2D2D, 0xFFFFFFFF), border, 0.75);
    }
    QLineEdit::paintEvent(event);
}

// Selects the whole text on the first focus only; when the focus comes back later, the user's
// cursor is left where it was. The selection is queued, so a click that gave the focus cannot undo
// it by placing the cursor.
void EditableTextView::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (hasSelectedAll_) return;
    hasSelectedAll_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!text().isEmpty()) setSelection(0, static_cast<int>(text().size()));
    });
}

void EditableTextView::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (finished_) return;
    // Copied out because the event no longer exists when the queued call runs.
    const Qt::FocusReason reason = event->reason();
    QTimer::singleShot(0, this, [this, reason] {
        // The focus may have come back in the meantime, or Enter or Escape may have ended the
        // edit; in both cases nothing is submitted.
        if (finished_ || hasFocus()) return;
        // Leaving the application must not commit a half-typed text. It counts as left when its
        // state is not active, or when the window was deactivated and no other window of the
        // application is active. Moving to another of its windows therefore does commit.
        const bool toBackground = lifecycle_() != Qt::ApplicationActive ||
                                  (reason == Qt::ActiveWindowFocusReason && !QApplication::activeWindow());
        if (toBackground) return;
        finish(true);
    });
}

void EditableTextView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (!finished_) finish(false);
        // Accepting the key keeps it from travelling on to the parent, where Escape could close an
        // enclosing dialog.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditableTextView::finish(bool commit) {
    // Set before the callbacks, since these may move the focus, and the resulting focusOutEvent
    // would submit the text again.
    finished_ = true;
    if (commit) {
        if (props_.onSubmit) props_.onSubmit(text());
    } else if (props_.onCancel) {
        props_.onCancel();
    }
    // Runs after the callback and reads members, so the callback must not destroy this view before
    // it returns.
    restoreReturnFocus();
}

void EditableTextView::restoreReturnFocus() {
    if (!props_.returnFocus) return;
    // The widget may be destroyed before the queued call runs; the QPointer then turns null and
    // the focus stays where it is.
    QPointer<QWidget> target = props_.returnFocus;
    QTimer::singleShot(0, this, [target] {
        if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
            target->setFocus(Qt::OtherFocusReason);
    });
}

// The counterpart of the background case in focusOutEvent: an edit left open while the application
// was inactive gets its focus back. The conditions are tested again in the queued call, as the
// edit may have ended by then.
void EditableTextView::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || finished_) return;
    QTimer::singleShot(0, this, [this] {
        if (!finished_ && !hasFocus() && isEnabled()) setFocus(Qt::OtherFocusReason);
    });
}

// --- CopyableField

CopyableField::CopyableField(Props props, TimerFactory& timers, QWidget* parent)
    : Themed<QWidget>(parent), props_(std::move(props)), timers_(timers) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    label_ = new TextLabel(props_.label, this);
    column->addWidget(label_);
    box_ = new QWidget(this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    if (props_.maxLines <= 1) {
        singleLine_ = new TextLabel(shownText(), box_);
        singleLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(singleLine_, 1, Qt::AlignVCenter);
    } else {
        multiLine_ = new QLabel(shownText(), box_);
        multiLine_->setWordWrap(true);
        // Without this, QLabel would guess the format and render a value that looks like markup
        // instead of showing its characters.
        multiLine_->setTextFormat(Qt::PlainText);
        row->addWidget(multiLine_, 1, Qt::AlignTop);
    }
    copy_ = new GlyphButton(glyph::kCopy, 16, 4, box_);
    copy_->setEnabled(!props_.value.isEmpty());
    connect(copy_, &QAbstractButton::clicked, this, [this] { copy(); });
    row->addWidget(copy_, 0, props_.maxLines <= 1 ? Qt::AlignVCenter : Qt::AlignTop);
    column->addWidget(box_);
    restyle();
}

QString CopyableField::shownText() const {
    return props_.value.isEmpty() ? props_.placeholder : props_.value;
}

QColor CopyableField::shownColor() const {
    const auto& t = theme();
    if (props_.value.isEmpty()) return pick(t.isDark(), 0xFF9D9D9D, 0xFF5C5C5C);
    return props_.valueStyle.value_or(AppTextStyles::codeText(t)).color;
}

// Copies the value itself, so a placeholder never reaches the clipboard. copied_ swaps the button
// to its "Copied" look at once, and the timer restores the usual look two seconds later.
void CopyableField::copy() {
    if (props_.value.isEmpty()) return;
    QGuiApplication::clipboard()->setText(props_.value);
    copied_ = true;
    resetTimer_ = timers_.startSingleShot(std::chrono::seconds(2), [this] {
        copied_ = false;
        restyle();
    });
    restyle();
}

void CopyableField::restyle() {
    const auto& t = theme();
    const bool dark = t.isDark();
    label_->setStyle(AppTextStyles::fluentCaption(t));
    TextStyle valueStyle = props_.valueStyle.value_or(AppTextStyles::codeText(t));
    // The value lies on the box that paintEvent draws, so the text style's own background is
    // removed.
    valueStyle.background.reset();
    valueStyle.color = shownColor();
    if (singleLine_) singleLine_->setStyle(valueStyle);
    if (multiLine_) {
        multiLine_->setFont(valueStyle.font());
        QPalette p = multiLine_->palette();
        p.setColor(QPalette::WindowText, valueStyle.color);
        multiLine_->setPalette(p);
        // Lines past the limit are cut off: with 18 px lines and maxLines 3, the label grows to 54
        // px at most.
        multiLine_->setMaximumHeight(qCeil(valueStyle.lineHeight() * props_.maxLines));
    }
    // The confirmation is tested first, so a theme change within the two seconds keeps it.
    if (copied_) {
        copy_->setGlyph(glyph::kCompleted);
        copy_->setColor(pick(dark, 0xFF54B054, 0xFF0F7B0F));
        copy_->setToolTip(QStringLiteral("Copied"));
    } else if (!props_.value.isEmpty()) {
        copy_->setGlyph(glyph::kCopy);
        copy_->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        copy_->setToolTip(QStringLiteral("Copy ") + props_.label);
    } else {
        copy_->setGlyph(glyph::kCopy);
        copy_->setColor(pick(dark, 0xFF8A8886, 0xFFA19F9D));
        copy_->setToolTip(QStringLiteral("Nothing to copy"));
    }
    update();
}

void CopyableField::onThemeChanged() {
    restyle();
}

void CopyableField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    paintBox(painter, QRectF(box_->geometry()), 6, pick(dark, 0xFF2D2D2D, 0xFFFFFFFF),
             pick(dark, 0xFF505050, 0xFFE1DFDD), 0.75);
}

// --- Password strength

PasswordValidation PasswordValidation::of(const QString& password) {
    // Length is counted in UTF-16 units and the classes are ASCII only: "É" adds to the length but
    // is not an uppercase letter here.
    PasswordValidation v;
    v.hasMinLength = password.size() >= 10;
    for (QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') v.hasUppercase = true;
        if (u >= u'a' && u <= u'z') v.hasLowercase = true;
        if (u >= u'0' && u <= u'9') v.hasNumber = true;
    }
    return v;
}

int PasswordValidation::rulesMet() const {
    // Each bool adds 0 or 1, giving a result from 0 to 4.
    return hasMinLength + hasUppercase + hasLowercase + hasNumber;
}

// "password" meets one rule and is weak, "password1" meets two and is medium, "Password12" meets
// all four and is strong. A text that meets none, such as "!!!", is weak too; only no text at all
// is empty.
PasswordStrength passwordStrength(const QString& password) {
    if (password.isEmpty()) return PasswordStrength::empty;
    const int met = PasswordValidation::of(password).rulesMet();
    if (met <= 1) return PasswordStrength::weak;
    if (met == 4) return PasswordStrength::strong;
    return PasswordStrength::medium;
}

namespace {

// The order must match the `met` array in PasswordStrengthIndicator::paintEvent, which pairs texts
// and results by index.
constexpr std::array<const char*, 4> kRuleTexts{"At least 10 characters", "At least 1 uppercase letter",
                                                "At least 1 lowercase letter", "At least 1 number"};

// The filled part of the strength bar.
class BarFill : public QWidget {
public:
    explicit BarFill(QWidget* parent) : QWidget(parent) {}
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBox(painter, QRectF(rect()), 2, color);
    }
};

}  // namespace

PasswordStrengthIndicator::PasswordStrengthIndicator(const QString& password, QWidget* parent)
    : Themed<QWidget>(parent), password_(password) {
    // setPassword casts the bar's child to BarFill without a check, so the child must stay of this
    // type.
    bar_ = new AnimatedFractionallySizedBox(new BarFill(nullptr), 0, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPassword(password);
}

// Also serves as the theme refresh: onThemeChanged passes the stored password back in, which picks
// the bar's colour anew for the light or dark theme.
void PasswordStrengthIndicator::setPassword(const QString& password) {
    password_ = password;
    static_cast<BarFill*>(bar_->child())->color = strengthColor();
    bar_->setWidthFactor(barFill());
    bar_->child()->update();
    updateGeometry();
    update();
}

QString PasswordStrengthIndicator::label() const {
    switch (strength()) {
        case PasswordStrength::empty:
            return {};
        case PasswordStrength::weak:
            return QStringLiteral("Weak password");
        case PasswordStrength::medium:
            return QStringLiteral("Medium password");
        case PasswordStrength::strong:
            return QStringLiteral("Strong password");
    }
    return {};
}

QColor PasswordStrengthIndicator::strengthColor() const {
    const bool dark = isDarkTheme();
    switch (strength()) {
        case PasswordStrength::empty:
            return Qt::transparent;
        case PasswordStrength::weak:
            return pick(dark, 0xFFFF6B6B, 0xFFD32F2F);
        case PasswordStrength::medium:
            return pick(dark, 0xFFFFB74D, 0xFFF57C00);
        case PasswordStrength::strong:
            return pick(dark, 0xFF81C784, 0xFF388E3C);
    }
    return Qt::transparent;
}

double PasswordStrengthIndicator::barFill() const {
    switch (strength()) {
        case PasswordStrength::empty:
            return 0;
        case PasswordStrength::weak:
            return 0.33;
        case PasswordStrength::medium:
            return 0.66;
        case PasswordStrength::strong:
            return 1.0;
    }
    return 0;
}

QSize PasswordStrengthIndicator::sizeHint() const {
    const double caption = AppTextStyles::fluentCaption(theme()).measure(QStringLiteral("Ag")).height();
    // Adds up the layout that paintEvent draws: bar 4, gap 8, label, gap 16, four rule rows and
    // three gaps of 4 between them. With a caption 16 px high that is 4 + 8 + 16 + 16 + 64 + 12 =
    // 120. A change to either must be made in both.
    return QSize(240, qCeil(4 + 8 + caption + 16 + 4 * std::max(caption, 12.0) + 3 * 4));
}

void PasswordStrengthIndicator::onThemeChanged() {
    setPassword(password_);
}

void PasswordStrengthIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto& t = theme();
    const bool dark = t.isDark();
    paintBox(painter, QRectF(0, 0, width(), 4), 2, pick(dark, 0xFF3D3D4D, 0xFFE0E0E0));
    // The bar is a child widget outside any layout, so it is fitted to the current width with each
    // paint, over the track drawn just before.
    bar_->setGeometry(0, 0, width(), 4);
    const TextStyle caption = AppTextStyles::fluentCaption(t);
    const double line = std::max(caption.measure(QStringLiteral("Ag")).height(), 12.0);
    double y = 4 + 8;
    caption.withColor(strengthColor()).paint(painter, QRectF(0, y, width(), line), label());
    y += line + 16;
    const PasswordValidation v = PasswordValidation::of(password_);
    const std::array<bool, 4> met{v.hasMinLength, v.hasUppercase, v.hasLowercase, v.hasNumber};
    for (int i = 0; i < 4; ++i) {
        const QColor color = met[i] ? pick(dark, 0xFF54B054, 0xFF0F7B0F) : pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
        // Centres the 12 px glyph in its row: a 16 px line puts it 2 px down. The rule's text
        // starts at 20, which leaves a gap of 8.
        paintGlyph(painter, QRectF(0, y + (line - 12) / 2, 12, 12), met[i] ? glyph::kCheckMark : glyph::kCircleRing,
                   color);
        caption.withColor(color).paint(painter, QRectF(20, y, width() - 20, line), QString::fromLatin1(kRuleTexts[i]));
        y += line + 4;
    }
}

}  // namespace tolvo
