/*
 * Edits a GraphQL query and its variables side by side, with completion and a popup explorer fed
 * by an optional schema. Edits in either editor wait 300 ms and then go out through `report`,
 * which merges both texts into a copy of the body given at construction. `setSchema` switches the
 * explorer button and the completions on or off. The explorer lists the root fields from
 * `schemaExplorerSections`; a clicked field comes back through `insertField`, which rewrites the
 * query and reports it like typing. The initial texts are filled in later from the event loop, and
 * edits are ignored until then.
 */
#include "presentation/request/graphql_editor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "network/request_building.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/code_editor/code_beautifier.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

constexpr char32_t kFormatGlyph = 0xE943;  // code
constexpr char32_t kExplorerGlyph = 0xE8F1;
constexpr char32_t kPanelGlyph = 0xE89F;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The button shows a glyph and no text, so the tooltip doubles as its accessible name.
GlyphButton* iconButton(char32_t glyph, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new GlyphButton(glyph, 14, 5, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

QColor iconColor(bool dark) {
    return pick(dark, 0xFFCCCCCC, 0xFF424242);
}

// One field of the explorer: its name and, right-aligned, its type; highlighted under the pointer.
class FieldRow : public PointerControl {
public:
    FieldRow(const GraphQLField& field, std::function<void()> onClick, QWidget* parent)
        : PointerControl(parent), onClick_(std::move(onClick)) {
        // `SchemaExplorerContent::fieldRow` finds the row by this prefix and the field name;
        // change both together.
        setObjectName(QStringLiteral("schemaField_") + q(field.name));
        setAccessibleName(q(field.name));
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(6);
        icon_ = new GlyphView(kFormatGlyph, 12, this);
        row->addWidget(icon_);
        name_ = new QLabel(q(field.name), this);
        name_->setObjectName(QStringLiteral("schemaFieldName"));
        // Ignoring the label's own width lets a long name be cut short instead of pushing the type
        // out of the row.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name_, 1);
        type_ = new QLabel(q(field.type.displayName()), this);
        type_->setObjectName(QStringLiteral("schemaFieldType"));
        QFont small = type_->font();
        small.setPixelSize(11);
        type_->setFont(small);
        row->addWidget(type_, 0, Qt::AlignRight);
    }
    // Called by `render` right after construction; until then `hover_` is an invalid colour.
    void colour(bool dark) {
        icon_->setColor(pick(dark, 0xFF9D9D9D, 0xFF6A6A6A));
        name_->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFFE0E0E0, 0xFF1A1A1A).name()));
        type_->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFF9D9D9D, 0xFF6A6A6A).name()));
        hover_ = pick(dark, 0xFF333333, 0xFFEFEFEF);
        update();
    }

protected:
    void tapped(QMouseEvent*) override { onClick_(); }
    bool activated() override {
        onClick_();
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (isHovered()) painter.fillRect(rect(), hover_);
        if (hasFocus()) paintFocusFrame(painter, rect());
    }

private:
    std::function<void()> onClick_;
    GlyphView* icon_;
    QLabel* name_;
    QLabel* type_;
    QColor hover_;
};

}  // namespace

// Works on the text without parsing it. An empty query becomes a new selection: `user` gives "{\n
// user\n}". A query with no closing brace gets the field on a new line at its end. Otherwise the
// field goes on its own line before the last closing brace: "{\n  a\n}" with `user` becomes "{\n
// a\n  user\n}".
InsertedField insertFieldIntoQuery(const QString& query, const QString& field) {
    QString text;
    if (query.isEmpty()) {
        text = QStringLiteral("{\n  ") + field + QStringLiteral("\n}");
    } else if (!query.contains(u'}')) {
        text = query + QStringLiteral("\n  ") + field;
    } else {
        const auto last = query.lastIndexOf(u'}');
        text = query.left(last) + QStringLiteral("  ") + field + QStringLiteral("\n") + query.mid(last);
    }
    const auto at = text.indexOf(field);
    return {text, static_cast<int>(std::clamp<qsizetype>(at + field.size(), 0, text.size()))};
}

