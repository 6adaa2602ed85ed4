/*
 * Edits the body of a request draft: a row of pickers and buttons above a stack with one page per
 * body type. User input leaves the widgets as events on the tab's bloc, and render() writes the
 * draft back into them, with rendering_ raised so that these writes are not taken for edits. The
 * raw and GraphQL editors are created inside their pages by the render steps and replaced when
 * they no longer fit the draft. An optional second bloc holds the GraphQL schema and drives its
 * own button and warning through renderSchema().
 */
#include "presentation/request/body_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <map>

#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_view_parts.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

namespace {

constexpr char32_t kRefreshGlyph = 0xE72C;
constexpr char32_t kListGlyph = 0xE8FD;

// The draft holds std::string and the widgets QString; this decodes UTF-8, and toStdString()
// encodes it again on the way back to the bloc.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The position in this list is the index in the type picker, in both directions: choosing "Raw"
// gives index 3, which reads entry 3 here, and render() searches the list to turn a type back into
// its index.
const std::vector<std::pair<BodyType, QString>>& bodyTypes() {
    static const std::vector<std::pair<BodyType, QString>> types{
        {BodyType::none, QStringLiteral("None")},
        {BodyType::formData, QStringLiteral("Form Data")},
        {BodyType::urlEncoded, QStringLiteral("URL Encoded")},
        {BodyType::raw, QStringLiteral("Raw")},
        {BodyType::binary, QStringLiteral("Binary")},
        {BodyType::graphql, QStringLiteral("GraphQL")},
    };
    return types;
}

// These captions serve three purposes at once: the text in the picker, the value written to the
// draft's rawMode, and the language name given to the editor. Renaming one makes drafts that hold
// the old name open as "Text".
const QStringList& rawModes() {
    static const QStringList modes{QStringLiteral("Text"), QStringLiteral("JavaScript"), QStringLiteral("JSON"),
                                   QStringLiteral("HTML"), QStringLiteral("XML")};
    return modes;
}

// The editor's language for a raw format; a format outside the list is plain text.
QString rawLanguage(const std::string& mode) {
    // The match is case sensitive: "JSON" stays "JSON", while "json" or an empty mode gives
    // "Text".
    const QString name = q(mode);
    return rawModes().contains(name) ? name : QStringLiteral("Text");
}

// The name of a file as a path shows it: what follows the last "/", the whole path without one.
QString fileNameOf(const std::string& path) {
    // For "/tmp/a.bin" the last slash is at 4, so the name starts at 5: "a.bin". An empty path has
    // no slash and gives an empty name.
    const auto slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The bloc is kept by reference and must outlive the screen. The schema bloc is made first because
// the picker row depends on it, and the first render comes last because it touches the widgets of
// every page.
BodyScreen::BodyScreen(Services services, RequestTabBloc& bloc, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)), bloc_(bloc) {
    setObjectName(QStringLiteral("bodyScreen"));
    setAccessibleName(QStringLiteral("Body"));
    // Without both services there is no schema bloc, and then the warning and the fetch button are
    // not created either. Code that uses them has to test schemaBloc_ first.
    if (services_.graphql.introspection && services_.graphql.cache)
        schemaBloc_ = std::make_unique<GraphQLSchemaBloc>(services_.graphql);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pickers = new QHBoxLayout();
    bodyType_ = new QComboBox(this);
    FocusRing::attach(bodyType_);
    bodyType_->setObjectName(QStringLiteral("bodyTypePicker"));
    bodyType_->setAccessibleName(QStringLiteral("Body type"));
    // The items go in before the signal is connected: the first one moves the current index from
    // -1 to 0, which would otherwise be handled as the user choosing "None".
    for (const auto& [type, name] : bodyTypes()) bodyType_->addItem(name);
    QObject::connect(bodyType_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made by render() are not choices of the user, and an index of -1 means that
        // nothing is selected, so it can't be looked up.
        if (rendering_ || index < 0) return;
        const auto type = bodyTypes()[static_cast<std::size_t>(index)].first;
        // Choosing a type other than GraphQL drops the schema, so coming back to GraphQL starts
        // without the one fetched earlier.
        if (type != BodyType::graphql && schemaBloc_) schemaBloc_->add(ForgetGraphQLSchema{});
        if (type != bloc_.state().draft.body.type) bloc_.add(UpdateBodyType{type});
    });
    rawMode_ = new QComboBox(this);
    FocusRing::attach(rawMode_);
    rawMode_->setObjectName(QStringLiteral("rawModePicker"));
    rawMode_->setAccessibleName(QStringLiteral("Raw format"));
    rawMode_->addItems(rawModes());
    QObject::connect(rawMode_, &QComboBox::currentTextChanged, this, [this](const QString& mode) {
        // The caption is compared with the draft so that a selection that changes nothing sends no
        // event.
        if (rendering_ || mode.toStdString() == bloc_.state().draft.body.rawMode) return;
        bloc_.add(UpdateRawBodyMode{mode.toStdString()});
    });
    // The title takes the stretch, which pushes the buttons and pickers to the right edge. They
    // share this one row, and render() shows those that suit the body type.
    pickers->addWidget(namedLabel(QStringLiteral("Request Body"), QStringLiteral("requestBodyTitle"), this), 1);
    addFormData_ = new ActionTextButton(
        QStringLiteral("Add Form Data"), [this] { bloc_.add(AddBodyFormData{}); }, theme().accentColor().normal, this);
    addFormData_->setObjectName(QStringLiteral("formDataAdd"));
    addFormData_->setAccessibleName(QStringLiteral("Add Form Data"));
    pickers->addWidget(addFormData_);
    addUrlEncoded_ = new ActionTextButton(
        QStringLiteral("Add URL Encoded"), [this] { bloc_.add(AddBodyUrlEncoded{}); }, theme().accentColor().normal,
        this);
    addUrlEncoded_->setObjectName(QStringLiteral("urlEncodedAdd"));
    addUrlEncoded_->setAccessibleName(QStringLiteral("Add URL Encoded"));
    pickers->addWidget(addUrlEncoded_);
    pickers->addWidget(rawMode_);
    // Both widgets exist only together with the schema bloc. The subscription is stored in a
    // member so that the destructor can end it at a chosen moment.
    if (schemaBloc_) {
        schemaWarning_ = new GlyphView(glyph::kWarning, 16, this);
        schemaWarning_->setObjectName(QStringLiteral("graphqlSchemaWarning"));
        pickers->addWidget(schemaWarning_);
        fetchSchema_ = new ButtonWidget({}, this);
        fetchSchema_->setObjectName(QStringLiteral("graphqlFetchSchema"));
        pickers->addWidget(fetchSchema_);
        schemaSubscription_ = schemaBloc_->listen([this](const GraphQLSchemaState& state) { renderSchema(state); });
    }
    pickers->addWidget(bodyType_);
    column->addLayout(pickers);

