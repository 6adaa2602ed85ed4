#include "presentation/request/oauth2_auth_section.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/event_loop.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"

namespace tolvo {
namespace {

constexpr char32_t kKeyGlyph = 0xE8D7;
constexpr int kShownTokenLength = 60;

using Kind = AuthFieldSpec::Kind;

AuthFieldSpec text(const char* label, const char* hint, std::string Auth::*field, const char* name,
                   Kind kind = Kind::plain) {
    return {QString::fromUtf8(label), kind, QString::fromUtf8(hint), {}, field, QString::fromUtf8(name)};
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

std::vector<AuthFieldSpec> oauth2FieldsOf(OAuth2GrantType grant) {
    const bool browser = grant == OAuth2GrantType::authorizationCode || grant == OAuth2GrantType::pkce;
    std::vector<AuthFieldSpec> rows;
    AuthFieldSpec grantRow{QStringLiteral("Grant Type"),     Kind::choice, {}, {}, &Auth::oauth2GrantType,
                           QStringLiteral("oauth2GrantType")};
    for (auto type : {OAuth2GrantType::clientCredentials, OAuth2GrantType::authorizationCode, OAuth2GrantType::pkce,
                      OAuth2GrantType::password}) {
        const auto label = oauth2GrantLabel(type);
        grantRow.entries.emplace_back(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())),
                                      std::string(oauth2GrantText(type)));
    }
    rows.push_back(std::move(grantRow));
    rows.push_back(text("Client ID", "Enter client ID", &Auth::oauth2ClientId, "oauth2ClientId"));
    if (grant != OAuth2GrantType::pkce)
        rows.push_back(text("Client Secret", "Enter client secret", &Auth::oauth2ClientSecret, "oauth2ClientSecret",
                            Kind::secret));
    if (grant != OAuth2GrantType::pkce) {
        AuthFieldSpec placement{QStringLiteral("Client Authentication"),
                                Kind::choice,
                                {},
                                {{QStringLiteral("Send as Basic Auth header"), "header"},
                                 {QStringLiteral("Send client credentials in body"), "body"}},
                                &Auth::oauth2ClientAuthentication,
                                QStringLiteral("oauth2ClientAuthentication")};
        rows.push_back(std::move(placement));
    }
    rows.push_back(
        text("Token URL", "e.g., https://auth.example.com/oauth/token", &Auth::oauth2TokenURL, "oauth2TokenURL"));
    if (browser) {
        rows.push_back(text("Authorization URL", "e.g., https://auth.example.com/oauth/authorize",
                            &Auth::oauth2AuthorizationURL, "oauth2AuthorizationURL"));
        rows.push_back(text("Redirect URI", "e.g., http://localhost:8080/callback", &Auth::oauth2RedirectURI,
                            "oauth2RedirectURI"));
    }
    rows.push_back(text("Scope", "e.g., read write profile", &Auth::oauth2Scope, "oauth2Scope"));
    if (grant == OAuth2GrantType::password) {
        rows.push_back(text("Username", "Enter resource owner username", &Auth::oauth2Username, "oauth2Username"));
        rows.push_back(
            text("Password", "Enter resource owner password", &Auth::oauth2Password, "oauth2Password", Kind::secret));
    }
    return rows;
}

QString OAuth2AuthSection::statusOf(const Auth& record, const Clock& clock) {
    if (record.oauth2AccessToken.empty()) return QStringLiteral("No token");
    if (oauth2TokenExpired(record.oauth2TokenExpiresAt, clock)) return QStringLiteral("Token expired");
    return QStringLiteral("Token available");
}

QString OAuth2AuthSection::shownToken(const std::string& token) {
    const QString whole = q(token);
    return whole.size() > kShownTokenLength ? whole.left(kShownTokenLength) + QStringLiteral("...") : whole;
}

OAuth2AuthSection::OAuth2AuthSection(VariableInputServices inputs, OAuth2TokenServices services, Auth record,
                                     std::function<void(const Auth&)> onChanged, QWidget* parent)
    : Themed<QWidget>(parent), inputs_(inputs), record_(std::move(record)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("oauth2Auth"));
    if (!services.bringToForeground) {
        // Back in front once the browser is done: show and focus the window this editor is in.
        services.bringToForeground = [self = QPointer<OAuth2AuthSection>(this)] {
            postToEventLoop([self] {
                if (!self) return;
                QWidget* top = self->window();
                top->show();
                top->raise();
                top->activateWindow();
            });
        };
    }
    if (!services.clock) services.clock = inputs_.clock;
    bloc_ = std::make_unique<OAuth2TokenBloc>(std::move(services));
    feed_ = new VariableOptionsFeed(this, inputs_, VariableOptionsFeed::Kind::line);
    written_ = bloc_->state().obtained;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    fieldsHost_ = new QVBoxLayout();
    fieldsHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(fieldsHost_);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("oauth2Divider"));
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(8);
    keyIcon_ = new GlyphView(kKeyGlyph, 16, this);
    keyIcon_->setObjectName(QStringLiteral("oauth2KeyIcon"));
    heading->addWidget(keyIcon_);
    tokenTitle_ = new TextLabel(QStringLiteral("Access Token"), this);
    tokenTitle_->setObjectName(QStringLiteral("oauth2TokenTitle"));
    tokenTitle_->setAccessibleName(tokenTitle_->text());
    heading->addWidget(tokenTitle_);
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("oauth2TokenStatus"));
    heading->addWidget(statusText_);
    heading->addStretch(1);
    column->addLayout(heading);

    errorBox_ = new QWidget(this);
    errorBox_->setObjectName(QStringLiteral("oauth2ErrorBox"));
    errorBox_->setAttribute(Qt::WA_StyledBackground);
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(10, 8, 10, 8);
    errorIcon_ = new GlyphView(glyph::kErrorBadge, 16, errorBox_);
    errorIcon_->setObjectName(QStringLiteral("oauth2ErrorIcon"));
    errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorText_ = new QLabel(errorBox_);
    errorText_->setObjectName(QStringLiteral("oauth2Error"));
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorRow->addWidget(errorText_, 1);
    column->addWidget(errorBox_);

    tokenBox_ = new QWidget(this);
    tokenBox_->setObjectName(QStringLiteral("oauth2TokenBox"));
    auto* tokenColumn = new QVBoxLayout(tokenBox_);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenText_ = new QLabel(tokenBox_);
    tokenText_->setObjectName(QStringLiteral("oauth2AccessToken"));
    tokenText_->setAccessibleName(QStringLiteral("Access Token"));
    tokenText_->setWordWrap(true);
    tokenText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    tokenText_->setFont(mono);
    tokenText_->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 3 + 4);
    tokenColumn->addWidget(tokenText_);
    copyToken_ = new ButtonWidget(
        {.text = QStringLiteral("Copy Token"),
         .onPressed =
             [this] {
                 QClipboard* clipboard = QApplication::clipboard();
                 if (!clipboard) return;
                 clipboard->setText(q(record_.oauth2AccessToken));
                 displayInfoBar(
                     this, {.title = QStringLiteral("Token copied to clipboard"), .severity = InfoBarSeverity::success},
                     std::chrono::seconds(2), inputs_.timers ? *inputs_.timers : TimerFactory::system());
             },
         .variant = ButtonVariant::secondary,
         .size = ButtonSize::small,
         .icon = glyph::kCopy},
        tokenBox_);
    copyToken_->setObjectName(QStringLiteral("oauth2CopyToken"));
    copyToken_->setAccessibleName(QStringLiteral("Copy Token"));
    tokenColumn->addWidget(copyToken_, 0, Qt::AlignRight);
    column->addWidget(tokenBox_);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    primary_ = new ButtonWidget({}, this);
    primary_->setObjectName(QStringLiteral("oauth2GetToken"));
    actions->addWidget(primary_);
    clearToken_ = new ButtonWidget({.text = QStringLiteral("Clear Token"),
                                    .onPressed =
                                        [this] {
                                            Auth cleared = record_;
                                            cleared.oauth2AccessToken.clear();
                                            cleared.oauth2RefreshToken.clear();
                                            cleared.oauth2TokenExpiresAt.clear();
                                            cleared.oauth2TokenType.clear();
                                            bloc_->add(ClearOAuth2TokenError{});
                                            report(cleared);
                                        },
                                    .variant = ButtonVariant::secondary,
                                    .size = ButtonSize::medium,
                                    .icon = glyph::kClose},
                                   this);
    clearToken_->setObjectName(QStringLiteral("oauth2ClearToken"));
    clearToken_->setAccessibleName(QStringLiteral("Clear Token"));
    actions->addWidget(clearToken_);
    actions->addStretch(1);
    column->addLayout(actions);

    buildFields();
    subscription_ = bloc_->listen([this](const OAuth2TokenState& state) { render(state); });
    onThemeChanged();
}

