/*
 * Builds a code editor around a Scintilla control, with toolbar, find bar, completion list and
 * beautify. The host counts in UTF-16 offsets and the control in UTF-8 bytes, so positions pass
 * through positions_ on the way in and out. The control's changes arrive in onTextModified, which
 * stays silent while syncing_ is set, waits while asOneChange is running an edit, and otherwise
 * reports to the host. Text length picks the path: larger texts are reported later, beautified in
 * the background and shown without folding. Posted and timed callbacks test alive_ before they
 * touch the editor.
 */
#include "presentation/widgets/code_editor/code_forge_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtDebug>
#include <algorithm>

#include "core/event_loop.h"
#include "presentation/theme/app_typography.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/code_editor/code_beautifier.h"
#include "presentation/widgets/code_editor/code_language.h"
#include "presentation/widgets/code_editor/editor_toolbar.h"
#include "presentation/widgets/code_editor/find_bar.h"
#include "presentation/widgets/code_editor/highlight_theme.h"
#include "presentation/widgets/code_editor/language_grammars.h"
#include "presentation/widgets/code_editor/mode_lexer.h"
#include "presentation/widgets/code_editor/text_offsets.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"

namespace tolvo {
namespace {

using Sci = QsciScintillaBase;

// Picks how ModeLexer finds fold ranges, ignoring case: by brackets, by tags, or not at all for a
// language not named here.
ModeLexer::Folding foldingFor(const QString& language) {
    const QString lower = language.toLower();
    if (lower == QLatin1String("json") || lower == QLatin1String("javascript") || lower == QLatin1String("graphql") ||
        lower == QLatin1String("gql"))
        return ModeLexer::Folding::brackets;
    if (lower == QLatin1String("html") || lower == QLatin1String("xml")) return ModeLexer::Folding::tags;
    return ModeLexer::Folding::none;
}

// Identifies the completion list: showUserList is given it and the userListActivated handler
// checks it. The control requires an id of at least 1.
constexpr int kCompletionList = 7;

// Both caretEndsWord and pickCompletion use this test, so the word that opens the list is the same
// word a pick replaces.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Packs a colour the way Scintilla wants it, with red in the lowest byte: #112233 becomes
// 0x332211.
long rgbValue(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

}  // namespace

// Keys that belong to the window. The control's constructor removes its own bindings for them and
// keyPressEvent passes them on, so a key added here takes effect in both places. Each entry must
// be a single chord, because both callers compare only key[0].
const std::vector<QKeySequence>& shellShortcutKeys() {
    static const std::vector<QKeySequence> keys = [] {
        std::vector<QKeySequence> k;
        for (const char* text :
             {"Ctrl+W",          "Ctrl+Alt+W",   "Ctrl+Tab",     "Ctrl+Shift+Tab", "Ctrl+1",     "Ctrl+2",
              "Ctrl+3",          "Ctrl+4",       "Ctrl+5",       "Ctrl+6",         "Ctrl+7",     "Ctrl+8",
              "Ctrl+9",          "Ctrl+Shift+T", "Ctrl+Shift+A", "Ctrl+Alt+1",     "Ctrl+Alt+2", "Alt+Right",
              "Alt+Left",        "Ctrl+E",       "Ctrl+D",       "Ctrl+L",         "Ctrl+S",     "Ctrl+Return",
              "Ctrl+Alt+Return", "Ctrl+=",       "Ctrl+-",       "Ctrl+0",         "Ctrl+\\",    "Alt+E",
              "Ctrl+N",          "Ctrl+O",       "Ctrl+,",       "Ctrl+/",         "Ctrl++",     "Alt+1",
              "Alt+2",           "Alt+3",        "Alt+4"})
            k.emplace_back(QString::fromLatin1(text));
        return k;
    }();
    return keys;
}

void showFoldChevrons(QsciScintilla& control, const EditorChrome& chrome) {
    // A chevron to the right marks a folded range, one pointing down an open one; the other
    // fold markers (box ends, connecting lines) are not drawn. The colours go straight to the
    // control: its colour setters only reach markers defined through markerDefine, which the
    // fold markers are not, so they would keep the white-on-black of the plain fold style.
    for (int marker = static_cast<int>(Sci::SC_MARKNUM_FOLDEREND);
         marker <= static_cast<int>(Sci::SC_MARKNUM_FOLDEROPEN); ++marker) {
        control.SendScintilla(Sci::SCI_MARKERDEFINE, static_cast<unsigned long>(marker),
                              static_cast<long>(Sci::SC_MARK_EMPTY));
        control.SendScintilla(Sci::SCI_MARKERSETFORE, static_cast<unsigned long>(marker), chrome.lineNumber);
        control.SendScintilla(Sci::SCI_MARKERSETBACK, static_cast<unsigned long>(marker), chrome.lineNumber);
    }
    // These two shapes replace the empty ones just set; the colours given in the loop stay.
    control.SendScintilla(Sci::SCI_MARKERDEFINE, static_cast<unsigned long>(Sci::SC_MARKNUM_FOLDER),
                          static_cast<long>(Sci::SC_MARK_ARROW));
    control.SendScintilla(Sci::SCI_MARKERDEFINE, static_cast<unsigned long>(Sci::SC_MARKNUM_FOLDEROPEN),
                          static_cast<long>(Sci::SC_MARK_ARROWDOWN));
    // Both colours of the fold margin's pattern are the same, which makes it a flat area.
    control.setFoldMarginColors(chrome.gutterBackground, chrome.gutterBackground);
}

// %1 is the track, %2 the handle and %3 the handle under the mouse. A 10px bar less a 2px margin
// on each side leaves a 6px handle, so the 3px radius rounds its ends fully.
void themeScrollBars(QsciScintilla& control, bool dark) {
    // The platform's bars draw a white handle on a pale track in the light theme; thin bars
    // with a handle in the gutter's grey read in both themes.
    const QString style =
        QStringLiteral(
            "QScrollBar { background: %1; border: none; margin: 0; }"
            "QScrollBar:vertical { width: 10px; } QScrollBar:horizontal { height: 10px; }"
            "QScrollBar::handle { background: %2; border-radius: 3px; margin: 2px; }"
            "QScrollBar::handle:hover { background: %3; }"
            "QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(pick(dark, 0xFF1E1E1E, 0xFFFFFFFF).name(), pick(dark, 0xFF4A4A4A, 0xFFC8C8C8).name(),
                 pick(dark, 0xFF5F5F5F, 0xFFA8A8A8).name());
    control.verticalScrollBar()->setStyleSheet(style);
    control.horizontalScrollBar()->setStyleSheet(style);
}

// Going back to width 1 matters after a replacement too: tracking only widens the range, so
// fitViewToText calls this to let it shrink to the new text.
static void fitScrollWidthToText(QsciScintilla& control) {
    // The control reserves a fixed width for long lines; it grows with the widest line shown instead.
    control.SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
    control.SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
}

CodeEditorControl::CodeEditorControl(QWidget* parent) : QsciScintilla(parent) {
    fitScrollWidthToText(*this);
    // A few pixels between the gutter's fold chevrons and the first character.
    SendScintilla(Sci::SCI_SETMARGINLEFT, 0UL, 4L);
    setObjectName(QStringLiteral("codeEditorControl"));
    setAccessibleName(QStringLiteral("Code editor"));
    setAccessibleDescription(tabHint());
    // Its caret blinks and a read-only one has none: the kit's ring shows that it holds the keys.
    FocusRing::attach(this, 4);
    // A command can hold a window key as its main or its alternate binding, so both are checked; 0
    // unbinds. The other bindings of the control stay as they are.
    for (QsciCommand* command : standardCommands()->commands()) {
        for (const QKeySequence& key : shellShortcutKeys()) {
            const int combined = key[0].toCombined();
            if (command->key() == combined) command->setKey(0);
            if (command->alternateKey() == combined) command->setAlternateKey(0);
        }
    }
}

// Describes what keyPressEvent does with tabLeaves_; the two must be changed together.
QString CodeEditorControl::tabHint() {
    return QStringLiteral("Tab indents. Press Escape, then Tab, to move on.");
}

// In a read-only control Tab moves the focus at once, so the hint about Escape would be untrue and
// is taken away.
void CodeEditorControl::setReadOnly(bool readOnly) {
    QsciScintilla::setReadOnly(readOnly);
    setAccessibleDescription(readOnly ? QString() : tabHint());
}

void CodeEditorControl::focusOutEvent(QFocusEvent* event) {
    // An Escape counts only for the present stay in the control; coming back later, Tab indents
    // again.
    tabLeaves_ = false;
    QsciScintilla::focusOutEvent(event);
}

// Ctrl+F asks for find, Ctrl+Alt+F and Ctrl+H for replace. Shift is left out of the mask, so it
// makes no difference. withReplace is written only when the result is true.
bool CodeEditorControl::isFindKey(const QKeyEvent& key, bool* withReplace) {
    const auto mods = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key.key() == Qt::Key_F && (mods & Qt::ControlModifier) && !(mods & Qt::MetaModifier)) {
        *withReplace = (mods & Qt::AltModifier) != 0;
        return true;
    }
    if (key.key() == Qt::Key_H && mods == Qt::ControlModifier) {
        *withReplace = true;
        return true;
    }
    return false;
}

// A paste over a selection both deletes and inserts. Run through asOneChange it is reported once,
// with the final text. The callback is empty until the editor sets it, and then the control acts
// directly.
void CodeEditorControl::paste() {
    asOneChange ? asOneChange([this] { QsciScintilla::paste(); }) : QsciScintilla::paste();
}

void CodeEditorControl::cut() {
    asOneChange ? asOneChange([this] { QsciScintilla::cut(); }) : QsciScintilla::cut();
}

// One undo step can take back several modifications, such as a whole replaceRanges, so it is
// grouped as well.
void CodeEditorControl::undo() {
    asOneChange ? asOneChange([this] { QsciScintilla::undo(); }) : QsciScintilla::undo();
}

void CodeEditorControl::redo() {
    asOneChange ? asOneChange([this] { QsciScintilla::redo(); }) : QsciScintilla::redo();
}

bool CodeEditorControl::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // One key, input method commit or drop may modify the text more than once; the editor hears of
    // it when the control has finished. A key that ends in paste() nests a second asOneChange,
    // which the editor's depth count allows.
    if (asOneChange && (type == QEvent::KeyPress || type == QEvent::InputMethod || type == QEvent::Drop)) {
        bool result = false;
        asOneChange([&] { result = QsciScintilla::event(event); });
        return result;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool replace = false;
        if (isFindKey(*key, &replace) && onFindRequested) {
            // Accepting the override makes Qt deliver the key to this control as a key press,
            // where keyPressEvent opens the find bar, instead of offering it to the window's
            // shortcuts.
            key->accept();
            return true;
        }
    }
    return QsciScintilla::event(event);
}