    // The order in which pages are added is their index in the stack and must match the map in
    // render(): none 0, form data 1, URL encoded 2, raw 3, binary 4, GraphQL 5.
    bodyPages_ = new QStackedWidget(this);
    bodyPages_->setObjectName(QStringLiteral("bodyContent"));
    auto* none = new EmptyStateView(glyph::kDocument, QStringLiteral("This request doesn't have body"),
                                    QStringLiteral("This request will be sent without a body."), bodyPages_);
    none->setObjectName(QStringLiteral("noBodyText"));
    none->setAccessibleName(QStringLiteral("This request doesn't have body"));
    bodyPages_->addWidget(none);
    formData_ = new KeyValueTable(
        services_.inputs,
        {.name = QStringLiteral("formData"),
         .valuePlaceholder = QStringLiteral("Value"),
         .emptyIcon = kListGlyph,
         .emptyTitle = QStringLiteral("No form data added"),
         .emptyText = QStringLiteral("Click 'Add Form Data' to get started"),
         .growth = KeyValueGrowth::key,
         .onAdd = [this] { bloc_.add(AddBodyFormData{}); },
         .onChanged =
             [this](int index, const KeyValueRow& row) {
                 // The list is read from the bloc when the edit happens, not captured when the
                 // table is built. A row index past its end is dropped, since there is no stored
                 // item to combine with the row's cells.
                 const auto& list = bloc_.state().draft.body.formData;
                 if (index >= static_cast<int>(list.size())) return;
                 bloc_.add(UpdateBodyFormData{index, withKeyValueCells(list[static_cast<std::size_t>(index)], row)});
             },
         .onRemove = [this](int index) { bloc_.add(RemoveBodyFormData{index}); },
         .onReorder =
             [this](int from, int to) {
                 bloc_.add(ReorderBodyFormData{from, to});
             },
         .withType = true,
         .pickFile = [this](QWidget* context) { return pickFile(context); }},
        bodyPages_);
    bodyPages_->addWidget(formData_);
    urlEncoded_ = new KeyValueTable(
        services_.inputs,
        {.name = QStringLiteral("urlEncoded"),
         .emptyIcon = kListGlyph,
         .emptyTitle = QStringLiteral("No URL encoded data added"),
         .emptyText = QStringLiteral("Click 'Add URL Encoded' to get started"),
         .growth = KeyValueGrowth::key,
         .onAdd = [this] { bloc_.add(AddBodyUrlEncoded{}); },
         .onChanged =
             [this](int index, const KeyValueRow& row) {
                 // Same rule as for form data: with two stored items, an edit of row 1 updates the
                 // second and an edit of row 2 is ignored.
                 const auto& list = bloc_.state().draft.body.urlEncoded;
                 if (index >= static_cast<int>(list.size())) return;
                 bloc_.add(UpdateBodyUrlEncoded{index, withKeyValueCells(list[static_cast<std::size_t>(index)], row)});
             },
         .onRemove = [this](int index) { bloc_.add(RemoveBodyUrlEncoded{index}); },
         .onReorder =
             [this](int from, int to) {
                 bloc_.add(ReorderBodyUrlEncoded{from, to});
             }},
        bodyPages_);
    bodyPages_->addWidget(urlEncoded_);
    // Only an empty page with a layout for now; renderRaw() puts the editor into that layout, so
    // it has to be set before the first render.
    rawPage_ = new QWidget(bodyPages_);
    rawPage_->setObjectName(QStringLiteral("rawBody"));
    auto* rawColumn = new QVBoxLayout(rawPage_);
    rawColumn->setContentsMargins(0, 0, 0, 0);
    bodyPages_->addWidget(rawPage_);
    bodyPages_->addWidget(buildBinaryPage());
    graphqlPage_ = new QWidget(bodyPages_);
    graphqlPage_->setObjectName(QStringLiteral("graphqlBody"));
    auto* graphqlColumn = new QVBoxLayout(graphqlPage_);
    graphqlColumn->setContentsMargins(0, 0, 0, 0);
    bodyPages_->addWidget(graphqlPage_);
    column->addWidget(bodyPages_, 1);
    // Passed as a reload, because the whole draft is new to the widgets at this point.
    render(bloc_.state(), true);
    if (schemaBloc_) renderSchema(schemaBloc_->state());
}