// The flow still waiting for the browser ends here: its listener closes.
OAuth2AuthSection::~OAuth2AuthSection() {
    subscription_ = {};
    bloc_.reset();
}

bool OAuth2AuthSection::usesBrowser() const {
    const auto grant = oauth2GrantTypeFromString(record_.oauth2GrantType);
    return grant == OAuth2GrantType::authorizationCode || grant == OAuth2GrantType::pkce;
}

void OAuth2AuthSection::buildFields() {
    // The old rows may be the sender of the change that got us here: they go once it returns.
    if (fields_) fields_->deleteLater();
    shownGrant_ = oauth2GrantTypeFromString(record_.oauth2GrantType);
    fields_ = new AuthFieldsEditor(
        inputs_, oauth2FieldsOf(shownGrant_), record_, [this](const Auth& changed) { fieldsChanged(changed); }, true,
        this);
    fields_->setObjectName(QStringLiteral("oauth2Fields"));
    fieldsHost_->addWidget(fields_);
    // The fields, made last, come first by Tab: the token and its buttons are shown under them.
    QWidget* last = nullptr;
    for (QWidget* w = fields_->nextInFocusChain(); w != fields_ && fields_->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) last = w;
    if (!last) return;
    QWidget::setTabOrder(last, copyToken_);
    QWidget::setTabOrder(copyToken_, primary_);
    QWidget::setTabOrder(primary_, clearToken_);
}

