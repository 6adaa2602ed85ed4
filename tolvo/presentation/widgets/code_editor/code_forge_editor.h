#pragma once

#include <Qsci/qsciscintilla.h>

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/code_beautify_bloc.h"
#include "presentation/widgets/code_editor/find_state.h"

namespace tolvo {

class EditorToolbar;
class FindBar;
class ModeLexer;
class EditorPositions;

// A coloured range of one line, in UTF-16 code units of that line: text colour and a tint
// behind it (the tint's alpha is used as it is).
struct TextDecoration {
    int start = 0;
    int length = 0;
    QColor text;
    QColor background;
    bool operator==(const TextDecoration&) const = default;
};

// The keys of the application shell's shortcuts, which the code-editor control must leave to
// the shell (the control's own bindings for them are removed).
const std::vector<QKeySequence>& shellShortcutKeys();

struct EditorChrome;
// Fold markers of the application's look: chevrons in the line-number colour on the gutter.
void showFoldChevrons(QsciScintilla& control, const EditorChrome& chrome);
// Scroll bars in the editor's colours.
void themeScrollBars(QsciScintilla& control, bool dark);

// The code-editor control with the application's key handling: Ctrl+F opens the find bar,
// Ctrl+H and Ctrl+Alt+F open it with the replace row, Escape closes it; the control's own
// bindings of keys the shell uses are gone.
class CodeEditorControl : public QsciScintilla {
public:
    explicit CodeEditorControl(QWidget* parent = nullptr);

    std::function<void(bool withReplace)> onFindRequested;
    std::function<bool()> onEscape;  // true when it closed something
    // Runs one user action (a key, a paste, an undo): the changes it makes count as one.
    std::function<void(const std::function<void()>&)> asOneChange;

    void paste() override;
    void cut() override;
    void undo() override;
    void redo() override;
    void setReadOnly(bool readOnly) override;
    // What its accessible description tells of Tab while the text can be edited.
    static QString tabHint();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static bool isFindKey(const QKeyEvent& key, bool* withReplace);

    // Tab indents while the text can be edited; after Escape, the next Tab or Shift+Tab moves
    // the keyboard on instead, so that no editor keeps it.
    bool tabLeaves_ = false;
};

// One entry of the editor's own completion list: what the list shows, and what a pick writes in
// place of the word before the caret.
struct CodeCompletionEntry {
    QString label;
    QString insertText;
    bool operator==(const CodeCompletionEntry&) const = default;
};

// The look of the completion list.
struct CodeCompletionStyle {
    int maxWidth = 0;  // pixels; 0 lets the list be as wide as its longest entry
};

struct CodeForgeEditorOptions {
    QString language = QStringLiteral("Text");
    QString initialContent{};
    // The whole text after each change the user made, and after a beautify.
    std::function<void(const QString&)> onChanged{};
    bool showToolbar = false;
    bool bordered = false;
    bool readOnly = false;
    bool completionOn = false;  // the control's own completion list may open
    std::vector<CodeCompletionEntry> completionEntries{};
    CodeCompletionStyle completionStyle{};
    // Colours laid over a line's text (after the grammar's), asked for each line that is shown.
    std::function<std::vector<TextDecoration>(QStringView lineText)> decorateLine{};
    // The pointer rested over the character at a UTF-16 offset (window coordinates given).
    std::function<void(int offset, QPoint globalPosition)> onHover{};
    std::function<void()> onHoverEnd{};
};

struct CodeForgeEditorServices {
    EnhancedThemeManager* theme = nullptr;
    TimerFactory* timers = nullptr;
};

// The multi-line code editor of bodies, scripts and GraphQL: the grammar of its language with
// the code theme, folding, bracket matching, line numbers, indent guides, the find and replace
// bar, an optional toolbar, beautify, and references coloured by the host. Texts and offsets
// are in UTF-16 code units; the control's byte positions stay inside.
class CodeForgeEditor : public Themed<QWidget>, private FindTarget {
    Q_OBJECT
public:
    static constexpr int kImmediateLimit = 50000;      // longer texts report and refresh after a pause
    static constexpr int kFoldingLimit = 300000;       // longer texts get no folding or guides, and
                                                       // their brackets are matched after the frame
    static constexpr int kAutoBeautifyGrowth = 10000;  // a paste this much longer is formatted (JSON)