BodyScreen::~BodyScreen() {
    // Ends the schema listener while the widgets that renderSchema() writes to still exist; the
    // base class deletes child widgets only after this body and the members are done.
    schemaSubscription_ = Subscription();
}

// Null until a GraphQL body has been rendered. The editor then survives a switch to another type,
// but a reload with a different body replaces it, so a returned pointer should not be kept.
GraphQLEditor* BodyScreen::graphqlEditor() const {
    return graphql_.data();
}

// No file: an invitation to browse; a file: its name with Change and Remove.
QWidget* BodyScreen::buildBinaryPage() {
    // Page 0 invites the user to choose a file and page 1 shows the chosen one; renderBinary()
    // selects between them by these indexes.
    auto* page = new QStackedWidget(bodyPages_);
    page->setObjectName(QStringLiteral("binaryBody"));
    auto* choose = new QWidget(page);
    auto* chooseColumn = new QVBoxLayout(choose);
    chooseColumn->addStretch(1);
    auto* icon = new GlyphView(glyph::kOpenFolder, 32, choose);
    icon->setObjectName(QStringLiteral("binaryIcon"));
    chooseColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = namedLabel(QStringLiteral("Choose a file to upload"), QStringLiteral("binaryChooseTitle"), choose);
    title->setAlignment(Qt::AlignCenter);
    chooseColumn->addWidget(title);
    auto* hint = namedLabel(QStringLiteral("Select any file type to include in the request body"),
                            QStringLiteral("binaryChooseHint"), choose);
    hint->setAlignment(Qt::AlignCenter);
    chooseColumn->addWidget(hint);
    // Created without properties: renderBinary() sets them, as it does for Change, because both
    // buttons follow the state of the file dialog.
    binaryBrowse_ = new ButtonWidget({}, choose);
    binaryBrowse_->setObjectName(QStringLiteral("binaryBrowse"));
    chooseColumn->addWidget(binaryBrowse_, 0, Qt::AlignHCenter);
    chooseColumn->addStretch(1);
    page->addWidget(choose);

    auto* chosen = new QWidget(page);
    auto* chosenColumn = new QVBoxLayout(chosen);
    auto* row = new QHBoxLayout();
    auto* fileIcon = new GlyphView(glyph::kDocument, 24, chosen);
    fileIcon->setObjectName(QStringLiteral("binaryFileIcon"));
    row->addWidget(fileIcon);
    auto* names = new QVBoxLayout();
    names->addWidget(namedLabel(QStringLiteral("Selected File"), QStringLiteral("binarySelectedCaption"), chosen));
    binaryFileName_ = namedLabel({}, QStringLiteral("binaryFileName"), chosen);
    names->addWidget(binaryFileName_);
    row->addLayout(names, 1);
    binaryChange_ = new ButtonWidget({}, chosen);
    binaryChange_->setObjectName(QStringLiteral("binaryChange"));
    row->addWidget(binaryChange_);
    // An empty path is how the draft says "no file", so removing is an ordinary path update that
    // leads back to page 0.
    binaryRemove_ = new ButtonWidget({.text = QStringLiteral("Remove"),
                                      .onPressed = [this] { bloc_.add(UpdateBinaryFilePath{""}); },
                                      .variant = ButtonVariant::danger,
                                      .size = ButtonSize::small},
                                     chosen);
    binaryRemove_->setObjectName(QStringLiteral("binaryRemove"));
    binaryRemove_->setAccessibleName(QStringLiteral("Remove"));
    row->addWidget(binaryRemove_);
    chosenColumn->addLayout(row);
    chosenColumn->addStretch(1);
    page->addWidget(chosen);
    // The member is set before the call below, which already switches pages through it.
    binaryPages_ = page;
    renderBinary();
    return page;
}

