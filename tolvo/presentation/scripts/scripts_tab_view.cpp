/*
 * Lets the user write a pre-request and a post-response script, insert ready-made snippets and
 * read console lines. The tab runs nothing itself: Test reports the selected kind through props_,
 * and texts and console lines come in through setInputs. What the tab shows is worked out anew
 * from the editors' texts, entries_, selected_ and consoleShown_ by renderToolbar and
 * renderConsole, so a change of state is followed by a call to one of them. The picker is a modal
 * dialog whose result is chosen_; the tab splices that snippet into the selected editor. The free
 * functions at the end supply a fixed response and turn the run of one script into console lines.
 */
#include "presentation/scripts/scripts_tab_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "features/scripts/presentation/utils/javascript_syntax_highlighter.h"
#include "presentation/scripts/console_output_view.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

namespace {

// Reads the bytes as UTF-8, so ids, titles and code may hold more than ASCII.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Spaces and line breaks alone count as blank: a script of "  \n" gets no dot on its tab and
// cannot be tested.
bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// One text serves as label, tooltip and accessible name. Callers that set a shorter label
// afterwards, such as "{ }", keep the full words in the other two. The parent owns the button.
QToolButton* toolButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setAutoRaise(true);
    // Borderless under the panel's style: the kit's ring shows when the keys reach it.
    FocusRing::attach(b);
    return b;
}

// List items carry the snippet's id under UserRole, a heading's category number under UserRole + 1
// and the description here. Headings have no description, and the delegate tells the two kinds of
// row apart by that. An empty description is still a valid value, so such a snippet stays a
// snippet row.
constexpr int kDescriptionRole = Qt::UserRole + 2;

// A snippet of the picker's list: its title and, below it, its description on one line cut with
// an ellipsis at the row's width; the chosen one on an accent tint with an accent frame and its
// title in the accent colour, semi-bold. Category headings are drawn in bold on one line.
class SnippetItemDelegate : public QStyledItemDelegate {
public:
    // The owner is asked for its theme at each paint, so a theme change needs no new delegate. The
    // owner must outlive the delegate, and the caller has to set a parent, as none is passed on
    // here.
    explicit SnippetItemDelegate(const Themed<QDialog>* owner) : QStyledItemDelegate(nullptr), owner_(owner) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The 10 extra pixels are what paint takes away again: 1 above and below for the row's
        // gap, 4 above and below for the padding. With lines of 20 and 16 the row is 46 high and
        // leaves 36 for the text, exactly both lines. The title is measured in its unchosen style,
        // so choosing a row does not change its height.
        const int width = option.rect.width();
        if (!index.data(kDescriptionRole).isValid()) return {width, lineOf(titleStyle(false)) + 8};
        return {width, lineOf(titleStyle(false)) + lineOf(captionStyle()) + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The painter is shared with the other rows: each way out of this method must restore it,
        // or the pen, brush and render hint would leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QVariant description = index.data(kDescriptionRole);
        if (!description.isValid()) {
            TextStyle heading = titleStyle(false).withWeight(700);
            heading.paint(*painter, row.adjusted(4, 0, -4, 0), title);
            painter->restore();
            return;
        }
        const bool chosen = option.state & QStyle::State_Selected;
        const QColor accent = owner_->theme().accentColor().normal;
        if (chosen) {
            QColor tint = accent;
            tint.setAlphaF(0.12);
            painter->setPen(QPen(accent, 1));
            painter->setBrush(tint);
            // A pen of 1 pixel is centred on its path, so half of it would fall outside the row.
            // Moving the path in by 0.5 keeps the whole frame within the row.
            painter->drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            // The top byte is the alpha: white at 0x14 of 0xFF is about 8 percent, black at 0x0A
            // about 4, so the row's background shows through.
            painter->setBrush(pick(owner_->isDarkTheme(), 0x14FFFFFF, 0x0A000000));
            painter->drawRoundedRect(row, 4, 4);
        }
        const TextStyle head = titleStyle(chosen);
        const TextStyle caption = captionStyle();
        // The left inset of 20 against the heading's 4 sets the snippets in under their category.
        const QRectF text = row.adjusted(20, 4, -8, -4);
        const double titleHeight = lineOf(head);
        head.paint(*painter, QRectF(text.left(), text.top(), text.width(), titleHeight), title);
        caption.paint(*painter,
                      QRectF(text.left(), text.top() + titleHeight, text.width(), text.height() - titleHeight),
                      description.toString());
        painter->restore();
    }

private:
    // Rounds up, so that a line of 19.2 gets 20 pixels and its lowest part is not cut off.
    static int lineOf(const TextStyle& style) { return static_cast<int>(std::ceil(style.lineHeight())); }
    TextStyle titleStyle(bool chosen) const {
        const auto& theme = owner_->theme();
        if (!chosen) return AppTextStyles::fluentBody(theme);
        return AppTextStyles::fluentBody(theme, theme.accentColor().normal).withWeight(600);
    }
    TextStyle captionStyle() const {
        return AppTextStyles::fluentCaption(owner_->theme(), pick(owner_->isDarkTheme(), 0xFF9D9D9D, 0xFF6A6A6A));
    }

