/*
 * Builds and drives the widget of one open request tab, with the request line on top and the
 * editors and the response pane below it in a splitter. User input becomes events for the tab's
 * bloc, whose listener hands the whole new state to render(); a second bloc carries out a send and
 * feeds renderExecution() in the same way. The editors thus depend on the draft in the bloc and
 * not on one another. The tab works on the node named by tabContentId_, and applySaveResult()
 * moves that id, with the actions, settings, ancestors and response list that hang on it, once an
 * unsaved request gets a place. Both blocs must exist before the widgets that refer to them, and
 * the load is asked for last, when the listeners are in place. Answers that come late check a
 * QPointer or a generation number before they touch the tab where it may have moved on.
 */
#include "presentation/request/request_tab_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "features/scripts/presentation/script_execution_factory.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/hierarchy_variable_substitution.h"
#include "presentation/request/key_value_table.h"
#include "presentation/request/request_save_flow.h"
#include "presentation/request/request_scripts_screen.h"
#include "presentation/request/request_variables_screen.h"
#include "presentation/request/request_view_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/skeleton/skeletons.h"

namespace tolvo {

namespace {

// Both glyphs are private-use code points: they show a picture where the font in use defines one,
// and have no meaning as ordinary text.
constexpr char32_t kListGlyph = 0xE8FD;
constexpr char32_t kTagGlyph = 0xE8EC;

// Used at two points of a save: in decideSave(), when a collection is needed but there is no
// workspace or no edit right, and in chooseCollectionAndSave(), which tests the right again before
// it opens the chooser.
const QString kViewerCannotSave = QStringLiteral(
    "As a viewer, you cannot save new requests to collections. Contact the workspace owner for edit access.");
// The answer to RequestSaveStatus::cannotSave in decideSave().
const QString kCannotSave =
    QStringLiteral("This request cannot be saved at this time. Please check your request data and try again.");
// Told by showRefusedSave(), when a state has blocPersistentSave set while no save of this tab is
// under way.
const QString kNotInCollection = QStringLiteral(
    "This request cannot be saved because it is not part of any collection. Please add it to a collection first.");

// The bytes are read as UTF-8, which is also what toStdString() writes, so text goes from the
// models to Qt and back unchanged.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The separator needs its spaces: "A / B" gives two names, "A/B" stays one. Empty text gives a
// list with one empty name, since split() keeps empty parts; renderBreadcrumb() takes such a blank
// list as a sign to show the tab's name.
std::vector<QString> splitBreadcrumb(const QString& text) {
    std::vector<QString> names;
    for (const auto& part : text.split(QStringLiteral(" / "))) names.push_back(part);
    return names;
}

// Spaces, tabs and line ends do not count as content, so a cell holding "  " is as good as empty.
bool filled(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Fits a row type with text in key and value. One filled cell is enough, and whether the row is
// switched on is not asked, so a header that is switched off still gives its sub-tab the mark.
template <class Row>
bool anyRowFilled(const std::vector<Row>& rows) {
    return std::ranges::any_of(rows, [](const Row& r) { return filled(r.key) || filled(r.value); });
}

// The table lists, per authentication type, the names under which toMap() is searched, and one
// filled value is enough: an API key with an empty "key" but "abc" as "value" counts as content.
// The names have to match what toMap() writes, because a name that is not found reads as empty.
bool authHasContent(const Auth& auth) {
    static const std::map<AuthType, std::vector<const char*>> keys{
        {AuthType::basic, {"username"}},
        {AuthType::bearer, {"token"}},
        {AuthType::apiKey, {"key", "value"}},
        {AuthType::jwt, {"jwtSecret"}},
        {AuthType::oauth2, {"oauth2ClientId", "oauth2TokenURL"}},
        {AuthType::digest, {"digestUsername"}},
        {AuthType::awsSigV4, {"awsSigV4AccessKey"}},
        {AuthType::oauth1, {"oauth1ConsumerKey"}},
        {AuthType::hawk, {"hawkId"}},
        {AuthType::ntlm, {"ntlmUsername"}},
    };
    // Inheriting is a choice with no field of its own to look at. Without this line it would fall
    // through to the table, find no entry there and leave the Auth tab unmarked.
    if (auth.type == AuthType::inheritFromParent) return true;
    const auto found = keys.find(auth.type);
    // A type with no entry gets no mark, so a new authentication type needs a line in the table
    // before its fields are noticed.
    if (found == keys.end()) return false;
    const Json map = auth.toMap();
    return std::ranges::any_of(found->second, [&map](const char* key) {
        // The lookup goes through find() because the map is const and may lack the name. The type
        // is tested before get(), which throws on a number or a null.
        const auto value = map.find(key);
        return value != map.end() && value->is_string() && filled(value->get<std::string>());
    });
}

// Just the part that belongs to the chosen type is looked at: raw text left over after a switch to
// form data does not light the mark. For GraphQL the query decides, and variables alone are not
// enough.
bool bodyHasContent(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return false;
        case BodyType::formData:
            return anyRowFilled(body.formData);
        case BodyType::urlEncoded:
            return anyRowFilled(body.urlEncoded);
        case BodyType::raw:
            return filled(body.rawContent);
        case BodyType::binary:
            return filled(body.binaryFilePath);
        case BodyType::graphql:
            return filled(body.graphqlQuery);
    }
    // Reached by a value outside the cases above. The switch has no default, which lets a compiler
    // warn when a new body type is left out.
    return false;
}

// The green mark after a sub-tab's label.
class SubTabDot : public QWidget {
public:
    // The widget sits on top of the tab as its right-side button. Letting mouse events through
    // means a click on the dot reaches the tab bar and chooses the tab, as a click on the label
    // does.
    explicit SubTabDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("requestSubTabDot"));
        setAccessibleName(QStringLiteral("Has content"));
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF107C10));
        // A circle of 6 in a widget of 10 leaves 2 pixels free on each side (2 + 6 + 2), so the
        // smoothed edge is not cut off.
        painter.drawEllipse(QRectF(2, 2, 6, 6));
    }
};

// The sub-tab bar: the focus is a ring round the whole chosen tab, where the style drew it round
// a text box of its own reckoning (off the label, with the tab's mark beside it).
class SubTabBar : public Themed<QTabBar> {
public:
    explicit SubTabBar(QWidget* parent) : Themed<QTabBar>(parent) {}

protected:
    // The bar's own painting asks here for the options of a tab. With the focus flag removed the
    // style draws no focus mark, and the ring from paintEvent() is the one mark shown.
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override {
        QTabBar::initStyleOption(option, tabIndex);
        option->state &= ~QStyle::State_HasFocus;
    }
    void paintEvent(QPaintEvent* event) override {
        // The tabs are painted first, since the ring lies over them and would otherwise be
        // covered.
        QTabBar::paintEvent(event);
        // An empty bar has -1 as its current index and so no rectangle to draw round.
        if (!hasFocus() || currentIndex() < 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme().accentColor().normal, 2));
        // A pen of width 2 is centred on its path. With the rectangle drawn in by 1, a tab
        // starting at x = 0 gets its line from 0 to 2, inside the tab, where a path on the very
        // edge would lose half of it.
        painter.drawRoundedRect(QRectF(tabRect(currentIndex())).adjusted(1, 1, -1, -1), 4, 4);
    }
};

// Each entry of the method list in its own colour, with its dot: the list's style sheet gives one
// text colour to every entry, so the entries are painted here.
class MethodItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole entry without the base class: initStyleOption() fetches text, icon, font
    // and state from the model, and the rest is drawn by hand. The colour is the one
    // paintMethodMarkers() stored under the foreground role, so an entry that was not given one
    // falls back to the palette's text colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
        // The painter is shared with the entries painted after this one; without save() and
        // restore() the bold font and the coloured pen would carry over to them.
        painter->save();
        if (item.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            QColor tint = colour;
            // Selection is tested before hovering, so an entry that is both gets the stronger
            // tint.
            tint.setAlphaF(item.state & QStyle::State_Selected ? 0.18 : 0.10);
            painter->fillRect(item.rect, tint);
        }
        QRect area = item.rect.adjusted(8, 0, -8, 0);
        if (!item.icon.isNull()) {
            const QSize size = item.decorationSize;
            const QRect icon(area.left(), area.center().y() - size.height() / 2, size.width(), size.height());
            item.icon.paint(painter, icon);
            // Moves the text past the icon. QRect::right() is the last pixel inside, so with the
            // area starting at 8 and an icon 16 wide, right() is 23 and the text starts at 31.
            area.setLeft(icon.right() + 8);
        }
        QFont font = item.font;
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(colour.isValid() ? colour : item.palette.color(QPalette::Text));
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, item.text);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The extra 24 equals what paint() sets aside: a margin of 8 on both sides and a gap of 8
        // after the icon. A change to those numbers belongs here too, or long method names lose
        // their end.
        return {size.width() + 24, std::max(size.height(), 26)};
    }
};

// Decides both the shield icon and the hiding of the value in shownAutoHeaderValue(), by exact
// match with the four types listed. A new kind of authentication header has to join the list for
// its value to be hidden. A header without an automatic type is not looked up at all.
bool isAuthHeader(const Header& header) {
    static const std::vector<std::string> types{"AutoHeaderType.authBasic", "AutoHeaderType.authBearer",
                                                "AutoHeaderType.authApiKey", "AutoHeaderType.authJwt"};
    return header.autoType && std::ranges::find(types, *header.autoType) != types.end();
}

// Where an automatic header comes from; the authentication ones say where to change them.
QString autoHeaderTooltip(const Header& header) {
    static const std::map<std::string, QString> tips{
        {"AutoHeaderType.authBasic", QStringLiteral("Basic Authentication\nTo modify, go to Auth tab")},
        {"AutoHeaderType.authBearer", QStringLiteral("Bearer Token\nTo modify, go to Auth tab")},
        {"AutoHeaderType.authApiKey", QStringLiteral("API Key\nTo modify, go to Auth tab")},
        {"AutoHeaderType.authJwt", QStringLiteral("JWT Token\nTo modify, go to Auth tab")},
        {"AutoHeaderType.userAgent", QStringLiteral("Auto-generated User-Agent")},
        {"AutoHeaderType.host", QStringLiteral("Auto-generated Host")},
        {"AutoHeaderType.contentType", QStringLiteral("Auto-generated Content-Type")},
        {"AutoHeaderType.contentLength", QStringLiteral("Auto-generated Content-Length")},
        {"AutoHeaderType.accept", QStringLiteral("Auto-generated Accept")},
        {"AutoHeaderType.acceptEncoding", QStringLiteral("Auto-generated Accept-Encoding")},
        {"AutoHeaderType.connection", QStringLiteral("Auto-generated Connection")},
        {"AutoHeaderType.cacheControl", QStringLiteral("Auto-generated Cache-Control")},
        {"AutoHeaderType.cookie", QStringLiteral("Auto-generated Cookie")},
        {"AutoHeaderType.requestId", QStringLiteral("Auto-generated Request ID")},
        {"AutoHeaderType.pragma", QStringLiteral("Auto-generated Pragma")},
        {"custom", QStringLiteral("Custom header from Request Settings")},
    };
    // A header with no type and one whose type is not in the table take the same way out: both end
    // at tips.end() and get the general text.
    const auto found = header.autoType ? tips.find(*header.autoType) : tips.end();
    return found == tips.end() ? QStringLiteral("Auto-generated header") : found->second;
}