// Takes its data from the bloc rather than from an argument, so pickFile() can also call it when
// only the dialog state has changed.
void BodyScreen::renderBinary() {
    const std::string& path = bloc_.state().draft.body.binaryFilePath;
    // With "/tmp/a.bin" this shows page 1, with "a.bin" as the label and the whole path in its
    // tooltip.
    binaryPages_->setCurrentIndex(path.empty() ? 0 : 1);
    binaryFileName_->setText(fileNameOf(path));
    binaryFileName_->setToolTip(QString::fromStdString(path));
    // Shared by Browse and Change. When pickFile() gives no path, no event is sent and the draft
    // keeps the file it had.
    const auto browse = [this] {
        if (const auto path = pickFile(this)) bloc_.add(UpdateBinaryFilePath{path->toStdString()});
    };
    binaryBrowse_->setProps({.text = QStringLiteral("Browse"),
                             .onPressed = browse,
                             .variant = ButtonVariant::primary,
                             .size = ButtonSize::medium,
                             .icon = glyph::kOpenFolder,
                             .isLoading = pickingFile_});
    binaryBrowse_->setAccessibleName(QStringLiteral("Browse"));
    binaryChange_->setProps({.text = QStringLiteral("Change"),
                             .onPressed = browse,
                             .variant = ButtonVariant::secondary,
                             .size = ButtonSize::small,
                             .isLoading = pickingFile_});
    binaryChange_->setAccessibleName(QStringLiteral("Change"));
}

// One file dialog at a time for the whole body; none while one is open.
std::optional<QString> BodyScreen::pickFile(QWidget* context) {
    // The form data table picks files through this method too, so the flag covers both it and the
    // binary page: a second request while a dialog is open returns at once with no file.
    if (pickingFile_ || !services_.pickFile) return std::nullopt;
    pickingFile_ = true;
    // Redrawn before the dialog opens so that Browse and Change show their loading state while it
    // is up.
    renderBinary();
    // A dialog can run its own event loop, in which this screen may be deleted. The guarded
    // pointer lives on the stack and becomes null in that case.
    QPointer<BodyScreen> self(this);
    const auto path = services_.pickFile(context);
    // If the screen is gone, its members must not be touched any more. Returning no path also
    // keeps the browse lambda from reaching for bloc_ through a dead object.
    if (!self) return std::nullopt;
    pickingFile_ = false;
    renderBinary();
    return path;
}

