/*
 * Displays a formatted response body in a read-only Scintilla editor with colours, folding and
 * search. setInputs hands new content to bloc_, whose states come back through the subscription to
 * render, which loads a body once per generation. A long body is loaded in two steps: its first
 * part appears at once while a worker fills a second document, which then replaces the first on
 * the event loop. The search code counts in UTF-16 units and Scintilla in UTF-8 bytes, so
 * positions_ converts at that border. Lexer and theme go together: a lexer that has just been set
 * needs applyTheme after it.
 */
#include "presentation/common/response_viewer/code_forge_response_viewer.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerxml.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/common/response_viewer/response_body_formatting.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/code_editor/background_document.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "presentation/widgets/code_editor/highlight_theme.h"
#include "presentation/widgets/code_editor/text_offsets.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {
namespace {

using Sci = QsciScintillaBase;

// A bordered box drawn in the panel's colours around its content.
class BorderedBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        p.setPen(QPen(pick(dark, 0xFF3C3C3C, 0xFFE1DFDD), 1));
        p.setBrush(pick(dark, 0xFF1E1E1E, 0xFFFFFFFF));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The theme scope of a style of one of the control's own lexers.
QString scopeOfStyle(const QString& lexer, int style) {
    // The names returned here are looked up in the theme's scopes by applyTheme. A style without a
    // case yields an empty name, and a name that matches no scope leaves the style in the plain
    // text colour.
    if (lexer == QLatin1String("json")) {
        switch (style) {
            case QsciLexerJSON::Number:
                return QStringLiteral("number");
            case QsciLexerJSON::String:
            case QsciLexerJSON::UnclosedString:
                return QStringLiteral("string");
            case QsciLexerJSON::Property:
                return QStringLiteral("attr");
            case QsciLexerJSON::CommentLine:
            case QsciLexerJSON::CommentBlock:
                return QStringLiteral("comment");
            case QsciLexerJSON::Operator:
                return QStringLiteral("punctuation");
            case QsciLexerJSON::Keyword:
            case QsciLexerJSON::KeywordLD:
                return QStringLiteral("literal");
            default:
                return {};
        }
    }
    if (lexer == QLatin1String("javascript")) {
        // The C++ lexer family numbers the styles of inactive code 64 higher than the normal ones.
        // Masking with 0x3F folds them together: 70 becomes 6, a double-quoted string in both
        // cases.
        switch (style & 0x3F) {
            case QsciLexerCPP::Comment:
            case QsciLexerCPP::CommentLine:
            case QsciLexerCPP::CommentDoc:
                return QStringLiteral("comment");
            case QsciLexerCPP::Number:
                return QStringLiteral("number");
            case QsciLexerCPP::Keyword:
                return QStringLiteral("keyword");
            case QsciLexerCPP::DoubleQuotedString:
            case QsciLexerCPP::SingleQuotedString:
            case QsciLexerCPP::UnclosedString:
                return QStringLiteral("string");
            case QsciLexerCPP::Operator:
                return QStringLiteral("operator");
            case QsciLexerCPP::Regex:
                return QStringLiteral("regexp");
            default:
                return {};
        }
    }
    // The XML lexer derives from the HTML one and shares its style numbers, hence the HTML names.
    if (lexer == QLatin1String("xml")) {
        switch (style) {
            case QsciLexerHTML::Tag:
            case QsciLexerHTML::UnknownTag:
            case QsciLexerHTML::XMLTagEnd:
                return QStringLiteral("tag");
            case QsciLexerHTML::Attribute:
            case QsciLexerHTML::UnknownAttribute:
                return QStringLiteral("attr");
            case QsciLexerHTML::HTMLNumber:
                return QStringLiteral("number");
            case QsciLexerHTML::HTMLDoubleQuotedString:
            case QsciLexerHTML::HTMLSingleQuotedString:
            case QsciLexerHTML::HTMLValue:
                return QStringLiteral("string");
            case QsciLexerHTML::HTMLComment:
                return QStringLiteral("comment");
            case QsciLexerHTML::Entity:
                return QStringLiteral("symbol");
            case QsciLexerHTML::XMLStart:
            case QsciLexerHTML::XMLEnd:
            case QsciLexerHTML::CDATA:
                return QStringLiteral("meta");
            default:
                return {};
        }
    }
    return {};
}

QString lexerKind(const QString& contentType, bool highlightingDisabled) {
    // Disabled highlighting wins over the type. The type is compared whole and without regard to
    // case: "JSON" gives "json", while "application/json" matches nothing and gives "text".
    if (highlightingDisabled) return QStringLiteral("text");
    const QString type = contentType.toLower();
    if (type == QLatin1String("json")) return QStringLiteral("json");
    if (type == QLatin1String("javascript")) return QStringLiteral("javascript");
    if (type == QLatin1String("html") || type == QLatin1String("xml")) return QStringLiteral("xml");
    return QStringLiteral("text");
}

}  // namespace

