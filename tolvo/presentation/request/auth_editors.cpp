/*
 * Builds the form for a request's authorization and keeps it in step with the tab's state. The
 * screen picks one editor for the current scheme: rows generated from a table, the JWT form with
 * its live token, the OAuth 2.0 section, the inherited view or a plain notice. An edit goes from a
 * widget into the editor's own copy of the record, through its callback, and to the bloc as an
 * update. The bloc's state comes back through render, which refills the same editor or builds
 * another when the type has changed. Flags mark these refills so that they are not reported as
 * edits.
 */
#include "presentation/request/auth_editors.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/auth/jwt_generator.h"
#include "presentation/request/inherited_auth_view.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"

namespace tolvo {

namespace {

// The string's bytes are read as UTF-8, and the edit handlers write UTF-8 back with toStdString,
// so text outside ASCII survives the round trip.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

using Kind = AuthFieldSpec::Kind;

// Choices whose caption is also the stored value, such as "MD5". Where the two differ, as with
// "Query Params" and "query", the table spells out the pairs itself.
std::vector<std::pair<QString, std::string>> sameTexts(std::initializer_list<const char*> values) {
    std::vector<std::pair<QString, std::string>> out;
    for (const char* v : values) out.emplace_back(QString::fromUtf8(v), v);
    return out;
}

// Finds the entry by its stored value, not by its caption. It can be used while refilling because
// setCurrentIndex does not emit activated, the signal the handlers listen to, so showing a value
// never reports an edit.
void showChoice(QComboBox* box, const std::vector<std::pair<QString, std::string>>& entries, const std::string& value) {
    int index = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].second == value) index = static_cast<int>(i);
    // A stored value outside the list stays stored and shows no entry until one is picked.
    if (box->currentIndex() != index) box->setCurrentIndex(index);
}

constexpr char32_t kShieldGlyph = 0xEA18;

bool startsWithBrace(const QString& text) {
    return text.startsWith(u'{');
}

}  // namespace

// The order here is the order of the type picker. The screen fills the picker from this list and
// turns a picked index back into a type through it, so reordering entries needs no change
// elsewhere, but filtering the picker would break the match.
const std::vector<std::pair<AuthType, QString>>& authLabels() {
    static const std::vector<std::pair<AuthType, QString>> labels{
        {AuthType::none, QStringLiteral("No Auth")},
        {AuthType::basic, QStringLiteral("Basic Auth")},
        {AuthType::bearer, QStringLiteral("Bearer Token")},
        {AuthType::apiKey, QStringLiteral("API Key")},
        {AuthType::jwt, QStringLiteral("JWT Token")},
        {AuthType::oauth2, QStringLiteral("OAuth 2.0")},
        {AuthType::digest, QStringLiteral("Digest Auth")},
        {AuthType::awsSigV4, QStringLiteral("AWS Signature v4")},
        {AuthType::oauth1, QStringLiteral("OAuth 1.0")},
        {AuthType::hawk, QStringLiteral("Hawk Auth")},
        {AuthType::ntlm, QStringLiteral("NTLM Auth")},
        {AuthType::inheritFromParent, QStringLiteral("Inherit auth from parent")},
    };
    return labels;
}

QString authLabel(AuthType type) {
    for (const auto& [t, label] : authLabels())
        if (t == type) return label;
    // A type with no entry gives an empty label.
    return {};
}