// The credentials of an authentication header are hidden as the API key row hides them; the
// scheme of a Basic or Bearer value stays readable.
std::string shownAutoHeaderValue(const Header& header) {
    // For "Bearer abc123" the space is at 6, so "Bearer " stays as it is and the six characters
    // after it become six dots. A reference such as "Bearer {{token}}" stays readable, because
    // obscureAuthValue() keeps references.
    if (!isAuthHeader(header)) return header.value;
    const QString value = q(header.value);
    // The type can be read without a test, since isAuthHeader() above is true only for a header
    // that has one.
    const bool schemed =
        *header.autoType == "AutoHeaderType.authBasic" || *header.autoType == "AutoHeaderType.authBearer";
    const qsizetype space = schemed ? value.indexOf(u' ') : -1;
    // Reached by the types without a scheme, and by a Basic or Bearer value that holds no space;
    // both are hidden as a whole.
    if (space < 0) return TabContentWidget::obscureAuthValue(value).toStdString();
    return (value.left(space + 1) + TabContentWidget::obscureAuthValue(value.mid(space + 1))).toStdString();
}

// Why one of the automatic headers goes out in place of the request's own row of that name.
QString replacementOf(const Header& automatic) {
    // The name shown is spelled as in the automatic header, which can differ in case from the
    // user's row, as headerRowMarks() pairs the two without regard to case.
    const QString name = q(automatic.key);
    const std::string type = automatic.autoType.value_or("");
    // The prefix covers the whole family of authentication types with one sentence; the types with
    // a reason of their own follow, and the last line serves whatever is left, a header with no
    // type included.
    if (type.starts_with("AutoHeaderType.auth"))
        return QStringLiteral("Not sent: the %1 header of the Auth tab goes out in its place").arg(name);
    if (type == "custom")
        return QStringLiteral("Not sent: the %1 header of Request Settings goes out in its place").arg(name);
    if (type == "AutoHeaderType.contentType")
        return QStringLiteral("Not sent: form data goes out with its own Content-Type, which names its boundary");
    return QStringLiteral("Not sent: the automatic %1 header goes out in its place").arg(name);
}

// What becomes of each of the request's own header rows that goes out: another header may take
// its place (the authentication's, the settings', the form's Content-Type); a body goes with
// the first Content-Type row only; any other name written more than once goes out as often as
// it is written, in row order.
std::vector<KeyMark> headerRowMarks(const RequestData& draft, const std::vector<Header>& automatic) {
    // The result holds one mark per row of the draft, in row order, with an empty mark where there
    // is nothing to say, so that a mark can be matched to its row by position.
    const auto sent = [](const Header& h) { return h.active && !h.key.empty() && !h.value.empty(); };
    std::map<std::string, const Header*> replacing;
    for (const auto& h : automatic)
        if (!h.key.empty()) replacing.try_emplace(common::asciiLower(h.key), &h);
    std::map<std::string, int> written;
    // Counts just the rows that go out: with one "X-Id" row on and one switched off, the count is
    // 1 and neither gets a note about repetition.
    for (const auto& h : draft.headers)
        if (sent(h)) ++written[common::asciiLower(h.key)];
    const bool bodyTakesFirstType = draft.body.type != BodyType::none;
    bool typeTaken = false;
    std::vector<KeyMark> marks;
    marks.reserve(draft.headers.size());
    for (const auto& h : draft.headers) {
        const std::string key = common::asciiLower(h.key);
        if (!sent(h)) {
            marks.emplace_back();
        } else if (const auto found = replacing.find(key); found != replacing.end()) {
            // This test comes before the one for repeated names: a row whose place is taken by
            // another header must not be told that it goes out several times.
            marks.push_back({KeyMark::Kind::warning, replacementOf(*found->second)});
        } else if (written[key] < 2) {
            marks.emplace_back();
        } else if (key == "content-type" && bodyTakesFirstType) {
            // exchange() gives back the old value while setting the new one. With three
            // Content-Type rows and a body, the first sees false and gets the note, the second and
            // third see true and get the warning.
            marks.push_back(std::exchange(typeTaken, true)
                                ? KeyMark{KeyMark::Kind::warning,
                                          QStringLiteral("Not sent: the body goes with the first Content-Type row")}
                                : KeyMark{KeyMark::Kind::note,
                                          QStringLiteral("The body goes with this Content-Type; the Content-Type "
                                                         "rows below it are not sent")});
        } else {
            // Rows that share a name all show the same total: two active "Accept" rows both read
            // "Sent 2 times".
            marks.push_back({KeyMark::Kind::note, QStringLiteral("Sent %1 times, in row order: a server may join "
                                                                 "the values into one, separated by commas")
                                                      .arg(written[key])});
        }
    }
    return marks;
}

// Whether the last row is the empty one that new content goes into.
template <class Row>
bool endsWithEmptyRow(const std::vector<Row>& rows) {
    // Looks for truly empty cells; a last row with a single space typed in it is content and not
    // the spare row.
    return !rows.empty() && rows.back().key.empty() && rows.back().value.empty();
}

// The headers a send writes: active rows with a name and a value (a row without either, such as
// the empty one the table keeps for the next header, is not sent), the automatic ones included.
int headerCount(const RequestTabState& state) {
    // Two filled rows, the spare empty one and five active automatic headers make 7, which
    // render() shows as "Headers (7)".
    const auto counts = [](const Header& h) { return h.active && filled(h.key) && filled(h.value); };
    return static_cast<int>(std::ranges::count_if(state.draft.headers, counts) +
                            std::ranges::count_if(state.autoHeaders, counts));
}

}  // namespace

// The six answers stand in the order in which buildEditors() adds the sub-tabs, and render() pairs
// them by position. A new sub-tab has to be entered at the same place in both.
std::vector<bool> TabContentWidget::subTabsWithContent(const RequestTabState& state) {
    const auto& draft = state.draft;
    // Automatic headers that are switched off do not light the mark, unlike rows of the request's
    // own, which count either way.
    const bool autoHeader = std::ranges::any_of(
        state.autoHeaders, [](const Header& h) { return h.active && (filled(h.key) || filled(h.value)); });
    return {anyRowFilled(draft.params), authHasContent(draft.auth), anyRowFilled(draft.headers) || autoHeader,
            bodyHasContent(draft.body), draft.hasVariables(),       draft.hasScripts()};
}

// Gives back the mark that buildEditors() placed as the tab's right-side button. For an index
// without a tab the result is null, which is why render() tests it.
QWidget* TabContentWidget::subTabDot(int index) const {
    return subTabs_->tabButton(index, QTabBar::RightSide);
}

// The choices of the method picker, in the order shown. The list is built on the first call and
// lives as long as the program, so the reference stays valid.
const QStringList& TabContentWidget::methods() {
    static const QStringList list{QStringLiteral("GET"),    QStringLiteral("POST"),   QStringLiteral("PUT"),
                                  QStringLiteral("PATCH"),  QStringLiteral("DELETE"), QStringLiteral("HEAD"),
                                  QStringLiteral("OPTIONS")};
    return list;
}

// Takes turns between hidden stretches and references, with one dot per hidden character. For
// "ab{{t}}c" the first pass finds the opening at 2 and the close at 5, writes two dots and copies
// "{{t}}"; the second starts at 7, finds no further opening and writes one dot for the "c".
QString TabContentWidget::obscureAuthValue(const QString& value) {
    if (value.isEmpty() || (value.startsWith(QStringLiteral("{{")) && value.endsWith(QStringLiteral("}}"))))
        return value;
    // Every reference stays readable; the rest, and a "{{" that is never closed, is hidden.
    QString shown;
    int at = 0;
    while (at < value.size()) {
        const int open = value.indexOf(QStringLiteral("{{"), at);
        const int close = open < 0 ? -1 : value.indexOf(QStringLiteral("}}"), open + 2);
        // With no opening, or one that is not closed, the plain stretch runs to the end of the
        // text: "x{{y" becomes four dots, and the loop stops there.
        const int plainEnd = close < 0 ? static_cast<int>(value.size()) : open;
        shown += QString(plainEnd - at, QChar(0x2022));
        if (close < 0) break;
        shown += value.mid(open, close + 2 - open);
        // Continues behind the closing braces, so the position grows with each pass and the loop
        // comes to an end.
        at = close + 2;
    }
    return shown;
}

// The name is the part after the last " / ", trimmed: "Shop / Orders / List " gives "List". Text
// without a separator is taken whole, and blank text gives an empty name.
std::string TabContentWidget::requestNameOf(const std::string& breadcrumb) {
    const auto at = breadcrumb.rfind(" / ");
    // 3 is the length of the separator with its two spaces.
    std::string last = at == std::string::npos ? breadcrumb : breadcrumb.substr(at + 3);
    const auto begin = last.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return last.substr(begin, last.find_last_not_of(" \t") - begin + 1);
}