// Gives the root types in the fixed order Query, Mutation, Subscription, with their fields
// filtered by `filter`. The sections hold pointers into `schema`, so the schema must outlive them.
std::vector<SchemaExplorerSection> schemaExplorerSections(const GraphQLSchema& schema, const QString& filter) {
    const QString needle = filter.toLower();
    std::vector<SchemaExplorerSection> sections;
    const std::pair<QString, const GraphQLType*> roots[] = {
        {QStringLiteral("Query"), schema.rootQueryType()},
        {QStringLiteral("Mutation"), schema.rootMutationType()},
        {QStringLiteral("Subscription"), schema.rootSubscriptionType()}};
    for (const auto& [title, type] : roots) {
        // A root that is absent or has no fields gets no section, even with an empty filter.
        if (!type || !type->fields || type->fields->empty()) continue;
        SchemaExplorerSection section{title, {}};
        for (const auto& field : *type->fields) {
            // A field stays when either its name or its displayed type contains the filter,
            // ignoring case. "int" keeps a field `count` shown as `Int` as well as one named
            // `printer`.
            if (!needle.isEmpty() && !q(field.name).toLower().contains(needle) &&
                !q(field.type.displayName()).toLower().contains(needle))
                continue;
            section.fields.push_back(&field);
        }
        // While filtering, a root with no matching field disappears with its header instead of
        // showing a count of 0.
        if (!needle.isEmpty() && section.fields.empty()) continue;
        sections.push_back(std::move(section));
    }
    return sections;
}

