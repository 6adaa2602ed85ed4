/*
 * Shows and edits the auth of one collection or folder through its holder. The holder's record
 * comes in through react() and adopt(), which fill the page's values and rebuild the one editor
 * that fits the selected scheme. Edits go back from the editor through edited() and a debounced
 * saver to store(), while a scheme picked in the drop-down is stored at once. Records are compared
 * as serialised text, which is how the page skips stores that change nothing and tells the echo of
 * its own store from an auth written elsewhere. The holder must outlive the page, whose destructor
 * still stores through it.
 */
#include "presentation/tree/node_auth_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/required.h"
#include "presentation/common/variable_scope_provider.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/inherited_auth_view.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

namespace {

// Schemes whose editor works on a whole record of their own.
bool heldScheme(AuthType type) {
    switch (type) {
        case AuthType::oauth2:
        case AuthType::digest:
        case AuthType::awsSigV4:
        case AuthType::oauth1:
        case AuthType::hawk:
        case AuthType::ntlm:
            return true;
        // The remaining schemes either keep their fields side by side in values_ or, like none and
        // inherit, have no values at all.
        default:
            return false;
    }
}

// Equality of two records means equal text here, so whatever toMap() leaves out does not count as
// a change.
std::string storedText(const Auth& auth) {
    return auth.toMap().dump();
}

// How many of the page's own stores are remembered to recognise their echoes.
constexpr std::size_t kRememberedStores = 32;

}  // namespace