// Describes the editors that are plain rows of inputs. A member pointer ties a row to the field of
// Auth it reads and writes, so one generic editor serves all these schemes. The last text is both
// the widget's object name and the key of the editor's lookup maps, so it must be unique within a
// scheme. The table is built once, on the first call.
const std::vector<AuthFieldSpec>& authFieldsOf(AuthType type) {
    static const std::map<AuthType, std::vector<AuthFieldSpec>> specs{
        {AuthType::basic,
         {{QStringLiteral("Username"),
           Kind::plain,
           QStringLiteral("Enter username"),
           {},
           &Auth::username,
           QStringLiteral("basicAuth_username")},
          {QStringLiteral("Password"),
           Kind::secret,
           QStringLiteral("Enter password"),
           {},
           &Auth::password,
           QStringLiteral("basicAuth_password")}}},
        {AuthType::bearer,
         {{QStringLiteral("Token"),
           Kind::secret,
           QStringLiteral("Enter bearer token"),
           {},
           &Auth::token,
           QStringLiteral("bearerAuth_token")}}},
        {AuthType::apiKey,
         {{QStringLiteral("Key"),
           Kind::plain,
           QStringLiteral("e.g., X-API-Key"),
           {},
           &Auth::apiKey,
           QStringLiteral("apiKeyKey")},
          {QStringLiteral("Value"),
           Kind::secret,
           QStringLiteral("Enter key value"),
           {},
           &Auth::apiValue,
           QStringLiteral("apiKeyValue")},
          {QStringLiteral("Add to"),
           Kind::choice,
           {},
           {{QStringLiteral("Header"), "header"}, {QStringLiteral("Query Params"), "query"}},
           &Auth::apiIn,
           QStringLiteral("apiKeyAddTo")}}},
        {AuthType::digest,
         {{QStringLiteral("Username"),
           Kind::plain,
           QStringLiteral("Enter username"),
           {},
           &Auth::digestUsername,
           QStringLiteral("digestAuth_username")},
          {QStringLiteral("Password"),
           Kind::secret,
           QStringLiteral("Enter password"),
           {},
           &Auth::digestPassword,
           QStringLiteral("digestAuth_password")},
          {QStringLiteral("Realm"),
           Kind::plain,
           QStringLiteral("Server realm (auto-detected from challenge)"),
           {},
           &Auth::digestRealm,
           QStringLiteral("digestAuth_realm")},
          {QStringLiteral("Algorithm"),
           Kind::choice,
           {},
           sameTexts({"MD5", "SHA-256"}),
           &Auth::digestAlgorithm,
           QStringLiteral("digestAuth_algorithm")}}},
        {AuthType::hawk,
         {{QStringLiteral("Hawk ID"),
           Kind::plain,
           QStringLiteral("Enter Hawk ID"),
           {},
           &Auth::hawkId,
           QStringLiteral("hawkId")},
          {QStringLiteral("Hawk Key"),
           Kind::secret,
           QStringLiteral("Enter Hawk key"),
           {},
           &Auth::hawkKey,
           QStringLiteral("hawkKey")},
          {QStringLiteral("Algorithm"),
           Kind::choice,
           {},
           sameTexts({"sha256", "sha1"}),
           &Auth::hawkAlgorithm,
           QStringLiteral("hawkAlgorithm")},
          {QStringLiteral("Extra Data"),
           Kind::plain,
           QStringLiteral("Optional extra data"),
           {},
           &Auth::hawkExt,
           QStringLiteral("hawkExt")}}},
        {AuthType::ntlm,
         {{QStringLiteral("Username"),
           Kind::plain,
           QStringLiteral("Enter username"),
           {},
           &Auth::ntlmUsername,
           QStringLiteral("ntlmAuth_username")},
          {QStringLiteral("Password"),
           Kind::secret,
           QStringLiteral("Enter password"),
           {},
           &Auth::ntlmPassword,
           QStringLiteral("ntlmAuth_password")},
          {QStringLiteral("Domain"),
           Kind::plain,
           QStringLiteral("Enter domain (optional)"),
           {},
           &Auth::ntlmDomain,
           QStringLiteral("ntlmAuth_domain")}}},
        {AuthType::awsSigV4,
         {{QStringLiteral("Access Key"),
           Kind::plain,
           QStringLiteral("Enter AWS Access Key ID"),
           {},
           &Auth::awsSigV4AccessKey,
           QStringLiteral("awsAccessKey")},
          {QStringLiteral("Secret Key"),
           Kind::secret,
           QStringLiteral("Enter AWS Secret Access Key"),
           {},
           &Auth::awsSigV4SecretKey,
           QStringLiteral("awsSecretKey")},
          {QStringLiteral("Region"),
           Kind::plain,
           QStringLiteral("e.g., us-east-1"),
           {},
           &Auth::awsSigV4Region,
           QStringLiteral("awsRegion")},
          {QStringLiteral("Service"),
           Kind::plain,
           QStringLiteral("e.g., s3, execute-api"),
           {},
           &Auth::awsSigV4Service,
           QStringLiteral("awsService")},
          {QStringLiteral("Session Token"),
           Kind::secret,
           QStringLiteral("Optional STS session token"),
           {},
           &Auth::awsSigV4SessionToken,
           QStringLiteral("awsSessionToken")}}},
        {AuthType::oauth1,
         {{QStringLiteral("Consumer Key"),
           Kind::plain,
           QStringLiteral("Enter consumer key"),
           {},
           &Auth::oauth1ConsumerKey,
           QStringLiteral("oauth1ConsumerKey")},
          {QStringLiteral("Consumer Secret"),
           Kind::secret,
           QStringLiteral("Enter consumer secret"),
           {},
           &Auth::oauth1ConsumerSecret,
           QStringLiteral("oauth1ConsumerSecret")},
          {QStringLiteral("Token"),
           Kind::plain,
           QStringLiteral("Enter token (optional)"),
           {},
           &Auth::oauth1Token,
           QStringLiteral("oauth1Token")},
          {QStringLiteral("Token Secret"),
           Kind::secret,
           QStringLiteral("Enter token secret (optional)"),
           {},
           &Auth::oauth1TokenSecret,
           QStringLiteral("oauth1TokenSecret")},
          {QStringLiteral("Signature Method"),
           Kind::choice,
           {},
           sameTexts({"HMAC-SHA1", "HMAC-SHA256", "PLAINTEXT"}),
           &Auth::oauth1SignatureMethod,
           QStringLiteral("oauth1SignatureMethod")},
          {QStringLiteral("Realm"),
           Kind::plain,
           QStringLiteral("Enter realm (optional)"),
           {},
           &Auth::oauth1Realm,
           QStringLiteral("oauth1Realm")}}},
    };
    // Types without rows (none, JWT, OAuth 2.0 and inherit) share this empty list, and the screen
    // reads emptiness as a sign to look for another kind of editor. It is static because the
    // function returns a reference.
    static const std::vector<AuthFieldSpec> none;
    const auto found = specs.find(type);
    return found == specs.end() ? none : found->second;
}

// Looks the rows up for a known scheme and hands them to the constructor below, which takes its
// own copy of the list.
AuthFieldsEditor::AuthFieldsEditor(VariableInputServices services, AuthType type, Auth record,
                                   std::function<void(const Auth&)> onChanged, bool keepFocusedRow, QWidget* parent)
    : AuthFieldsEditor(services, authFieldsOf(type), std::move(record), std::move(onChanged), keepFocusedRow, parent) {}