// With reload true the draft was changed from outside and the text editors must take over its
// content; with false they keep the text they hold, as when the draft merely reflects what was
// typed.
void BodyScreen::render(const RequestTabState& state, bool reload) {
    // The previous value is saved and put back at the end instead of plain false, so a render
    // nested in another one doesn't lower the flag while the outer one is still writing to
    // widgets.
    const bool wasRendering = std::exchange(rendering_, true);
    const auto& body = state.draft.body;
    const auto found = std::ranges::find_if(bodyTypes(), [&](const auto& t) { return t.first == body.type; });
    const int typeIndex = static_cast<int>(found - bodyTypes().begin());
    // The signal this raises ends at the rendering_ test in the picker's handler, so a type set
    // from the draft sends neither an update nor a request to forget the schema.
    if (bodyType_->currentIndex() != typeIndex) bodyType_->setCurrentIndex(typeIndex);
    setComboText(rawMode_, q(body.rawMode));
    rawMode_->setVisible(body.type == BodyType::raw);
    addFormData_->setVisible(body.type == BodyType::formData);
    addUrlEncoded_->setVisible(body.type == BodyType::urlEncoded);
    // at() throws for a type without an entry, so a new body type needs a line here, one in
    // bodyTypes() and a page at the matching position of the stack.
    static const std::map<BodyType, int> pages{{BodyType::none, 0}, {BodyType::formData, 1}, {BodyType::urlEncoded, 2},
                                               {BodyType::raw, 3},  {BodyType::binary, 4},   {BodyType::graphql, 5}};
    bodyPages_->setCurrentIndex(pages.at(body.type));
    formData_->setRows(keyValueRowsOf(body.formData), reload);
    urlEncoded_->setRows(keyValueRowsOf(body.urlEncoded), reload);
    // Runs for every body type, not just raw, so the raw editor exists from the first render on
    // and is kept up to date while its page is hidden.
    renderRaw(body, reload);
    renderGraphQL(body, reload);
    renderBinary();
    if (schemaBloc_) renderSchema(schemaBloc_->state());
    rendering_ = wasRendering;
}

// The raw editor speaks the body's format (its grammar, its toolbar, and JSON alone formatted
// as it is pasted): another format gives an editor of that language.
void BodyScreen::renderRaw(const Body& body, bool reload) {
    const QString language = rawLanguage(body.rawMode);
    // Compares languages, not stored modes: going from "JSON" to "XML" replaces the editor, while
    // going from "Text" to a mode outside the list keeps it, as both give "Text".
    if (rawBody_ && rawBody_->editor()->language() != language) {
        // Hidden at once because deleteLater() leaves it alive in the page until control returns
        // to the event loop, and it would show beside its replacement until then.
        rawBody_->hide();
        rawBody_->deleteLater();
        rawBody_ = nullptr;
    }
    if (!rawBody_) {
        rawBody_ =
            new EnvironmentVariableCodeForgeEditor(services_.inputs,
                                                   {.language = language,
                                                    .initialContent = q(body.rawContent),
                                                    .onChanged =
                                                        [this](const QString& text) {
                                                            // Text that render() loads into the editor must not
                                                            // go back to the bloc as if it had been typed.
                                                            if (!rendering_)
                                                                bloc_.add(UpdateRawBodyContent{text.toStdString()});
                                                        },
                                                    .showToolbar = true},
                                                   rawPage_);
        rawBody_->setObjectName(QStringLiteral("rawBodyEditor"));
        rawBody_->setAccessibleName(QStringLiteral("Body"));
        rawPage_->layout()->addWidget(rawBody_);
        // The new editor already received the draft's text as its initial content, so the reload
        // check below has nothing to do.
        return;
    }
    // The editor keeps its own text; it reloads it only when the draft came from outside it.
    if (reload && rawBody_->editor()->text() != q(body.rawContent)) rawBody_->editor()->setContent(q(body.rawContent));
}