CodeForgeResponseViewer::CodeForgeResponseViewer(EnhancedThemeManager* theme, QString temporaryDirectory,
                                                 QWidget* parent)
    : Themed<QWidget>(parent), theme_(theme), bloc_(std::move(temporaryDirectory)), find_(*this) {
    setObjectName(QStringLiteral("codeForgeResponseViewer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    placeholder_ = new BorderedBox(this);
    placeholder_->setObjectName(QStringLiteral("responseBodyPlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(placeholder_);
    auto* waiting = new TextLabel(QStringLiteral("Switch to this tab to view content"), placeholder_);
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setStyle(AppTextStyles::fluentCaption(*theme_, pick(theme_->isDark(), 0xFF9D9D9D, 0xFF6A6A6A)));
    placeholderLayout->addWidget(waiting, 0, Qt::AlignCenter);
    column->addWidget(placeholder_, 1);

    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("largeResponseBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(10, 6, 10, 6);
    auto* info = new GlyphView(glyph::kInfo, 14, banner_);
    info->setColor(theme_->accentColor().normal);
    auto* bannerText =
        new TextLabel(QStringLiteral("Large response — syntax highlighting disabled for performance"), banner_);
    bannerText->setStyle(AppTextStyles::fluentCaption(*theme_));
    bannerRow->addWidget(info);
    bannerRow->addWidget(bannerText, 1);
    banner_->setAutoFillBackground(true);
    column->addWidget(banner_);

    frame_ = new BorderedBox(this);
    auto* frameLayout = new QVBoxLayout(frame_);
    // One pixel is left free on each side, or the control would cover the border that the box
    // paints.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    control_ = new CodeEditorControl(frame_);
    control_->setObjectName(QStringLiteral("responseBodyControl"));
    control_->setAccessibleName(QStringLiteral("Response body"));
    control_->setUtf8(true);
    control_->setReadOnly(true);
    // Loading a body is an insertion like any other, and recording it for undo would keep a second
    // copy of text that the user cannot edit.
    control_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    control_->setFrameShape(QFrame::NoFrame);
    // A little is styled before painting and the rest, up to what is visible, in idle time. A jump
    // far down a long body then does not have to wait for the lexer.
    control_->SendScintilla(Sci::SCI_SETIDLESTYLING, Sci::SC_IDLESTYLING_TOVISIBLE);
    // The view shows no annotations. Left visible (the control's default), every document put on
    // show has the height of each of its lines worked out again: over 10 ms for a million lines.
    control_->SendScintilla(Sci::SCI_ANNOTATIONSETVISIBLE, static_cast<unsigned long>(Sci::ANNOTATION_HIDDEN));
    control_->setMarginType(0, QsciScintilla::NumberMargin);
    control_->setMarginLineNumbers(0, true);
    // Margin 1 is shown by default for symbols and is not wanted here. Margin 0 holds the line
    // numbers, and applyTheme puts the fold marks in margin 2.
    control_->setMarginWidth(1, 0);
    positions_ = std::make_unique<EditorPositions>(*control_);
    frameLayout->addWidget(control_);
    column->addWidget(frame_, 1);

    // Two indicators are needed so that the current match can look different from the others. They
    // are drawn under the text to keep it readable.
    matchOther_ = control_->indicatorDefine(QsciScintilla::FullBoxIndicator);
    matchCurrent_ = control_->indicatorDefine(QsciScintilla::FullBoxIndicator);
    for (int indicator : {matchOther_, matchCurrent_})
        control_->SendScintilla(Sci::SCI_INDICSETUNDER, static_cast<unsigned long>(indicator), 1L);

    findBar_ = new FindBar(find_, FindBar::Kind::responseView, this);
    findBar_->hide();
    // A second request while the search is open does not reopen it, but moves the bar into place
    // and returns the focus to its field.
    control_->onFindRequested = [this](bool) {
        if (!find_.isActive()) find_.open(false);
        findBar_->placeIn(frame_->geometry());
        findBar_->focusFind();
    };
    // The result tells whether there was a search to close, so that Escape can mean something else
    // when there was none.
    control_->onEscape = [this] {
        if (!find_.isActive()) return false;
        find_.close();
        return true;
    };
    connect(&find_, &FindState::changed, this, [this] {
        if (find_.isActive()) findBar_->placeIn(frame_->geometry());
        paintMatches();
    });
    // paintMatches marks the visible lines alone, so lines scrolled into view have no marks until
    // it runs again.
    connect(control_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & Sci::SC_UPDATE_V_SCROLL) paintMatches();
    });
    subscription_ = bloc_.listen([this](const ResponseBodyState& s) {
        formatAsked_ = false;
        render(s);
    });
    // The lexer comes first because applyTheme sets colours and fonts on lexer_. The explicit
    // render shows the state bloc_ already has, without waiting for a change.
    applyLexer();
    applyTheme();
    render(bloc_.state());
}

// Work may still be under way when the viewer goes. Its posted result shares the alive_ flag and
// does nothing once that is false. The subscription is cancelled so no state reaches render during
// destruction, and positions_, which refers to the control, is dropped while the control still
// exists.
CodeForgeResponseViewer::~CodeForgeResponseViewer() {
    *alive_ = false;
    subscription_.cancel();
    positions_.reset();
}

// The comparisons come first because they need the old inputs, which are overwritten below.
// Formatting is asked for when content or type changed; a change of wrapping or size class
// restyles without formatting again. The lexer is compared by kind, so going from "html" to "xml"
// keeps the present one.
void CodeForgeResponseViewer::setInputs(Inputs inputs) {
    const bool reformat = inputs.content != inputs_.content || inputs.contentType != inputs_.contentType;
    const bool relex = lexerKind(inputs.contentType, inputs.highlightingDisabled) != lexerFor_;
    const bool resize = inputs.isLargeContent != inputs_.isLargeContent || inputs.wordWrap != inputs_.wordWrap;
    // The old body is taken out before inputs_ is overwritten, so that it can be passed on whole
    // to releaseOffTheLoop instead of being let go by the assignment.
    QString contentBefore = std::exchange(inputs_.content, {});
    inputs_ = std::move(inputs);
    response_formatting::releaseOffTheLoop(std::move(contentBefore));
    setVisible(inputs_.isVisible);
    if (relex) applyLexer();
    if (resize || relex) applyTheme();
    if (reformat) {
        // Set before the event is added, because the listener clears it: in the other order, an
        // answer arriving during add would be followed by a flag that stays set.
        formatAsked_ = true;
        bloc_.add(FormatResponseBody{inputs_.content, inputs_.contentType});
    }
    // The banner depends on the inputs as well as on the state, so it has to be refreshed even
    // when no formatting was asked for. The text is not loaded twice, since its generation is
    // unchanged.
    render(bloc_.state());
}

QString CodeForgeResponseViewer::lexerName() const {
    return lexerFor_;
}

void CodeForgeResponseViewer::render(const ResponseBodyState& state) {
    placeholder_->setVisible(state.processing);
    frame_->setVisible(!state.processing);
    banner_->setVisible(!state.processing && inputs_.highlightingDisabled);
    // The generation is the guard against repeated loading: render runs for each state and each
    // change of inputs, but a body already in the control keeps its scroll position and selection.
    if (!state.processing && state.generation != loadedGeneration_) setControlContent(state.generation);
}

// Puts the start of the body into the control at once. A body that fits within kChunk is then
// complete. For a longer one the full text is also written to a second document by the worker, and
// showWholeBody exchanges the two. The generation is recorded first, so a result for an earlier
// body can be recognised as out of date.
void CodeForgeResponseViewer::setControlContent(int generation) {
    loadedGeneration_ = generation;
    if (find_.isActive()) find_.textChanged();
    const QString& text = bloc_.state().formatted;
    int head = std::min<int>(static_cast<int>(text.size()), kChunk);
    // A surrogate pair must not be cut, as half of one cannot be written as UTF-8 and the start
    // would differ from the whole body's bytes. If the limit were 4 and a pair sat at indexes 3
    // and 4, head would grow to 5. For an empty body the first test fails and text is not indexed.
    if (head < text.size() && text[head - 1].isHighSurrogate()) ++head;
    const QByteArray top = QStringView(text).first(head).toUtf8();
    // Scintilla refuses changes to a read-only document, even those made by message, so the flag
    // is lifted around clearing and appending.
    control_->setReadOnly(false);
    control_->SendScintilla(Sci::SCI_CLEARALL);
    // The rest would cost the loop dearly in the shown document: every insertion grows the
    // control's buffers (copying and touching all of them) and reports its position to assistive
    // technology (measuring all the text before it). A document nobody shows has neither cost.
    // It is made while the shown one is empty: making it resets the control's count of the lines
    // it shows, and the shown one is put on show again.
    std::shared_ptr<BackgroundDocument> whole;
    if (head < text.size()) {
        whole = std::make_shared<BackgroundDocument>(*control_, [this] { prepareDocument(); });
        if (lexer_) applyTheme();  // the lexer, set again, reset the control's styles
    }
    // By length, not up to a NUL: a body may hold NUL characters.
    control_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(top.size()), top.constData());
    control_->setReadOnly(true);
    control_->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    if (!whole) return finishLoading();
    loading_ = true;
    // The worker gets its own QString, which shares its data with the state's and stays valid if
    // the state moves on. It works on `whole` and the text and does not touch the viewer; `this`
    // is used back on the event loop, after alive_ has been checked.
    startWork_([this, alive = alive_, whole, text, generation] {
        const bool filled = whole->append(text.toUtf8());
        postToEventLoop([this, alive, whole, generation, filled] {
            if (*alive) showWholeBody(generation, *whole, filled);
        });
    });
}

void CodeForgeResponseViewer::showWholeBody(int generation, BackgroundDocument& document, bool filled) {
    if (generation != loadedGeneration_) return;  // a newer body replaced this one
    if (!filled) {
        // The worker's document could not take it all: the rest goes in here, stall or not.
        const QString& text = bloc_.state().formatted;
        // The shown text is an exact byte prefix of the body, so its length tells where to go on:
        // with 1000 bytes shown of 5000, bytes 1000 to 4999 are appended.
        const QByteArray rest = text.toUtf8().sliced(control_->SendScintilla(Sci::SCI_GETLENGTH));
        control_->setReadOnly(false);
        control_->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(rest.size()), rest.constData());
        control_->setReadOnly(true);
        return finishLoading();
    }
    // The whole body starts with what is shown, so the place the reader has got to stays valid.
    const long anchor = control_->SendScintilla(Sci::SCI_GETANCHOR);
    const long caret = control_->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long firstLine = control_->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long xOffset = control_->SendScintilla(Sci::SCI_GETXOFFSET);
    document.showIn(*control_);
    // In Scintilla read-only is a property of the document, so the new one needs it set again.
    control_->setReadOnly(true);
    // This message takes the caret first and the anchor second, which keeps the direction of a
    // selection the reader made meanwhile. The scroll positions follow it, so they have the last
    // word.
    control_->SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(caret), anchor);
    control_->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
    control_->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
    finishLoading();
}