// Shares ownership of the schema, so the field pointers used while rendering stay valid even after
// the editor has moved to another schema.
SchemaExplorerContent::SchemaExplorerContent(std::shared_ptr<const GraphQLSchema> schema,
                                             std::function<void(const QString&)> onField, QWidget* parent)
    : Themed<QWidget>(parent), schema_(std::move(schema)), onField_(std::move(onField)) {
    setObjectName(QStringLiteral("schemaExplorer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("schemaSearch"));
    search_->setAccessibleName(QStringLiteral("Search fields"));
    search_->setPlaceholderText(QStringLiteral("Search fields..."));
    // The icon starts empty and is drawn in `onThemeChanged`, which knows the theme's colour and
    // the pixel ratio.
    searchIcon_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    column->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("schemaExplorerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The scroll area takes ownership of `list_`, which was created without a parent.
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    // Does the first colouring and the first `render`, so it must stay after the search field, its
    // icon and the list have been created.
    onThemeChanged();
}

void SchemaExplorerContent::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    searchIcon_->setIcon(QIcon(glyphPixmap(glyph::kSearch, 14, iconColor(isDarkTheme()), devicePixelRatioF())));
    // Row colours are set while the rows are built, so a theme change rebuilds the list.
    render();
}

std::vector<std::pair<QString, QStringList>> SchemaExplorerContent::shown() const {
    return shown_;
}

// Null when no such row is in the list, for example because the filter leaves the field out.
QWidget* SchemaExplorerContent::fieldRow(const QString& name) const {
    return list_->findChild<QWidget*>(QStringLiteral("schemaField_") + name);
}

// Rebuilds the whole list on every filter or theme change, which also opens collapsed sections
// again. The old widgets are deleted at once, not later, so this must not be called from a row's
// or header's own event handler.
void SchemaExplorerContent::render() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // The trailing stretch has no widget; deleting the null pointer it yields does nothing.
        // Deleting a section's body takes its field rows with it.
        delete item->widget();
        delete item;
    }
    empty_ = nullptr;
    shown_.clear();
    const bool dark = isDarkTheme();
    const auto sections = schemaExplorerSections(*schema_, search_->text());
    // The second, unfiltered call tells a schema without root fields from a filter that matches
    // nothing. The message appears for the former; the latter leaves the list blank.
    if (sections.empty() && schemaExplorerSections(*schema_, {}).empty()) {
        empty_ = new QLabel(QStringLiteral("No root types found in schema."), list_);
        empty_->setObjectName(QStringLiteral("schemaExplorerEmpty"));
        empty_->setAlignment(Qt::AlignCenter);
        rows_->addWidget(empty_);
    }
    for (const auto& section : sections) {
        const QString title =
            section.title + QStringLiteral(" (") + QString::number(section.fields.size()) + QStringLiteral(")");
        auto* header = new QToolButton(list_);
        header->setObjectName(QStringLiteral("schemaSection_") + section.title);
        header->setText(title);
        header->setAccessibleName(title);
        header->setCheckable(true);
        header->setChecked(true);  // open at first
        header->setArrowType(Qt::DownArrow);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setAutoRaise(true);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows_->addWidget(header);
        auto* body = new QWidget(list_);
        auto* fields = new QVBoxLayout(body);
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(0);
        QStringList names;
        for (const GraphQLField* field : section.fields) {
            const QString name = q(field->name);
            names << name;
            // The callback captures the name by value, because the local string is gone by the
            // time the row is clicked.
            auto* row = new FieldRow(
                *field, [this, name] { onField_(name); }, body);
            row->colour(dark);
            fields->addWidget(row);
        }
        rows_->addWidget(body);
        // With `body` as the context object, the connection ends when the body is deleted, so the
        // lambda cannot run on a dead pointer after a rebuild.
        connect(header, &QToolButton::toggled, body, [header, body](bool open) {
            body->setVisible(open);
            header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        // Records the rendered titles and names for `shown`; a section with two matching fields is
        // titled "Query (2)".
        shown_.emplace_back(title, names);
    }
    // The list is stretched to the height of the viewport; this takes up the spare space so that a
    // few rows stay together at the top.
    rows_->addStretch(1);
}

GraphQLEditor::GraphQLEditor(VariableInputServices inputs, Body body, std::function<void(const Body&)> onChanged,
                             QWidget* parent)
    : Themed<QWidget>(parent), inputs_(inputs), body_(std::move(body)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("graphqlEditor"));
    // `queryEdited`, `variablesEdited` and `scheduleSuggestions` use the timers without a null
    // check, so the default has to be in place here.
    if (!inputs_.timers) inputs_.timers = &TimerFactory::system();
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    box->addWidget(buildQueryColumn(), 6);
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("graphqlDivider"));
    divider_->setFixedWidth(1);
    box->addWidget(divider_);
    box->addWidget(buildVariablesColumn(), 4);
    // Touches the divider, the variables column and the button that shows it, so both columns must
    // be built first.
    setVariablesHidden(false);
    // The texts arrive after the first frame, with the caret at the start.
    postToEventLoop(
        [this] {
            if (!body_.graphqlQuery.empty()) {
                query_->editor()->setContent(q(body_.graphqlQuery));
                query_->editor()->setCaretOffset(0);
            }
            // An empty object counts as no variables: the editor stays blank instead of showing
            // "{}".
            if (!body_.graphqlVariables.empty() && body_.graphqlVariables != "{}") {
                variables_->editor()->setContent(q(body_.graphqlVariables));
                variables_->editor()->setCaretOffset(0);
            }
            // `variablesEdited` still returns early at this point, so the initial variables are
            // judged explicitly.
            judgeVariables(q(body_.graphqlVariables));
            // Cleared last: as long as it is set, changes raised by filling the editors are not
            // taken for the user's edits and sent back as a report.
            loadingTexts_ = false;
        },
        this);
    onThemeChanged();
}

// Reports still waiting are not delivered.
GraphQLEditor::~GraphQLEditor() {
    // The callbacks of these timers use `this`, so they are dropped before the members go away.
    queryReport_.reset();
    variablesReport_.reset();
    suggestions_.reset();
    // The flyout is a child of the window, not of this editor, and its field callback captures
    // `this`; left open, it would outlive the editor and call into it.
    if (flyout_) flyout_->deleteLater();
}