void OAuth2AuthSection::fieldsChanged(const Auth& changed) {
    report(changed);
    // Fields of the other grant types keep their values while hidden.
    if (oauth2GrantTypeFromString(record_.oauth2GrantType) != shownGrant_) buildFields();
}

void OAuth2AuthSection::report(const Auth& changed) {
    record_ = changed;
    render(bloc_->state());
    if (onChanged_) onChanged_(changed);
}

void OAuth2AuthSection::setRecord(const Auth& record) {
    record_ = record;
    if (oauth2GrantTypeFromString(record_.oauth2GrantType) != shownGrant_) {
        buildFields();
    } else if (fields_) {
        fields_->setRecord(record_);
    }
    render(bloc_->state());
}

OAuth2Variables OAuth2AuthSection::variablesInScope() const {
    OAuth2Variables out;
    for (const auto& v : feed_->options()) {
        if (!v.isVariable || v.name.isEmpty()) continue;
        const std::string name = v.name.toStdString();
        if (v.scope == QStringLiteral("Environment"))
            out.environment.push_back({.variableKey = name,
                                       .initialValue = v.initialValue.value_or(QString()).toStdString(),
                                       .currentValue = v.value.value_or(QString()).toStdString()});
        else
            out.scoped[name] = v.value.value_or(QString()).toStdString();
    }
    return out;
}