// The last step of each way of loading, reached once the control holds the complete body. Line
// count and matches are worked out here because a partial body would give the wrong ones.
void CodeForgeResponseViewer::finishLoading() {
    loading_ = false;
    const long lines = control_->SendScintilla(Sci::SCI_GETLINECOUNT);
    // The width is measured from a string of nines, one longer than the line count has digits:
    // 1234 lines have four digits, so room is made for "99999". The extra digit serves as padding.
    control_->setMarginWidth(0, QString(QString::number(lines).size() + 1, u'9'));
    paintMatches();
}

// What belongs to a document rather than to the control, set on a new one while it is empty: the
// worker's additions keep the line index and the lexer's state up to date.
void CodeForgeResponseViewer::prepareDocument() {
    // These calls go through the control, so they take effect on the document it holds at that
    // moment. This is meant to run as the callback given to BackgroundDocument and not by itself.
    control_->setUtf8(true);
    control_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    positions_->documentReplaced();
    if (lexer_) control_->setLexer(lexer_);
}

void CodeForgeResponseViewer::applyLexer() {
    lexerFor_ = lexerKind(inputs_.contentType, inputs_.highlightingDisabled);
    QsciLexer* next = nullptr;
    if (lexerFor_ == QLatin1String("json")) {
        next = new QsciLexerJSON(control_);
    } else if (lexerFor_ == QLatin1String("javascript")) {
        next = new QsciLexerJavaScript(control_);
    } else if (lexerFor_ == QLatin1String("xml")) {
        next = new QsciLexerXML(control_);
    }
    // The control is given the new lexer, or none for plain text, before the old one is deleted,
    // so it does not hold a pointer to a deleted object in between. The new lexer brings its own
    // default styles, so applyTheme has to follow.
    control_->setLexer(next);
    delete lexer_;
    lexer_ = next;
}