// Takes the rows from the caller, so a form that is not in the table can use the same editor.
AuthFieldsEditor::AuthFieldsEditor(VariableInputServices services, std::vector<AuthFieldSpec> rows, Auth record,
                                   std::function<void(const Auth&)> onChanged, bool keepFocusedRow, QWidget* parent)
    : Themed<QWidget>(parent),
      services_(services),
      rows_(std::move(rows)),
      record_(std::move(record)),
      onChanged_(std::move(onChanged)),
      keepFocusedRow_(keepFocusedRow) {
    setObjectName(QStringLiteral("authFields"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(12);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // The handlers below capture spec by reference, and it refers to an element of rows_. That
    // list must therefore not be changed or reassigned after construction, or the handlers would
    // be left with dangling references.
    for (const auto& spec : rows_) {
        auto* label = new QLabel(spec.label, this);
        label->setMinimumWidth(150);
        if (spec.kind == Kind::choice) {
            auto* box = new QComboBox(this);
            FocusRing::attach(box);
            box->setObjectName(spec.name);
            box->setAccessibleName(spec.label);
            for (const auto& [caption, value] : spec.entries) box->addItem(caption);
            // Runs after the entries are added, since an index cannot be selected in an empty box.
            showChoice(box, spec.entries, record_.*spec.field);
            // The activated signal comes from the user's choice and not from setCurrentIndex. The
            // box was filled from spec.entries in order, so the index addresses both.
            QObject::connect(box, &QComboBox::activated, this, [this, &spec](int index) {
                if (index < 0 || syncing_) return;
                Auth changed = record_;
                changed.*spec.field = spec.entries[static_cast<std::size_t>(index)].second;
                // The record is stored before the callback runs, because the callback can lead
                // back into setRecord. The local copy handed out is not touched by that.
                record_ = changed;
                onChanged_(changed);
            });
            choices_.insert(spec.name, box);
            form->addRow(label, box);
            continue;
        }
        // Stays null for a plain row, which then has no button as its suffix.
        QToolButton* toggle = nullptr;
        if (spec.kind == Kind::secret) {
            toggle = new QToolButton(this);
            toggle->setObjectName(spec.name + QStringLiteral("Toggle"));
            toggle->setAccessibleName(QStringLiteral("Show ") + spec.label);
            toggle->setAutoRaise(true);
            FocusRing::attach(toggle);
            toggle->setCheckable(true);
            toggle->setText(QStringLiteral("Show"));
            // The choice is remembered by row name apart from the button, because the rule also
            // has to work while the button is hidden.
            QObject::connect(toggle, &QToolButton::toggled, this, [this, &spec](bool on) {
                shown_[spec.name] = on;
                applySecretRule(spec);
            });
            toggles_.insert(spec.name, toggle);
        }
        // The input starts with the stored text, and its handler passes the row along, so a single
        // method handles edits of all the text rows.
        auto* box =
            new EnvironmentVariableSuggestBox(services_,
                                              {.text = q(record_.*spec.field),
                                               .placeholder = spec.hint,
                                               .obscure = spec.kind == Kind::secret,
                                               .onChanged = [this, &spec](const QString& text) { edited(spec, text); },
                                               .suffix = toggle},
                                              this);
        box->setObjectName(spec.name);
        box->lineEdit()->setAccessibleName(spec.label);
        inputs_.insert(spec.name, box);
        form->addRow(label, box);
        // Must come after the box and its toggle are in their maps, since the rule looks both up
        // by name and does nothing without the box.
        if (spec.kind == Kind::secret) applySecretRule(spec);
    }
    // Gives the toggles built above their first colours.
    onThemeChanged();
}

// Asks the input for its real echo mode, so the answer covers both ways a secret gets revealed: by
// the toggle or by being a variable reference. A name without an input gives false.
bool AuthFieldsEditor::isShownInClear(const QString& name) const {
    const auto* box = input(name);
    return box && box->lineEdit()->echoMode() == QLineEdit::Normal;
}

// Decides whether a secret's characters are readable. Text such as "{{token}}" begins with a
// brace, so it is shown in clear and its toggle disappears. Text such as "abc" is hidden unless
// the user pressed Show. The user's choice stays in shown_ meanwhile, so replacing a reference
// with a literal brings back the earlier state.
void AuthFieldsEditor::applySecretRule(const AuthFieldSpec& spec) {
    auto* box = inputs_.value(spec.name);
    if (!box) return;
    const bool reference = startsWithBrace(box->lineEdit()->text());
    const bool clear = reference || shown_.value(spec.name, false);
    box->lineEdit()->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
    // Shown characters get their references coloured; hidden ones show none.
    if (box->highlighter()) box->highlighter()->refresh();
    if (auto* toggle = toggles_.value(spec.name)) {
        // A reference is readable anyway, so a button to reveal it would have no effect.
        toggle->setVisible(!reference);
        toggle->setText(shown_.value(spec.name, false) ? QStringLiteral("Hide") : QStringLiteral("Show"));
    }
}

// Runs for a text row's changes, including those setRecord makes, which the flag turns away. The
// record is updated first, then the secret rule, and the callback comes last, so whatever it
// triggers finds the editor already consistent.
void AuthFieldsEditor::edited(const AuthFieldSpec& spec, const QString& text) {
    if (syncing_) return;
    Auth changed = record_;
    changed.*spec.field = text.toStdString();
    record_ = changed;
    // Typing or deleting the leading brace switches between clear and hidden at once.
    if (spec.kind == Kind::secret) applySecretRule(spec);
    onChanged_(changed);
}

// Takes over a record from outside without reporting it. The whole record is replaced, including
// fields this editor shows no row for, so a later edit carries their new values along. An input is
// rewritten just where its text differs, which leaves the cursor alone when the user's own edit
// comes back.
void AuthFieldsEditor::setRecord(const Auth& record) {
    syncing_ = true;
    record_ = record;
    for (const auto& spec : rows_) {
        if (spec.kind == Kind::choice) {
            showChoice(choices_.value(spec.name), spec.entries, record.*spec.field);
            continue;
        }
        auto* box = inputs_.value(spec.name);
        const QString value = q(record.*spec.field);
        // When an edit returns through the state, the text already matches and the row is left as
        // it is.
        if (!box || box->lineEdit()->text() == value) continue;
        // With the option on, a focused row keeps what the user is typing even if the incoming
        // record disagrees. The next keystroke there writes the row's full text over the incoming
        // value.
        if (keepFocusedRow_ && box->lineEdit()->hasFocus()) continue;
        box->setText(value);
        // The cursor is set to the end explicitly after the text is replaced.
        box->lineEdit()->setCursorPosition(static_cast<int>(value.size()));
        // The change handler returned early because of the flag, so the rule has to be applied
        // here: the new text may be a reference where the old one was not, or the reverse.
        if (spec.kind == Kind::secret) applySecretRule(spec);
    }
    syncing_ = false;
}

// The toggles take their text colour from a style sheet with a fixed value, so it has to be
// written again for the new theme.
void AuthFieldsEditor::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const QString color = pick(isDarkTheme(), 0xFFCCCCCC, 0xFF444444).name();
    for (auto* toggle : std::as_const(toggles_))
        toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0 4px; }").arg(color));
}