    const Themed<QDialog>* owner_;
};

}  // namespace

// The kind is turned into a template type once and stays fixed for the dialog's life; fill asks
// for that type's categories only.
ScriptSnippetPickerDialog::ScriptSnippetPickerDialog(ScriptKind kind, QWidget* parent)
    : Themed<QDialog>(parent),
      type_(kind == ScriptKind::preRequest ? ScriptTemplateType::preRequest : ScriptTemplateType::postResponse) {
    setObjectName(QStringLiteral("scriptSnippetPicker"));
    setWindowTitle(QStringLiteral("Script Snippets"));
    setMaximumSize(550, 500);
    resize(550, 480);
    auto* column = new QVBoxLayout(this);
    auto* kindBadge = new QLabel(
        kind == ScriptKind::preRequest ? QStringLiteral("Pre-request") : QStringLiteral("Post-response"), this);
    kindBadge->setObjectName(QStringLiteral("snippetKindBadge"));
    kindBadge->setAccessibleName(kindBadge->text());
    column->addWidget(kindBadge, 0, Qt::AlignLeft);
    auto* panes = new QHBoxLayout();
    auto* listPane = new QVBoxLayout();
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("snippetSearch"));
    search_->setAccessibleName(QStringLiteral("Search snippets"));
    search_->setPlaceholderText(QStringLiteral("Search snippets..."));
    search_->setClearButtonEnabled(true);
    listPane->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("snippetList"));
    list_->setAccessibleName(QStringLiteral("Snippets"));
    auto* rows = new SnippetItemDelegate(this);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    rows->setParent(list_);
    list_->setItemDelegate(rows);
    // Pointer moves then reach the list with no button held, which the hover tint needs.
    list_->setMouseTracking(true);
    // Rows are of two heights, and scrolling by whole items would jump by a different distance at
    // each step.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listPane->addWidget(list_, 1);
    // Shares the list's place and stretch in the layout; fill shows one of the two and hides the
    // other.
    noMatches_ = new QLabel(QStringLiteral("No snippets found"), this);
    noMatches_->setObjectName(QStringLiteral("snippetNoMatches"));
    noMatches_->setAccessibleName(noMatches_->text());
    noMatches_->setAlignment(Qt::AlignCenter);
    listPane->addWidget(noMatches_, 1);
    panes->addLayout(listPane, 1);

    previewPane_ = new QWidget(this);
    previewPane_->setObjectName(QStringLiteral("snippetPreviewPane"));
    auto* previewColumn = new QVBoxLayout(previewPane_);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewEmpty_ = new QLabel(QStringLiteral("Select a snippet to preview"), previewPane_);
    previewEmpty_->setObjectName(QStringLiteral("snippetPreviewEmpty"));
    previewEmpty_->setAccessibleName(previewEmpty_->text());
    previewEmpty_->setAlignment(Qt::AlignCenter);
    previewColumn->addWidget(previewEmpty_, 1);
    previewHead_ = new QWidget(previewPane_);
    previewHead_->setObjectName(QStringLiteral("snippetPreviewHead"));
    auto* head = new QHBoxLayout(previewHead_);
    head->setContentsMargins(8, 4, 8, 4);
    auto* language = new QLabel(QStringLiteral("JavaScript"), previewHead_);
    language->setObjectName(QStringLiteral("snippetLanguage"));
    language->setAccessibleName(language->text());
    head->addWidget(language, 1);
    categoryBadge_ = new QLabel(previewHead_);
    categoryBadge_->setObjectName(QStringLiteral("snippetCategoryBadge"));
    head->addWidget(categoryBadge_);
    previewColumn->addWidget(previewHead_);
    preview_ = new QPlainTextEdit(previewPane_);
    preview_->setObjectName(QStringLiteral("snippetPreview"));
    preview_->setAccessibleName(QStringLiteral("Preview"));
    preview_->setReadOnly(true);
    // The preview is read, not written: Tab goes on to Cancel and Insert.
    preview_->setTabChangesFocus(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewColumn->addWidget(preview_, 1);
    panes->addWidget(previewPane_, 1);
    column->addLayout(panes, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("snippetCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    footer->addWidget(cancel);
    insert_ = new QPushButton(QStringLiteral("Insert"), this);
    insert_->setObjectName(QStringLiteral("snippetInsert"));
    insert_->setAccessibleName(QStringLiteral("Insert"));
    // Return in the search field then presses Insert. While nothing is chosen the button is
    // disabled and Return leaves the dialog open.
    insert_->setDefault(true);
    footer->addWidget(insert_);
    column->addLayout(footer);

    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { fill(); });
    QObject::connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!item) return;
        const QVariant category = item->data(Qt::UserRole + 1);
        if (category.isValid()) {  // a category header folds or unfolds its group
            const auto c = static_cast<ScriptTemplateCategory>(category.toInt());
            // erase tells how many it removed: 1 means the group was folded and is now open, 0
            // means it was open, so it is added to the folded ones.
            if (!collapsed_.erase(c)) collapsed_.insert(c);
            // Rebuilding the list deletes the clicked item too, so item must not be used after
            // this call.
            fill();
        }
    });
    QObject::connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Headings have no id, so moving onto one keeps the earlier choice and its preview.
        if (!item || !item->data(Qt::UserRole).isValid()) return;  // a selection hidden by a search stays
        const auto id = item->data(Qt::UserRole).toString().toStdString();
        // An item holds only the id; the full template, code included, is looked up by it.
        for (const auto& t : ScriptTemplates::all())
            if (t.id == id) select(t);
    });
    // Sets chosen_ without going through select, since the dialog closes at once and the preview
    // no longer matters. Headings are left to the click handler, which folds them.
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!item || !item->data(Qt::UserRole).isValid()) return;
        const auto id = item->data(Qt::UserRole).toString().toStdString();
        for (const auto& t : ScriptTemplates::all())
            if (t.id == id) chosen_ = t;
        accept();
    });
    QObject::connect(insert_, &QPushButton::clicked, this, [this] {
        if (chosen_) accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // These calls touch the list, the preview and the Insert button, so they come after all of
    // them exist. Starting with no choice disables Insert and shows the hint in place of the
    // preview.
    select(std::nullopt);
    fill();
    onThemeChanged();
}

// Finds a heading by the category number stored in it. The result is null when the category has no
// match for the current search, and the pointer holds only until the next fill, which deletes all
// items. A folded category still has its heading.
QListWidgetItem* ScriptSnippetPickerDialog::categoryHeader(ScriptTemplateCategory category) const {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const QVariant c = item->data(Qt::UserRole + 1);
        if (c.isValid() && c.toInt() == static_cast<int>(category)) return item;
    }
    return nullptr;
}