// Sets everything that depends on the theme, the base font size, the lexer or the size and wrap
// inputs. It changes how the body looks and not its text, so it can be repeated at any time, and
// is whenever a lexer has been set.
void CodeForgeResponseViewer::applyTheme() {
    const bool dark = theme_->isDark();
    const HighlightTheme colors = HighlightTheme::forAppearance(dark);
    const EditorChrome chrome = EditorChrome::forAppearance(dark);
    const double size = theme_->config().baseFontSize;
    const QFont font = codeFont(QStringLiteral("Consolas"), size);
    if (lexer_) {
        lexer_->setDefaultFont(font);
        lexer_->setDefaultColor(colors.text);
        lexer_->setDefaultPaper(colors.background);
        for (int style = 0; style < 128; ++style) {
            // A lexer describes the styles it uses, so an empty description marks a number that
            // has no meaning for it.
            if (lexer_->description(style).isEmpty()) continue;
            const QString scope = scopeOfStyle(lexerFor_, style);
            QColor color = colors.text;
            bool italic = false;
            for (const ScopeStyle& s : colors.scopes) {
                if (s.scope == scope) {
                    color = s.color;
                    italic = s.italic;
                }
            }
            QFont f = font;
            f.setItalic(italic);
            lexer_->setFont(f, style);
            lexer_->setColor(color, style);
            lexer_->setPaper(colors.background, style);
        }
    } else {
        // Without a lexer there are no styles to carry the font, so the control takes it directly.
        control_->setFont(font);
    }
    control_->setPaper(colors.background);
    control_->setColor(colors.text);
    // Line numbers are 2 smaller than the text but not below 8: a base size of 14 gives 12, and 9
    // gives 8 instead of 7.
    const QFont numbers = codeFont(QStringLiteral("Consolas"), std::max(8.0, size - 2));
    control_->setMarginsFont(numbers);
    control_->setMarginsBackgroundColor(chrome.gutterBackground);
    control_->setMarginsForegroundColor(chrome.lineNumber);
    // Fold points are computed by the lexer, so plain text has none, and large content goes
    // without them as well as without indentation guides.
    const bool folding = !inputs_.isLargeContent && lexer_;
    control_->setFolding(folding ? QsciScintilla::PlainFoldStyle : QsciScintilla::NoFoldStyle, 2);
    if (folding) showFoldChevrons(*control_, chrome);
    themeScrollBars(*control_, dark);
    control_->setIndentationGuides(!inputs_.isLargeContent);
    control_->setIndentationGuidesForegroundColor(pick(dark, 0xFF404040, 0xFFD3D3D3));
    control_->setWrapMode(inputs_.wordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    control_->setSelectionBackgroundColor(withOpacity(theme_->accentColor().normal, 0.3));
    control_->setCaretForegroundColor(theme_->accentColor().normal);
    // A quarter of the font size is added both above and below the line. At size 14 that is 3.5,
    // rounded to 4, so a line grows by 8 pixels.
    const int extra = qRound(size * 0.25);
    control_->SendScintilla(Sci::SCI_SETEXTRAASCENT, static_cast<unsigned long>(extra));
    control_->SendScintilla(Sci::SCI_SETEXTRADESCENT, static_cast<unsigned long>(extra));
    control_->setIndicatorForegroundColor(chrome.otherMatch, matchOther_);
    control_->SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(matchOther_), 255L);
    control_->setIndicatorForegroundColor(dark ? QColor(0x37, 0x94, 0xFF) : QColor(0x09, 0x69, 0xDA), matchCurrent_);
    // The current match needs more than a shade of the other matches' blue to be found: a solid
    // outline in the accent around a lighter fill.
    control_->SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(matchCurrent_), 96L);
    control_->SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, static_cast<unsigned long>(matchCurrent_), 255L);
    // The colour reaches the screen through the palette because the banner was told to fill its
    // own background.
    QPalette pal = banner_->palette();
    pal.setColor(QPalette::Window, withOpacity(theme_->accentColor().normal, 0.12));
    banner_->setPalette(pal);
    update();
}