// Builds the form from top to bottom, with the token preview as its last row. The copy of the
// record made here is the source for both the callback and the preview. The handlers change one
// field in a copy of it and pass that to report.
JwtAuthEditor::JwtAuthEditor(VariableInputServices services, Auth record, std::function<void(const Auth&)> onChanged,
                             QWidget* parent)
    : Themed<QWidget>(parent), record_(std::move(record)), onChanged_(std::move(onChanged)), timers_(services.timers) {
    setObjectName(QStringLiteral("jwtAuth"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(12);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    algorithm_ = new QComboBox(this);
    FocusRing::attach(algorithm_);
    algorithm_->setObjectName(QStringLiteral("jwtAlgorithm"));
    algorithm_->setAccessibleName(QStringLiteral("Algorithm"));
    // Static because the handler below uses the list long after the constructor has returned, and
    // a static needs no capture. The picked index addresses it directly.
    static const std::vector<std::pair<QString, std::string>> algorithms{
        {QStringLiteral("HS256 (HMAC SHA-256)"), "HS256"},
        {QStringLiteral("HS384 (HMAC SHA-384)"), "HS384"},
        {QStringLiteral("HS512 (HMAC SHA-512)"), "HS512"}};
    for (const auto& [caption, value] : algorithms) algorithm_->addItem(caption);
    showChoice(algorithm_, algorithms, record_.jwtAlgorithm);
    QObject::connect(algorithm_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        Auth changed = record_;
        changed.jwtAlgorithm = algorithms[static_cast<std::size_t>(index)].second;
        report(changed);
    });
    form->addRow(QStringLiteral("Algorithm"), algorithm_);
    secret_ = new EnvironmentVariableSuggestBox(services,
                                                {.text = q(record_.jwtSecret),
                                                 .placeholder = QStringLiteral("Enter secret or {{variable}}"),
                                                 .obscure = true,
                                                 .onChanged =
                                                     [this](const QString& text) {
                                                         // Setting the text from setRecord also ends up here,
                                                         // and must not be reported as an edit.
                                                         if (syncing_) return;
                                                         Auth changed = record_;
                                                         changed.jwtSecret = text.toStdString();
                                                         report(changed);
                                                     }},
                                                this);
    secret_->setObjectName(QStringLiteral("jwtSecret"));
    secret_->lineEdit()->setAccessibleName(QStringLiteral("Secret"));
    FocusRing::attach(secret_->lineEdit());
    form->addRow(QStringLiteral("Secret"), secret_);
    base64_ = new QCheckBox(QStringLiteral("Secret is Base64 encoded"), this);
    base64_->setObjectName(QStringLiteral("jwtSecretBase64"));
    base64_->setAccessibleName(base64_->text());
    base64_->setChecked(record_.jwtSecretBase64);
    // The toggled signal fires for setChecked as well as for a click, hence the guard.
    QObject::connect(base64_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_) return;
        Auth changed = record_;
        changed.jwtSecretBase64 = on;
        report(changed);
    });
    form->addRow(QString(), base64_);
    payload_ = new QPlainTextEdit(q(record_.jwtPayload), this);
    payload_->setObjectName(QStringLiteral("jwtPayload"));
    payload_->setAccessibleName(QStringLiteral("Payload (JSON)"));
    payload_->setPlaceholderText(QStringLiteral("{\"sub\": \"user123\", \"iat\": 1516239022}"));
    payload_->setFixedHeight(80);
    // A field of the form: Tab goes on to the next one.
    payload_->setTabChangesFocus(true);
    FocusRing::attach(payload_);
    // The textChanged signal also fires when setRecord calls setPlainText. Without the guard, a
    // refill would be reported as an edit.
    QObject::connect(payload_, &QPlainTextEdit::textChanged, this, [this] {
        if (syncing_) return;
        Auth changed = record_;
        changed.jwtPayload = payload_->toPlainText().toStdString();
        report(changed);
    });
    form->addRow(QStringLiteral("Payload (JSON)"), payload_);
    // Header name and prefix sit in an area that opens under its heading; closed, Tab skips them.
    advancedToggle_ = new QToolButton(this);
    advancedToggle_->setObjectName(QStringLiteral("jwtAdvancedSettings"));
    advancedToggle_->setText(QStringLiteral("Advanced Settings"));
    advancedToggle_->setAccessibleName(QStringLiteral("Advanced Settings"));
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setCheckable(true);
    advancedToggle_->setCursor(Qt::PointingHandCursor);
    form->addRow(advancedToggle_);
    // Rows of the form itself, so that their boxes line up with the ones above; shown while open.
    headerName_ = new QLineEdit(q(record_.jwtHeaderName), this);
    headerName_->setObjectName(QStringLiteral("jwtHeaderName"));
    headerName_->setAccessibleName(QStringLiteral("Header Name"));
    headerName_->setPlaceholderText(QStringLiteral("Authorization"));
    FocusRing::attach(headerName_);
    // The textEdited signal fires for typing but not for setText, so no guard is needed here or
    // for the prefix.
    QObject::connect(headerName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        Auth changed = record_;
        changed.jwtHeaderName = text.toStdString();
        report(changed);
    });
    form->addRow(QStringLiteral("Header Name"), headerName_);
    prefix_ = new QLineEdit(q(record_.jwtPrefix), this);
    prefix_->setObjectName(QStringLiteral("jwtPrefix"));
    prefix_->setAccessibleName(QStringLiteral("Prefix"));
    prefix_->setPlaceholderText(QStringLiteral("Bearer"));
    FocusRing::attach(prefix_);
    QObject::connect(prefix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        Auth changed = record_;
        changed.jwtPrefix = text.toStdString();
        report(changed);
    });
    form->addRow(QStringLiteral("Prefix"), prefix_);
    QObject::connect(advancedToggle_, &QToolButton::toggled, this, [this](bool open) { showAdvanced(open); });
    // Needs both rows to be in the form already, since it hides them by their widgets. It also
    // draws the first chevron.
    showAdvanced(false);

    // The token these fields make, with its problems behind a status icon.
    auto* previewBox = new QWidget(this);
    // Kept in a member of its own because the host may move the box out of this form, after which
    // the editor is no longer its parent.
    previewBox_ = previewBox;
    previewBox->setObjectName(QStringLiteral("jwtTokenPreviewBox"));
    auto* previewColumn = new QVBoxLayout(previewBox);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout();
    previewIcon_ = new GlyphView(glyph::kLock, 14, previewBox);
    heading->addWidget(previewIcon_);
    auto* previewTitle = new QLabel(QStringLiteral("Token Preview"), previewBox);
    previewTitle->setObjectName(QStringLiteral("jwtTokenPreviewTitle"));
    heading->addWidget(previewTitle);
    status_ = new GlyphView(glyph::kErrorBadge, 14, previewBox);
    status_->setObjectName(QStringLiteral("jwtTokenStatus"));
    heading->addWidget(status_);
    heading->addStretch(1);
    previewColumn->addLayout(heading);
    preview_ = new WrappedText(previewBox);
    preview_->setObjectName(QStringLiteral("jwtTokenPreview"));
    preview_->setAccessibleName(QStringLiteral("Token Preview"));
    FocusRing::attach(preview_);
    previewColumn->addWidget(preview_);
    auto* copies = new QHBoxLayout();
    copies->addStretch(1);
    // The value is a function called on each click, so the button copies the current token and not
    // the one that existed when it was built.
    const auto copyButton = [&](const QString& text, const char* name, std::function<QString()> value) {
        auto* button = new ButtonWidget(
            {.text = text,
             .onPressed =
                 [this, value = std::move(value)] {
                     QApplication::clipboard()->setText(value());
                     // Uses the timers from the services when there are some and the system's
                     // otherwise, so the two-second notice can run on a supplied clock.
                     displayInfoBar(
                         this, {.title = QStringLiteral("Copied to clipboard"), .severity = InfoBarSeverity::success},
                         std::chrono::seconds(2), timers_ ? *timers_ : TimerFactory::system());
                 },
             .variant = ButtonVariant::secondary,
             .size = ButtonSize::small,
             .icon = glyph::kCopy},
            previewBox);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(text);
        copies->addWidget(button);
        return button;
    };
    copyToken_ = copyButton(QStringLiteral("Copy Token"), "jwtCopyToken", [this] { return token_; });
    // Copies the header's value without its name: prefix "Bearer" and token "abc" give "Bearer
    // abc", while the preview also shows the name in front. An empty prefix gives the bare token,
    // with no leading space.
    copyHeader_ = copyButton(QStringLiteral("Copy Header"), "jwtCopyHeader", [this] {
        const QString prefix = q(record_.jwtPrefix);
        return prefix.isEmpty() ? token_ : prefix + u' ' + token_;
    });
    previewColumn->addLayout(copies);
    form->addRow(previewBox);
    applySecretRule();
    renderPreview();
    // Comes last because it touches nearly all the widgets above. The method returns early until
    // copyHeader_ is set, which by now it is.
    onThemeChanged();
}