// The initialisers read tab_ and not the parameter, which has been moved from by then. This needs
// tab_ to be declared ahead of tabContentId_ and crumbNames_, since members are initialised in the
// order of their declaration. The body then makes the blocs, the widgets, the subscriptions and a
// first drawing, and asks for the load at the end.
TabContentWidget::TabContentWidget(RequestTabServices services, TabModel tab, QWidget* parent)
    : Themed<QWidget>(parent),
      services_(std::move(services)),
      tab_(std::move(tab)),
      tabContentId_(tab_.sourceId),
      crumbNames_(splitBreadcrumb(q(tab_.breadcrumbText))) {
    setObjectName(QStringLiteral("requestTab"));
    setAccessibleName(q(tab_.tabName));
    // 0 stands for having no workspace; the places that need a real one ask for an id above 0.
    const auto workspace = workspaceId().value_or(0);
    tabBloc_ = std::make_unique<RequestTabBloc>(services_.tab, tab_.sourceId, tab_.tabType, workspace);
    // Set after the bloc is made and not handed to it on creation, because settingsSourceOfSend()
    // itself reads the bloc's state.
    tabBloc_->setSettingsSource(settingsSourceOfSend());
    execution_ = createRequestExecutionBloc(services_.tab.requests, services_.scripts, services_.scriptConfig);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 0);
    root->setSpacing(8);
    root->addWidget(buildRequestLine());
    // Until the stored request is read the tab shows its placeholder in place of the two panes.
    panes_ = new QStackedWidget(this);
    panes_->setObjectName(QStringLiteral("requestTabBody"));
    skeleton_ = new RequestTabSkeleton(panes_);
    skeleton_->setObjectName(QStringLiteral("requestTabSkeleton"));
    skeleton_->setAccessibleName(QStringLiteral("Loading request"));
    panes_->addWidget(skeleton_);
    splitter_ = new QSplitter(Qt::Vertical, panes_);
    splitter_->setObjectName(QStringLiteral("requestResponseDivider"));
    // Dragging the divider cannot squeeze a pane away. Folding the response is left to
    // setResponseMinimized(), which keeps responseMinimized_ in step.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(buildEditors());
    splitter_->addWidget(buildResponseSection());
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    panes_->addWidget(splitter_);
    root->addWidget(panes_, 1);

    if (services_.uiState)
        if (const auto kept = services_.uiState->get(tabContentId_)) {
            // The stored index is held within 0 to kScriptsTab, so a number outside that range
            // still lands on a real tab. The restoring has to wait until the splitter and the
            // response section are built, as setResponseMinimized() works on both. A history item
            // starts unfolded whatever was stored.
            subTabs_->setCurrentIndex(std::clamp(kept->selectedTabIndex, 0, kScriptsTab));
            setResponseMinimized(kept->isResponseMinimized && tab_.tabType != TabType::historyItem);
        }
    tabSubscription_ = tabBloc_->listen([this](const RequestTabState& state) { render(state); });
    executionSubscription_ = execution_->listen([this](const RequestExecutionState& state) {
        // Remembers whether the last state was a running send and stores the new answer in one
        // step, so the end of a send shows as a change from true to false. Without that, a state
        // that follows no send would cause a needless reading of the headers.
        const bool wasSending = std::exchange(sending_, std::holds_alternative<RequestExecutionLoading>(state));
        renderExecution(state);
        // The response may have set or removed cookies: the Cookie header listed is read again.
        if (wasSending && !sending_) tabBloc_->refreshAutoHeadersSoon();
    });
    // Has to run before the first renderExecution() below: it sets historyLoading_, and without
    // the flag the panel would show the stored response as absent while it is still being read.
    loadHistoryResponse();
    registerActions();
    nodeEvents_ = services_.tab.events->listen([this](const CollectionEvent& event) { handleNodeEvent(event); });
    loadAncestors();
    // Both states are drawn once by hand, so that the tab is complete without waiting for an event
    // to be answered.
    render(tabBloc_->state());
    renderExecution(execution_->state());
    onThemeChanged();
    // Asked for last: the listener is in place by now, so the stored request reaches render() when
    // it arrives.
    tabBloc_->add(LoadRequest{tab_.sourceId});
}

// The view is stored first, while the tab bar still exists. The subscriptions end before the bloc
// is closed, so that nothing it emits while closing can call render() on a widget that is being
// taken apart.
TabContentWidget::~TabContentWidget() {
    if (services_.uiState)
        services_.uiState->save(
            tabContentId_, {.selectedTabIndex = subTabs_->currentIndex(), .isResponseMinimized = responseMinimized_});
    if (services_.actions) services_.actions->unregister(tabContentId_);
    tabSubscription_ = Subscription();
    executionSubscription_ = Subscription();
    nodeEvents_ = Subscription();
    tabBloc_->close();
}

// Asks again on each call and keeps no copy, so callers see the workspace that is current at that
// moment. With no callback set there is no workspace.
std::optional<std::int64_t> TabContentWidget::workspaceId() const {
    return services_.currentWorkspaceId ? services_.currentWorkspaceId() : std::nullopt;
}

// An unsaved request keeps its settings under the id the tab was opened with, marked as ephemeral;
// a request with a node has them under the node's id. The bloc's effectiveSourceId is tested too,
// because the bloc can know the new node before applySaveResult() has run here.
RequestSettingsTarget TabContentWidget::settingsTarget() const {
    if (isUnsaved() && !tabBloc_->state().effectiveSourceId)
        return {.ephemeralSourceId = tab_.sourceId, .workspaceId = tab_.workspaceId};
    return {.requestId = tabBloc_->tabContentId()};
}

// Tells the send and the headers preview where the settings are. The bloc is given a value and not
// a way to ask, so applySaveResult() must hand it over again after tabContentId_ has changed.
RequestTabBloc::SettingsSource TabContentWidget::settingsSourceOfSend() const {
    if (isUnsaved() && !tabBloc_->state().effectiveSourceId) return {.ephemeralSourceId = tab_.sourceId};
    return {.requestId = tabContentId_};
}

// The flag is needed beside the comparison: a request can be placed in a collection and keep its
// id, and then the two ids alone would say that nothing had happened.
bool TabContentWidget::isRepointed() const {
    return savedToCollection_ || tab_.sourceId != tabContentId_;
}

// True for an untitled request or a history item until it has been placed. The Save button, the
// place of the settings and the loading of inherited variables hang on this answer.
bool TabContentWidget::isUnsaved() const {
    return !isRepointed() && (tab_.tabType == TabType::orphanedRequest || tab_.tabType == TabType::historyItem);
}

// Without the callback the answer is no, so a tab that is told nothing about rights behaves as
// view-only.
bool TabContentWidget::canEdit() const {
    return services_.canEdit && services_.canEdit();
}

// Returns a copy of the shared services that points to this tab's own hierarchy_. The inputs
// therefore see what render() puts there, and must not outlive the tab that holds it.
VariableInputServices TabContentWidget::inputServices() {
    auto inputs = services_.inputs;
    inputs.hierarchy = &hierarchy_;
    return inputs;
}

// Makes three rows: the breadcrumb with Save, the method, URL and buttons, and the cURL banner.
// Buttons whose callback was not supplied are left out altogether.
QWidget* TabContentWidget::buildRequestLine() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* top = new QHBoxLayout();
    breadcrumb_ = new RequestBreadcrumb(box);
    top->addWidget(breadcrumb_, 1);
    saveButton_ = new ButtonWidget({.text = QStringLiteral("Save"),
                                    .onPressed = [this] { save(); },
                                    .variant = ButtonVariant::secondary,
                                    .size = ButtonSize::small,
                                    .icon = glyph::kSave},
                                   box);
    saveButton_->setObjectName(QStringLiteral("requestSaveButton"));
    saveButton_->setAccessibleName(QStringLiteral("Save"));
    saveButton_->setVisible(isUnsaved());
    viewOnly_ = new ViewOnlyBadge(QStringLiteral("Local Only"), box);
    viewOnly_->setObjectName(QStringLiteral("requestViewOnlyBadge"));
    viewOnly_->setAccessibleName(QStringLiteral("Local Only"));
    viewOnly_->setVisible(!canEdit());
    top->addWidget(viewOnly_);
    top->addWidget(saveButton_);
    column->addLayout(top);

    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    method_ = new QComboBox(box);
    FocusRing::attach(method_);
    method_->setObjectName(QStringLiteral("requestMethodPicker"));
    method_->setAccessibleName(QStringLiteral("Method"));
    method_->addItems(methods());
    // The picker does not take ownership of its delegate; making the picker its parent is what
    // frees it.
    method_->setItemDelegate(new MethodItemDelegate(method_));
    QObject::connect(method_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // The markers are painted even when render() made the change, because the colour has to
        // follow the text. Only after that does the guard stop anything but a user's choice from
        // reaching the bloc; otherwise drawing a state would send an event and so bring about
        // another state.
        paintMethodMarkers();
        if (rendering_ || text.toStdString() == tabBloc_->state().draft.method) return;
        tabBloc_->add(UpdateRequestType{tabBloc_->tabContentId(), text.toStdString()});
    });
    line->addWidget(method_);
    url_ = new RequestUrlTextField({.inputs = inputServices(),
                                    .parseCurl = services_.parseCurl,
                                    .cookies = services_.tab.cookies,
                                    .onSubmit = [this] { send(); }},
                                   *tabBloc_, box);
    line->addWidget(url_, 1);
    // The headers preview resolves references with what the inputs know, as the send does.
    const auto previewVariables = [this] { tabBloc_->add(UpdatePreviewVariables{url_->box()->options()}); };
    QObject::connect(url_->box()->feed(), &VariableOptionsFeed::changed, this, previewVariables);
    // Called once by hand, since the signal reports later changes and not what the inputs know
    // already.
    previewVariables();
    if (services_.exportCurl) {
        curlExport_ =
            new ButtonWidget({.text = {},
                              .onPressed =
                                  [this] {
                                      // The draft and the id are read on the click, so the command
                                      // shows the request as it stands then and not as it was when
                                      // the button was made.
                                      services_.exportCurl(this, tabBloc_->state().draft, tabBloc_->tabContentId(),
                                                           QStringLiteral("Export cURL"));
                                  },
                              .variant = ButtonVariant::secondary,
                              .size = ButtonSize::small,
                              .icon = glyph::kCode},
                             box);
        curlExport_->setObjectName(QStringLiteral("requestCurlExportButton"));
        curlExport_->setAccessibleName(QStringLiteral("Export as cURL"));
        curlExport_->setToolTip(QStringLiteral("Export as cURL"));
        line->addWidget(curlExport_);
    }
    send_ = new ButtonWidget(
        {.text = QStringLiteral("Send"), .onPressed = [this] { send(); }, .size = ButtonSize::small}, box);
    send_->setObjectName(QStringLiteral("requestSendButton"));
    send_->setAccessibleName(QStringLiteral("Send"));
    if (services_.openSettings) {
        settings_ = new ButtonWidget({.text = {},
                                      .onPressed =
                                          [this] {
                                              services_.openSettings(this, settingsTarget());
                                              // The settings can contribute headers (the "custom"
                                              // ones), so the automatic list is asked for again
                                              // once the call returns.
                                              tabBloc_->refreshAutoHeadersSoon();
                                          },
                                      .variant = ButtonVariant::secondary,
                                      .size = ButtonSize::small,
                                      .icon = glyph::kSettings},
                                     box);
        settings_->setObjectName(QStringLiteral("requestSettingsButton"));
        settings_->setAccessibleName(QStringLiteral("Request Settings"));
        settings_->setToolTip(QStringLiteral("Request Settings"));
        line->addWidget(settings_);
    }
    line->addWidget(send_);
    column->addLayout(line);

    curlBanner_ = new QWidget(box);
    curlBanner_->setObjectName(QStringLiteral("curlPasteBanner"));
    curlBanner_->setAccessibleName(QStringLiteral("cURL paste"));
    auto* banner = new QHBoxLayout(curlBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    curlBannerText_ = new QLabel(curlBanner_);
    curlBannerText_->setObjectName(QStringLiteral("curlPasteBannerText"));
    curlBannerText_->setAccessibleName(QStringLiteral("cURL paste status"));
    // The text can hold part of an error message; as plain text it is shown letter by letter,
    // where the label might otherwise take angle brackets for markup.
    curlBannerText_->setTextFormat(Qt::PlainText);
    // With an ignored width a long message cannot force the tab to be wider. What does not fit is
    // still found in the tooltip, which renderCurlBanner() sets for an error.
    curlBannerText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    banner->addWidget(curlBannerText_, 1);
    auto* undo = new LinkText(
        QStringLiteral("Undo"), [this] { tabBloc_->add(UndoCurlPaste{}); }, true, curlBanner_);
    undo->setObjectName(QStringLiteral("curlPasteUndo"));
    undo->setAccessibleName(QStringLiteral("Undo cURL paste"));
    curlUndo_ = undo;
    banner->addWidget(curlUndo_);
    curlClose_ = new ButtonWidget({.text = {},
                                   .onPressed =
                                       [this] {
                                           // The error is looked at first because the banner shows
                                           // it in preference to the undo offer: closing dismisses
                                           // what the user sees, and no request to drop the
                                           // snapshot is sent along with it.
                                           if (tabBloc_->state().curlPasteError)
                                               tabBloc_->add(ClearCurlPasteError{});
                                           else
                                               tabBloc_->add(ClearCurlPasteSnapshot{});
                                       },
                                   .variant = ButtonVariant::secondary,
                                   .size = ButtonSize::small,
                                   .icon = glyph::kClose},
                                  curlBanner_);
    curlClose_->setObjectName(QStringLiteral("curlPasteBannerClose"));
    curlClose_->setAccessibleName(QStringLiteral("Dismiss"));
    banner->addWidget(curlClose_);
    curlBanner_->hide();
    column->addWidget(curlBanner_);
    return box;
}