// Takes the start of the selection and not the caret: revealMatch leaves the caret at the end of
// the match it selected, and the start is where that match begins. The conversion matters after
// any non-ASCII text: in "éa" the "a" is at byte 2 but at offset 1.
int CodeForgeResponseViewer::findCaret() const {
    return positions_->utf16Offset(control_->SendScintilla(Sci::SCI_GETSELECTIONSTART));
}

void CodeForgeResponseViewer::revealMatch(int start, int length) {
    if (!isLoaded()) return;
    // Both ends are converted on their own, since a match's length in UTF-16 units is not its
    // length in bytes. Setting the selection also scrolls it into view.
    const long from = positions_->bytePosition(start);
    const long to = positions_->bytePosition(start + length);
    control_->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), to);
}

// Marks the matches on the visible lines, so the cost of painting follows the height of the view
// and not the number of matches. The old marks are cleared over the whole document, because
// earlier calls may have left some at other scroll positions.
void CodeForgeResponseViewer::paintMatches() {
    const long length = control_->SendScintilla(Sci::SCI_GETLENGTH);
    for (int indicator : {matchOther_, matchCurrent_}) {
        control_->SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
        control_->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    // This comes after the clearing, so closing the search removes its marks.
    if (!find_.isActive() || !isLoaded()) return;
    const long first = control_->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long lines = control_->SendScintilla(Sci::SCI_LINESONSCREEN);
    const long firstLine = control_->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first));
    const long lastLine =
        control_->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first + lines + 1));
    // The range goes to the search in UTF-16 offsets, and the matches that come back are turned
    // into bytes again for the indicators.
    const int fromOffset = positions_->utf16Offset(
        control_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine)));
    const int toOffset = positions_->utf16Offset(
        control_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine)));
    find_.forEachMatchIn(fromOffset, toOffset, [this](const FindState::Match& m, bool current) {
        const long from = positions_->bytePosition(m.start);
        const long to = positions_->bytePosition(m.start + m.length);
        control_->SendScintilla(Sci::SCI_SETINDICATORCURRENT,
                                static_cast<unsigned long>(current ? matchCurrent_ : matchOther_));
        // The second argument is a length in bytes, not an end position.
        control_->SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
    });
}

void CodeForgeResponseViewer::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // The find bar floats over the frame and is in no layout, so it has to be moved by hand when
    // the size changes.
    if (find_.isActive()) findBar_->placeIn(frame_->geometry());
}

}  // namespace tolvo