void CodeEditorControl::keyPressEvent(QKeyEvent* event) {
    // The window's keys (Ctrl+W, Ctrl+S, ...) go on to the window, also where the control would
    // take the key's text as typing: with the key's binding removed, Ctrl+W still reached the
    // control's text input and never the window.
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    for (const QKeySequence& key : shellShortcutKeys()) {
        if (key[0] == pressed) {
            // An ignored key event is passed by Qt to the parent widget, and so on up to the
            // window.
            event->ignore();
            return;
        }
    }
    const int key = event->key();
    const bool tab = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Tab indents unless an Escape came just before it or the text cannot be edited; then it moves
    // the focus, so keyboard users are not held in the editor.
    if (tab && (tabLeaves_ || isReadOnly())) {
        tabLeaves_ = false;
        // Shift+Tab can arrive as Backtab or as Tab with Shift held; both go backwards.
        const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    const bool modifierAlone =
        key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    // A modifier pressed alone must not cancel the Escape: in Escape, Shift+Tab the Shift press
    // arrives first and would otherwise make the Tab key act on the text again.
    if (!modifierAlone) tabLeaves_ = false;
    bool replace = false;
    if (isFindKey(*event, &replace) && onFindRequested) {
        onFindRequested(replace);
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // An Escape that closed the find bar is used up and does not arm Tab. One that nobody used
        // arms it and still goes on to the control below.
        if (onEscape && onEscape()) {
            event->accept();
            return;
        }
        tabLeaves_ = true;
    }
    QsciScintilla::keyPressEvent(event);
}

// The order matters: the control is set up first, then the lexer and the initial content, then the
// size class, which needs the length. Change signals are connected after that, so loading the
// initial content reports nothing to the host.
CodeForgeEditor::CodeForgeEditor(CodeForgeEditorServices services, CodeForgeEditorOptions options, QWidget* parent)
    : Themed<QWidget>(parent),
      services_(services),
      options_(std::move(options)),
      control_(new CodeEditorControl(this)),
      find_(*this) {
    Q_ASSERT(services_.theme && services_.timers);
    provideThemeManager(this, services_.theme);
    setObjectName(QStringLiteral("codeForgeEditor"));
    auto* column = new QVBoxLayout(this);
    // One pixel is kept free for the outline that paintEvent draws; without it the children would
    // cover the line.
    const int inset = options_.bordered ? 1 : 0;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    if (options_.showToolbar) {
        toolbar_ = new EditorToolbar(options_.language,
                                     {.beautify = [this](std::function<void()> done) { beautify(std::move(done)); },
                                      .copyAll = [this] { copyAll(); }},
                                     *services_.timers, this);
        column->addWidget(toolbar_);
    }
    column->addWidget(control_, 1);

    // The rest of the class relies on UTF-8: replaceRange sends UTF-8 bytes and lineAt decodes
    // them.
    control_->setUtf8(true);
    positions_ = std::make_unique<EditorPositions>(*control_);
    control_->setReadOnly(options_.readOnly);
    control_->setWrapMode(QsciScintilla::WrapNone);
    control_->setTabWidth(2);
    control_->setIndentationsUseTabs(false);
    control_->setAutoIndent(true);
    control_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    control_->setMarginType(0, QsciScintilla::NumberMargin);
    control_->setMarginLineNumbers(0, true);
    control_->setMarginWidth(1, 0);
    // Colouring of the visible text may finish in idle time, so a large text appears before it is
    // fully coloured.
    control_->SendScintilla(Sci::SCI_SETIDLESTYLING, Sci::SC_IDLESTYLING_TOVISIBLE);
    // The mouse must rest 300 ms before SCN_DWELLSTART comes, which is what starts a hover below.
    control_->SendScintilla(Sci::SCI_SETMOUSEDWELLTIME, 300);
    control_->setFrameShape(QFrame::NoFrame);
    if (options_.completionOn) {
        // The list keeps the host's order and stays open while more of the word is typed; the
        // host's next entries replace it.
        control_->setAutoCompletionSource(QsciScintilla::AcsNone);
        control_->SendScintilla(Sci::SCI_AUTOCSETORDER, static_cast<unsigned long>(Sci::SC_ORDER_CUSTOM));
        control_->SendScintilla(Sci::SCI_AUTOCSETAUTOHIDE, 0UL);
        control_->SendScintilla(Sci::SCI_AUTOCSETIGNORECASE, 1UL);
        control_->SendScintilla(Sci::SCI_AUTOCSETMAXWIDTH, static_cast<unsigned long>(completionWidthInCharacters()));
        connect(control_, &QsciScintillaBase::SCN_CHARADDED, this, [this](int) { characterTyped(); });
        connect(control_, &QsciScintilla::userListActivated, this, [this](int id, const QString& label) {
            if (id != kCompletionList) return;
            const auto& entries = options_.completionEntries;
            // The label is looked up in the present entries, which may have changed since the list
            // was shown. Of two entries with one label the first is picked; a label no longer
            // there does nothing.
            const auto found = std::ranges::find(entries, label, &CodeCompletionEntry::label);
            if (found != entries.end()) pickCompletion(static_cast<int>(found - entries.begin()));
        });
    }

    // Four separate indicators, so that clearing find matches leaves the host's decorations alone
    // and the current match can look different from the others.
    decorationText_ = control_->indicatorDefine(QsciScintilla::TextColorIndicator);
    decorationBox_ = control_->indicatorDefine(QsciScintilla::FullBoxIndicator);
    matchOther_ = control_->indicatorDefine(QsciScintilla::FullBoxIndicator);
    matchCurrent_ = control_->indicatorDefine(QsciScintilla::FullBoxIndicator);
    // With this flag a range takes its colour from its own value, which decorateVisibleLines sets,
    // so one indicator can show many colours.
    for (int indicator : {decorationText_, decorationBox_})
        control_->SendScintilla(Sci::SCI_INDICSETFLAGS, static_cast<unsigned long>(indicator),
                                Sci::SC_INDICFLAG_VALUEBEFORE);
    // Boxes are drawn beneath the text; above it, an opaque fill would cover the characters.
    for (int indicator : {decorationBox_, matchOther_, matchCurrent_})
        control_->SendScintilla(Sci::SCI_INDICSETUNDER, static_cast<unsigned long>(indicator), 1L);

    lastKnownText_ = options_.initialContent;
    // Two texts are remembered: lastAppliedContent_ is what the host last set, lastKnownText_ what
    // the editor last loaded or reported. Typing moves only the second.
    lastAppliedContent_ = options_.initialContent;
    applyLanguage();
    if (!options_.initialContent.isEmpty()) {
        syncing_ = true;
        setControlText(options_.initialContent, false);
        showFromStart();
        syncing_ = false;
    }
    // Must come before applySizeClass, which decides on folding from this length.
    lastKnownLength_ = positions_->utf16Length();
    applySizeClass();

    connect(control_, &QsciScintilla::textChanged, this, [this] { onTextModified(); });
    connect(control_, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { emit contentOrCaretChanged(); });
    connect(control_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        // Only lines in view are decorated, so a scroll needs a new pass just as a change does.
        if (updated & (Sci::SC_UPDATE_CONTENT | Sci::SC_UPDATE_V_SCROLL)) decorateVisibleLines();
        // With folding on, the control matches brackets itself; in a large text that is switched
        // off and done here.
        if (!foldingOn_ && (updated & (Sci::SC_UPDATE_CONTENT | Sci::SC_UPDATE_SELECTION))) matchBracketsSoon();
    });
    connect(control_, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int, int x, int y) {
        // This query gives -1 when no character is close to the point, and the hover then ends
        // instead of sticking to the nearest text.
        const long pos = control_->SendScintilla(Sci::SCI_CHARPOSITIONFROMPOINTCLOSE, static_cast<unsigned long>(x),
                                                 static_cast<long>(y));
        if (pos < 0) {
            if (options_.onHoverEnd) options_.onHoverEnd();
            return;
        }
        if (options_.onHover)
            options_.onHover(positions_->utf16Offset(pos), control_->viewport()->mapToGlobal(QPoint(x, y)));
    });
    connect(control_, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) {
        if (options_.onHoverEnd) options_.onHoverEnd();
    });

    findBar_ = new FindBar(find_, FindBar::Kind::editor, this);
    findBar_->hide();
    connect(&find_, &FindState::changed, this, [this] {
        if (find_.isActive()) {
            // The bar lies over the control and outside the layout, so it is placed by hand.
            findBar_->placeIn(control_->geometry());
        } else if (findBar_->isAncestorOf(QApplication::focusWidget())) {
            // The focus returns to the text only if it was inside the closing bar; focus held
            // elsewhere stays there.
            control_->setFocus();
        }
        decorateVisibleLines();
    });
    control_->onFindRequested = [this](bool withReplace) { openFind(withReplace); };
    control_->asOneChange = [this](const std::function<void()>& edit) { asOneChange(edit); };
    // True tells the control that the Escape was used. With no search open it returns false, and
    // the control lets the next Tab leave.
    control_->onEscape = [this] {
        if (!find_.isActive()) return false;
        find_.close();
        return true;
    };
    beautifySubscription_ = beautifier_.listen([this](const CodeBeautifyState& s) { onBeautifyState(s); });
    applyTheme();
    refreshToolbar();
}