// The pages go into editors_ in the order of the tab names, because showSubTab() uses the tab's
// index as the page's index. The Auth, Variables and Scripts pages start as empty hosts, which
// showSubTab() fills on a visit.
QWidget* TabContentWidget::buildEditors() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    subTabs_ = new SubTabBar(box);
    subTabs_->setObjectName(QStringLiteral("requestSubTabs"));
    subTabs_->setAccessibleName(QStringLiteral("Request sections"));
    subTabs_->setDrawBase(false);
    subTabs_->setExpanding(false);
    for (const auto* name : {"Params", "Auth", "Headers", "Body", "Variables", "Scripts"}) {
        const int index = subTabs_->addTab(QString::fromUtf8(name));
        auto* dot = new SubTabDot(subTabs_);
        subTabs_->setTabButton(index, QTabBar::RightSide, dot);
        // The marks start hidden; render() turns them on from subTabsWithContent().
        dot->hide();
    }
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(subTabs_, 1);
    if (services_.openCookies) {
        cookies_ = new ActionTextButton(
            QStringLiteral("Cookies"),
            [this] {
                // Without a workspace id above 0 the click does nothing, as there is no cookie jar
                // to name.
                if (const auto workspace = workspaceId(); workspace && *workspace > 0) {
                    services_.openCookies(this, *workspace);
                    tabBloc_->refreshAutoHeadersSoon();
                }
            },
            theme().accentColor().normal, box);
        cookies_->setObjectName(QStringLiteral("requestCookiesButton"));
        cookies_->setAccessibleName(QStringLiteral("Cookies"));
        bar->addWidget(cookies_);
    }
    column->addLayout(bar);
    editors_ = new QStackedWidget(box);
    editors_->setObjectName(QStringLiteral("requestSubTabContent"));
    column->addWidget(editors_, 1);
    // Connected after the tabs were added: the first tab becomes the current one as it is added,
    // and that signal should not reach showSubTab() while there are no pages.
    QObject::connect(subTabs_, &QTabBar::currentChanged, this, [this](int index) { showSubTab(index); });

    params_ = new KeyValueTable(inputServices(),
                                {.name = QStringLiteral("param"),
                                 .title = QStringLiteral("Query Params"),
                                 .addLabel = QStringLiteral("Add Param"),
                                 .emptyIcon = kListGlyph,
                                 .emptyTitle = QStringLiteral("No Parameters added"),
                                 .emptyText = QStringLiteral("Click 'Add Param' to get started"),
                                 .onAdd = [this] { tabBloc_->add(AddRequestParam{}); },
                                 .onChanged =
                                     [this](int index, const KeyValueRow& row) {
                                         const auto& list = tabBloc_->state().draft.params;
                                         // The table may report a row that the draft no longer
                                         // has; such a change is dropped, as indexing the list
                                         // with it would read past its end.
                                         if (index >= static_cast<int>(list.size())) return;
                                         // The event replaces a whole Param, so the new one is
                                         // made from the draft's present entry together with the
                                         // edited cells.
                                         tabBloc_->add(UpdateRequestParam{
                                             index, withKeyValueCells(list[static_cast<std::size_t>(index)], row)});
                                     },
                                 .onRemove = [this](int index) { tabBloc_->add(RemoveRequestParam{index}); },
                                 .onReorder =
                                     [this](int from, int to) {
                                         // Nothing moves below the trailing empty row, nor the row itself.
                                         const auto& list = tabBloc_->state().draft.params;
                                         // The target is a gap between rows, counted before the
                                         // row is taken out, so count is the gap below the last
                                         // row. With four rows of which the last is empty,
                                         // dropping row 0 there turns 4 into 3, the gap just above
                                         // the empty row.
                                         const int count = static_cast<int>(list.size());
                                         if (endsWithEmptyRow(list)) {
                                             // The spare row itself stays at the end, where new
                                             // content is expected.
                                             if (from == count - 1) return;
                                             if (to == count) to = count - 1;
                                         }
                                         // The gaps right above and right below a row both mean
                                         // where it already is. Row 2 dropped at the end of the
                                         // same four rows gets gap 3, which is from + 1, and no
                                         // event is sent.
                                         if (to == from || to == from + 1) return;
                                         tabBloc_->add(ReorderRequestParams{from, to});
                                     },
                                 .tabAlongRows = true},
                                editors_);
    editors_->addWidget(params_);
    authHost_ = new QWidget(editors_);
    authHost_->setObjectName(QStringLiteral("authSubTab"));
    auto* authColumn = new QVBoxLayout(authHost_);
    authColumn->setContentsMargins(0, 0, 0, 0);
    editors_->addWidget(authHost_);

    auto* headersPage = new QWidget(editors_);
    auto* headersColumn = new QVBoxLayout(headersPage);
    headersColumn->setContentsMargins(0, 0, 0, 0);
    headers_ = new KeyValueTable(inputServices(),
                                 {.name = QStringLiteral("header"),
                                  .title = QStringLiteral("Headers"),
                                  .addLabel = QStringLiteral("Add Header"),
                                  .emptyIcon = kTagGlyph,
                                  .emptyTitle = QStringLiteral("No Headers added"),
                                  .emptyText = QStringLiteral("Click 'Add Header' to get started"),
                                  .onAdd = [this] { tabBloc_->add(AddRequestHeader{}); },
                                  .onChanged =
                                      [this](int index, const KeyValueRow& row) {
                                          const auto& list = tabBloc_->state().draft.headers;
                                          // As for the params, a row that the draft no longer has
                                          // is ignored.
                                          if (index >= static_cast<int>(list.size())) return;
                                          tabBloc_->add(UpdateRequestHeader{
                                              index, withKeyValueCells(list[static_cast<std::size_t>(index)], row)});
                                      },
                                  .onRemove = [this](int index) { tabBloc_->add(RemoveRequestHeader{index}); },
                                  // A drop after the last row leaves the headers as they are.
                                  .onReorder =
                                      [this](int from, int to) {
                                          if (to >= static_cast<int>(tabBloc_->state().draft.headers.size())) return;
                                          tabBloc_->add(ReorderRequestHeaders{from, to});
                                      },
                                  .tabAlongRows = true},
                                 headersPage);
    autoHeadersToggle_ = new ButtonWidget({.text = QStringLiteral("Show auto headers (0)"),
                                           .onPressed =
                                               [this] {
                                                   // Whether the automatic headers are shown is a
                                                   // matter of this view and not part of the bloc's
                                                   // state. No event would lead to a new drawing, so
                                                   // the headers are drawn again directly.
                                                   showAutoHeaders_ = !showAutoHeaders_;
                                                   renderHeaders(tabBloc_->state());
                                               },
                                           .variant = ButtonVariant::secondary,
                                           .size = ButtonSize::small,
                                           .icon = glyph::kView},
                                          headersPage);
    autoHeadersToggle_->setObjectName(QStringLiteral("autoHeadersToggle"));
    autoHeadersToggle_->setAccessibleName(QStringLiteral("Show auto headers"));
    autoHeadersToggle_->hide();
    headers_->addHeaderWidget(autoHeadersToggle_);
    headersColumn->addWidget(headers_, 1);
    editors_->addWidget(headersPage);

    body_ = new BodyScreen({.inputs = inputServices(), .graphql = services_.graphql, .pickFile = services_.pickFile},
                           *tabBloc_, editors_);
    editors_->addWidget(body_);
    variablesHost_ = new QWidget(editors_);
    variablesHost_->setObjectName(QStringLiteral("variablesSubTab"));
    auto* variablesColumn = new QVBoxLayout(variablesHost_);
    variablesColumn->setContentsMargins(0, 0, 0, 0);
    editors_->addWidget(variablesHost_);
    scriptsHost_ = new QWidget(editors_);
    scriptsHost_->setObjectName(QStringLiteral("scriptsSubTab"));
    auto* scriptsColumn = new QVBoxLayout(scriptsHost_);
    scriptsColumn->setContentsMargins(0, 0, 0, 0);
    editors_->addWidget(scriptsHost_);
    return box;
}