QWidget* GraphQLEditor::buildQueryColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("graphqlQueryColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(8, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("Query"), column);
    title->setObjectName(QStringLiteral("graphqlQueryTitle"));
    header->addWidget(title, 1);
    format_ = iconButton(kFormatGlyph, QStringLiteral("Format query"), QStringLiteral("graphqlFormat"), column);
    connect(format_, &QAbstractButton::clicked, this, [this] { formatQuery(); });
    header->addWidget(format_);
    explorer_ = iconButton(kExplorerGlyph, QStringLiteral("Browse schema types and fields"),
                           QStringLiteral("graphqlExplorer"), column);
    connect(explorer_, &QAbstractButton::clicked, this, [this] { openExplorer(); });
    header->addWidget(explorer_);
    showVariables_ =
        iconButton(kPanelGlyph, QStringLiteral("Show variables panel"), QStringLiteral("graphqlShowVariables"), column);
    connect(showVariables_, &QAbstractButton::clicked, this, [this] { setVariablesHidden(false); });
    header->addWidget(showVariables_);
    layout->addLayout(header);
    // `completionOn` enables the editor's own completion list; its entries come from
    // `computeSuggestions`.
    query_ = new EnvironmentVariableCodeForgeEditor(inputs_,
                                                    {.language = QStringLiteral("GraphQL"),
                                                     .onChanged = [this](const QString& t) { queryEdited(t); },
                                                     .completionOn = true,
                                                     .completionStyle = {.maxWidth = 280}},
                                                    column);
    query_->setObjectName(QStringLiteral("graphql-query-editor"));
    query_->setAccessibleName(QStringLiteral("Query"));
    // Suggestions depend on the caret's position too, so moving the caret without typing also
    // schedules them.
    connect(query_->editor(), &CodeForgeEditor::contentOrCaretChanged, this, [this] { scheduleSuggestions(); });
    layout->addWidget(query_, 1);
    // Without a schema there is nothing to browse; `setSchema` shows the button once there is one.
    explorer_->setVisible(false);
    return column;
}