// Callbacks still waiting hold a copy of alive_ and return once it is false. positions_ refers to
// the control, so it goes first; the control is deleted later, as a child widget.
CodeForgeEditor::~CodeForgeEditor() {
    *alive_ = false;
    beautifySubscription_.cancel();
    positions_.reset();
}

QString CodeForgeEditor::text() const {
    return control_->text();
}

// Loads text from the host without calling onChanged. A value equal to the last one set is
// ignored, even if the user has typed since: after "a" is set and "ab" typed, a second "a" leaves
// "ab" standing.
void CodeForgeEditor::setContent(const QString& content) {
    if (content == lastAppliedContent_) return;
    lastAppliedContent_ = content;
    // The host often hands back what was just reported to it. Loading that again would lose the
    // caret and the undo history.
    if (text() == content) return;
    syncing_ = true;
    setControlText(content, false);
    showFromStart();
    // The length and the text are brought up to date before the calls below, which read them:
    // applySizeClass the length and refreshToolbar the text.
    lastKnownText_ = content;
    lastKnownLength_ = positions_->utf16Length();
    syncing_ = false;
    applySizeClass();
    refreshToolbar();
    find_.textChanged();
    decorateVisibleLines();
    emit contentOrCaretChanged();
}

// The control's position is in bytes: after a single "é" it is 2, and the offset given back is 1.
int CodeForgeEditor::caretOffset() const {
    return positions_->utf16Offset(control_->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

int CodeForgeEditor::anchorOffset() const {
    return positions_->utf16Offset(control_->SendScintilla(Sci::SCI_GETANCHOR));
}

// SCI_GOTOPOS also drops the selection and scrolls the caret into view.
void CodeForgeEditor::setCaretOffset(int offset) {
    control_->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(positions_->bytePosition(offset)));
}

// An end before the start counts as an empty range, which makes the call an insertion at start.
// Both positions are worked out before the edit shifts them. Using the target range leaves the
// selection out of it, and giving the byte count means the replacement is not cut at a null
// character.
void CodeForgeEditor::replaceRange(int start, int end, const QString& replacement) {
    const long from = positions_->bytePosition(start);
    const long to = positions_->bytePosition(std::max(start, end));
    const QByteArray bytes = replacement.toUtf8();
    asOneChange([&] {
        control_->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        control_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    });
}

// The control answers in coordinates of its text area; the result is mapped to this widget. The
// width is always 2 pixels, whatever caret is drawn.
QRect CodeForgeEditor::caretRect() const {
    const long pos = control_->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int x = static_cast<int>(control_->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = static_cast<int>(control_->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos));
    const long line = control_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const int h = static_cast<int>(control_->SendScintilla(Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
    const QPoint topLeft = control_->viewport()->mapTo(this, QPoint(x, y));
    return {topLeft, QSize(2, h)};
}

// Counts nesting, so only the end of the outermost edit reports, and only if something changed.
// Three replacements in replaceRanges take the depth from 1 to 2 and back three times, and one
// report follows at 0. The flag is cleared before onTextModified runs, so that call may start
// edits of its own.
void CodeForgeEditor::asOneChange(const std::function<void()>& edit) {
    ++batchDepth_;
    edit();
    if (--batchDepth_ == 0 && std::exchange(changedInBatch_, false)) onTextModified();
}

// Undoable text goes in as an ordinary edit that the user can take back, and the change is
// reported. Otherwise the text is loaded as a new start with no undo history; the callers set
// syncing_ for that so the load is not reported.
void CodeForgeEditor::setControlText(const QString& text, bool undoable) {
    if (undoable) {
        asOneChange([&] { replaceRange(0, positions_->utf16Length(), text); });
        fitViewToText();
        return;
    }
    const bool readOnly = control_->isReadOnly();
    // The control refuses changes while read-only, including this one, so the state is lifted for
    // the load and put back.
    control_->setReadOnly(false);
    control_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    control_->setText(text);
    // Emptied so that undo cannot go back past the loaded text to an earlier document.
    control_->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    control_->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    control_->setReadOnly(readOnly);
}

// The whole text was replaced: the view is scrolled no further right than its widest line
// reaches. The control only ever widens its scroll range and keeps its horizontal offset, so a
// paste of a megabyte on one line, laid out on short lines by the beautify, left the view a
// million columns past every line's end; a click there made a selection that far into the
// virtual space beyond the line, which the editor library aborts on.
void CodeForgeEditor::fitViewToText() {
    fitScrollWidthToText(*control_);
    control_->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    // From the left edge, scrolls on only as far as the caret needs.
    control_->SendScintilla(Sci::SCI_SCROLLCARET);
}

void CodeForgeEditor::showFromStart() {
    // The caret at the start and the view at the top left, which is where the caret is: moving
    // it there with SCI_GOTOPOS would first lay out the whole first line to find the caret's
    // place, and for a minified body of megabytes on one line that alone held the window for a
    // second. The line is laid out once, when it is first painted.
    control_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, 0UL);
    control_->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 0UL);
    control_->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
}

// Reads a single line, so asking about one character does not copy the whole text. The result
// includes the line break, if there is one. lineStart may be null; otherwise it receives the
// line's UTF-16 start offset.
QString CodeForgeEditor::lineAt(int offset, int* lineStart) const {
    const long byte = positions_->bytePosition(offset);
    const long line = control_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(byte));
    const long start = control_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long length = control_->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
    QByteArray bytes(length, Qt::Uninitialized);
    // SCI_GETLINE writes no closing null, so a buffer of exactly the line's length is enough. An
    // empty last line has length 0 and is not read.
    if (length > 0) control_->SendScintilla(Sci::SCI_GETLINE, static_cast<unsigned long>(line), bytes.data());
    if (lineStart) *lineStart = positions_->utf16Offset(start);
    return QString::fromUtf8(bytes);
}