    CodeForgeEditor(CodeForgeEditorServices services, CodeForgeEditorOptions options, QWidget* parent = nullptr);
    ~CodeForgeEditor() override;

    CodeEditorControl* control() const { return control_; }
    EditorToolbar* toolbar() const { return toolbar_; }
    FindBar* findBar() const { return findBar_; }
    FindState& findState() { return find_; }
    const QString& language() const { return options_.language; }

    QString text() const;
    // The parent's content changed: it replaces the text unless it is what the editor already
    // holds, puts the caret at the start, and is not reported back.
    void setContent(const QString& content);
    int caretOffset() const;
    // Where the selection started (the caret's own offset when nothing is selected).
    int anchorOffset() const;
    void setCaretOffset(int offset);
    // Replaces [start, end) by `text` as one undoable edit (offsets in UTF-16).
    void replaceRange(int start, int end, const QString& text);
    // The caret's rectangle in this widget's coordinates.
    QRect caretRect() const;
    // The line holding UTF-16 `offset` (its line break included) and that line's start offset.
    QString lineAt(int offset, int* lineStart) const;
    // Counts every change of the text, so that a listener can tell a text change from a caret move.
    std::uint64_t modificationCount() const { return modifications_; }
    bool foldingEnabled() const { return foldingOn_; }

    // The completions for the caret as it stands now, from the host. After the user typed a
    // word character the list opens with them; an open list shows them in place of its old
    // ones, or closes when there are none.
    void setCompletionEntries(std::vector<CodeCompletionEntry> entries);
    const std::vector<CodeCompletionEntry>& completionEntries() const { return options_.completionEntries; }
    bool isCompletionOpen() const;
    // What the open list shows; its width limit in characters of the editor's font.
    const QStringList& completionShown() const { return completionShown_; }
    int completionWidthInCharacters() const;
    // Writes entry `index` in place of the word before the caret, as one undoable user edit.
    void pickCompletion(int index);
    void closeCompletion();

    void beautify(std::function<void()> done = {});
    void copyAll();
    // The decorations depend on something outside the text (the known variables): ask again.
    void refreshDecorations();

signals:
    // The text or the caret changed (including changes the editor made itself).
    void contentOrCaretChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    QString findText() const override { return text(); }
    int findCaret() const override;
    void revealMatch(int start, int length) override;
    void replaceRanges(const std::vector<std::pair<int, int>>& ranges, const QStringList& replacements) override;

    void applyTheme();
    void applyLanguage();
    void applySizeClass();
    void onTextModified();
    void reportChange();
    void refreshToolbar();
    void decorateVisibleLines();
    void matchBracketsSoon();
    void matchBrackets();
    void paintFindMatches(long firstByte, long lastByte);
    void setControlText(const QString& text, bool undoable);
    void showFromStart();
    void fitViewToText();
    void asOneChange(const std::function<void()>& edit);
    void applyBeautified(const QString& source, const QString& result);
    void onBeautifyState(const CodeBeautifyState& state);
    void openFind(bool withReplace);
    void characterTyped();
    bool caretEndsWord() const;
    void showCompletion();

    CodeForgeEditorServices services_;
    CodeForgeEditorOptions options_;
    CodeEditorControl* control_;
    std::unique_ptr<EditorPositions> positions_;
    ModeLexer* lexer_ = nullptr;
    EditorToolbar* toolbar_ = nullptr;
    FindState find_;
    FindBar* findBar_ = nullptr;
    CodeBeautifyBloc beautifier_;
    Subscription beautifySubscription_;
    std::function<void()> beautifyDone_;
    QString pendingBeautifySource_;

    QString lastKnownText_;
    QString lastAppliedContent_;
    int lastKnownLength_ = 0;
    bool syncing_ = false;
    int batchDepth_ = 0;
    std::uint64_t modifications_ = 0;
    bool changedInBatch_ = false;
    bool beautifying_ = false;
    bool foldingOn_ = true;
    bool reportQueued_ = false;
    bool bracketsQueued_ = false;
    std::unique_ptr<Timer> refreshTimer_;
    std::unique_ptr<Timer> autoFormatTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int decorationText_ = -1;
    int decorationBox_ = -1;
    int matchOther_ = -1;
    int matchCurrent_ = -1;
    bool typedWord_ = false;  // the last key typed a word character, not yet offered completions
    QStringList completionShown_;
};

}  // namespace tolvo
