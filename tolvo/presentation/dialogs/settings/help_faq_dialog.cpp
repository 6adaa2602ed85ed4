/*
 * Shows a scrolling help page built from two static tables, the FAQ categories and the essential
 * shortcuts, followed by links made from the addresses passed in. The constructor creates the
 * whole page once, and each FAQ row then keeps its own open or closed state. Object names derived
 * from the labels tie the shortcut and link rows to the lookup methods near the end, so builder
 * and lookups must go through the same slug(). Cards, link rows and key badges are styled through
 * dynamic properties that the style sheet on the body matches.
 */
#include "presentation/dialogs/settings/help_faq_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

// Points at string literals, which live as long as the program. The bytes are read as UTF-8 when
// the rows are built.
struct FaqItem {
    const char* question;
    const char* answer;
};

struct FaqCategory {
    const char* title;
    char32_t icon;
    quint32 color;
    std::vector<FaqItem> items;
};

// Built on the first call and kept, so the references handed out stay valid. The order matters:
// the index of a category is also the argument of faqRows() and the number in the name of its
// card.
const std::vector<FaqCategory>& faqCategories() {
    static const std::vector<FaqCategory> categories{
        {"Getting Started",
         glyph::kLightning,
         0xFF0078D4,
         {{"How do I create and send a request?",
           "Click + on the tab strip, or press Ctrl+N and choose New Request. Pick a method, paste a URL and press "
           "Send (Ctrl+Enter). The response appears with its status, headers, timing and body."},
          {"How do I save a request to a collection?",
           "Press Ctrl+S and pick an existing collection or folder, or create one. Once saved, the request lives in "
           "the sidebar and syncs across your devices."},
          {"What are environments?",
           "Named sets of variables such as {{base_url}} and {{api_key}}. Switching the environment retargets every "
           "request (Dev, Staging, Prod) without editing URLs. Manage them from the Environments sidebar."},
          {"How do I find a request?",
           "Ctrl+Shift+F opens Find, a search over every collection, folder, request and environment of the "
           "workspace. Type a few letters of the name and press Enter to open it. Ctrl+Shift+A searches the open "
           "tabs."},
          {"How do I get around with the keyboard?",
           "Tab moves from control to control. On the activity bar at the left edge, Up and Down pick Collections, "
           "Environment or History, and Enter or Space shows that section. Ctrl+Alt+1 puts the keyboard into the "
           "list of the section shown, where the arrows move and Enter opens; Ctrl+Alt+2 goes back to the request. "
           "Buttons take Enter and Space. In a code editor Tab indents: press Escape, then Tab, to move on. Every "
           "key is listed in Settings under Keyboard Shortcuts (Ctrl+/)."}}},
        {"Body & Editing",
         glyph::kEdit,
         0xFF8764B8,
         {{"What body types are supported?",
           "JSON, XML, plain text, form-data, x-www-form-urlencoded, GraphQL and binary file upload, picked from the "
           "Body tab's segmented control. The editor switches modes automatically."},
          {"Why are there two editors for some bodies?",
           "The native single-line editor is faster for short payloads. The code editor (JSON, XML, GraphQL) adds "
           "syntax highlighting, folding, bracket matching and {{variable}} completion. Both write the same field."},
          {"How do I edit form params?",
           "In form-data or x-www-form-urlencoded mode the body is a key/value table: add rows with +, switch them "
           "on or off with their check box and reorder them by dragging their handle."}}},
        {"Sync & Collaboration",
         glyph::kSync,
         0xFF107C10,
         {{"How does sync work?",
           "Every save is written locally first with the status pending_push. The sync engine pushes pending changes "
           "to the server and pulls your teammates' updates in the background, and on demand through the sync "
           "button."},
          {"What happens to conflicts?",
           "When two devices edit the same field, the server resolves field by field: the last write wins by "
           "timestamp. Server-side renames (such as duplicate environment names) come back to your copy on the next "
           "push."},
          {"How do I share a workspace?",
           "Create a shared workspace from the workspace picker with Create Workspace, then add members from Manage "
           "Workspaces, Members. Each member's role (Owner, Manager, Editor, Viewer) limits what they can change."},
          {"Does it work offline?",
           "Yes. Every read comes from the local database and every write queues a pending change. When you are "
           "back online, the sync engine drains the queue and pulls what changed meanwhile."}}},
    };
    return categories;
}