// Decides what a change leads to. Host loads stop at syncing_, and edits inside asOneChange only
// leave a mark and come back here once at its end. After that the text is reported at once if it
// is short enough, or from the event loop if it is longer.
void CodeForgeEditor::onTextModified() {
    ++modifications_;
    if (syncing_) return;
    if (batchDepth_ > 0) {
        changedInBatch_ = true;
        return;
    }
    const int length = positions_->utf16Length();
    const int growth = length - lastKnownLength_;
    // True when the length crossed the limit in either direction, so the folding setup is redone
    // only then and not on every key.
    const bool sizeClassChanged = (length > kFoldingLimit) != (lastKnownLength_ > kFoldingLimit);
    lastKnownLength_ = length;
    if (sizeClassChanged) applySizeClass();
    // Formats JSON that arrived in bulk, such as a paste: the text must have grown by more than
    // kAutoBeautifyGrowth and start with "{" or "[". Nothing is scheduled while a beautify is
    // being applied. growth is captured by value because the long-text path runs this after the
    // function has returned.
    const auto maybeAutoBeautify = [this, growth](const QString& text) {
        if (growth <= kAutoBeautifyGrowth || beautifying_ || options_.language.toLower() != QLatin1String("json"))
            return;
        // Only the beginning is looked at, so a text of megabytes is not copied to find its first
        // character.
        const QString head = text.left(4096).trimmed();
        if (!head.startsWith(u'{') && !head.startsWith(u'[')) return;
        autoFormatTimer_ = services_.timers->startSingleShot(std::chrono::milliseconds(100), [this, alive = alive_] {
            if (*alive) beautify();
        });
    };
    if (length <= kImmediateLimit) {
        const QString current = text();
        // A batch can end with the text it began with; then there is nothing to report.
        if (current == lastKnownText_) return;
        maybeAutoBeautify(current);
        lastKnownText_ = current;
        reportChange();
        return;
    }
    // A very large text is read and reported once per event, and the toolbar and the find
    // counts catch up once typing pauses.
    if (!reportQueued_) {
        reportQueued_ = true;
        // Several changes before the event loop turns share one read of the text. The flag is
        // cleared before the host is called, so a change made from onChanged queues a new report.
        postToEventLoop([this, alive = alive_, maybeAutoBeautify] {
            if (!*alive) return;
            reportQueued_ = false;
            const QString current = text();
            if (current == lastKnownText_) return;
            maybeAutoBeautify(current);
            lastKnownText_ = current;
            if (options_.onChanged) options_.onChanged(current);
            emit contentOrCaretChanged();
        });
    }
    refreshTimer_ = services_.timers->startSingleShot(std::chrono::milliseconds(200), [this, alive = alive_] {
        if (!*alive) return;
        refreshToolbar();
        find_.textChanged();
    });
}