// A history item not saved anywhere shows the one response stored with it: no list of earlier
// responses, never folded. Every other tab lists the responses of its request's node, also a
// request not yet placed in a collection, before and after it is saved.
bool TabContentWidget::showsFixedResponse() const {
    return tab_.tabType == TabType::historyItem && !isRepointed();
}

// No id means that there is no list of earlier responses to read. Otherwise the id follows the
// tab, so after a save the list is that of the new node.
std::optional<std::int64_t> TabContentWidget::historyNodeId() const {
    if (showsFixedResponse()) return std::nullopt;
    return tabContentId_;
}

// Leaves the console, test and script fields as they start out; renderExecution() fills them when
// a send has just ended. An empty pointer stands for having no fresh response.
ResponsePanelInputs TabContentWidget::historyPanelInputs(ResponsePtr latest) const {
    ResponsePanelInputs inputs;
    inputs.nodeId = historyNodeId();
    inputs.showHistory = true;
    inputs.latestResponse = std::move(latest);
    return inputs;
}

QWidget* TabContentWidget::buildResponseSection() {
    ResponsePanelCallbacks callbacks;
    // Every panel folds by its chevron; a history item's fixed response has no list of earlier ones.
    callbacks.onToggleMinimize = [this](bool minimized) { setResponseMinimized(minimized); };
    callbacks.onOpenHistoryItemInNewTab = [this](const ResponseHistoryItem& item) {
        // Tested on the click and not when the callback is made, because a history item stops
        // showing a fixed response once it is saved.
        if (!showsFixedResponse()) openHistoryItem(item);
    };
    response_ = new RequestResponseSection(services_.response, callbacks, this);
    response_->panel()->setInputs(showsFixedResponse() ? ResponsePanelInputs{} : historyPanelInputs({}));
    return response_;
}

// Folded, the response pane is the panel's header alone, with no divider to drag.
void TabContentWidget::setResponseMinimized(bool minimized) {
    // Kept beside the panel's own state, because renderExecution() passes it along with new inputs
    // and the destructor stores it for the next opening.
    responseMinimized_ = minimized;
    response_->panel()->setMinimized(minimized);
    // Equal minimum and maximum heights pin the folded pane to its header. Unfolding must lift
    // both again: QWIDGETSIZE_MAX is Qt's value for no upper limit, and 0 gives the divider its
    // freedom back.
    response_->setMaximumHeight(minimized ? kMinimizedResponseHeight : QWIDGETSIZE_MAX);
    response_->setMinimumHeight(minimized ? kMinimizedResponseHeight : 0);
    // In a splitter, handle 1 is the one between the first and the second pane; the handle with
    // index 0 lies before the first pane and is not shown.
    if (auto* divider = splitter_->handle(1)) divider->setVisible(!minimized);
}

// A history item shows the response stored with it, read once when the tab opens.
void TabContentWidget::loadHistoryResponse() {
    // Needs a history item, the path of its stored file and a service to read it. If one is
    // missing the flag stays off, and the panel shows without a response instead of waiting for
    // one.
    if (tab_.tabType != TabType::historyItem || !tab_.responseFilePath || !services_.response.history) return;
    historyLoading_ = true;
    showHistoryResponse();
    services_.response.history->loadResponseFile(*tab_.responseFilePath, tab_.workspaceId)
        .then(this,
              [this](const std::optional<tolvo::common::OrderedJson>& map) {
                  // The conversion can throw on content of another shape. Catching it here lets
                  // the lines below run, which end the loading text; historyResponse_ then simply
                  // stays empty.
                  try {
                      if (map)
                          historyResponse_ =
                              std::make_shared<const ResponseWithMetrics>(ResponseWithMetrics::fromMap(Json(*map)));
                  } catch (const std::exception&) {
                      // An unreadable stored response shows as none, as a missing file does.
                  }
                  historyLoading_ = false;
                  // Goes through renderExecution() and not straight to showHistoryResponse(): a
                  // send may have started while the file was read, and then its view must not be
                  // replaced by the stored response.
                  renderExecution(execution_->state());
              })
        .onError(this, [this](std::exception_ptr) {
            historyLoading_ = false;
            renderExecution(execution_->state());
        });
}

// Called when reading starts and again when it has ended, so historyLoading_ picks between the
// loading text and the panel. After a failed reading the panel gets an empty pointer and shows no
// response.
void TabContentWidget::showHistoryResponse() {
    if (historyLoading_) {
        response_->showLoadingText(QStringLiteral("Loading response..."));
        return;
    }
    response_->showPanel();
    ResponsePanelInputs inputs;
    inputs.response = historyResponse_;
    response_->panel()->setInputs(inputs, isVisible());
}

void TabContentWidget::openHistoryItem(const ResponseHistoryItem& item) {
    const auto workspace = workspaceId();
    if (!workspace || !services_.openHistoryItem) return;
    // The new tab's name is the date and the code, such as " - 404" after the date. A code of 0
    // means that there was none, and the status text takes its place.
    const int code = item.statusCode();
    services_.openHistoryItem(*workspace, item.history.id,
                              item.displayDate + " - " + (code != 0 ? std::to_string(code) : item.statusText));
}

// Each method in its colour, the chosen one too, with a dot before the name.
void TabContentWidget::paintMethodMarkers() {
    // Changing an entry reports the current text again.
    if (paintingMarkers_) return;
    // Stops the picker's signal, which calls this method, from starting it again while the entries
    // below are being changed.
    paintingMarkers_ = true;
    const bool dark = isDarkTheme();
    for (int i = 0; i < method_->count(); ++i) {
        const QColor color = AppColors::getHttpMethodColor(method_->itemText(i), dark);
        method_->setItemIcon(i, QIcon(dotPixmap(7, 7, color)));
        // MethodItemDelegate reads the colour from this role when it paints the opened list.
        method_->setItemData(i, color, Qt::ForegroundRole);
    }
    const QColor current = AppColors::getHttpMethodColor(method_->currentText(), dark);
    // The closed picker is not painted by the delegate, so it gets its colour from a sheet of its
    // own. Being set on the picker itself and naming its id, it wins over the QComboBox rule that
    // onThemeChanged() sets for the whole tab.
    method_->setStyleSheet(
        QStringLiteral("QComboBox#requestMethodPicker { color: %1; font-weight: 600; }").arg(current.name()));
    paintingMarkers_ = false;
}

void TabContentWidget::registerActions() {
    if (!services_.actions) return;
    // The registered callbacks can be kept and called by others after the tab is gone. The
    // QPointer turns null at that moment, and the call then does nothing.
    QPointer<TabContentWidget> self(this);
    const auto guarded = [self](void (TabContentWidget::*action)()) {
        return [self, action] {
            if (self) (self.data()->*action)();
        };
    };
    const TabActions actions{.save = guarded(&TabContentWidget::save),
                             .send = guarded(&TabContentWidget::send),
                             .focusUrl = guarded(&TabContentWidget::focusUrl),
                             .sendAndDownload = guarded(&TabContentWidget::sendAndDownload)};
    services_.actions->registerActions(tabContentId_, actions);
    // After a save has moved the tab to another node, the id it was opened with still leads to its
    // actions. applySaveResult() unregisters the old id before it calls this method, so the entry
    // made here is not removed again.
    if (tab_.sourceId != tabContentId_) services_.actions->registerActions(tab_.sourceId, actions);
}

// The Auth, Variables and Scripts screens are made anew on each visit (the Auth toggles start
// hidden again, the scripts panel opens on the pre-request script); the others stay, keeping
// their editors' state. A screen made anew takes its host's place in the Tab order, ahead of the
// response below it.
void TabContentWidget::showSubTab(int index) {
    // Screens that do not belong to the chosen tab are deleted and their pointers cleared, which
    // is what makes the next visit build them anew. The screen of the chosen tab is kept if it is
    // there, so a second call with the same index changes nothing.
    if (authScreen_ && index != kAuthTab) {
        delete authScreen_;
        authScreen_ = nullptr;
    }
    if (variablesScreen_ && index != kVariablesTab) {
        delete variablesScreen_;
        variablesScreen_ = nullptr;
    }
    if (index == kVariablesTab && !variablesScreen_) {
        variablesScreen_ = new RequestVariablesScreen(*tabBloc_, variablesHost_);
        variablesHost_->layout()->addWidget(variablesScreen_);
        placeFocusChainAfter(variablesHost_, variablesScreen_);
    }
    if (scriptsScreen_ && index != kScriptsTab) {
        delete scriptsScreen_;
        scriptsScreen_ = nullptr;
    }
    if (index == kScriptsTab && !scriptsScreen_) {
        scriptsScreen_ = new RequestScriptsScreen(
            {.theme = services_.inputs.theme, .timers = services_.inputs.timers}, *tabBloc_,
            services_.scripts ? services_.scripts->hierarchicalScripts() : nullptr, scriptsHost_);
        scriptsHost_->layout()->addWidget(scriptsScreen_);
        placeFocusChainAfter(scriptsHost_, scriptsScreen_);
    }
    if (index == kAuthTab && !authScreen_) {
        authScreen_ = new AuthorizationScreen({.inputs = inputServices(),
                                               .oauth2 = services_.oauth2,
                                               .resolver = services_.authResolver,
                                               .events = services_.tab.events},
                                              *tabBloc_, authHost_);
        authHost_->layout()->addWidget(authScreen_);
        placeFocusChainAfter(authHost_, authScreen_);
    }
    // The page is switched last, so its screen is already in place when it comes into view.
    editors_->setCurrentIndex(index);
}

void TabContentWidget::renderCurlBanner(const RequestTabState& state) {
    const bool shown = state.curlPasteSnapshot.has_value() || state.curlPasteError.has_value();
    curlBanner_->setVisible(shown);
    if (!shown) return;
    // An error takes precedence when both are set, and Undo is hidden then, since the line shown
    // does not speak of an applied command.
    const bool error = state.curlPasteError.has_value();
    curlBannerText_->setText(error ? QStringLiteral("Couldn't parse cURL: ") + q(*state.curlPasteError)
                                   : QStringLiteral("Applied cURL"));
    curlBannerText_->setToolTip(error ? q(*state.curlPasteError) : QString());
    curlBannerText_->setProperty("curlError", error);
    // The style sheet picks the error colour by the curlError property, and Qt does not look at
    // such rules again when a property changes. Taking the style off and putting it back makes it
    // do so.
    curlBannerText_->style()->unpolish(curlBannerText_);
    curlBannerText_->style()->polish(curlBannerText_);
    curlUndo_->setVisible(!error);
}