QWidget* GraphQLEditor::buildVariablesColumn() {
    variablesColumn_ = new QWidget(this);
    variablesColumn_->setObjectName(QStringLiteral("graphqlVariablesColumn"));
    auto* layout = new QVBoxLayout(variablesColumn_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(8, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("Variables"), variablesColumn_);
    title->setObjectName(QStringLiteral("graphqlVariablesTitle"));
    header->addWidget(title, 1);
    hideVariables_ = iconButton(kPanelGlyph, QStringLiteral("Hide variables panel"),
                                QStringLiteral("graphqlHideVariables"), variablesColumn_);
    connect(hideVariables_, &QAbstractButton::clicked, this, [this] { setVariablesHidden(true); });
    header->addWidget(hideVariables_);
    layout->addLayout(header);
    variables_ = new EnvironmentVariableCodeForgeEditor(
        inputs_, {.language = QStringLiteral("JSON"), .onChanged = [this](const QString& t) { variablesEdited(t); }},
        variablesColumn_);
    variables_->setObjectName(QStringLiteral("graphql-variables-editor"));
    variables_->setAccessibleName(QStringLiteral("Variables"));
    layout->addWidget(variables_, 1);
    variablesProblem_ = new QLabel(variablesColumn_);
    variablesProblem_->setObjectName(QStringLiteral("graphqlVariablesProblem"));
    variablesProblem_->setAccessibleName(QStringLiteral("Variables problem"));
    // The label would otherwise guess the format, and a message containing something like "<b>"
    // could be rendered as markup.
    variablesProblem_->setTextFormat(Qt::PlainText);
    variablesProblem_->setWordWrap(true);
    variablesProblem_->setContentsMargins(8, 4, 8, 6);
    // Stays hidden until `judgeVariables` finds something to report.
    variablesProblem_->hide();
    layout->addWidget(variablesProblem_);
    return variablesColumn_;
}

// Null while no explorer is open.
SchemaExplorerContent* GraphQLEditor::explorerContent() const {
    return flyout_ ? flyout_->findChild<SchemaExplorerContent*>() : nullptr;
}

void GraphQLEditor::setSchema(std::shared_ptr<const GraphQLSchema> schema) {
    // Compares the pointers, not the contents: an equal schema in a new object still recomputes
    // the completions.
    if (schema_ == schema) return;
    schema_ = std::move(schema);
    explorer_->setVisible(schema_ != nullptr);
    // Losing the schema closes an open explorer. Replacing it does not: the open one keeps showing
    // the schema it was created with.
    if (!schema_ && flyout_) flyout_->close();
    // Runs directly, so the completions follow the new schema without waiting for an edit or a
    // caret move.
    computeSuggestions();
}

// The two toggle buttons complement each other: the one that hides sits in the variables column
// and vanishes with it, and the one that shows appears in the query header at that moment.
void GraphQLEditor::setVariablesHidden(bool hidden) {
    variablesHidden_ = hidden;
    // The panel keeps its text while hidden.
    variablesColumn_->setVisible(!hidden);
    divider_->setVisible(!hidden);
    showVariables_->setVisible(hidden);
}

void GraphQLEditor::queryEdited(const QString& text) {
    if (loadingTexts_) return;
    // A new edit replaces the waiting timer, so a burst gives one report with the latest text:
    // edits at 0, 100 and 250 ms are reported once, at about 550 ms.
    queryReport_ = inputs_.timers->startSingleShot(std::chrono::milliseconds(300), [this, text] {
        reportedQuery_ = text.toStdString();
        report();
    });
}

// Both texts this editor has reported win over the body's: the body given back after one report
// may come only after the other editor's report, and must not undo it.
void GraphQLEditor::report() {
    // Starts from the body given at construction, which supplies what neither editor has reported
    // yet. With a query edit at 0 ms and a variables edit at 100 ms, the report at 300 ms carries
    // the new query and the one at 400 ms carries both texts.
    Body changed = body_;
    if (reportedQuery_) changed.graphqlQuery = *reportedQuery_;
    if (reportedVariables_) changed.graphqlVariables = *reportedVariables_;
    if (onChanged_) onChanged_(changed);
}

// Shows the reader's error below the editor, or hides the label when the text can be read. The
// verdict is display only and does not hold back a report.
void GraphQLEditor::judgeVariables(const QString& text) {
    const auto read = readGraphqlVariables(text.toStdString());
    variablesProblem_->setText(read ? QString() : q(read.error().message));
    variablesProblem_->setVisible(!read);
}

void GraphQLEditor::variablesEdited(const QString& text) {
    if (loadingTexts_) return;
    // The verdict follows every edit at once, while the report waits. Text that cannot be read is
    // reported as well, so the draft keeps what the user typed.
    judgeVariables(text);
    variablesReport_ = inputs_.timers->startSingleShot(std::chrono::milliseconds(300), [this, text] {
        reportedVariables_ = text.toStdString();
        report();
    });
}

void GraphQLEditor::scheduleSuggestions() {
    if (!schema_) return;
    // Restarted by each edit or caret move, so the suggestions are computed once the editor has
    // been quiet for 150 ms. The schema may be gone by then, which `computeSuggestions` checks for
    // itself.
    suggestions_ = inputs_.timers->startSingleShot(std::chrono::milliseconds(150), [this] { computeSuggestions(); });
}

// The items go to the query editor's own completion list, which opens with them after typing.
void GraphQLEditor::computeSuggestions() {
    if (!schema_) {
        if (!completions_.empty()) completions_.clear();
        // Clears the editor's list as well, so no entries of a former schema are offered.
        query_->setCompletionEntries({});
        return;
    }
    const QString text = query_->editor()->text();
    // Offsets of the provider are byte offsets into the UTF-8 text.
    const int base = std::clamp(query_->editor()->anchorOffset(), 0, static_cast<int>(text.size()));
    const std::string utf8 = text.toStdString();
    // Converts the offset by encoding the text before it: with "{ é" in front of the caret, 3
    // units become 4 bytes, since "é" takes two in UTF-8.
    const std::size_t caret = text.left(base).toUtf8().size();
    completions_.clear();
    for (const auto& s : GraphQLAutocompleteProvider::suggestions(caret, utf8, *schema_)) {
        QString label = q(s.label);
        // The detail is added to the label alone; the inserted text stays without it.
        if (s.detail) label += QStringLiteral("  ") + q(*s.detail);
        completions_.push_back({label, q(s.insertText)});
    }
    std::vector<CodeCompletionEntry> entries;
    entries.reserve(completions_.size());
    // Same order as `completions_`, so an index means the same item in both lists.
    for (const auto& item : completions_) entries.push_back({item.label, item.insertText});
    query_->setCompletionEntries(std::move(entries));
}

void GraphQLEditor::pickCompletion(int index) {
    query_->editor()->pickCompletion(index);
}

// Blank or already formatted text is left alone, which keeps the caret where it is and sends no
// report.
void GraphQLEditor::formatQuery() {
    const QString text = query_->editor()->text();
    if (text.trimmed().isEmpty()) return;
    const QString formatted = CodeBeautifier::beautifyCode(text, CodeLanguage::graphql);
    if (formatted == text) return;
    query_->editor()->setContent(formatted);
    // Sends the result through the same delay as typing. Should `setContent` announce the change
    // too, this call merely restarts the timer.
    queryEdited(formatted);
}

void GraphQLEditor::openExplorer() {
    if (!schema_) return;
    if (flyout_) flyout_->close();
    // A popup closes on a click outside it. As a child of the window it is not clipped to the
    // editor's area.
    auto* flyout = new QFrame(window(), Qt::Popup);
    flyout->setObjectName(QStringLiteral("schemaExplorerFlyout"));
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    flyout->setFrameShape(QFrame::StyledPanel);
    // Must come before the content is created, whose constructor already reads the theme to colour
    // its rows.
    provideThemeManager(flyout, &theme());
    auto* layout = new QVBoxLayout(flyout);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback holds a guarded pointer because the flyout deletes itself on closing; a raw one
    // could be left dangling.
    QPointer<QFrame> guard(flyout);
    layout->addWidget(new SchemaExplorerContent(
        schema_,
        [this, guard](const QString& name) {
            // `name` belongs to the clicked row inside the flyout, so it is used before the flyout
            // is closed.
            insertField(name);
            if (guard) guard->close();
        },
        flyout));
    const bool dark = isDarkTheme();
    flyout->setStyleSheet(
        QStringLiteral("#schemaExplorerFlyout { background: %1; border: 1px solid %2; }")
            .arg(pick(dark, 0xFF2B2B2B, 0xFFFFFFFF).name(), pick(dark, 0xFF3F3F3F, 0xFFD0D0D0).name()));
    flyout->resize(280, 360);
    // Its top-right corner at the button's bottom-right.
    const QPoint corner = explorer_->mapToGlobal(QPoint(explorer_->width(), explorer_->height()));
    // The offset repeats the width given to `resize`; change both together. With the button's
    // bottom-right corner at (900, 120), the flyout starts at (620, 120) and ends at x = 900.
    flyout->move(corner - QPoint(280, 0));
    flyout_ = flyout;
    flyout->show();
}

// Replaces the whole text, so the caret has to be set afterwards, to the position computed for the
// new text.
void GraphQLEditor::insertField(const QString& name) {
    const auto inserted = insertFieldIntoQuery(query_->editor()->text(), name);
    query_->editor()->setContent(inserted.text);
    query_->editor()->setCaretOffset(inserted.caret);
    queryEdited(inserted.text);
}

void GraphQLEditor::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QString border = pick(dark, 0xFF3F3F3F, 0xFFD0D0D0).name();
    const QString text = pick(dark, 0xFFE0E0E0, 0xFF1A1A1A).name();
    // The selectors match the object names set in the constructor and the two column builders;
    // renaming a widget there loses its style here.
    setStyleSheet(QStringLiteral("#graphqlEditor { border: 1px solid %1; border-radius: 4px; }"
                                 "#graphqlDivider { background: %1; }"
                                 "#graphqlQueryTitle, #graphqlVariablesTitle { color: %2; font-weight: 600; }"
                                 "#graphqlVariablesProblem { color: %3; }")
                      .arg(border, text, pick(dark, 0xFFFF6B6B, 0xFFD13438).name()));
    // A plain QWidget subclass does not draw a style sheet's border or background without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    for (auto* b : {format_, explorer_, showVariables_}) b->setColor(iconColor(dark));
    hideVariables_->setColor(theme().accentColor().normal);  // shown highlighted
}

}  // namespace tolvo