// The GraphQL editor keeps its own texts; a body replaced from outside gives a fresh one.
void BodyScreen::renderGraphQL(const Body& body, bool reload) {
    // Needs an earlier body to compare with, so the first render never counts as a change. Form
    // data and URL encoded lists are not compared: a reload that differs only in them keeps the
    // editor.
    const bool changedOutside =
        reload && graphqlShownBody_ &&
        (graphqlShownBody_->type != body.type || graphqlShownBody_->rawContent != body.rawContent ||
         graphqlShownBody_->rawMode != body.rawMode || graphqlShownBody_->graphqlQuery != body.graphqlQuery ||
         graphqlShownBody_->graphqlVariables != body.graphqlVariables ||
         graphqlShownBody_->binaryFilePath != body.binaryFilePath);
    // Stored on every render, after the comparison. Typed edits that are rendered without reload
    // are thereby remembered, and a later reload with the same texts doesn't throw the editor
    // away.
    graphqlShownBody_ = body;
    // The editor is not created until a GraphQL body is shown; once it exists, it is updated under
    // the other types as well.
    if (body.type != BodyType::graphql && !graphql_) return;
    if (graphql_ && !changedOutside) {
        graphql_->setBody(body);
        return;
    }
    if (graphql_) {
        graphql_->hide();
        graphql_->deleteLater();
    }
    graphql_ = new GraphQLEditor(
        services_.inputs, body,
        [this](const Body& changed) {
            // Only the query and the variables are sent, so the other fields of the editor's copy
            // of the body can't overwrite the draft.
            bloc_.add(UpdateGraphQLBody{changed.graphqlQuery, changed.graphqlVariables});
        },
        graphqlPage_);
    if (schemaBloc_) graphql_->setSchema(schemaBloc_->state().schema);
    graphqlPage_->layout()->addWidget(graphql_);
}

// Called on schema changes, at the end of each render because visibility depends on the body type,
// and on theme changes because the warning's colour does.
void BodyScreen::renderSchema(const GraphQLSchemaState& state) {
    if (!schemaBloc_) return;
    const bool graphqlBody = bloc_.state().draft.body.type == BodyType::graphql;
    schemaWarning_->setVisible(graphqlBody && state.error.has_value());
    schemaWarning_->setToolTip(state.error ? q(*state.error) : QString());
    schemaWarning_->setAccessibleName(state.error ? q(*state.error) : QStringLiteral("Schema"));
    schemaWarning_->setColor(pick(isDarkTheme(), 0xFFFFC862, 0xFFC27C0E));
    fetchSchema_->setVisible(graphqlBody);
    const bool loaded = state.schema != nullptr;
    // Loading takes precedence over a schema already present: a repeated fetch shows "Loading..."
    // without an icon, then "Re-fetch" once a schema is there, or "Fetch Schema" if there is none.
    const QString caption = state.loading ? QStringLiteral("Loading...")
                            : loaded      ? QStringLiteral("Re-fetch")
                                          : QStringLiteral("Fetch Schema");
    fetchSchema_->setProps(
        {.text = caption,
         .onPressed =
             [this] {
                 // The URL and headers are read when the button is pressed, so edits made since
                 // the button was last drawn are used.
                 const auto& draft = bloc_.state().draft;
                 schemaBloc_->add(FetchGraphQLSchema{draft.url, draft.headers});
             },
         .variant = ButtonVariant::secondary,
         .size = ButtonSize::small,
         .icon = state.loading ? std::nullopt : std::optional<char32_t>(loaded ? kRefreshGlyph : glyph::kDownload),
         .isLoading = state.loading});
    fetchSchema_->setAccessibleName(caption);
    fetchSchema_->setToolTip(loaded ? QStringLiteral("Re-fetch schema from server")
                                    : QStringLiteral("Fetch GraphQL schema via introspection"));
    // Also passes on a null schema, so a forgotten one disappears from the editor too.
    if (graphql_) graphql_->setSchema(state.schema);
}

void BodyScreen::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    // The warning is created just before the fetch button, so a fetch button that exists means
    // that both widgets are ready for renderSchema().
    if (schemaBloc_ && fetchSchema_) renderSchema(schemaBloc_->state());
}

}  // namespace tolvo