// The labels double as lookup keys: slug() turns them into object names, so two labels must differ
// in more than spaces and punctuation. The key names are display text and bind nothing here, so a
// changed binding has to be entered in this table too.
const std::vector<std::pair<const char*, QStringList>>& essentialShortcuts() {
    static const std::vector<std::pair<const char*, QStringList>> shortcuts{
        {"Send request", {QStringLiteral("Ctrl"), QStringLiteral("Enter")}},
        {"Save", {QStringLiteral("Ctrl"), QStringLiteral("S")}},
        {"New...", {QStringLiteral("Ctrl"), QStringLiteral("N")}},
        {"Close tab", {QStringLiteral("Ctrl"), QStringLiteral("W")}},
        {"Find", {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("F")}},
        {"Focus URL", {QStringLiteral("Ctrl"), QStringLiteral("L")}},
        {"Focus sidebar", {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("1")}},
        {"Settings", {QStringLiteral("Ctrl"), QStringLiteral(",")}},
    };
    return shortcuts;
}

// Gives a short text for display. Only host and path are kept, so a port, query or fragment is
// dropped as well. An address without a scheme is parsed with an empty host and comes back as its
// path.
QString withoutScheme(const QString& address) {
    const QUrl url(address);
    return url.host() + url.path();
}

// Keeps letters and digits with their case: "New..." becomes "New" and "Focus URL" becomes
// "FocusURL".
QString slug(const QString& text) {
    QString out;
    for (auto c : text)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

QWidget* dividerLine(QWidget* parent, bool dark) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("rowDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF404040, 0xFFEDEBE9).name()));
    return line;
}

// Returns a layout without a parent; the caller has to add it to another layout, which then owns
// it. The icon and label belong to the given parent widget from the start.
QHBoxLayout* sectionHeader(const QString& title, char32_t icon, const QColor& color, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* glyph = new GlyphView(icon, 16, parent);
    glyph->setColor(color);
    row->addWidget(glyph);
    auto* text = new QLabel(title, parent);
    text->setStyleSheet(QStringLiteral("font-weight: 700;"));
    row->addWidget(text);
    row->addStretch(1);
    return row;
}

// The helpCard property is what the rule in helpStyleSheet() matches. The layout has no margins or
// spacing, so rows and dividers reach the border and the rows bring their own padding.
QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setProperty("helpCard", true);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return frame;
}

// Adds the rules of this dialog to the shared settings style. %2 is used twice, so cards and key
// badges have the same border colour. The hover colour is written with its alpha, which the plain
// name() would drop: 0x14 is 20 of 255, about 8 percent white on a dark theme.
QString helpStyleSheet(const EnhancedThemeManager& theme) {
    const bool dark = theme.isDark();
    return settingsStyleSheet(theme) +
           QStringLiteral(
               "QFrame[helpCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }"
               "QPushButton[helpRow=\"true\"] { color: %3; background: transparent; border: none; "
               "text-align: left; padding: 10px 12px; }"
               "QPushButton[helpRow=\"true\"]:hover { background: %4; }"
               "QFrame[keyBadge=\"true\"] { border: 1px solid %2; border-radius: 4px; }")
               .arg(pick(dark, 0xFF2D2D2D, 0xFFFAFAFA).name(), pick(dark, 0xFF505050, 0xFFE1DFDD).name(),
                    pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name(),
                    pick(dark, 0x14FFFFFF, 0x0A000000).name(QColor::HexArgb));
}

}  // namespace

// ---- FaqQuestion

FaqQuestion::FaqQuestion(const QString& question, std::function<void()> onToggle, QWidget* parent)
    : PointerControl(parent), onToggle_(std::move(onToggle)) {
    setObjectName(QStringLiteral("faqQuestion"));
    setAccessibleName(question);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    auto* text = new QLabel(question, this);
    text->setWordWrap(true);
    // Mouse events pass through the label to the control beneath, so a press on the text counts as
    // a press on the question. The chevron gets the same setting.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(text, 1);
    chevron_ = new GlyphView(glyph::kChevronRight, 10, this);
    chevron_->setColor(pick(isDarkTheme(), 0xFFB0B0B0, 0xFF605E5C));
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(chevron_);
}

// Changes just the arrow. The open state itself is kept by FaqRow, which calls this from render().
void FaqQuestion::setExpanded(bool expanded) {
    chevron_->setGlyph(expanded ? glyph::kChevronDown : glyph::kChevronRight);
}

void FaqQuestion::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn before the focus frame so that the frame stays on top; the label and chevron are
    // children and paint over both.
    if (isHovered()) painter.fillRect(rect(), pick(isDarkTheme(), 0x14FFFFFF, 0x0A000000));
    if (hasFocus()) paintFocusFrame(painter, rect());
}

// ---- FaqRow