// A preview that its host laid out elsewhere is no child of the editor's any more.
JwtAuthEditor::~JwtAuthEditor() {
    // If the box still is a child of this editor, deleting it first takes it off the parent's
    // list, so Qt does not delete it a second time.
    delete previewBox_.data();
}

// Hides or shows whole form rows, so the labels go together with their inputs. The values stay in
// the inputs and in the record while the rows are closed.
void JwtAuthEditor::showAdvanced(bool open) {
    if (auto* form = qobject_cast<QFormLayout*>(layout())) {
        form->setRowVisible(headerName_, open);
        form->setRowVisible(prefix_, open);
    }
    // The chevron is a pixmap with its colour painted in, so a theme change has to call this
    // method again even when nothing opens or closes.
    advancedToggle_->setIcon(QIcon(glyphPixmap(open ? glyph::kChevronDown : glyph::kChevronRight, 12,
                                               pick(isDarkTheme(), 0xFFCCCCCC, 0xFF444444))));
}

void JwtAuthEditor::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    if (!copyHeader_) return;  // still being built
    // Passes the current state, so the area stays open or closed and just the chevron is drawn
    // anew.
    showAdvanced(advancedToggle_->isChecked());
    previewIcon_->setColor(theme().accentColor().normal);
    preview_->setTextColor(pick(isDarkTheme(), 0xFFFFFFFF, 0xFF1A1A1A));
    // The status icon's colour depends on the theme and is chosen there.
    renderPreview();
}