void CodeForgeEditor::reportChange() {
    if (options_.onChanged) options_.onChanged(lastKnownText_);
    refreshToolbar();
    find_.textChanged();
    emit contentOrCaretChanged();
}

// Also fits the line number margin, one digit wider than the line count: 120 lines reserve the
// width of "9999".
void CodeForgeEditor::refreshToolbar() {
    if (toolbar_) toolbar_->setContent(lastKnownText_);
    const long lines = control_->SendScintilla(Sci::SCI_GETLINECOUNT);
    control_->setMarginWidth(0, QString(QString::number(lines).size() + 1, u'9'));
}

void CodeForgeEditor::setCompletionEntries(std::vector<CodeCompletionEntry> entries) {
    options_.completionEntries = std::move(entries);
    if (!options_.completionOn) return;
    // Entries open the list only in answer to a typed word character, or refresh a list already
    // open; a caret merely moved does not. The exchange stands first so the flag is cleared either
    // way, and one typed character opens the list once at most.
    const bool offered = std::exchange(typedWord_, false) || isCompletionOpen();
    if (offered && !options_.completionEntries.empty() && control_->hasFocus() && caretEndsWord()) {
        showCompletion();
    } else if (isCompletionOpen()) {
        closeCompletion();
    }
}

bool CodeForgeEditor::isCompletionOpen() const {
    // Both tests are needed: the control can close its list by itself while the labels are still
    // kept here.
    return !completionShown_.isEmpty() && control_->isListActive();
}

// Turns the pixel limit into characters, which the control counts in: 300 pixels at 7 per
// character give 42. 0 means no limit to the control, so a small positive width is raised to 1 and
// does not become unlimited.
int CodeForgeEditor::completionWidthInCharacters() const {
    if (options_.completionStyle.maxWidth <= 0) return 0;
    const int character = std::max(1, QFontMetrics(control_->font()).averageCharWidth());
    return std::max(1, options_.completionStyle.maxWidth / character);
}