FaqRow::FaqRow(const QString& question, const QString& answer, bool divider, QWidget* parent)
    : Themed<QWidget>(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The question only reports the toggle; the row flips the state and shows it. The captured row
    // is the parent of the question, so it outlives the callback.
    question_ = new FaqQuestion(
        question,
        [this] {
            expanded_ = !expanded_;
            render();
        },
        this);
    v->addWidget(question_);
    answer_ = new QLabel(answer, this);
    answer_->setObjectName(QStringLiteral("faqAnswer"));
    answer_->setWordWrap(true);
    answer_->setProperty("role", QStringLiteral("caption"));
    answer_->setContentsMargins(12, 0, 12, 12);
    v->addWidget(answer_);
    if (divider) {
        divider_ = dividerLine(this, isDarkTheme());
        v->addWidget(divider_);
    }
    // Needs question_ and answer_, so it comes last; it brings a new row in line with the starting
    // value of expanded_.
    render();
}

// The one place that shows expanded_, so the answer and the arrow can't disagree.
void FaqRow::render() {
    answer_->setVisible(expanded_);
    question_->setExpanded(expanded_);
}

// ---- HelpFaqDialog

HelpFaqDialog::HelpFaqDialog(HelpFaqAddresses addresses, QWidget* parent)
    : ContentDialog(QStringLiteral("Help & FAQ"), parent), addresses_(std::move(addresses)) {
    setObjectName(QStringLiteral("helpFaqDialog"));
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    setBarrierDismissible(true);
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* titleBar = new DialogTitleBar(
        QStringLiteral("Help & FAQ"), [this] { reject(); }, nullptr, body);
    if (auto* close = titleBar->closeButton()) {
        close->setObjectName(QStringLiteral("helpFaqClose"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    outer->addWidget(titleBar);
    auto* scroll = new QScrollArea(body);
    // Keeps the scroll area itself out of the Tab order, so Tab goes to the controls inside it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The column follows the width of the viewport, which lets the long answers wrap instead of
    // running out to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(8);

    for (std::size_t c = 0; c < faqCategories().size(); ++c) {
        const auto& category = faqCategories()[c];
        if (c > 0) v->addSpacing(16);
        v->addLayout(
            sectionHeader(QString::fromUtf8(category.title), category.icon, QColor::fromRgba(category.color), column));
        auto* box = card(column);
        box->setObjectName(QStringLiteral("faqCard") + QString::number(c));
        std::vector<FaqRow*> rows;
        for (std::size_t i = 0; i < category.items.size(); ++i) {
            // The last argument asks for a divider under every row but the last: with 5 items, i
            // from 0 to 3 gets one and i = 4 gets none.
            auto* row = new FaqRow(QString::fromUtf8(category.items[i].question),
                                   QString::fromUtf8(category.items[i].answer), i + 1 < category.items.size(), box);
            box->layout()->addWidget(row);
            rows.push_back(row);
        }
        // Keeps plain pointers in table order for faqRows(); the widgets belong to their card.
        categories_.push_back(std::move(rows));
        v->addWidget(box);
    }

    v->addSpacing(16);
    v->addLayout(sectionHeader(QStringLiteral("Essential shortcuts"), 0xE765, accent, column));
    auto* shortcuts = card(column);
    shortcuts->setObjectName(QStringLiteral("essentialShortcuts"));
    const auto& entries = essentialShortcuts();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* row = new QWidget(shortcuts);
        const QString label = QString::fromUtf8(entries[i].first);
        row->setObjectName(QStringLiteral("shortcut_") + slug(label));
        row->setAccessibleName(label);
        auto* rv = new QVBoxLayout(row);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(0);
        auto* h = new QHBoxLayout;
        h->setContentsMargins(12, 8, 12, 8);
        h->addWidget(new QLabel(label, row), 1);
        // A plus sign goes before each key but the first, so three keys give two signs: Ctrl +
        // Shift + F.
        for (int k = 0; k < entries[i].second.size(); ++k) {
            if (k > 0) {
                auto* plus = new QLabel(QStringLiteral("+"), row);
                plus->setProperty("role", QStringLiteral("muted"));
                plus->setContentsMargins(4, 0, 4, 0);
                h->addWidget(plus);
            }
            auto* badge = new QFrame(row);
            badge->setProperty("keyBadge", true);
            badge->setObjectName(QStringLiteral("keyBadge"));
            // Holds the key text on the badge itself, so shortcutKeys() can read it without
            // looking into the label.
            badge->setProperty("keyLabel", entries[i].second[k]);
            badge->setMinimumWidth(28);
            auto* bl = new QHBoxLayout(badge);
            bl->setContentsMargins(6, 2, 6, 2);
            auto* key = new QLabel(entries[i].second[k], badge);
            key->setAlignment(Qt::AlignCenter);
            key->setStyleSheet(QStringLiteral("font-weight: 600; ") + fontSizeCss(theme(), 12));
            bl->addWidget(key);
            h->addWidget(badge);
        }
        rv->addLayout(h);
        // The line goes into the outer layout of the row, which has no margins, so it spans the
        // card while the keys keep their 12 pixel inset.
        if (i + 1 < entries.size()) rv->addWidget(dividerLine(row, dark));
        shortcuts->layout()->addWidget(row);
    }
    v->addWidget(shortcuts);

    v->addSpacing(16);
    v->addLayout(sectionHeader(QStringLiteral("Resources"), glyph::kInfo, accent, column));
    auto* resources = card(column);
    resources->setObjectName(QStringLiteral("resources"));
    struct Link {
        QString title;
        QString subtitle;
        QUrl url;
        char32_t icon;
    };
    const std::vector<Link> links{
        {QStringLiteral("Documentation"), withoutScheme(addresses_.documentation), QUrl(addresses_.documentation),
         glyph::kDocument},
        {QStringLiteral("Report a bug"), withoutScheme(addresses_.issues), QUrl(addresses_.issues), glyph::kWarning},
        {QStringLiteral("Contact support"), addresses_.supportEmail + QStringLiteral(" · response within 24 hours"),
         QUrl(QStringLiteral("mailto:") + addresses_.supportEmail), glyph::kReadMail},
    };
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (i > 0) resources->layout()->addWidget(dividerLine(resources, dark));
        // A button without text of its own: the content is a layout of child widgets. The children
        // let mouse events through, so a click anywhere on the row reaches the button.
        auto* row = new QPushButton(resources);
        row->setObjectName(QStringLiteral("link_") + slug(links[i].title));
        row->setAccessibleName(links[i].title);
        row->setProperty("helpRow", true);
        row->setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(10);
        auto* icon = new GlyphView(links[i].icon, 16, row);
        icon->setColor(accent);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(links[i].title, row);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        auto* subtitle = new QLabel(links[i].subtitle, row);
        subtitle->setProperty("role", QStringLiteral("caption"));
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        auto* open = new GlyphView(glyph::kOpenInNewWindow, 12, row);
        open->setColor(pick(dark, 0xFFB0B0B0, 0xFF605E5C));
        open->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(open);
        // QPushButton works out its size hint from its own text and icon, not from a layout inside
        // it, so without this minimum the two lines of text could be cut off.
        row->setMinimumHeight(52);
        // The url is captured by value because links is gone once the constructor returns.
        connect(row, &QPushButton::clicked, this, [this, url = links[i].url] { openLink(url); });
        resources->layout()->addWidget(row);
    }
    v->addWidget(resources);
    v->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);
    setContent(body);
    // Set once the helpCard, helpRow and keyBadge properties are in place, since a property
    // changed after styling has no effect until the style is applied again. The colours are those
    // of the theme at this moment.
    body->setStyleSheet(helpStyleSheet(theme()));
}