void TabContentWidget::render(const RequestTabState& state) {
    // Set for the whole pass, so that the method picker's signal can be told from a choice made by
    // the user.
    rendering_ = true;
    // A new revision means that the draft was replaced from outside, so the editors must take its
    // text. With the same revision they may keep their own, which protects the cursor and
    // half-typed text while the user's edits come back as states.
    const bool reload = state.syncRevision != shownRevision_;
    shownRevision_ = state.syncRevision;
    setComboText(method_, q(state.draft.method));
    renderCurlBanner(state);
    panes_->setCurrentWidget(state.needsLoading ? static_cast<QWidget*>(skeleton_) : splitter_);
    url_->render(state, reload);
    params_->setLeadRows(authManagedParams(state.draft.auth));
    params_->setRows(keyValueRowsOf(state.draft.params), reload);
    renderHeaders(state, reload);
    body_->render(state, reload);
    subTabs_->setTabText(kHeadersTab, headerCount(state) == 0 ? QStringLiteral("Headers")
                                                              : QStringLiteral("Headers (%1)").arg(headerCount(state)));
    const auto dots = subTabsWithContent(state);
    for (int i = 0; i < static_cast<int>(dots.size()); ++i)
        if (auto* dot = subTabDot(i)) dot->setVisible(dots[static_cast<std::size_t>(i)]);
    renderSaveButton(state);
    // Compared first, so that the inputs are told of new variables when there are some and not
    // with each key press.
    if (hierarchy_.value() != state.hierarchyVariables) hierarchy_.set(state.hierarchyVariables);
    if (!state.needsLoading && variablesSeen_ != state.draft.variablesData) {
        // Noted before the reading starts: its result comes back as another state and through here
        // again, and with the same variablesData the reading is not repeated. Without this the two
        // would call each other without end.
        variablesSeen_ = state.draft.variablesData;
        reloadHierarchyVariables();
    }
    // While a save runs, save() and decideSave() tell the outcome themselves. showRefusedSave()
    // sets saving_ at once, so further states that carry the flag do not queue a second notice.
    if (state.blocPersistentSave && !saving_) showRefusedSave();
    if (state.saveResult && state.saveResult != appliedResult_) {
        // Remembered before it is applied: the result stays in the state for a while, and applying
        // it again would move the tab and announce it a second time.
        appliedResult_ = state.saveResult;
        applySaveResult(*state.saveResult);
    }
    if (services_.tabs && state.draft.method != announcedMethod_ && !state.needsLoading) {
        // Tells the tab strip when the method differs from the one last announced. The wait for
        // loading keeps the empty draft's method from being announced before the stored one is
        // known.
        announcedMethod_ = state.draft.method;
        services_.tabs->add(UpdateTabRequestType{tabContentId_, state.draft.method});
    }
    // A history entry's tab is unsaved work only once its content differs from the entry's.
    if (services_.tabs && showsFixedResponse() && !state.needsLoading) {
        const bool edited = state.draft != state.persisted;
        // Tells the tab strip when the answer changes and not on each edit; going back to the
        // entry's own content announces false again.
        if (announcedEdited_ != edited) {
            announcedEdited_ = edited;
            services_.tabs->add(MarkHistoryTabEdited{tabContentId_, edited});
        }
    }
    rendering_ = false;
}

// The API key that the authentication adds to the query, shown above the params and not
// editable there.
std::vector<KeyValueLeadRow> TabContentWidget::authManagedParams(const Auth& auth) {
    // Without a name there is no param to show, and a key sent elsewhere than in the query is not
    // one either. For the name "api_key" and the value "abc" the row reads "api_key" with three
    // dots.
    if (auth.type != AuthType::apiKey || auth.apiIn != "query" || auth.apiKey.empty()) return {};
    return {KeyValueLeadRow{.id = "authManagedParam",
                            .key = auth.apiKey,
                            .value = obscureAuthValue(q(auth.apiValue)).toStdString(),
                            .icon = glyph::kInfo,
                            .tooltip = QStringLiteral("This param is managed by Authentication"),
                            .plain = true}};
}

void TabContentWidget::renderHeaders(const RequestTabState& state, bool reload) {
    const auto& automatic = state.autoHeaders;
    // The label counts active headers while the button's visibility goes by the whole list, so
    // with eight of which one is off it reads "Show auto headers (7)", and with none active it
    // still offers a list to open.
    const auto active = std::ranges::count_if(automatic, [](const Header& h) { return h.active; });
    const QString toggle =
        (showAutoHeaders_ ? QStringLiteral("Hide auto headers (") : QStringLiteral("Show auto headers ("));
    autoHeadersToggle_->setVisible(!automatic.empty());
    auto props = autoHeadersToggle_->props();
    props.text = toggle + QString::number(active) + QStringLiteral(")");
    props.icon = showAutoHeaders_ ? glyph::kHide : glyph::kView;
    // This runs on each state; the button is set up again just when its text or icon differs.
    if (props.text != autoHeadersToggle_->props().text || props.icon != autoHeadersToggle_->props().icon)
        autoHeadersToggle_->setProps(props);
    // Takes off the trailing " (", which leaves "Show auto headers" or "Hide auto headers" as the
    // name read out.
    autoHeadersToggle_->setAccessibleName(toggle.chopped(2));
    // Left empty while the automatic headers are hidden, and handed over all the same: that is
    // what removes rows shown before.
    std::vector<KeyValueLeadRow> lead;
    if (showAutoHeaders_)
        for (const auto& h : automatic)
            lead.push_back({.id = h.id,
                            .key = h.key,
                            .value = shownAutoHeaderValue(h),
                            .active = h.active,
                            .icon = isAuthHeader(h) ? glyph::kShield : glyph::kInfo,
                            .tooltip = autoHeaderTooltip(h),
                            .iconOnHover = true});
    headers_->setLeadRows(std::move(lead));
    headers_->setRows(keyValueRowsOf(state.draft.headers), reload);
    // Set after the rows, to which the marks belong by position. They are worked out from the
    // automatic headers whether or not those are listed, as the headers take effect either way.
    headers_->setKeyMarks(headerRowMarks(state.draft, automatic));
}

// A spontaneous event comes from the window system, as when a minimised window is restored. The
// headers are read again when the program itself shows the tab, as on a change of tabs.
void TabContentWidget::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // A send from another tab may have changed the cookie jar while this one was hidden.
    if (!event->spontaneous()) tabBloc_->refreshAutoHeadersSoon();
}

// Runs for each state of the send and is also called by hand, after a stored response is read and
// after a save, to fit the panel to what the tab has become. A running send or a failure fills the
// pane by itself and returns early; what is left is a response, or a state with nothing new to
// show.
void TabContentWidget::renderExecution(const RequestExecutionState& state) {
    const bool loading = std::holds_alternative<RequestExecutionLoading>(state);
    send_->setProps({.text = loading ? QStringLiteral("Cancel") : QStringLiteral("Send"),
                     .onPressed =
                         [this, loading] {
                             // The button is given a new action with each state, and the value of
                             // loading is captured with it, so label and effect change together:
                             // Cancel while a send runs, Send otherwise.
                             if (loading) {
                                 execution_->add(CancelRequest{});
                             } else {
                                 send();
                             }
                         },
                     .variant = loading ? ButtonVariant::danger : ButtonVariant::primary,
                     .size = ButtonSize::small});
    send_->setAccessibleName(send_->props().text);
    if (const auto* l = std::get_if<RequestExecutionLoading>(&state)) {
        response_->showLoading(*l);
        return;
    }
    // Whatever the outcome, the send has ended: a later send is not written to a file unless
    // it asks again.
    const bool download = std::exchange(downloadAfterSend_, false);
    if (const auto* failure = std::get_if<RequestExecutionFailure>(&state)) {
        response_->showFailure(*failure);
        return;
    }
    const auto* shown = std::get_if<LoadRequestResponse>(&state);
    // Neither running, failed nor answered: nothing was sent yet, or a send was cancelled. What
    // the panel shows then depends on the kind of tab.
    if (!shown) {
        if (showsFixedResponse()) {
            showHistoryResponse();
        } else if (tab_.tabType == TabType::historyItem) {
            // A saved history item: its stored response heads the list of its new request.
            response_->showPanel();
            response_->panel()->setInputs(historyPanelInputs(historyResponse_), isVisible(), responseMinimized_);
        } else if (!response_->showsPanel()) {
            // A send cancelled: nothing runs any more, and the panel shows the request's earlier
            // responses again instead of the loading view.
            response_->showPanel();
            response_->panel()->setInputs(historyPanelInputs({}), isVisible(), responseMinimized_);
        }
        return;
    }
    response_->showPanel();
    ResponsePanelInputs inputs;
    if (showsFixedResponse()) {
        // A history item that is not saved shows the fresh response alone, with no list; other
        // tabs put it at the head of their node's responses.
        inputs.response = shown->response;
    } else {
        inputs = historyPanelInputs(shown->response);
    }
    inputs.consoleEntries = shown->consoleOutput;
    inputs.testResults = shown->testResults;
    // A script error without a message still has to be seen, so it gets a general text.
    if (shown->hasScriptError) inputs.scriptError = shown->scriptErrorMessage.value_or("Script error");
    response_->panel()->setInputs(inputs, isVisible(), responseMinimized_);
    if (shown->responseFilePath) {
        // The panel and the bloc are both told the path of the file, the bloc through an event, so
        // that the state carries it as lastResponseFilePath.
        response_->panel()->responseFileSaved(*shown->responseFilePath);
        tabBloc_->add(UpdateLastResponseFilePath{shown->responseFilePath});
    }
    if (download && shown->response) response_->download(*shown->response);
}

void TabContentWidget::renderSaveButton(const RequestTabState& state) {
    const bool editable = canEdit();
    // An untitled request can be saved even when nothing was typed and even by a viewer: the click
    // leads to decideSave(), which explains what is missing. Otherwise the button needs the edit
    // right and canSave(), which is false while two variables share a name.
    const bool untitled = !savedToCollection_ && tab_.tabType == TabType::orphanedRequest;
    saveButton_->setProps({.text = QStringLiteral("Save"),
                           .onPressed = [this] { save(); },
                           .variant = ButtonVariant::secondary,
                           .size = ButtonSize::small,
                           .icon = glyph::kSave,
                           .isDisabled = !(untitled || (editable && state.canSave()))});
    saveButton_->setToolTip(editable ? QString() : QStringLiteral("Viewers cannot save changes to the server"));
    saveButton_->setVisible(isUnsaved());
    viewOnly_->setVisible(!editable);
}