NodeAuthPage::NodeAuthPage(std::int64_t nodeId, NodeAuthPageDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), nodeId_(nodeId), deps_(deps) {
    requireDependency(deps_.holder, "NodeAuthPage", "the node's auth state holder");
    requireDependency(deps_.timers, "NodeAuthPage", "a timer factory");
    const bool collection = deps_.holder->kind() == NodeType::collection;
    // The scheme shown until the holder answers. It has to be set before the first rebuild(),
    // which reads it.
    selected_ = collection ? AuthType::none : AuthType::inheritFromParent;
    setObjectName(collection ? QStringLiteral("collectionAuthPage") : QStringLiteral("folderAuthPage"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("authPageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("authPageBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Authorization"), body);
    title->setObjectName(QStringLiteral("authPageTitle"));
    title->setAccessibleName(title->text());
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    heading->addWidget(title, 1);
    picker_ = new QComboBox(body);
    FocusRing::attach(picker_);
    picker_->setObjectName(QStringLiteral("authTypePicker"));
    picker_->setAccessibleName(QStringLiteral("Authorization type"));
    for (const auto type : offered()) picker_->addItem(authLabel(type));
    QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
        // The index counts in offered(), the list the picker was filled from; that list depends on
        // the holder's kind alone, so the two stay in step.
        if (rendering_ || index < 0) return;
        choose(offered()[static_cast<std::size_t>(index)]);
    });
    heading->addWidget(picker_);
    column->addLayout(heading);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(content_);
    column->addStretch(1);
    // With scripts given, the body goes inside a scope provider, so that the inputs in it can be
    // offered the node's variables.
    if (deps_.scope.scripts) {
        auto* scope = new VariableScopeProvider(
            deps_.scope, nodeId_, collection ? QStringLiteral("collection") : QStringLiteral("folder"), body);
        scroll->setWidget(scope);
    } else {
        scroll->setWidget(body);
    }
    outer->addWidget(scroll);
    onThemeChanged();

    // The saver's values are ignored: store() builds the record from the page itself. It merely
    // hands the record to the holder, so the future is ready at once.
    saver_ = DebouncedAsyncSaver::createForTextField(
        [this](SaverValues) {
            store();
            return makeReadyFuture(Result<void>());
        },
        "nodeAuth", *deps_.timers);
    // Listening starts before load() below, so the answer cannot slip past the page.
    subscription_ = deps_.holder->listenToChanges([this] { react(); });
    if (const auto loaded = deps_.holder->loadedAuth(nodeId_)) {
        // Noted before adopting, so a later state with the same auth, such as the one bringing the
        // inheritance chain, is passed over by react().
        lastSeen_ = storedText(*loaded);
        adopt(*loaded);
    } else {
        deps_.holder->load(nodeId_);
        // Shows the default scheme meanwhile; lastStored_ stays empty until a record is adopted or
        // stored.
        rebuild();
    }
}

void NodeAuthPage::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const QString sheet = themedControlsCss(isDarkTheme(), theme().accentColor().normal.name());
    // Setting a style sheet makes Qt restyle the whole subtree, so an unchanged sheet is not set
    // again.
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

// What was typed in the last moments is stored now, ahead of the holder going with the tab.
NodeAuthPage::~NodeAuthPage() {
    // Dropped first: the store below can make the holder announce a state, and react() must not
    // rebuild editors in a page that is being destroyed.
    subscription_ = {};
    if (saver_->hasPending()) {
        const Auth record = build();
        const auto text = storedText(record);
        // Text typed and then taken back equals the last stored record and is not written again.
        if (text != lastStored_) deps_.holder->saveSilentlyNow(nodeId_, record);
    }
    saver_->cancelPendingOperations();
}

std::vector<AuthType> NodeAuthPage::offered() const {
    std::vector<AuthType> types;
    // Inheriting is offered for a folder only. The order is that of authLabels().
    for (const auto& [type, label] : authLabels())
        if (type != AuthType::inheritFromParent || deps_.holder->kind() == NodeType::folder) types.push_back(type);
    return types;
}

// Copies just the fields of the selected scheme into a fresh record. With a user name typed under
// Basic and Bearer selected, the result holds the bearer type and token but no user name.
Auth NodeAuthPage::build() const {
    Auth r;
    switch (selected_) {
        case AuthType::basic:
            r.type = AuthType::basic;
            r.username = values_.username;
            r.password = values_.password;
            break;
        case AuthType::bearer:
            r.type = AuthType::bearer;
            r.token = values_.token;
            break;
        case AuthType::apiKey:
            r.type = AuthType::apiKey;
            r.apiKey = values_.apiKey;
            r.apiValue = values_.apiValue;
            r.apiIn = values_.apiIn;
            break;
        case AuthType::jwt:
            r.type = AuthType::jwt;
            r.jwtAlgorithm = values_.jwtAlgorithm;
            r.jwtSecret = values_.jwtSecret;
            r.jwtSecretBase64 = values_.jwtSecretBase64;
            r.jwtPayload = values_.jwtPayload;
            r.jwtHeaderName = values_.jwtHeaderName;
            r.jwtPrefix = values_.jwtPrefix;
            break;
        case AuthType::inheritFromParent:
            // A collection whose stored auth says inherit therefore gives none.
            r.type = deps_.holder->kind() == NodeType::folder ? AuthType::inheritFromParent : AuthType::none;
            break;
        case AuthType::none:
            r.type = AuthType::none;
            break;
        default:
            // These schemes return their whole record as the editor last reported it, or as it was
            // adopted; before either, a blank record of the type.
            if (const auto it = held_.find(selected_); it != held_.end()) return it->second;
            r.type = selected_;
            break;
    }
    return r;
}

// Replaces the shared values wholesale, while the held records of other schemes stay. The record
// counts as stored, so nothing is written until the page's values differ from it.
void NodeAuthPage::adopt(const Auth& auth) {
    selected_ = auth.type;
    values_ = auth;
    if (heldScheme(auth.type)) held_[auth.type] = auth;
    rebuild();
    lastStored_ = storedText(auth);
}

void NodeAuthPage::choose(AuthType type) {
    selected_ = type;
    // The editor is rebuilt from build(), which brings back what was typed for this scheme
    // earlier; picking the same scheme again then stores nothing.
    rebuild();
    store();
}

// Takes over only the fields the selected scheme owns, matching build() case by case. A field
// added to one of the two must be added to the other, or its edits are lost.
void NodeAuthPage::edited(const Auth& reported) {
    switch (selected_) {
        case AuthType::basic:
            values_.username = reported.username;
            values_.password = reported.password;
            break;
        case AuthType::bearer:
            values_.token = reported.token;
            break;
        case AuthType::apiKey:
            values_.apiKey = reported.apiKey;
            values_.apiValue = reported.apiValue;
            values_.apiIn = reported.apiIn;
            break;
        case AuthType::jwt:
            values_.jwtAlgorithm = reported.jwtAlgorithm;
            values_.jwtSecret = reported.jwtSecret;
            values_.jwtSecretBase64 = reported.jwtSecretBase64;
            values_.jwtPayload = reported.jwtPayload;
            values_.jwtHeaderName = reported.jwtHeaderName;
            values_.jwtPrefix = reported.jwtPrefix;
            break;
        default:
            if (heldScheme(selected_)) held_[selected_] = reported;
            break;
    }
    // One key serves every scheme, so quick edits end in a single store. If a scheme choice stores
    // first, the later store finds the text unchanged and returns.
    saver_->saveField("auth", 0);
}

void NodeAuthPage::store() {
    const Auth record = build();
    const auto text = storedText(record);
    if (text == lastStored_) return;
    lastStored_ = text;
    // Remembered before the holder is called, so the echo is recognised however soon it comes. The
    // 33rd entry pushes out the oldest.
    inFlight_.push_back(text);
    if (inFlight_.size() > kRememberedStores) inFlight_.pop_front();
    deps_.holder->saveSilently(nodeId_, record);
}

void NodeAuthPage::react() {
    const auto loaded = deps_.holder->loadedAuth(nodeId_);
    if (!loaded) return;
    const auto text = storedText(*loaded);
    if (text == lastSeen_) return;
    lastSeen_ = text;
    // The holder confirming one of this page's stores: what was typed since stays.
    if (std::ranges::find(inFlight_, text) != inFlight_.end()) return;
    // When the page already gives this record the editor is left alone, which keeps its cursor and
    // focus.
    if (storedText(build()) != text) adopt(*loaded);
}

void NodeAuthPage::showPickerChoice() {
    const auto types = offered();
    const auto it = std::ranges::find(types, selected_);
    rendering_ = true;
    // A scheme that is not offered, such as inherit on a collection, leaves the picker without a
    // selection.
    picker_->setCurrentIndex(it == types.end() ? -1 : static_cast<int>(it - types.begin()));
    rendering_ = false;
}

// Swaps the editor for one that fits the selected scheme. The typed accessors are cleared first
// because they point into the deleted editor; afterwards at most one of them is set.
void NodeAuthPage::rebuild() {
    showPickerChoice();
    delete editor_.data();
    fields_ = nullptr;
    jwt_ = nullptr;
    oauth2_ = nullptr;
    notice_ = nullptr;
    inherited_ = nullptr;
    // The body widget, so a new editor also lies inside the scope provider when there is one.
    auto* host = picker_->parentWidget();
    const auto report = [this](const Auth& changed) { edited(changed); };
    const bool folder = deps_.holder->kind() == NodeType::folder;
    if (selected_ == AuthType::jwt) {
        editor_ = jwt_ = new JwtAuthEditor(deps_.inputs, build(), report, host);
    } else if (selected_ == AuthType::oauth2) {
        editor_ = oauth2_ = new OAuth2AuthSection(deps_.inputs, deps_.oauth2, build(), report, host);
    } else if (!authFieldsOf(selected_).empty()) {
        editor_ = fields_ = new AuthFieldsEditor(deps_.inputs, selected_, build(), report, true, host);
    } else if (selected_ == AuthType::inheritFromParent && folder) {
        editor_ = inherited_ = new InheritedAuthView(nodeId_, deps_.holder->resolver(), deps_.events, host);
    } else if (selected_ == AuthType::none || selected_ == AuthType::inheritFromParent) {
        // Reached for none, and for a collection's inherit, which build() turns into none as well.
        notice_ = new TextLabel(QStringLiteral("This request does not use any authorization"), host);
        notice_->setObjectName(QStringLiteral("authNotice"));
        notice_->setAccessibleName(notice_->text());
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setStyle(AppTextStyles::secondaryText(theme()));
        notice_->setMinimumHeight(120);
        editor_ = notice_;
    }
    if (editor_) content_->addWidget(editor_);
}

}  // namespace tolvo