void OAuth2AuthSection::pressPrimary() {
    if (usesBrowser()) {
        bloc_->add(AuthorizeOAuth2InBrowser{record_, variablesInScope()});
    } else {
        bloc_->add(FetchOAuth2Token{record_, variablesInScope()});
    }
}

void OAuth2AuthSection::render(const OAuth2TokenState& state) {
    if (state.obtained != written_ && state.token) {
        // A token the holder obtained goes into the record once, over whatever it held.
        written_ = state.obtained;
        Auth withToken = record_;
        withToken.oauth2AccessToken = state.token->accessToken;
        withToken.oauth2RefreshToken = state.token->refreshToken;
        withToken.oauth2TokenExpiresAt = state.token->expiresAt;
        withToken.oauth2TokenType = state.token->tokenType;
        return report(withToken);
    }
    const bool dark = isDarkTheme();
    const Clock& clock = inputs_.clock ? *inputs_.clock : Clock::system();
    const QString status = statusOf(record_, clock);
    QColor dot = pick(dark, 0xFF9D9D9D, 0xFF8A8A8A);
    if (status == QStringLiteral("Token expired")) dot = pick(dark, 0xFFFFB74D, 0xFF9D5D00);
    if (status == QStringLiteral("Token available")) dot = pick(dark, 0xFF54B054, 0xFF0F7B0F);
    statusText_->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span>&nbsp;%2").arg(dot.name(), status));
    statusText_->setAccessibleName(status);

    errorBox_->setVisible(state.error.has_value());
    errorText_->setText(state.error ? q(*state.error) : QString());
    const bool hasToken = !record_.oauth2AccessToken.empty();
    tokenBox_->setVisible(hasToken);
    tokenText_->setText(shownToken(record_.oauth2AccessToken));
    clearToken_->setVisible(hasToken);

    const QString caption = state.loading   ? QStringLiteral("Requesting...")
                            : usesBrowser() ? QStringLiteral("Authorize")
                                            : QStringLiteral("Get New Access Token");
    // A disabled button loses the focus to whatever follows it in the window (the breadcrumb):
    // the section keeps it while the request runs.
    if (state.loading && primary_->hasFocus()) {
        refocusPrimary_ = true;
        setFocus(Qt::OtherFocusReason);
    }
    primary_->setProps({.text = caption,
                        .onPressed = [this] { pressPrimary(); },
                        .variant = ButtonVariant::primary,
                        .size = ButtonSize::medium,
                        .icon = state.loading ? std::nullopt : std::optional<char32_t>(kKeyGlyph),
                        .isLoading = state.loading,
                        .isDisabled = state.loading});
    primary_->setAccessibleName(caption);
    if (!state.loading && refocusPrimary_) {
        refocusPrimary_ = false;
        if (hasFocus()) primary_->setFocus(Qt::OtherFocusReason);
    }
}

void OAuth2AuthSection::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    if (!bloc_) return;
    const bool dark = isDarkTheme();
    const QColor red = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    const QString text = pick(dark, 0xFFE0E0E0, 0xFF1A1A1A).name();
    const QString pill = pick(dark, 0xFF2D2D2D, 0xFFF0F0F0).name();
    setStyleSheet(QStringLiteral("#oauth2Divider { border: none; max-height: 1px; background: %6; }"
                                 "#oauth2ErrorBox { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                 "#oauth2Error { color: %3; }"
                                 "#oauth2TokenStatus { color: %4; background: %5; border-radius: 9px; "
                                 "padding: 1px 8px; }"
                                 "#oauth2AccessToken { color: %4; }"
                                 "QLabel { color: %4; }")
                      .arg(pick(dark, 0xFF442726, 0xFFFDE7E9).name(), red.name(), red.name(), text, pill,
                           pick(dark, 0xFF3F3F3F, 0xFFE0E0E0).name()));
    keyIcon_->setColor(theme().accentColor().normal);
    errorIcon_->setColor(red);
    tokenTitle_->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    render(bloc_->state());
}

}  // namespace tolvo