void CodeForgeEditor::showCompletion() {
    completionShown_.clear();
    for (const auto& entry : options_.completionEntries) completionShown_ << entry.label;
    control_->SendScintilla(Sci::SCI_AUTOCSETMAXWIDTH, static_cast<unsigned long>(completionWidthInCharacters()));
    control_->showUserList(kCompletionList, completionShown_);
    // The control makes its list anew for every showing, in the platform's colours.
    const bool dark = isDarkTheme();
    for (auto* list : control_->findChildren<QListWidget*>())
        list->setStyleSheet(QStringLiteral("QListWidget { color: %1; background: %2; border: 1px solid %3; }"
                                           "QListWidget::item:selected { color: %4; background: %5; }")
                                .arg(pick(dark, 0xFFE0E0E0, 0xFF1A1A1A).name(),
                                     pick(dark, 0xFF2B2B2B, 0xFFFFFFFF).name(),
                                     pick(dark, 0xFF454545, 0xFFD1D1D1).name(), QColor(Qt::white).name(),
                                     theme().accentColor().normal.name()));
}

void CodeForgeEditor::closeCompletion() {
    if (control_->isListActive()) control_->cancelList();
    completionShown_.clear();
}

// Replaces the part of the word before the caret. In "x = fo" with the caret at 6 the word starts
// at 4; picking "format" replaces 4 to 6 and puts the caret at 10.
void CodeForgeEditor::pickCompletion(int index) {
    const auto& entries = options_.completionEntries;
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // Copied first, because replaceRange reports to the host, which may answer with new entries
    // and so replace the vector.
    const QString insert = entries[static_cast<std::size_t>(index)].insertText;
    closeCompletion();
    const QString current = text();
    const int caret = std::clamp(caretOffset(), 0, static_cast<int>(current.size()));
    int start = caret;
    while (start > 0 && isWordChar(current[start - 1])) --start;
    // Cleared before the replacement, so that entries the host sends in answer to it do not open
    // the list again.
    typedWord_ = false;
    replaceRange(start, caret, insert);
    setCaretOffset(start + static_cast<int>(insert.size()));
}

// A word character typed waits for the host's next entries; any other character closes the list.
// The list is closed after the control has handled the key, which it still routes to the list.
void CodeForgeEditor::characterTyped() {
    typedWord_ = caretEndsWord();
    if (typedWord_ || !isCompletionOpen()) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested again, since the caret may have moved by the time the queued call runs.
            if (!caretEndsWord()) closeCompletion();
        },
        Qt::QueuedConnection);
}

bool CodeForgeEditor::caretEndsWord() const {
    const int caret = caretOffset();
    if (caret <= 0) return false;
    int lineStart = 0;
    // Looks up the line of the character before the caret. With the caret at the start of a line
    // that character is the previous line's break, which is no word character, so the answer is
    // false.
    const QString line = lineAt(caret - 1, &lineStart);
    const int at = caret - 1 - lineStart;
    return at >= 0 && at < line.size() && isWordChar(line[at]);
}

// Short text is formatted right here; longer text goes to beautifier_ and comes back through
// onBeautifyState. Either way the outcome passes through applyBeautified. The pending automatic
// format is dropped, since this call does its work.
void CodeForgeEditor::beautify(std::function<void()> done) {
    autoFormatTimer_.reset();
    const QString source = text();
    const CodeLanguage language = CodeLanguageConfig::getLanguageFromString(options_.language);
    if (source.size() <= kImmediateLimit) {
        beautifying_ = true;
        // Starting from the source means that after an exception applyBeautified finds nothing to
        // change.
        QString result = source;
        try {
            result = CodeBeautifier::beautifyCode(source, language);
        } catch (const std::exception& e) {
            qDebug().noquote() << "CodeForgeEditor beautify error: " << e.what();
        }
        applyBeautified(source, result);
        // Cleared only after the result is in, so a change reported during the replacement does
        // not schedule another format.
        beautifying_ = false;
        if (done) done();
        return;
    }
    beautifying_ = true;
    // Set before the request is added, as onBeautifyState reads both this and the flag.
    beautifyDone_ = std::move(done);
    beautifier_.add(BeautifyRequested{source, language});
}

void CodeForgeEditor::onBeautifyState(const CodeBeautifyState& state) {
    // The state that announces the start is passed over, and so is one that comes while no
    // beautify is awaited.
    if (state.running || !beautifying_) return;
    applyBeautified(state.source, state.result);
    beautifying_ = false;
    // Taken out of the member before the call, so it runs once and may itself start another
    // beautify.
    if (auto done = std::exchange(beautifyDone_, nullptr)) done();
}

void CodeForgeEditor::applyBeautified(const QString& source, const QString& result) {
    // If the user typed while the text was being formatted, the result belongs to an older text
    // and is dropped. An unchanged result is skipped too and leaves no undo step.
    if (result == source || text() != source) return;
    setControlText(result, true);
}

void CodeForgeEditor::copyAll() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        qDebug() << "CodeForgeEditor copy error: no clipboard";
        return;
    }
    // Reads the control and not lastKnownText_, which lags behind in a large text until the queued
    // report has run.
    clipboard->setText(text());
    displayInfoBar(this, {.title = QStringLiteral("Copied to clipboard"), .severity = InfoBarSeverity::success},
                   std::chrono::seconds(2), *services_.timers);
}

void CodeForgeEditor::openFind(bool withReplace) {
    // Switches only towards replace: Ctrl+H adds the replace row to an open find bar, while Ctrl+F
    // does not take it away.
    if (find_.isActive() && find_.replaceMode() != withReplace && withReplace) find_.toggleReplaceMode();
    const QString selected = control_->selectedText();
    // A selection within one line becomes the query, set before the bar opens. One that spans
    // lines leaves the query as it was.
    if (!selected.isEmpty() && !selected.contains(u'\n')) find_.setQuery(selected);
    if (!find_.isActive()) find_.open(withReplace);
    findBar_->placeIn(control_->geometry());
    findBar_->focusFind();
}