// Edits are in the node already (or on their way): saving marks the draft saved where the
// request has a place, and asks for a collection for a request that has none.
void TabContentWidget::save() {
    // A second click is ignored until decideSave() has ended, and that includes the time its
    // dialogs are open.
    if (saving_) return;
    saving_ = true;
    // Shared between this method and the listener, because the listener has to end the very
    // subscription that keeps it alive. It is set up before the check is asked for, so the answer
    // cannot slip by.
    auto subscription = std::make_shared<Subscription>();
    QPointer<TabContentWidget> self(this);
    *subscription = tabBloc_->listen([self, subscription](const RequestTabState& state) {
        if (!self || state.isCheckingSaveStatus) return;
        *subscription = Subscription();
        // Notices are modal: they open after this emission, not inside it.
        postToEventLoop(
            [self, state] {
                // Works on a copy of the state taken when the check had ended; by the time this
                // runs the bloc may have gone on to another one.
                if (self) self->decideSave(state);
            },
            self);
    });
    tabBloc_->add(CheckRequestSaveStatus{tabContentId_});
}

// An error is told before the status is looked at, and a missing status is told as unknown.
// Exceptions are caught so that the last line is reached: with saving_ left on, save() would
// ignore further clicks for as long as the tab is open.
void TabContentWidget::decideSave(const RequestTabState& state) {
    try {
        if (state.saveError) {
            showSaveError(q(state.saveError->message));
        } else if (!state.saveStatus) {
            showSaveError(QStringLiteral("Save status unknown"));
        } else {
            switch (*state.saveStatus) {
                case RequestSaveStatus::canSaveExisting:
                    tabBloc_->add(PersistRequest{tabContentId_});
                    break;
                case RequestSaveStatus::requiresCollection:
                    // Both are needed to place a request, and a missing one gives the same notice.
                    // The method called here tests them again, as it has to have the id itself.
                    if (workspaceId() && canEdit()) {
                        chooseCollectionAndSave(state);
                    } else {
                        SaveNoticeDialog::present(this, SaveNoticeDialog::Kind::warning,
                                                  SaveNoticeDialog::viewerTitle(), kViewerCannotSave);
                    }
                    break;
                case RequestSaveStatus::cannotSave:
                    SaveNoticeDialog::present(this, SaveNoticeDialog::Kind::warning,
                                              SaveNoticeDialog::cannotSaveTitle(), kCannotSave);
                    break;
            }
        }
    } catch (const std::exception& e) {
        showSaveError(QStringLiteral("Unexpected error: ") + QString::fromUtf8(e.what()));
    }
    saving_ = false;
}

void TabContentWidget::chooseCollectionAndSave(const RequestTabState& state) {
    const auto workspace = workspaceId();
    if (!workspace) return showSaveError(QStringLiteral("Workspace not found"));
    if (!canEdit())
        return SaveNoticeDialog::present(this, SaveNoticeDialog::Kind::warning, SaveNoticeDialog::viewerTitle(),
                                         kViewerCannotSave);
    // The chooser gives back its answer directly, so the tab can be closed while it is open. After
    // it returns, self must be tested before a member is used.
    QPointer<TabContentWidget> self(this);
    try {
        const auto chosen = services_.chooseCollection
                                ? services_.chooseCollection(this, *workspace, suggestedRequestName(state.draft))
                                : std::nullopt;
        if (!self) return;
        if (chosen) {
            // Listening starts before the event is added, so that an early failure is heard as
            // well.
            followPlacement();
            tabBloc_->add(SaveRequestToCollection{tabContentId_, *chosen});
        }
        // The focus goes back to the URL field whether a place was chosen or the dialog was
        // cancelled.
        url_->box()->lineEdit()->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception& e) {
        if (self) showSaveError(QStringLiteral("Failed to show collection dialog: ") + QString::fromUtf8(e.what()));
    }
}

// A placement that fails, before or after the request reached its collection, is told, not
// left for the next save to find.
void TabContentWidget::followPlacement() {
    auto subscription = std::make_shared<Subscription>();
    QPointer<TabContentWidget> self(this);
    *subscription = tabBloc_->listen([self, subscription](const RequestTabState& state) {
        if (!self) return;
        // Listening ends in one of two ways. An error is copied out and told after this emission;
        // success is the state in which the node is known, the result has been cleared again and
        // nothing is being saved.
        if (state.saveError) {
            *subscription = Subscription();
            const QString message = q(state.saveError->message);
            postToEventLoop(
                [self, message] {
                    if (self) self->showSaveError(message);
                },
                self);
        } else if (state.effectiveSourceId && !state.saveResult && !state.isSavingToCollection) {
            *subscription = Subscription();
        }
    });
}

void TabContentWidget::showSaveError(const QString& message) {
    SaveNoticeDialog::present(this, SaveNoticeDialog::Kind::error, SaveNoticeDialog::errorTitle(), message);
}

void TabContentWidget::showRefusedSave() {
    // Set before the event is added: the event can bring render() back with blocPersistentSave
    // still on, and the flag is what keeps that from queueing another notice. The notice itself is
    // put off because this runs in the middle of drawing.
    saving_ = true;
    tabBloc_->add(ResetSaveError{});
    QPointer<TabContentWidget> self(this);
    postToEventLoop(
        [self] {
            if (!self) return;
            self->showSaveError(kNotInCollection);
            // The notice is modal, so the tab may have been closed while it was open; self is
            // tested once more before it is written to.
            if (self) self->saving_ = false;
        },
        this);
}

void TabContentWidget::applySaveResult(const RequestSavedToCollection& result) {
    // Kept because tabContentId_ is replaced below, while the tab strip and the moving of the
    // settings need both ids.
    const std::int64_t oldId = tabContentId_;
    crumbNames_ = splitBreadcrumb(q(result.breadcrumb));
    // Has to be set before the calls below: isUnsaved() and showsFixedResponse() change their
    // answers with it, and the settings source, the Save button, the response list and the
    // variables all go by those.
    savedToCollection_ = true;
    if (result.nodeId != oldId) {
        AppLogger::shared()
            .scoped("tab", "TabContentWidget")
            .debug("Updating tabContentId from " + std::to_string(oldId) + " to " + std::to_string(result.nodeId),
                   {.function = "_buildBlocListeners"});
        // The old id is removed first, since registerActions() may register that same id again
        // beside the new one.
        if (services_.actions) services_.actions->unregister(oldId);
        tabContentId_ = result.nodeId;
        registerActions();
    }
    tabBloc_->setSettingsSource(settingsSourceOfSend());
    // Sent even when the id stayed the same, because the tab's name and breadcrumb can have
    // changed with the placement.
    if (services_.tabs)
        services_.tabs->add(UpdateTabSourceIdEvent{.oldSourceId = oldId,
                                                   .newSourceId = result.nodeId,
                                                   .tabName = result.name,
                                                   .breadcrumb = result.breadcrumb});
    if (services_.migrateSettings) {
        const auto workspace = tab_.workspaceId;
        // The task holds copies and no pointer to the tab, so it can finish after the tab has been
        // closed.
        startOnThreadPool([migrate = services_.migrateSettings, newId = result.nodeId, oldId, workspace] {
            migrate(std::nullopt, newId, oldId, workspace);
        });
    }
    renderSaveButton(tabBloc_->state());
    // The response list follows the request to its place (and to its new node).
    renderExecution(execution_->state());
    // Comes after the new id is set: the ancestors of the old one would give the wrong links.
    loadAncestors();
    if (services_.collections)
        services_.collections->add(
            SelectNode{.workspaceId = tab_.workspaceId, .nodeId = result.nodeId, .nodeType = NodeType::request});
    // Until now this method returned at once for the request, which had no levels above it; here
    // the suggestions are filled for the first time.
    reloadHierarchyVariables();
}

// Joins the names as splitBreadcrumb() takes them apart. The result goes out with a send as its
// breadcrumb path.
QString TabContentWidget::breadcrumbText() const {
    QStringList names;
    for (const auto& name : crumbNames_) names << name;
    return names.join(QStringLiteral(" / "));
}

// The names come from the nodes themselves once the ancestors are known, so a name that holds
// " / " stays whole; until then the text the tab was opened with is split.
void TabContentWidget::loadAncestors() {
    // Drawn once before the reading starts, so that links to the former ancestors are gone while
    // the new ones are not yet known.
    ancestorsLoading_ = true;
    renderBreadcrumb();
    // Numbers the readings. If a save starts reading 2 while reading 1 is still on its way, the
    // late answer of 1 finds the counter at 2 and is dropped.
    const int generation = ++ancestorGeneration_;
    // The ids run from the nearest parent up to the top. The names are set when the whole path
    // could be read; without them the breadcrumb keeps the text it has.
    struct Path {
        std::vector<std::int64_t> ids;
        std::optional<std::vector<QString>> names;
    };
    // A history row is no node: it has no ancestors until it is saved.
    const bool isNode = isRepointed() || tab_.tabType != TabType::historyItem;
    runInBackground([requests = services_.tab.requests, id = tabContentId_, isNode] {
        Path path;
        if (!isNode) return path;
        auto& collections = requests->collections();
        path.ids = collections.getAncestorIdsDirect(id);
        std::vector<QString> names;
        // Backwards through the ids, because the breadcrumb reads from the top down.
        for (auto it = path.ids.rbegin(); it != path.ids.rend(); ++it) {
            const auto node = collections.getNodeById(*it);
            // A gap in the path gives up the names but keeps the ids found, so a shortened
            // breadcrumb is not shown.
            if (!node) return path;
            names.push_back(q(node->name));
        }
        const auto own = collections.getNodeById(id);
        if (!own || path.ids.empty()) return path;
        names.push_back(q(own->name));
        path.names = std::move(names);
        return path;
    })
        .then(this,
              [this, generation](Path path) {
                  if (generation != ancestorGeneration_) return;
                  ancestors_ = std::move(path.ids);
                  ancestorsLoading_ = false;
                  if (path.names) crumbNames_ = std::move(*path.names);
                  renderBreadcrumb();
              })
        .onError(this, [this, generation](std::exception_ptr) {
            if (generation != ancestorGeneration_) return;
            // An empty list instead of none: the reading is over and there is nothing to link to,
            // while the names stay as they were.
            ancestors_ = std::vector<std::int64_t>{};
            ancestorsLoading_ = false;
            renderBreadcrumb();
        });
}