// The secret reads in clear when it is a variable reference, its references coloured.
void JwtAuthEditor::applySecretRule() {
    // One leading brace is enough to count as a reference: "{{key}}" reads in clear and "key" is
    // hidden. This form has no button to reveal a literal secret.
    secret_->lineEdit()->setEchoMode(startsWithBrace(secret_->lineEdit()->text()) ? QLineEdit::Normal
                                                                                  : QLineEdit::Password);
    if (secret_->highlighter()) secret_->highlighter()->refresh();
}

// The common end of the JWT handlers. The record goes in first because the preview is computed
// from it, and the callback comes last, when the form already shows the result of the edit.
void JwtAuthEditor::report(Auth changed) {
    record_ = std::move(changed);
    applySecretRule();
    renderPreview();
    onChanged_(record_);
}

// Refills the form without reporting. Text is set just where it differs, because setting it again
// would move the cursor while the user types. Unlike the generated rows, a focused input is
// overwritten too when its text differs.
void JwtAuthEditor::setRecord(const Auth& record) {
    syncing_ = true;
    record_ = record;
    if (secret_->lineEdit()->text() != q(record.jwtSecret)) secret_->setText(q(record.jwtSecret));
    // The secret's own handler returned early under the flag, so the echo mode is brought in line
    // here.
    applySecretRule();
    if (payload_->toPlainText() != q(record.jwtPayload)) payload_->setPlainText(q(record.jwtPayload));
    if (headerName_->text() != q(record.jwtHeaderName)) headerName_->setText(q(record.jwtHeaderName));
    if (prefix_->text() != q(record.jwtPrefix)) prefix_->setText(q(record.jwtPrefix));
    base64_->setChecked(record.jwtSecretBase64);
    syncing_ = false;
    // One pass after the fields are filled, in place of the passes the silenced handlers would
    // have made.
    renderPreview();
}

// Signed from the fields as stored: a secret that is a variable reference signs with its text.
void JwtAuthEditor::renderPreview() {
    // Validates first and signs just when the settings are valid. Errors and warnings end up in
    // one tooltip, a line for each, errors first. An invalid configuration gives the error icon
    // and no token, while a valid one with warnings gives the warning icon together with a token.
    const JwtGenerator generator;
    const auto& r = record_;
    const auto checked = generator.validateConfiguration(r.jwtAlgorithm, r.jwtSecretBase64, r.jwtPayload, r.jwtSecret);
    QStringList problems;
    for (const auto& e : checked.errors) problems << q(e);
    for (const auto& w : checked.warnings) problems << q(w);
    // Red when no token can be made, amber when it can but something is weak; none when all is well.
    const bool dark = isDarkTheme();
    status_->setVisible(!problems.isEmpty());
    status_->setGlyph(checked.isValid ? glyph::kWarning : glyph::kErrorBadge);
    const QColor statusColor =
        checked.isValid ? pick(dark, 0xFFFFB74D, 0xFFF57C00) : pick(dark, 0xFFEF5350, 0xFFD32F2F);
    status_->setColor(statusColor);
    status_->setAccessibleName(checked.isValid ? QStringLiteral("Token warnings") : QStringLiteral("Token errors"));
    status_->setToolTip(problems.join(u'\n'));
    // Emptied before signing, so a failure cannot leave the previous token in place for the copy
    // buttons.
    token_.clear();
    if (checked.isValid) {
        // Signing can still fail after validation. The token then stays empty, and the preview
        // falls back to the hint below.
        const auto token = generator.generateToken(r.jwtAlgorithm, r.jwtSecretBase64, r.jwtPayload, r.jwtSecret);
        if (token.success && token.token) token_ = q(*token.token);
    }
    // Without a token there is nothing to copy, so both buttons go away.
    copyToken_->setVisible(!token_.isEmpty());
    copyHeader_->setVisible(!token_.isEmpty());
    if (token_.isEmpty()) {
        preview_->setText(QStringLiteral("Configure fields above to generate token"));
        return;
    }
    // Shows the header line as a whole. Name "Authorization", prefix "Bearer" and token "abc" read
    // "Authorization: Bearer abc"; without the prefix it is "Authorization: abc".
    const QString prefix = q(r.jwtPrefix);
    preview_->setText(q(r.jwtHeaderName) + QStringLiteral(": ") + (prefix.isEmpty() ? QString() : prefix + u' ') +
                      token_);
}

namespace {

// A scrolling area that asks for the height of what it holds: a layout gives it no more room than
// that and gives the rest to what follows it. The toolkit's own asks for the size it has.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Keeps the usual width and takes the height from the content plus the frame above and below:
    // content asking for 300 with a frame of 1 gives 302.
    QSize sizeHint() const override {
        const QSize hint = QScrollArea::sizeHint();
        // Before setWidget there is no content to measure.
        if (!widget()) return hint;
        return {hint.width(), widget()->sizeHint().height() + 2 * frameWidth()};
    }

protected:
    // QScrollArea watches its content through this filter. A LayoutRequest means that the
    // content's wishes may have changed, so the outer layout is told to ask for the size hint
    // again. The event still goes to the base class, which does its own work on it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

// Lays out a column of header, scroll area, footer and one trailing stretch. The footer is empty
// and hidden until a JWT preview is pinned in it. The editor itself is not created here but by the
// first render.
AuthorizationScreen::AuthorizationScreen(AuthScreenServices services, RequestTabBloc& bloc, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)), bloc_(bloc) {
    setObjectName(QStringLiteral("authorizationScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    // Kept because its height is subtracted when the room for the JWT preview is worked out.
    header_ = header;
    auto* title = new QLabel(QStringLiteral("Authorization"), this);
    title->setObjectName(QStringLiteral("authorizationTitle"));
    header->addWidget(title, 1);
    type_ = new QComboBox(this);
    FocusRing::attach(type_);
    type_->setObjectName(QStringLiteral("authTypePicker"));
    type_->setAccessibleName(QStringLiteral("Authorization type"));
    for (const auto& [type, label] : authLabels()) type_->addItem(label);
    QObject::connect(type_, &QComboBox::activated, this, [this](int index) {
        if (rendering_ || index < 0) return;
        const AuthType picked = authLabels()[static_cast<std::size_t>(index)].first;
        // Picking the type already in use changes nothing. Going on would replace the entered
        // values with an empty record.
        if (picked == bloc_.state().draft.auth.type) return;
        // A fresh record: nothing entered under another scheme carries over.
        Auth fresh;
        fresh.type = picked;
        bloc_.add(UpdateAuth{fresh});
    });
    header->addWidget(type_);
    column->addLayout(header);
    // The editors scroll below the header: OAuth 2.0 with its token is taller than the pane.
    auto* scroll = new FittingScrollArea(this);
    scroll_ = scroll;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("authorizationScroll"));
    keepFocusInView(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("authorizationBody"));
    bodyColumn_ = new QVBoxLayout(body);
    bodyColumn_->setContentsMargins(0, 0, 8, 0);
    content_ = new QWidget(body);
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->addWidget(content_);
    // Takes the spare height, so a short editor stays at the top. A preview that is not pinned
    // goes in between the content and this stretch.
    bodyColumn_->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("authorizationFooter"));
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 8, 0);
    footer_->hide();
    column->addWidget(footer_);
    // This must stay the last item of the column, because other methods reach it as count() - 1.
    // It has no share of the height until a preview is pinned.
    column->addStretch(0);
    subscription_ = bloc_.listen([this](const RequestTabState& state) { render(state); });
    // Draws the current state once by hand, so the screen is filled before the next change
    // arrives.
    render(bloc_.state());
}