int CodeForgeEditor::findCaret() const {
    // A search starts where the selection starts, so that a selected match stays current as
    // the query grows.
    return positions_->utf16Offset(control_->SendScintilla(Sci::SCI_GETSELECTIONSTART));
}

// The line is unfolded first, or a match inside a folded range would be selected out of sight. The
// selection starts at the match, which is the place findCaret reports afterwards.
void CodeForgeEditor::revealMatch(int start, int length) {
    const long from = positions_->bytePosition(start);
    const long to = positions_->bytePosition(start + length);
    const long line = control_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
    control_->SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, static_cast<unsigned long>(line));
    control_->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), to);
}

// Ranges are start and length, in ascending order and not overlapping. Working from the last to
// the first keeps the earlier starts valid: with ranges at 0 and 4, putting a longer text at 0
// first would shift the one at 4. The whole set is one undo step and one report. A range without a
// replacement is deleted.
void CodeForgeEditor::replaceRanges(const std::vector<std::pair<int, int>>& ranges, const QStringList& replacements) {
    asOneChange([&] {
        control_->SendScintilla(Sci::SCI_BEGINUNDOACTION);
        for (int i = static_cast<int>(ranges.size()) - 1; i >= 0; --i)
            replaceRange(ranges[i].first, ranges[i].first + ranges[i].second, replacements.value(i));
        control_->SendScintilla(Sci::SCI_ENDUNDOACTION);
    });
}

// Clears the host's decorations through the whole text, because decorateVisibleLines clears only
// what is in view and lines further off would keep their old colours.
void CodeForgeEditor::refreshDecorations() {
    const long length = control_->SendScintilla(Sci::SCI_GETLENGTH);
    for (int indicator : {decorationText_, decorationBox_}) {
        control_->SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
        control_->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    decorateVisibleLines();
}

void CodeForgeEditor::decorateVisibleLines() {
    const auto send = [this](unsigned int m, unsigned long w = 0, long l = 0) {
        return control_->SendScintilla(m, w, l);
    };
    const long lineCount = send(Sci::SCI_GETLINECOUNT);
    const long firstVisible = send(Sci::SCI_GETFIRSTVISIBLELINE);
    const long onScreen = send(Sci::SCI_LINESONSCREEN);
    const long firstLine = send(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstVisible));
    const long lastLine = std::min(
        lineCount - 1, send(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstVisible + onScreen + 1)));
    const long firstByte = send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long lastByte = send(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));

    if (options_.decorateLine) {
        for (int indicator : {decorationText_, decorationBox_}) {
            send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
            // Old marks in view are cleared first; the fill below only adds.
            send(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(firstByte), lastByte - firstByte);
        }
        QByteArray bytes;
        for (long line = firstLine; line <= lastLine; ++line) {
            const long lineStart = send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
            const long length = send(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
            if (length <= 0) continue;
            bytes.resize(length);
            control_->SendScintilla(Sci::SCI_GETLINE, static_cast<unsigned long>(line), bytes.data());
            const QString text = QString::fromUtf8(bytes);
            // The host sees one line and gives UTF-16 offsets within it. They become bytes from
            // the line's start: offset 1 in "éa" is byte 2.
            for (const TextDecoration& d : options_.decorateLine(text)) {
                const long from = lineStart + text_offsets::utf8OffsetOf(text, d.start);
                const long to = lineStart + text_offsets::utf8OffsetOf(text, d.start + d.length);
                send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(decorationText_));
                // The colour travels as the range's value; the added bit tells the control to read
                // it as one.
                send(Sci::SCI_SETINDICATORVALUE, static_cast<unsigned long>(rgbValue(d.text) | Sci::SC_INDICVALUEBIT));
                send(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
                send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(decorationBox_));
                send(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(decorationBox_), d.background.alpha());
                send(Sci::SCI_SETINDICATORVALUE,
                     static_cast<unsigned long>(rgbValue(d.background) | Sci::SC_INDICVALUEBIT));
                send(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
            }
        }
    }
    paintFindMatches(firstByte, lastByte);
}