// Rebuilds the whole list from the search text and the folded categories. A category without a
// match disappears, while a folded one with matches keeps its heading. Folding is remembered in
// collapsed_, so it outlasts a change of the search text.
void ScriptSnippetPickerDialog::fill() {
    // Clearing and reselecting would otherwise emit the list's change signals and run the handlers
    // in the middle of the rebuild. With them held back, chosen_ and the preview change only
    // through the user's own acts.
    const QSignalBlocker quiet(list_);
    list_->clear();
    const std::string text = search_->text().toStdString();
    bool any = false;
    for (const auto category : ScriptTemplates::getCategoriesForType(type_)) {
        const auto found = ScriptTemplates::matching(type_, category, text);
        if (found.empty()) continue;
        // Set before the fold test: matches hidden in a folded group still count, so the "No
        // snippets found" text does not replace their heading.
        any = true;
        const bool open = !collapsed_.contains(category);
        const auto label = scriptTemplateCategoryLabel(category);
        // The label is passed with its length, so the conversion does not rely on a closing null
        // character.
        auto* heading = new QListWidgetItem((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                                                QString::fromUtf8(label.data(), static_cast<int>(label.size())),
                                            list_);
        heading->setData(Qt::UserRole + 1, static_cast<int>(category));
        // Enabled but not selectable: a heading takes the click that folds it, yet cannot become
        // the chosen row.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        if (!open) continue;
        for (const auto& t : found) {
            auto* item = new QListWidgetItem(q(t.title), list_);
            item->setData(Qt::UserRole, q(t.id));
            item->setData(kDescriptionRole, q(t.description));
            item->setToolTip(q(t.description));
            // The new items know nothing of the old selection, so the chosen snippet is found
            // again by its id. If the search or a fold hides it, chosen_ still holds it and Insert
            // still returns it.
            if (chosen_ && chosen_->id == t.id) item->setSelected(true);
        }
    }
    list_->setVisible(any);
    noMatches_->setVisible(!any);
}

// Keeps the choice, the Insert button and the preview in step; nullopt clears all three.
void ScriptSnippetPickerDialog::select(const std::optional<ScriptTemplate>& snippet) {
    chosen_ = snippet;
    insert_->setEnabled(chosen_.has_value());
    renderPreview();
}

// Runs on a theme change as well as on a new choice, because the token colours are written into
// the text's formats, where the style sheet does not reach them.
void ScriptSnippetPickerDialog::renderPreview() {
    previewEmpty_->setVisible(!chosen_);
    previewHead_->setVisible(chosen_.has_value());
    preview_->setVisible(chosen_.has_value());
    if (!chosen_) return;
    const auto label = scriptTemplateCategoryLabel(chosen_->category);
    categoryBadge_->setText(QString::fromUtf8(label.data(), static_cast<int>(label.size())));
    categoryBadge_->setAccessibleName(categoryBadge_->text());
    preview_->clear();
    QTextCursor cursor(preview_->document());
    const bool dark = isDarkTheme();
    const QString code = q(chosen_->code);
    // The code is written run by run at one cursor, which moves on behind each insertion, so the
    // runs line up in order, each with its own format.
    for (const auto& run : JavaScriptSyntaxHighlighter::highlight(code.toStdU16String())) {
        const SyntaxStyle style = JavaScriptSyntaxHighlighter::style(run.tokenClass, dark);
        QTextCharFormat format;
        QFont font(QStringLiteral("Consolas"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(12);
        font.setWeight(static_cast<QFont::Weight>(style.weight));
        font.setItalic(style.italic);
        format.setFont(font);
        format.setForeground(QColor::fromRgb(style.rgb));
        cursor.insertText(QString::fromStdU16String(run.text), format);
    }
    // The insertions push the view's own caret to the end of the text; moving it back shows the
    // code from its first line.
    preview_->moveCursor(QTextCursor::Start);
}

void ScriptSnippetPickerDialog::onThemeChanged() {
    Themed<QDialog>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QString accent = theme().accentColor().normal.name();
    // The namespace must be named here: the class has a static pick of its own, which hides the
    // free function that chooses a colour.
    const QString text = tolvo::pick(dark, 0xFFE0E0E0, 0xFF1A1A1A).name();
    const QString muted = tolvo::pick(dark, 0xFF9D9D9D, 0xFF6A6A6A).name();
    const QString border = tolvo::pick(dark, 0xFF3F3F3F, 0xFFD0D0D0).name();
    const QString fill = tolvo::pick(dark, 0xFF1E1E1E, 0xFFFFFFFF).name();
    // The rules with an id outrank the plain QLabel rule, so the hints turn muted and the badges
    // take the accent although they are labels too.
    setStyleSheet(QStringLiteral("QDialog { background: %6; }"
                                 "QLabel { color: %2; }"
                                 "#snippetPreviewEmpty, #snippetNoMatches { color: %3; }"
                                 "#snippetKindBadge, #snippetCategoryBadge { color: %1; border: 1px solid %1; "
                                 "border-radius: 8px; padding: 1px 8px; }"
                                 "QListWidget, QPlainTextEdit, QLineEdit { color: %2; background: %5; "
                                 "border: 1px solid %4; border-radius: 4px; }")
                      .arg(accent, text, muted, border, fill, tolvo::pick(dark, 0xFF2B2B2B, 0xFFF7F7F7).name()));
    renderPreview();
}

// Gives the chosen snippet, or nullopt after Cancel. exec runs an event loop of its own in which
// the parent, and the dialog with it, can be destroyed; so the dialog is tested before its choice
// is read.
std::optional<ScriptTemplate> ScriptSnippetPickerDialog::pick(ScriptKind kind, QWidget* parent) {
    ModalDialog<ScriptSnippetPickerDialog> dialog(kind, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog) return std::nullopt;
    return dialog->chosen();
}

// Both editors are built at once and stay alive; switching the segment only changes the visible
// page, so each keeps its text. The console starts hidden.
ScriptsTabView::ScriptsTabView(CodeForgeEditorServices editors, Props props, QWidget* parent)
    : Themed<QWidget>(parent), props_(std::move(props)), timers_(editors.timers) {
    setObjectName(QStringLiteral("scriptsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    preTab_ = new QPushButton(QStringLiteral("Pre-req"), this);
    preTab_->setObjectName(QStringLiteral("preScriptSegment"));
    preTab_->setAccessibleName(QStringLiteral("Pre-req"));
    postTab_ = new QPushButton(QStringLiteral("Post-res"), this);
    postTab_->setObjectName(QStringLiteral("postScriptSegment"));
    postTab_->setAccessibleName(QStringLiteral("Post-res"));
    for (auto* b : {preTab_, postTab_}) {
        b->setCheckable(true);
        // Auto-exclusive buttons under the same parent form a group: checking one unchecks the
        // other, so select has to check only the new one.
        b->setAutoExclusive(true);
        bar->addWidget(b);
    }
    QObject::connect(preTab_, &QPushButton::clicked, this, [this] { select(ScriptKind::preRequest); });
    QObject::connect(postTab_, &QPushButton::clicked, this, [this] { select(ScriptKind::postResponse); });
    bar->addStretch(1);
    // Without the callback there is no check box and skip_ stays null, which is why setInputs
    // tests it.
    if (props_.onSkipParentScriptsChanged) {
        skip_ = new QCheckBox(QStringLiteral("Skip parent"), this);
        skip_->setObjectName(QStringLiteral("skipParentScripts"));
        skip_->setAccessibleName(QStringLiteral("Skip parent"));
        skip_->setToolTip(QStringLiteral("Skip scripts inherited from parent folders and collection"));
        // Listens to clicked, which only the user causes. With toggled, a value set by setInputs
        // would be reported straight back to the host.
        QObject::connect(skip_, &QCheckBox::clicked, this, [this](bool on) { props_.onSkipParentScriptsChanged(on); });
        bar->addWidget(skip_);
    }
    snippet_ = toolButton(QStringLiteral("Insert code snippet"), QStringLiteral("insertSnippet"), this);
    snippet_->setText(QStringLiteral("{ }"));
    QObject::connect(snippet_, &QToolButton::clicked, this, [this] {
        // The picker runs its own event loop, and the tab may be gone when it returns. The guard
        // is tested before any member is touched.
        QPointer<ScriptsTabView> self(this);
        const auto chosen = ScriptSnippetPickerDialog::pick(selected_, this);
        if (self && chosen) insertSnippet(*chosen);
    });
    test_ = toolButton(QStringLiteral("Test script"), QStringLiteral("testScript"), this);
    test_->setText(QStringLiteral("▶ Test"));
    QObject::connect(test_, &QToolButton::clicked, this, [this] {
        if (blank(editor(selected_)->text())) return;
        // The panel opens before the run is reported, so it is already in view when lines arrive.
        // A console that is open stays open.
        if (!consoleShown_) showConsole(true);
        if (props_.onRunScript) props_.onRunScript(selected_);
    });
    console_ = toolButton(QStringLiteral("Show console"), QStringLiteral("toggleConsole"), this);
    console_->setText(QStringLiteral("Console"));
    console_->setCheckable(true);  // drawn in the accent colour while the console is shown
    // A click flips the button's own check mark, but consoleShown_ decides: renderToolbar sets the
    // mark from it afterwards.
    QObject::connect(console_, &QToolButton::clicked, this, [this] { showConsole(!consoleShown_); });
    for (auto* b : {snippet_, test_, console_}) bar->addWidget(b);
    column->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    editors_ = new QStackedWidget(split);
    // Makes one change handler per editor. The kind is fixed in the handler and not read from
    // selected_, so a change in the hidden editor still goes to its own callback.
    const auto changed = [this](ScriptKind kind) {
        return [this, kind](const QString& text) {
            // The dots and the Test button are brought up to date first, then the host hears of
            // the text.
            renderToolbar();
            const auto& report =
                kind == ScriptKind::preRequest ? props_.onPreScriptChanged : props_.onPostScriptChanged;
            if (report) report(text);
        };
    };
    pre_ = new CodeForgeEditor(
        editors, {.language = QStringLiteral("JavaScript"), .onChanged = changed(ScriptKind::preRequest)}, editors_);
    pre_->setObjectName(QStringLiteral("pre-script-editor"));
    pre_->setAccessibleName(QStringLiteral("Pre-request script"));
    post_ = new CodeForgeEditor(
        editors, {.language = QStringLiteral("JavaScript"), .onChanged = changed(ScriptKind::postResponse)}, editors_);
    post_->setObjectName(QStringLiteral("post-script-editor"));
    post_->setAccessibleName(QStringLiteral("Post-response script"));
    editors_->addWidget(pre_);
    editors_->addWidget(post_);

    consolePanel_ = new QWidget(split);
    consolePanel_->setObjectName(QStringLiteral("scriptConsole"));
    auto* consoleColumn = new QVBoxLayout(consolePanel_);
    consoleColumn->setContentsMargins(8, 0, 0, 0);
    consoleEmpty_ = new QLabel(QStringLiteral("Console is empty\nRun a script to see output"), consolePanel_);
    consoleEmpty_->setObjectName(QStringLiteral("consoleEmpty"));
    consoleEmpty_->setAlignment(Qt::AlignCenter);
    consoleColumn->addWidget(consoleEmpty_, 1);
    consoleText_ = new QPlainTextEdit(consolePanel_);
    consoleText_->setObjectName(QStringLiteral("consoleLines"));
    consoleText_->setAccessibleName(QStringLiteral("Console"));
    consoleText_->setReadOnly(true);
    consoleText_->setTabChangesFocus(true);
    consoleText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    consoleColumn->addWidget(consoleText_, 1);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    wrap_ = toolButton(QStringLiteral("Enable wrap"), QStringLiteral("consoleWrap"), consolePanel_);
    wrap_->setCheckable(true);
    QObject::connect(wrap_, &QToolButton::toggled, this, [this](bool on) {
        consoleText_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        wrap_->setToolTip(on ? QStringLiteral("Disable wrap") : QStringLiteral("Enable wrap"));
    });
    copy_ = toolButton(QStringLiteral("Copy logs"), QStringLiteral("consoleCopy"), consolePanel_);
    QObject::connect(copy_, &QToolButton::clicked, this, [this] {
        // Copies from entries_ and not from the text on screen, so the copied lines have the form
        // of consoleCopyText, level included.
        QApplication::clipboard()->setText(consoleAsText(entries_));
        copy_->setToolTip(QStringLiteral("Copied!"));
        if (!timers_) return;
        copied_ = timers_->startSingleShot(std::chrono::milliseconds(1500),
                                           [this] { copy_->setToolTip(QStringLiteral("Copy logs")); });
    });
    clear_ = toolButton(QStringLiteral("Clear console"), QStringLiteral("consoleClear"), consolePanel_);
    QObject::connect(clear_, &QToolButton::clicked, this, [this] {
        // Only asks the host to clear. The lines stay until setInputs brings an empty list.
        if (props_.onClearConsole) props_.onClearConsole();
    });
    for (auto* b : {wrap_, copy_, clear_}) footer->addWidget(b);
    consoleColumn->addLayout(footer);
    // Weighs the width 6 to 4 between editors and console; while the console is hidden the editors
    // have all of it.
    split->setStretchFactor(0, 6);
    split->setStretchFactor(1, 4);
    column->addWidget(split, 1);
    consolePanel_->hide();
    // select and renderConsole both end in renderToolbar, which reads both editors and the
    // toolbar's buttons, so they come after everything is built.
    select(ScriptKind::preRequest);
    renderConsole();
    onThemeChanged();
}

// Takes over the host's state and compares each value first. A host that hands a typed change
// straight back therefore leaves the editor alone, and the console is written again only when its
// entries differ.
void ScriptsTabView::setInputs(const std::string& preScript, const std::string& postScript,
                               const std::vector<ConsoleEntry>& console, bool skipParentScripts) {
    if (pre_->text() != q(preScript)) pre_->setContent(q(preScript));
    if (post_->text() != q(postScript)) post_->setContent(q(postScript));
    if (skip_ && skip_->isChecked() != skipParentScripts) skip_->setChecked(skipParentScripts);
    if (entries_ != console) {
        entries_ = console;
        renderConsole();
    }
    renderToolbar();
}

// Checking the segment does not emit clicked, the signal that leads here, so this call does not
// come back to itself.
void ScriptsTabView::select(ScriptKind kind) {
    selected_ = kind;
    editors_->setCurrentWidget(editor(kind));
    segment(kind)->setChecked(true);
    renderToolbar();
}

void ScriptsTabView::showConsole(bool shown) {
    consoleShown_ = shown;
    consolePanel_->setVisible(shown);
    renderToolbar();
}

// Works out labels, widths, tooltips and enabled states from the current state alone, so it can be
// called after any change and in any order with the others.
void ScriptsTabView::renderToolbar() {
    const bool preFilled = !blank(pre_->text());
    const bool postFilled = !blank(post_->text());
    // A dot after a label tells a script that is not blank.
    preTab_->setText(preFilled ? QStringLiteral("Pre-req •") : QStringLiteral("Pre-req"));
    postTab_->setText(postFilled ? QStringLiteral("Post-res •") : QStringLiteral("Post-res"));
    // The selected segment's label is bold: leave room for it whichever is selected.
    QFont bold = preTab_->font();
    // The same weight as the 600 that the style sheet gives a checked segment; measuring with a
    // lighter font would come out too narrow.
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    // The style sheet takes 26 of the 32 pixels: 12 of padding and 1 of border on each side. A
    // label 60 wide gets at least 92. It runs after the texts are set, so the dot is counted in.
    for (auto* b : {preTab_, postTab_}) b->setMinimumWidth(metrics.horizontalAdvance(b->text()) + 32);
    console_->setChecked(consoleShown_);
    // Depends on the selected script only: with a blank pre-request script shown, Test is off even
    // if the other one is filled.
    test_->setEnabled(selected_ == ScriptKind::preRequest ? preFilled : postFilled);
    const QString consoleTip = consoleShown_ ? QStringLiteral("Hide console") : QStringLiteral("Show console");
    console_->setToolTip(consoleTip);
    console_->setAccessibleName(consoleTip);
    // The dot tells of lines waiting in a hidden console, so it goes as soon as the panel is
    // shown.
    console_->setText(!consoleShown_ && !entries_.empty() ? QStringLiteral("Console •") : QStringLiteral("Console"));
}

QString ScriptsTabView::consoleAsText(const std::vector<ConsoleEntry>& entries) {
    return consoleCopyText(entries);
}

// With no entries the hint stands alone, and the text and its three buttons are hidden. Ends with
// the toolbar, whose Console dot depends on entries_.
void ScriptsTabView::renderConsole() {
    consoleEmpty_->setVisible(entries_.empty());
    consoleText_->setVisible(!entries_.empty());
    copy_->setVisible(!entries_.empty());
    clear_->setVisible(!entries_.empty());
    wrap_->setVisible(!entries_.empty());
    // Drawn like the response's console, without the source tags; every line, oldest first.
    writeConsoleLines(*consoleText_, entries_, isDarkTheme(), {.withSource = false});
    renderToolbar();
}

// At the selection's base (a selection is not replaced), on lines of its own, then the caret right
// after the code.
void ScriptsTabView::insertSnippet(const ScriptTemplate& snippet) {
    auto* target = editor(selected_);
    const QString text = target->text();
    // Keeps the offset within the text, so that the look at text[at - 1] and text[at] below stays
    // in range.
    const int at = std::clamp(target->anchorOffset(), 0, static_cast<int>(text.size()));
    // A line break is added only where none is there yet. For "a\nb" with the anchor at 1 and the
    // code X, one goes before and none after: the text becomes "a\nX\nb" and the caret 1 + 2 = 3,
    // right behind X. At offset 0 of "b" only the one after is added, giving "X\nb".
    const QString before = at > 0 && text[at - 1] != u'\n' ? QStringLiteral("\n") : QString();
    const QString after = at < text.size() && text[at] != u'\n' ? QStringLiteral("\n") : QString();
    const QString code = before + q(snippet.code);
    const QString next = text.left(at) + code + after + text.mid(at);
    target->setContent(next);
    // Set after the content, because the offset counts in the new text. The code's length includes
    // the line break put before it but not the one after it.
    target->setCaretOffset(at + static_cast<int>(code.size()));
    renderToolbar();
    const auto& report = selected_ == ScriptKind::preRequest ? props_.onPreScriptChanged : props_.onPostScriptChanged;
    // The host gets the whole new script, not just the inserted code.
    if (report) report(next);
}

void ScriptsTabView::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QString accent = theme().accentColor().normal.name();
    const QString text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name();
    const QString border = pick(dark, 0xFF505050, 0xFFD0D0D0).name();
    const QString fill = pick(dark, 0xFF1F1F1F, 0xFFFFFFFF).name();
    setStyleSheet(QStringLiteral("QPushButton { color: %2; background: transparent; border: 1px solid %3; "
                                 "border-radius: 4px; padding: 4px 12px; }"
                                 "QPushButton:checked { color: white; background: %1; border-color: %1; "
                                 "font-weight: 600; }"
                                 "QToolButton { color: %2; border: none; padding: 4px 8px; }"
                                 "QToolButton:checked { color: %1; font-weight: 600; }"
                                 "QToolButton:disabled { color: %3; }"
                                 "QLabel, QCheckBox { color: %2; }"
                                 "QPlainTextEdit { color: %2; background: %4; border: 1px solid %3; "
                                 "font-family: monospace; }")
                      .arg(accent, text, border, fill));
    // The line colours are written into the console's text for one theme, so the lines have to be
    // drawn again.
    renderConsole();
}

// Gives a post-response script something to read when no request was sent. The content type
// matches the body, so a script that parses it as JSON finds one field, message.
ResponseForScript sampleScriptResponse() {
    ResponseForScript response;
    response.statusCode = 200;
    response.statusText = "OK";
    response.headers.set("content-type", "application/json");
    response.body = R"({"message": "Test response"})";
    response.responseTimeMs = 100;
    return response;
}

// Runs a single script as a list of one and returns when the run is over. The result has at least
// one line, because success, a script error and a caught exception each add their own. Exceptions
// not derived from std::exception pass through to the caller.
std::vector<ConsoleEntry> runScriptOnItsOwn(const ExecuteHierarchicalScriptsUseCase& scripts, ScriptKind kind,
                                            ScriptWithSource script, const ScriptExecutionContext& context,
                                            ConsoleSource source) {
    try {
        const HierarchicalScriptParams params{{std::move(script)}, context, std::chrono::milliseconds(30000)};
        std::vector<ConsoleEntry> lines;
        std::optional<ScriptError> error;
        ScriptDuration took{0};
        // Both branches take the same three values out of their result, so the lines below are
        // finished in one place for either kind.
        if (kind == ScriptKind::preRequest) {
            auto result = scripts.executePreScripts(params);
            lines = std::move(result.consoleOutput);
            error = result.error;
            took = result.totalDuration;
        } else {
            auto result = scripts.executePostScripts(params);
            lines = std::move(result.consoleOutput);
            error = result.error;
            took = result.totalDuration;
        }
        for (auto& line : lines)
            if (line.source == ConsoleSource::unknown) line.source = source;
        // The cast cuts off fractions: a run of 1.9 ms is reported as 1ms and one below a
        // millisecond as 0ms.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        // The closing line follows the script's own output, so what was printed before an error
        // still shows above it. The duration is told only on success.
        lines.push_back(
            error ? ConsoleEntry(ConsoleLevel::error, "Script error: " + error->message, source)
                  : ConsoleEntry(ConsoleLevel::info, "Script completed in " + std::to_string(ms) + "ms", source));
        return lines;
    } catch (const std::exception& e) {
        qDebug("Error running script: %s", e.what());
        // Lines collected before the exception are dropped; this one is all the caller gets.
        return {ConsoleEntry(ConsoleLevel::error, std::string("Failed to run script: ") + e.what(), source)};
    }
}

}  // namespace tolvo