// Replaces the editor when the type changes. At most one of the five editor pointers is set
// afterwards, and render and the width limit rely on that to know what is on screen.
void AuthorizationScreen::rebuild(const Auth& auth) {
    // Deletion is put off to the event loop, so the old editor still exists while the rest of this
    // method runs, and its preview can be reached through jwt_.
    for (auto* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
    // The old editor's preview goes with the editor; until then it is out of sight.
    if (jwt_) {
        // The preview may sit in the footer or in the scrolling column. Removing a widget from a
        // layout that does not hold it does nothing, so both are tried without asking which.
        QWidget* preview = jwt_->previewBox();
        footer_->layout()->removeWidget(preview);
        bodyColumn_->removeWidget(preview);
        preview->hide();
    }
    // With no place recorded, the next placement differs from either answer and always moves the
    // new editor's preview out of its form.
    previewPinned_.reset();
    fields_ = nullptr;
    jwt_ = nullptr;
    oauth2_ = nullptr;
    inherited_ = nullptr;
    notice_ = nullptr;
    auto* layout = content_->layout();
    // Captures just the screen, so a copy of it can live in whichever editor is built below.
    const auto report = [this](const Auth& changed) { bloc_.add(UpdateAuth{changed}); };
    auto* column = static_cast<QVBoxLayout*>(this->layout());
    if (auth.type == AuthType::jwt) {
        jwt_ = new JwtAuthEditor(services_.inputs, auth, report, content_);
        layout->addWidget(jwt_);
    } else if (auth.type == AuthType::oauth2) {
        oauth2_ = new OAuth2AuthSection(services_.inputs, services_.oauth2, auth, report, content_);
        layout->addWidget(oauth2_);
    } else if (!authFieldsOf(auth.type).empty()) {
        // The true keeps the focused row's text when a state comes back while the user is still
        // typing in it.
        fields_ = new AuthFieldsEditor(services_.inputs, auth.type, auth, report, true, content_);
        layout->addWidget(fields_);
    } else if (auth.type == AuthType::inheritFromParent && services_.resolver) {
        // Without a resolver an inherited setting cannot be looked up, and the notice below is
        // shown in place of this view.
        inherited_ = new InheritedAuthView(bloc_.tabContentId(), services_.resolver, services_.events, content_);
        layout->addWidget(inherited_);
    } else {
        const QString title = auth.type == AuthType::inheritFromParent
                                  ? QStringLiteral("This request uses the authorization of its folder or collection")
                                  : QStringLiteral("This request does not use any authorization");
        notice_ = new EmptyStateView(kShieldGlyph, title, std::nullopt, content_);
        notice_->setObjectName(QStringLiteral("authNotice"));
        // The title is kept here as well because noticeText reads it back from the accessible
        // name.
        notice_->setAccessibleName(title);
        notice_->setMinimumHeight(120);
        layout->addWidget(notice_);
    }
    if (!jwt_) {
        column->setStretchFactor(scroll_, 1);
        column->setStretch(column->count() - 1, 0);
        footer_->hide();
    }
    // From now on a state of the same type refills this editor and does not build a new one.
    shownType_ = auth.type;
    // The width limit comes before the placement, because the preview wraps its text and its
    // height depends on its width.
    limitEditorWidth();
    placeJwtPreview();
}

// The JWT fields and their token preview are taller together than the pane of a window of the
// usual size. Where the pane leaves the fields room for their tallest (the payload box, with the
// margins that keep a focused field off the edges), the preview stays whole under the fields,
// which scroll above it, shown whole and followed at once by the preview when there is room.
// A shorter pane scrolls the fields and the preview together: pinned there, the preview would
// leave the fields a strip narrower than the payload box.
void AuthorizationScreen::placeJwtPreview() {
    // The other schemes have no preview to place.
    if (!jwt_) return;
    QWidget* preview = jwt_->previewBox();
    auto* column = static_cast<QVBoxLayout*>(layout());
    // With a height of 500, a header of 30, a spacing of 8 and a preview of 150, below is 462 and
    // the fields would get 462 - 8 - 150 = 304. The payload box is 80 high, so the preview is
    // pinned if 80 plus two focus margins fit into that.
    const int gap = column->spacing();
    const int below = height() - header_->sizeHint().height() - gap;
    const int fieldsView = below - gap - preview->sizeHint().height();
    // Pinned, the preview is as wide as in the scrolling column or wider (no scroll bar beside it),
    // so it wraps into as many lines or fewer: a move never makes the other place the right one.
    const bool pin = fieldsView >= jwt_->payload()->height() + 2 * kFocusViewMargin;
    // Pinned, the fields' view ends under the last field it shows whole: at rest it cuts no box
    // (the payload's lines) in two; the room left goes below the preview.
    int view = QWIDGETSIZE_MAX;
    // Without pinning, the limit stays at Qt's maximum, which lifts one that an earlier pinned
    // placement had set.
    if (pin) {
        const int frame = 2 * scroll_->frameWidth();
        // The rows stand where the form puts them at its width, whatever its height.
        jwt_->layout()->activate();
        auto* form = static_cast<QFormLayout*>(jwt_->layout());
        int whole = 0;
        // Looks for the lowest row that still fits completely. If 304 is free, the frame is 0,
        // half the margin is 5 and rows end at 110, 200 and 310, then 205 fits and 315 does not,
        // so the view ends at 205.
        for (int row = 0; row < form->rowCount(); ++row) {
            int bottom = 0;
            // A row holds either a label and a field or one spanning item, so the three roles
            // together cover both kinds. Items without a widget and hidden ones, such as the
            // closed advanced rows, do not count.
            for (const auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
                QLayoutItem* item = form->itemAt(row, role);
                QWidget* field = item ? item->widget() : nullptr;
                if (!field || field->isHidden()) continue;
                // Measured within the scrolled content and not in the viewport, so the result does
                // not depend on how far the user has scrolled. The lower of label and field
                // decides.
                bottom = std::max(bottom, field->mapTo(scroll_->widget(), QPoint(0, field->height())).y());
            }
            if (bottom > 0 && bottom + frame + kFocusViewMargin / 2 <= fieldsView) whole = std::max(whole, bottom);
        }
        if (whole > 0) view = whole + frame + kFocusViewMargin / 2;
        // If no row fits whole, the view is still the maximum here and is cut down to the room
        // there is. The limit never goes below zero.
        view = std::min(view, std::max(fieldsView, 0));
    }
    // Setting a limit makes the layout run again, so an unchanged one is left alone.
    if (scroll_->maximumHeight() != view) scroll_->setMaximumHeight(view);
    // If the preview is already in the right place, the new height limit was all there was to do.
    // After a rebuild nothing is recorded, so the move below goes ahead.
    if (previewPinned_ == pin) return;
    previewPinned_ = pin;
    footer_->layout()->removeWidget(preview);
    bodyColumn_->removeWidget(preview);
    if (pin) {
        footer_->layout()->addWidget(preview);
        // The scroll area keeps to its content's height, and the trailing stretch takes the rest.
        // The preview thus follows the fields directly, with the empty space below it.
        column->setStretchFactor(scroll_, 0);
        column->setStretch(column->count() - 1, 1);
    } else {
        // Goes right after the fields and before the stretch, so both scroll as one column. The
        // scroll area then takes all the spare height again.
        bodyColumn_->insertWidget(bodyColumn_->indexOf(content_) + 1, preview);
        column->setStretchFactor(scroll_, 1);
        column->setStretch(column->count() - 1, 0);
    }
    footer_->setVisible(pin);
    // A move within the window keeps the preview's place in the Tab chain, after the fields.
    preview->show();
}

// A row is a 150 px label and an input of 35 % of the window, and no wider.
void AuthorizationScreen::limitEditorWidth() {
    // The inherited view and the notice are not limited. For OAuth 2.0 the limit applies to its
    // fields and not to the whole section. A window 1000 wide gives 350 + 150 = 500.
    QWidget* editor = fields_ ? static_cast<QWidget*>(fields_) : jwt_ ? static_cast<QWidget*>(jwt_) : nullptr;
    if (oauth2_) editor = oauth2_->fields();
    const int widest = static_cast<int>(window()->width() * 0.35) + 150;
    if (editor) editor->setMaximumWidth(widest);
    // The preview needs a limit of its own, since after placement it is no longer inside the
    // editor.
    if (jwt_) jwt_->previewBox()->setMaximumWidth(widest);
}

// Both results depend on the size. The width goes first, as in rebuild, because it decides how
// many lines the preview needs.
void AuthorizationScreen::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    limitEditorWidth();
    placeJwtPreview();
}

// Empty whenever an editor or the inherited view is shown in place of the notice.
QString AuthorizationScreen::noticeText() const {
    return notice_ ? notice_->accessibleName() : QString();
}

// Brings the widgets in line with a state. A changed type builds a new editor, while the same type
// refills the one on screen and so keeps its focus and open areas. The inherited view and the
// notice take nothing from a state of the same type. The flag stops the type picker's handler from
// sending an update meanwhile.
void AuthorizationScreen::render(const RequestTabState& state) {
    rendering_ = true;
    const Auth& auth = state.draft.auth;
    // A type missing from the labels leaves the picker with no entry selected.
    int index = -1;
    for (std::size_t i = 0; i < authLabels().size(); ++i)
        if (authLabels()[i].first == auth.type) index = static_cast<int>(i);
    if (type_->currentIndex() != index) type_->setCurrentIndex(index);
    if (shownType_ != auth.type) {
        rebuild(auth);
    } else if (fields_) {
        fields_->setRecord(auth);
    } else if (jwt_) {
        jwt_->setRecord(auth);
        // The token may have grown or shrunk by a line.
        placeJwtPreview();
    } else if (oauth2_) {
        oauth2_->setRecord(auth);
    }
    rendering_ = false;
}

}  // namespace tolvo