void TabContentWidget::renderBreadcrumb() {
    // An empty list counts as blank too, and then the tab's name stands alone, without links.
    const bool blank = std::ranges::all_of(crumbNames_, [](const QString& n) { return n.trimmed().isEmpty(); });
    // The number of leading parts that act as links. For "Shop / Orders / List" there are two
    // ancestors, so the first two parts can be clicked and the request's own name cannot.
    const int links =
        ancestorsLoading_ || !ancestors_ || !services_.collections ? 0 : static_cast<int>(ancestors_->size());
    breadcrumb_->setParts(blank ? std::vector<QString>{q(tab_.tabName)} : crumbNames_, blank ? 0 : links,
                          [this](int part) { openAncestor(part); });
}

void TabContentWidget::openAncestor(int part) {
    if (ancestorsLoading_ || !ancestors_ || !services_.collections) return;
    const int count = static_cast<int>(ancestors_->size());
    // The part must belong to an ancestor and may not be the last name shown, which is the request
    // itself. The names can also be fewer than the ids while they still come from the text the tab
    // was opened with.
    if (part < 0 || part >= count || part + 1 >= static_cast<int>(crumbNames_.size())) return;
    // Turns the position from the top into one from the nearest parent: with two ancestors, part 0
    // gives index 1, the topmost, and part 1 gives index 0.
    const std::int64_t nodeId = (*ancestors_)[static_cast<std::size_t>(count - part - 1)];
    const QString shownName = crumbNames_[static_cast<std::size_t>(part)];
    QPointer<TabContentWidget> self(this);
    services_.collections->add(GetNodeInfo{
        .nodeId = nodeId, .onResult = [self, nodeId, shownName](std::optional<NodeInfo> info) {
            if (!self) return;
            // Read when the answer arrives and not when the link was clicked, as the workspace may
            // have changed in between.
            const auto workspace = self->workspaceId();
            // A node gone since the breadcrumb was drawn still opens, as a folder under its shown name.
            NodeType type = NodeType::folder;
            std::string name = shownName.toStdString();
            if (info) {
                if (info->type == "collection")
                    type = NodeType::collection;
                else if (info->type == "request")
                    type = NodeType::request;
                name = info->name;
            }
            if (!workspace) return;
            self->services_.collections->add(SelectNode{.workspaceId = *workspace, .nodeId = nodeId, .nodeType = type});
            if (self->services_.tabs)
                self->services_.tabs->add(
                    AddTabEvent{.workspaceId = *workspace,
                                .tabName = name,
                                .tabType = type == NodeType::collection ? TabType::collection : TabType::folder,
                                .sourceId = nodeId,
                                .method = "GET"});
        }});
}

// Keeps the tab in step with changes made elsewhere. A new name is written straight into the
// breadcrumb without reading the nodes again; changed variables lead to a fresh reading when they
// can matter to this request.
void TabContentWidget::handleNodeEvent(const CollectionEvent& event) {
    if (const auto* renamed = std::get_if<NodeRenamed>(&event)) {
        if (crumbNames_.empty()) return;
        std::optional<std::size_t> at;
        if (renamed->nodeId == tabContentId_) {
            at = crumbNames_.size() - 1;
        } else if (ancestors_) {
            const auto found = std::ranges::find(*ancestors_, renamed->nodeId);
            if (found != ancestors_->end()) {
                const auto k = static_cast<std::size_t>(found - ancestors_->begin());
                // The place in the ids turned into a place in the names: the nearest parent is k =
                // 0, and with two ancestors that is name 1 in "Shop / Orders / List". The test
                // skips a place that the shown names do not have.
                if (ancestors_->size() - k - 1 < crumbNames_.size()) at = ancestors_->size() - k - 1;
            }
        }
        // Leaves when the node is neither this request nor above it, and when the name is shown
        // already.
        if (!at || crumbNames_[*at] == q(renamed->newName)) return;
        crumbNames_[*at] = q(renamed->newName);
        renderBreadcrumb();
    } else if (const auto* changed = std::get_if<NodeVariablesChanged>(&event)) {
        // While the ancestors are unknown there is no telling whether the node lies above this
        // one, so the variables are read again to be sure.
        if (changed->nodeId == tabContentId_ || !ancestors_ ||
            std::ranges::find(*ancestors_, changed->nodeId) != ancestors_->end())
            reloadHierarchyVariables();
    }
}

// What the collection and folders above define, for the editors' suggestions; unsaved requests
// have no such levels until they are placed.
void TabContentWidget::reloadHierarchyVariables() {
    if (!services_.scripts || isUnsaved()) return;
    const auto workspace = workspaceId();
    if (!workspace || *workspace <= 0) return;
    // The background work holds a bare pointer to the service, which therefore has to outlive it.
    const NodeScriptsService* scripts = &services_.scripts->nodeScriptsService();
    // The id, the workspace and the draft are copied here, so the work reads nothing from the
    // widget while the user goes on editing.
    runInBackground([scripts, database = services_.scripts->databaseGetter(), id = tabContentId_,
                     workspace = *workspace, draft = tabBloc_->state().draft] {
        const auto db = database();
        return hierarchyVariableOptions(scripts->loadScriptsHierarchy(*db, id, workspace), draft);
    }).then(this, [this](VariableOptions options) {
          // The result takes the way through the bloc: it becomes part of the state, and render()
          // passes it on to hierarchy_, from which the inputs read it.
          tabBloc_->add(UpdateHierarchyVariables{std::move(options)});
      }).onError(this, [](std::exception_ptr failure) {
        // A failure is logged and not shown, since just the suggestions are affected; those loaded
        // earlier stay.
        AppLogger::shared()
            .scoped("tab", "TabContentWidget")
            .warning("Failed to load the hierarchy variables", {.error = LogError(errorDetail(failure))});
    });
}

// The one way in for the Send button, the URL field and the registered action, so all three wait
// for the URL field before the draft is read.
void TabContentWidget::send() {
    // A pasted cURL command still being translated goes out as the request it becomes.
    url_->whenInDraft([self = QPointer<TabContentWidget>(this)] {
        if (self) self->sendDraft();
    });
}

void TabContentWidget::sendDraft() {
    const auto workspace = workspaceId();
    if (!workspace || *workspace <= 0) {
        // Nothing will be sent, so the wish for a file is dropped here; left set, it would make
        // the next ordinary send write one.
        downloadAfterSend_ = false;
        return;
    }
    const auto& state = tabBloc_->state();
    // Takes a copy of the draft, so edits made while the send runs do not change what goes out.
    // The request's name is the last part of the breadcrumb.
    ExecuteRequest e{.requestData = state.draft,
                     .requestName = crumbNames_.empty() ? std::string() : crumbNames_.back().trimmed().toStdString(),
                     .environmentId = services_.activeEnvironmentId ? services_.activeEnvironmentId() : std::nullopt,
                     .workspaceId = *workspace,
                     .breadcrumbPath = breadcrumbText().toStdString()};
    const auto source = settingsSourceOfSend();
    e.ephemeralSourceId = source.ephemeralSourceId;
    e.nodeId = source.requestId;
    // An untitled request has no node to send from, yet its responses are listed under its own id.
    // For such a request with id 7, ephemeralSourceId and historyNodeId are both 7 and nodeId
    // stays empty; once it is saved, nodeId alone is set.
    if (!e.nodeId && tab_.tabType == TabType::orphanedRequest) e.historyNodeId = tab_.sourceId;
    execution_->add(e);
}

void TabContentWidget::focusUrl() {
    url_->focusAndSelectAll();
}

void TabContentWidget::sendAndDownload() {
    // Set before the send starts and taken back by renderExecution() at its end, so it holds for
    // this one send.
    downloadAfterSend_ = true;
    send();
}

// Sets one style sheet on the tab, which its child widgets inherit. It is called at the end of the
// constructor for the first colours and again when the theme changes. Widgets with colours of
// their own, such as the method picker, are painted separately.
void TabContentWidget::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QString text = pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name();
    const QString muted = pick(dark, 0xFFB0B0B0, 0xFF605E5C).name();
    const QString fill = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF).name();
    const QString border = pick(dark, 0xFF505050, 0xFFE1DFDD).name();
    const QString accent = theme().accentColor().normal.name();
    // The placeholders are filled in one call, in this order: text, muted text, fill, border,
    // accent, error colour and font size. One call with several values does not look for
    // placeholders inside the values it has put in.
    setStyleSheet(
        themedControlsCss(dark, accent) +
        QStringLiteral("QLabel { color: %1; }"
                       "QLabel#requestBreadcrumb, QLabel#requestPhaseText, QLabel#subtitle "
                       "{ color: %2; }"
                       "QLabel#curlPasteBannerText { color: %5; }"
                       "QLabel#curlPasteBannerText[curlError=\"true\"] { color: %6; }"
                       "QLabel#requestFailedTitle { color: %1; font-weight: 600; %7 }"
                       "QComboBox { color: %1; background: %3; border: 1px solid %4; border-radius: 4px; "
                       "padding: 4px 8px; min-height: 22px; }"
                       "QComboBox QAbstractItemView { color: %1; background: %3; selection-background-color: %5; }"
                       "QTabBar::tab { color: %2; background: transparent; padding: 6px 12px; border: none; "
                       "border-bottom: 2px solid transparent; }"
                       "QTabBar::tab:selected { color: %1; border-bottom: 2px solid %5; }"
                       "QCheckBox { color: %1; }"
                       "QSplitter::handle { background: %4; height: 1px; }")
            .arg(text, muted, fill, border, accent, pick(dark, 0xFFFF6B6B, 0xFFD13438).name(),
                 fontSizeCss(theme(), 15)));
    // The method colours depend on light or dark as well, and they live in the picker's entries
    // and its own sheet, which the sheet above does not reach.
    if (method_) paintMethodMarkers();
}

// The returned function keeps its own copy of the services and passes a further copy to each tab
// it makes, so the caller's may go away. The new widget belongs to the parent given.
std::function<QWidget*(const TabModel&, QWidget*)> requestTabFactory(RequestTabServices services) {
    return [services = std::move(services)](const TabModel& tab, QWidget* parent) -> QWidget* {
        return new TabContentWidget(services, tab, parent);
    };
}

// Adds an event and makes no widget itself. The request's node id becomes the tab's source id,
// from which the tab later loads its content.
void openRequestTab(TabsBloc& tabs, std::int64_t workspaceId, std::int64_t requestId, const std::string& name,
                    const std::string& method) {
    tabs.add(AddTabEvent{.workspaceId = workspaceId,
                         .tabName = name,
                         .tabType = TabType::apiRequest,
                         .sourceId = requestId,
                         .method = method});
}

}  // namespace tolvo
