/*
 * Builds a toolbar and keeps its child widgets in step with the text's statistics, its validity
 * and a running beautify. setContent() refreshes the cached figures, startBeautify() flips the
 * busy flag, and both end in render(), which copies the state and the theme's colours into the
 * children. The delayed beautify and its completion callback hold a shared flag that the
 * destructor lowers, so a late call returns before it touches the toolbar. The Beautify button and
 * its divider may be null, since a plain text toolbar has neither.
 */
#include "presentation/widgets/code_editor/editor_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/code_editor/code_language.h"

namespace tolvo {
namespace {

// Counted in UTF-16 units; a text of exactly this size still gets the full statistics and the
// validity check.
constexpr int kLargeContent = 50000;
constexpr int kHeight = 36;

}  // namespace

ToolbarStatusItem::ToolbarStatusItem(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    icon_ = new GlyphView(glyph::kDocument, 12, this);
    label_ = new TextLabel({}, this);
    row->addWidget(icon_);
    row->addWidget(label_);
}

// One colour drives both glyph and caption, and the tooltip doubles as the accessible name, so
// screen readers get the full wording instead of the short caption.
void ToolbarStatusItem::set(char32_t glyph, const QString& text, const QString& tooltip, const QColor& color,
                            const TextStyle& style) {
    icon_->setGlyph(glyph);
    icon_->setColor(color);
    label_->setStyle(style.withColor(color));
    label_->setText(text);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

EditorToolbar::EditorToolbar(QString language, Actions actions, TimerFactory& timers, QWidget* parent)
    : Themed<QWidget>(parent), language_(std::move(language)), actions_(std::move(actions)), timers_(timers) {
    setObjectName(QStringLiteral("editorToolbar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The one pixel at the bottom keeps the children off the border line that paintEvent() draws
    // there.
    row->setContentsMargins(8, 0, 10, 1);
    row->setSpacing(8);
    // The comparison ignores case. For text both pointers keep their null default, which render()
    // checks before using them.
    if (language_.toLower() != QLatin1String("text")) {
        beautify_ = new ButtonWidget({.text = QStringLiteral("Beautify"),
                                      .onPressed = [this] { startBeautify(); },
                                      .variant = ButtonVariant::secondary,
                                      .size = ButtonSize::small,
                                      .icon = glyph::kCode},
                                     this);
        beautify_->setObjectName(QStringLiteral("beautifyButton"));
        beautify_->setAccessibleName(QStringLiteral("Beautify"));
        beautify_->setToolTip(QStringLiteral("Format and beautify code (Ctrl+Shift+F)"));
        row->addWidget(beautify_);
        divider_ = new QWidget(this);
        divider_->setFixedSize(1, 18);
        // Without this the plain widget would not fill itself with the Window colour that render()
        // puts in its palette.
        divider_->setAutoFillBackground(true);
        row->addWidget(divider_);
    }
    copy_ = new GlyphButton(glyph::kCopy, 14, 5, this);
    copy_->setObjectName(QStringLiteral("copyAllButton"));
    copy_->setToolTip(QStringLiteral("Copy all (Ctrl+A, Ctrl+C)"));
    copy_->setAccessibleName(QStringLiteral("Copy all"));
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (actions_.copyAll) actions_.copyAll();
    });
    row->addWidget(copy_);
    row->addStretch(1);
    language_item_ = new ToolbarStatusItem(this);
    language_item_->setObjectName(QStringLiteral("toolbarLanguage"));
    lines_ = new ToolbarStatusItem(this);
    lines_->setObjectName(QStringLiteral("toolbarLines"));
    characters_ = new ToolbarStatusItem(this);
    characters_->setObjectName(QStringLiteral("toolbarCharacters"));
    words_ = new ToolbarStatusItem(this);
    words_->setObjectName(QStringLiteral("toolbarWords"));
    validMark_ = new GlyphView(glyph::kCompleted, 16, this);
    validMark_->setObjectName(QStringLiteral("toolbarValidity"));
    for (QWidget* w : std::initializer_list<QWidget*>{language_item_, lines_, characters_, words_, validMark_})
        row->addWidget(w);
    // Must come last, as render() uses the children created above. hasCounted_ is still false, so
    // even the empty text is counted here and the statistics are set from the start.
    setContent({});
}

// The callbacks own a share of the flag, so they can still read it once the toolbar is gone.
EditorToolbar::~EditorToolbar() {
    *alive_ = false;
}

void EditorToolbar::setContent(const QString& content) {
    // Compares buffers, not characters, so the check costs the same for a text of any length.
    // counted_ shares the buffer and keeps it allocated, so an equal address means the same text.
    // An equal text in another buffer is counted again.
    const bool same = hasCounted_ && content.size() == counted_.size() && content.constData() == counted_.constData();
    if (!same) {
        counted_ = content;
        hasCounted_ = true;
        if (content.size() <= kLargeContent) {
            stats_ = CodeEditorUtils::getCodeStats(content);
            validity_ = CodeEditorUtils::isValidCode(content, CodeLanguageConfig::getLanguageFromString(language_));
        } else {
            // The cheap figures for a large text: "a\nb" would give 2 lines and 3 characters. Zero
            // words hides the word item, and the text passes as valid without being checked.
            stats_ = {static_cast<int>(content.count(u'\n')) + 1, static_cast<int>(content.size()), 0};
            validity_ = true;
        }
    }
    render();
}

// The busy flag stays up from the click until the action calls done, and further clicks are
// ignored meanwhile. An action that never calls done leaves the button loading.
void EditorToolbar::startBeautify() {
    if (beautifying_ || !actions_.beautify) return;
    beautifying_ = true;
    render();
    // A short pause lets the busy button paint before the work starts.
    paintDelay_ = timers_.startSingleShot(std::chrono::milliseconds(100), [this, alive = alive_] {
        // The flag is captured by value and has to be tested before any member is read; the
        // completion callback tests it again because it may run much later.
        if (!*alive) return;
        actions_.beautify([this, alive] {
            if (!*alive) return;
            beautifying_ = false;
            render();
        });
    });
}

void EditorToolbar::render() {
    const bool dark = isDarkTheme();
    const QColor grey = pick(dark, 0xFF9D9D9D, 0xFF6A6A6A);
    const TextStyle caption = AppTextStyles::fluentCaption(theme());
    if (beautify_) {
        // Only the loading flag is changed in a copy of the current props, so the label, the icon
        // and the press handler survive.
        ButtonProps props = beautify_->props();
        props.isLoading = beautifying_;
        beautify_->setProps(props);
    }
    if (divider_) {
        QPalette pal = divider_->palette();
        pal.setColor(QPalette::Window, pick(dark, 0xFF505050, 0xFFE1DFDD));
        divider_->setPalette(pal);
    }
    copy_->setColor(pick(dark, 0xFFCCCCCC, 0xFF424242));
    const QString lower = language_.toLower();
    const bool codeGlyph =
        lower == QLatin1String("json") || lower == QLatin1String("javascript") || lower == QLatin1String("html");
    language_item_->set(codeGlyph ? glyph::kCode : glyph::kDocument, language_,
                        QStringLiteral("Current language: ") + language_, grey, caption);
    lines_->set(glyph::kTextWrapOff, QString::number(stats_.lines) + QStringLiteral(" lines"),
                QStringLiteral("Total lines: ") + QString::number(stats_.lines), grey, caption);
    characters_->set(glyph::kEdit, CodeEditorUtils::formatCount(stats_.characters),
                     QStringLiteral("Characters: ") + QString::number(stats_.characters), grey, caption);
    // The large-text path reports zero words, so the item is hidden there too.
    const bool showWords = language_ == QLatin1String("Text") && stats_.words > 0;
    words_->setVisible(showWords);
    if (showWords)
        words_->set(glyph::kDocument, CodeEditorUtils::formatCount(stats_.words),
                    QStringLiteral("Words: ") + QString::number(stats_.words), grey, caption);
    // With no verdict stored, the mark shows as valid.
    const bool valid = validity_.value_or(true);
    validMark_->setVisible(hasCounted_ && !counted_.isEmpty());
    validMark_->setGlyph(valid ? glyph::kCompleted : glyph::kErrorBadge);
    validMark_->setColor(valid ? pick(dark, 0xFF54B054, 0xFF0F7B0F) : pick(dark, 0xFFFF6B6B, 0xFFD13438));
    const QString validTip = valid ? QStringLiteral("Code is valid") : QStringLiteral("Code has syntax errors");
    validMark_->setToolTip(validTip);
    validMark_->setAccessibleName(validTip);
    update();
}

void EditorToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const QRectF r(rect());
    QPainterPath path;
    // Only the top corners are rounded, by 8 pixels; the bottom ones stay square.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + 8);
    path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
    path.lineTo(r.right() - 8, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, pick(dark, 0xFF2D2D2D, 0xFFFFFFFF));
    p.setPen(QPen(pick(dark, 0xFF505050, 0xFFE1DFDD), 0.75));
    // The 0.75 wide pen is centred 0.375 above the lower edge, so at a height of 36 the line
    // covers 35.25 to 36 and is not clipped.
    p.drawLine(QPointF(r.left(), r.bottom() - 0.375), QPointF(r.right(), r.bottom() - 0.375));
}

// The children hold copies of the theme's colours, so they must be given new ones.
void EditorToolbar::onThemeChanged() {
    render();
}

}  // namespace tolvo