// Blocks in exec() until the dialog closes; the dialog lives on the stack and is gone on return.
void HelpFaqDialog::showModal(QWidget* parent, HelpFaqAddresses addresses) {
    ModalDialog<HelpFaqDialog> dialog(std::move(addresses), parent);
    dialog.exec();
}

// With three categories the valid indexes are 0 to 2, and others give an empty list. The negative
// check has to come before the cast, which would turn -1 into a huge number. The rows stay owned
// by the dialog.
std::vector<FaqRow*> HelpFaqDialog::faqRows(int category) const {
    if (category < 0 || category >= static_cast<int>(categories_.size())) return {};
    return categories_[static_cast<std::size_t>(category)];
}

QStringList HelpFaqDialog::shortcutLabels() const {
    QStringList out;
    for (const auto& [label, keys] : essentialShortcuts()) out << QString::fromUtf8(label);
    return out;
}

// Reads back what the page shows. Every badge has the same name, so the search is limited to the
// row of the label. "Find" gives Ctrl, Shift, F; an unknown label gives an empty list.
QStringList HelpFaqDialog::shortcutKeys(const QString& label) const {
    QStringList out;
    if (auto* row = findChild<QWidget*>(QStringLiteral("shortcut_") + slug(label)))
        for (auto* badge : row->findChildren<QFrame*>(QStringLiteral("keyBadge")))
            out << badge->property("keyLabel").toString();
    return out;
}

// Expects the title as shown: "Report a bug" leads to the name link_Reportabug. Returns null when
// no row matches.
QPushButton* HelpFaqDialog::linkRow(const QString& title) const {
    return findChild<QPushButton*>(QStringLiteral("link_") + slug(title));
}

// A handler in addresses_.open replaces the desktop service completely, for web and mail links
// alike.
void HelpFaqDialog::openLink(const QUrl& url) {
    // Nothing is shown when no application takes the link.
    if (addresses_.open)
        addresses_.open(url);
    else
        QDesktopServices::openUrl(url);
}

}  // namespace tolvo