// Clears both match indicators everywhere, then fills only matches in view. Closing the search
// therefore removes them all, and a scroll paints the next ones.
void CodeForgeEditor::paintFindMatches(long firstByte, long lastByte) {
    const auto send = [this](unsigned int m, unsigned long w = 0, long l = 0) {
        return control_->SendScintilla(m, w, l);
    };
    const long length = send(Sci::SCI_GETLENGTH);
    for (int indicator : {matchOther_, matchCurrent_}) {
        send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
        send(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    if (!find_.isActive()) return;
    const int firstOffset = positions_->utf16Offset(firstByte);
    const int lastOffset = positions_->utf16Offset(lastByte);
    find_.forEachMatchIn(firstOffset, lastOffset, [&](const FindState::Match& m, bool current) {
        const long from = positions_->bytePosition(m.start);
        const long to = positions_->bytePosition(m.start + m.length);
        send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(current ? matchCurrent_ : matchOther_));
        send(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
    });
}

// The lexer gets its theme and font before the control takes it. It is a child of the control,
// which deletes it. Until this has run, applyTheme does nothing.
void CodeForgeEditor::applyLanguage() {
    const bool dark = services_.theme->isDark();
    lexer_ = new ModeLexer(grammarForLanguage(options_.language), foldingFor(options_.language), control_);
    const QFont font = codeFont(AppTypography::getFontFamily(services_.theme->config().fontFamily),
                                services_.theme->config().baseFontSize);
    lexer_->applyTheme(HighlightTheme::forAppearance(dark), font);
    control_->setLexer(lexer_);
}

// A text of exactly kFoldingLimit still folds, in line with the test in onTextModified. Above it,
// folding, guides and the control's own bracket matching are off. The theme comes last because
// setFolding defines the fold markers anew and showFoldChevrons must restyle them.
void CodeForgeEditor::applySizeClass() {
    foldingOn_ = lastKnownLength_ <= kFoldingLimit;
    if (lexer_) lexer_->setFoldingEnabled(foldingOn_);
    control_->setFolding(foldingOn_ ? QsciScintilla::PlainFoldStyle : QsciScintilla::NoFoldStyle, 2);
    control_->setIndentationGuides(foldingOn_);
    control_->setBraceMatching(foldingOn_ ? QsciScintilla::SloppyBraceMatch : QsciScintilla::NoBraceMatch);
    if (!foldingOn_) matchBracketsSoon();
    applyTheme();
}

// A large text's brackets are matched once the frame that moved the caret is painted: the
// control's own matching runs inside its paint, and besides the search for the other bracket it
// asks for the column of both (for the guide, which such a text does not show), each a pass over
// the line; on a minified body of megabytes the two held that paint some 30 ms longer.
void CodeForgeEditor::matchBracketsSoon() {
    // Many caret moves before the event loop turns lead to one match.
    if (std::exchange(bracketsQueued_, true)) return;
    postToEventLoop([this, alive = alive_] {
        if (!*alive) return;
        bracketsQueued_ = false;
        // The text may have shrunk below the limit meanwhile, and then the control does the
        // matching.
        if (!foldingOn_) matchBrackets();
    });
}

// The bracket before the caret, else the one after it, and its pair, as the control's own
// matching shows them; an unpaired bracket is shown as such.
void CodeForgeEditor::matchBrackets() {
    const auto send = [this](unsigned int m, unsigned long w = 0, long l = 0) {
        return control_->SendScintilla(m, w, l);
    };
    const auto isBracket = [&](long position) {
        if (position < 0) return false;
        // Past the end the control returns 0, so a caret after the last character needs no check.
        // Bytes of a longer UTF-8 character are never equal to these ASCII brackets.
        const auto c = static_cast<char>(send(Sci::SCI_GETCHARAT, static_cast<unsigned long>(position)));
        return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
    };
    const long caret = send(Sci::SCI_GETCURRENTPOS);
    // In "(a)" with the caret at 3 the bracket is the one at 2; with the caret at 0 there is none
    // before it, so it is the one at 0.
    const long bracket = isBracket(caret - 1) ? caret - 1 : isBracket(caret) ? caret : -1;
    if (bracket < 0) {
        // Two invalid positions remove the highlight left from an earlier caret place.
        send(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(-1), -1L);
        return;
    }
    const long other = send(Sci::SCI_BRACEMATCH, static_cast<unsigned long>(bracket), 0L);
    if (other < 0) {
        send(Sci::SCI_BRACEBADLIGHT, static_cast<unsigned long>(bracket));
    } else {
        send(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(bracket), other);
    }
}

// Passes colours and fonts to the control. It runs at construction, on a theme change and from
// applySizeClass, so each setting must bear being repeated.
void CodeForgeEditor::applyTheme() {
    if (!lexer_) return;
    const bool dark = services_.theme->isDark();
    const HighlightTheme theme = HighlightTheme::forAppearance(dark);
    const EditorChrome chrome = EditorChrome::forAppearance(dark);
    const QColor accent = services_.theme->accentColor().normal;
    const double size = services_.theme->config().baseFontSize;
    const QString family = AppTypography::getFontFamily(services_.theme->config().fontFamily);
    lexer_->applyTheme(theme, codeFont(family, size));
    // Line numbers are two sizes smaller than the code but at least 8: 14 gives 12, and 9 gives 8.
    const QFont numbers = codeFont(family, std::max(8.0, size - 2));
    control_->setMarginsFont(numbers);
    control_->setMarginsBackgroundColor(chrome.gutterBackground);
    control_->setMarginsForegroundColor(chrome.lineNumber);
    if (foldingOn_) showFoldChevrons(*control_, chrome);
    themeScrollBars(*control_, dark);
    control_->setPaper(theme.background);
    control_->setColor(theme.text);
    control_->setCaretForegroundColor(accent);
    control_->setSelectionBackgroundColor(withOpacity(accent, 0.3));
    // With no selection text colour set, selected code keeps its syntax colours.
    control_->resetSelectionForegroundColor();
    control_->setIndentationGuidesForegroundColor(pick(dark, 0xFF404040, 0xFFD3D3D3));
    control_->setIndentationGuidesBackgroundColor(theme.background);
    control_->setMatchedBraceBackgroundColor(withOpacity(accent, 0.25));
    control_->setMatchedBraceForegroundColor(theme.text);
    control_->setUnmatchedBraceForegroundColor(chrome.errorMark);
    control_->setUnmatchedBraceBackgroundColor(theme.background);
    // Half the font size again as line spacing, split above and below the text.
    const int extra = qRound(size * 0.25);
    control_->SendScintilla(Sci::SCI_SETEXTRAASCENT, static_cast<unsigned long>(extra));
    control_->SendScintilla(Sci::SCI_SETEXTRADESCENT, static_cast<unsigned long>(extra));
    control_->setIndicatorForegroundColor(chrome.otherMatch, matchOther_);
    // A solid fill is possible because the constructor put this box under the text.
    control_->SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(matchOther_), 255L);
    control_->setIndicatorForegroundColor(accent, matchCurrent_);
    // The current match needs more than a shade of the other matches' blue to be found: a solid
    // outline in the accent around a lighter fill.
    control_->SendScintilla(Sci::SCI_INDICSETALPHA, static_cast<unsigned long>(matchCurrent_), 96L);
    control_->SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, static_cast<unsigned long>(matchCurrent_), 255L);
    // Comes after the indicator colours, and asks the host's decorateLine again so its colours can
    // follow the theme.
    refreshDecorations();
    update();
}

void CodeForgeEditor::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // No layout moves the find bar, so an open one is placed again at each new size.
    if (find_.isActive()) findBar_->placeIn(control_->geometry());
}

void CodeForgeEditor::paintEvent(QPaintEvent*) {
    if (!options_.bordered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = services_.theme->isDark();
    p.setPen(QPen(pick(dark, 0xFF3C3C3C, 0xFFE1DFDD), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the 1 pixel line on pixel centres: at width 100 it runs from 0.5
    // to 99.5 and stays sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void CodeForgeEditor::onThemeChanged() {
    applyTheme();
}

}  // namespace tolvo
