// The OAuth 2.0 editor of a request tab in the running application: its token request resolves
// the fields from the selected environment as Send does, authenticates the client as the chosen
// placement says, and the token it gets is what Send then carries.
#include <QComboBox>
#include <QLabel>

#include "network/oauth2_token_service.h"
#include "presentation/common/response_viewer/response_placeholders.h"
#include "presentation/request/auth_editors.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/widgets/buttons.h"
#include "request_tab_fixture.h"
#include "testing/fake_oauth_server.h"
#include "testing/oauth_api_server.h"

namespace tolvo::testing {
namespace {

struct OAuth2TokenInApp : RequestTabApp {
    std::int64_t environmentOf(const std::string& name, const std::vector<std::pair<std::string, std::string>>& vars) {
        auto& repository = *app->services().environments;
        const auto id = repository.insertEnvironment(name, workspaceId());
        for (const auto& [key, value] : vars) {
            auto row = db::EnvironmentVariablesCompanion::insert(id, workspaceId());
            row.variableKey = std::optional<std::string>(key);
            row.initialValue = std::optional<std::string>(value);
            row.currentValue = std::optional<std::string>(value);
            repository.insertEnvironmentVariable(row);
        }
        return id;
    }
    OAuth2AuthSection* editorOf(TabContentWidget* tab) {
        showSubTab(tab, TabContentWidget::kAuthTab);
        OAuth2AuthSection* section = nullptr;
        EXPECT_TRUE(waitFor([&] {
            section = tab->authScreen()->oauth2Editor();
            return section && section->isVisible();
        }));
        return section;
    }
    // Presses the token button with the pointer and waits for the request to end.
    void getToken(OAuth2AuthSection* section) {
        ASSERT_TRUE(waitFor([&] { return section->primaryButton()->isEnabled(); }));
        click(section->primaryButton());
        ASSERT_TRUE(waitFor([&] { return !section->bloc().state().loading && section->bloc().idle(); }, 20000));
        drainEvents();
    }
    static QString shownError(OAuth2AuthSection* section) {
        return section->errorText()->isVisibleTo(section) ? section->errorText()->text() : QString();
    }

    // A token of the password grant that ran out a minute ago, with the refresh token that renews
    // it, as the editor stored it.
    static Auth expiredToken(const testkit::OAuthApiServer& api, const testkit::OAuthApiServer::Issued& issued) {
        Auth auth;
        auth.type = AuthType::oauth2;
        auth.oauth2GrantType = "password";
        auth.oauth2TokenURL = api.tokenUrl();
        auth.oauth2ClientId = "ledger";
        auth.oauth2ClientSecret = "s3cret";
        auth.oauth2Username = "ann";
        auth.oauth2Password = "pw";
        auth.oauth2AccessToken = issued.accessToken;
        auth.oauth2RefreshToken = issued.refreshToken;
        auth.oauth2TokenExpiresAt = isoLocalDateTime(std::chrono::system_clock::now() - std::chrono::seconds(60));
        return auth;
    }
    // Clicks Send and waits for the tab to show the outcome, stored.
    // The response of this Send, not the one the tab showed before it.
    const ResponseWithMetrics* sendAndShow(TabContentWidget* tab) {
        const auto* before = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
        const ResponseWithMetrics* previous = before ? before->response.get() : nullptr;
        click(tab->sendButton());
        const bool shown = waitFor([&] {
            const auto* now = std::get_if<LoadRequestResponse>(&tab->executionBloc().state());
            // A response is shown once stored; a failure has nothing to store.
            return now && now->response && now->response.get() != previous &&
                   (now->responseFilePath || now->response->failure);
        });
        if (!shown) return nullptr;
        return std::get<LoadRequestResponse>(tab->executionBloc().state()).response.get();
    }
};

// A token server that takes only HTTP Basic client authentication, and its URL, id and secret
// in the environment: the default placement gets a token from it, and Send carries that token.
// The body placement is refused by such a server; an environment that lacks a variable the
// fields use is named before anything is sent.
TEST_F(OAuth2TokenInApp, TheTokenRequestResolvesTheEnvironmentAndAuthenticatesTheClientByBasic) {
    ASSERT_NE(openNewRequest(), nullptr);
    testkit::FakeOAuthServer tokens;
    // "my client" and "s3cr:t", each form-encoded before base64.
    tokens.acceptOnlyBasic("Basic bXkrY2xpZW50OnMzY3IlM0F0");
    tokens.answer(200, {{"access_token", "tok-basic"}, {"token_type", "Bearer"}});
    tokens.start();
    const auto dev =
        environmentOf("dev", {{"tokenUrl", tokens.tokenUrl()}, {"clientId", "my client"}, {"clientSecret", "s3cr:t"}});
    const auto prod = environmentOf("prod", {{"tokenUrl", tokens.tokenUrl()}, {"clientId", "my client"}});
    ASSERT_NO_FATAL_FAILURE(activate(dev));

    RequestData request;
    request.url = url("/echo");
    request.auth.type = AuthType::oauth2;
    request.auth.oauth2GrantType = "client_credentials";
    request.auth.oauth2TokenURL = "{{tokenUrl}}";
    request.auth.oauth2ClientId = "{{clientId}}";
    request.auth.oauth2ClientSecret = "{{clientSecret}}";
    TabContentWidget* tab = openStoredRequest(request, "Items");
    ASSERT_NE(tab, nullptr);
    OAuth2AuthSection* section = editorOf(tab);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitFor([&] {
        const auto& names =
            section->fields()->input(QStringLiteral("oauth2ClientId"))->highlighter()->resolvedVariableNames();
        return names && names->contains(QStringLiteral("clientSecret"));
    }));
    auto* placement = section->fields()->choice(QStringLiteral("oauth2ClientAuthentication"));
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->currentText(), QStringLiteral("Send as Basic Auth header"));

    ASSERT_NO_FATAL_FAILURE(getToken(section));
    EXPECT_EQ(shownError(section), QString());
    EXPECT_EQ(tokens.lastAuthorization(), "Basic bXkrY2xpZW50OnMzY3IlM0F0");
    EXPECT_EQ(tokens.lastForm().first, "grant_type=client_credentials");
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.auth.oauth2AccessToken == "tok-basic"; }));
    const auto sent = send(tab);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header("Authorization"), "Bearer tok-basic");

    // The body placement, chosen in the editor, is kept with the request and refused here.
    choose(placement, QStringLiteral("Send client credentials in body"));
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.auth.oauth2ClientAuthentication == "body"; }));
    ASSERT_NO_FATAL_FAILURE(getToken(section));
    EXPECT_EQ(tokens.lastForm().first, "grant_type=client_credentials&client_id=my+client&client_secret=s3cr%3At");
    EXPECT_EQ(tokens.lastAuthorization(), "");
    EXPECT_EQ(shownError(section), QStringLiteral("Token request failed with status 401: invalid_client"));

    // prod has no client secret: the editor names the reference and sends nothing.
    ASSERT_NO_FATAL_FAILURE(activate(prod));
    ASSERT_TRUE(waitFor([&] {
        const auto& names =
            section->fields()->input(QStringLiteral("oauth2ClientId"))->highlighter()->resolvedVariableNames();
        return names && !names->contains(QStringLiteral("clientSecret"));
    }));
    const int before = tokens.tokenRequests();
    ASSERT_NO_FATAL_FAILURE(getToken(section));
    EXPECT_EQ(tokens.tokenRequests(), before);
    EXPECT_TRUE(shownError(section).contains(QStringLiteral("Client Secret uses {{clientSecret}}")))
        << shownError(section).toStdString();
}

// The client-authentication choice came after requests were stored: one stored without it keeps
// sending its client in the form body, as a server registered that way expects; a new request
// chooses HTTP Basic. The secret and the password go as typed, blanks and all.
TEST_F(OAuth2TokenInApp, AStoredRequestWithoutTheChoiceKeepsTheBodyAndANewOneSendsBasic) {
    TabContentWidget* fresh = openNewRequest();
    ASSERT_NE(fresh, nullptr);
    showSubTab(fresh, TabContentWidget::kAuthTab);
    choose(fresh->authScreen()->typePicker(), QStringLiteral("OAuth 2.0"));
    OAuth2AuthSection* newEditor = editorOf(fresh);
    ASSERT_NE(newEditor, nullptr);
    EXPECT_EQ(newEditor->fields()->choice(QStringLiteral("oauth2ClientAuthentication"))->currentText(),
              QStringLiteral("Send as Basic Auth header"));

    testkit::FakeOAuthServer tokens;
    tokens.answer(200, {{"access_token", "tok-body"}, {"token_type", "Bearer"}});
    tokens.start();
    RequestData request;
    request.url = url("/echo");
    request.auth.type = AuthType::oauth2;
    request.auth.oauth2GrantType = "password";
    request.auth.oauth2TokenURL = tokens.tokenUrl();
    request.auth.oauth2ClientId = "ledger";
    request.auth.oauth2ClientSecret = " s3cr t ";
    request.auth.oauth2Username = "ann";
    request.auth.oauth2Password = " p w ";
    // As a request was stored before the choice existed: its auth has no such key.
    auto stored = nlohmann::json::parse(request.toJson());
    ASSERT_TRUE(stored["auth"].erase("oauth2ClientAuthentication"));
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Old", "collection", workspaceId(), std::nullopt);
    const auto node = collections.insertNode("Old token", "request", workspaceId(), collection, stored.dump());
    TabContentWidget* tab = openInTab(node, "Old token");
    ASSERT_NE(tab, nullptr);
    OAuth2AuthSection* section = editorOf(tab);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->fields()->choice(QStringLiteral("oauth2ClientAuthentication"))->currentText(),
              QStringLiteral("Send client credentials in body"));
    ASSERT_NO_FATAL_FAILURE(getToken(section));
    EXPECT_EQ(shownError(section), QString());
    EXPECT_EQ(tokens.lastForm().first,
              "grant_type=password&client_id=ledger&client_secret=+s3cr+t+&username=ann&password=+p+w+");
    EXPECT_EQ(tokens.lastAuthorization(), "");
}

// What Get New Access Token sends is the grant the editor shows: another tool's name of a grant
// (an import from before its names were mapped) shows and sends as the grant it names, and a
// grant the editor has none for is refused by name, with nothing sent.
TEST_F(OAuth2TokenInApp, TheTokenButtonSendsOnlyTheGrantTheEditorShows) {
    ASSERT_NE(openNewRequest(), nullptr);
    testkit::FakeOAuthServer tokens;
    tokens.start();
    const struct {
        const char* stored;
        QString shown;
        const char* sent;  // the form's start; none: refused
        QString error;
    } cases[] = {
        {"password_credentials", QStringLiteral("Password"), "grant_type=password&", {}},
        {"implicit", QString(), nullptr,
         QStringLiteral("Tolvo cannot request a token with the grant type \"implicit\": choose Client Credentials, "
                        "Password, Authorization Code or PKCE under Grant Type.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RequestData request;
        request.url = url("/echo");
        request.auth.type = AuthType::oauth2;
        request.auth.oauth2GrantType = c.stored;
        request.auth.oauth2TokenURL = tokens.tokenUrl();
        request.auth.oauth2ClientId = "ledger";
        request.auth.oauth2ClientSecret = "s3cret";
        TabContentWidget* tab = openStoredRequest(request, c.stored);
        ASSERT_NE(tab, nullptr);
        OAuth2AuthSection* section = editorOf(tab);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->fields()->choice(QStringLiteral("oauth2GrantType"))->currentText(), c.shown);
        const int before = tokens.tokenRequests();
        ASSERT_NO_FATAL_FAILURE(getToken(section));
        EXPECT_EQ(shownError(section), c.error);
        if (c.sent) {
            EXPECT_EQ(tokens.tokenRequests(), before + 1);
            EXPECT_TRUE(tokens.lastForm().first.starts_with(c.sent)) << tokens.lastForm().first;
        } else {
            EXPECT_EQ(tokens.tokenRequests(), before);
        }
    }
}

// The token button pressed from the keyboard keeps the focus through its request (it is disabled
// meanwhile), so that the next key goes where the user was, not to the breadcrumb.
TEST_F(OAuth2TokenInApp, TheKeyboardFocusStaysOnTheTokenButtonThroughItsRequest) {
    ASSERT_NE(openNewRequest(), nullptr);
    testkit::FakeOAuthServer tokens;
    tokens.start();
    RequestData request;
    request.url = url("/echo");
    request.auth.type = AuthType::oauth2;
    request.auth.oauth2TokenURL = tokens.tokenUrl();
    request.auth.oauth2ClientId = "ledger";
    request.auth.oauth2ClientSecret = "s3cret";
    TabContentWidget* tab = openStoredRequest(request, "Focus");
    ASSERT_NE(tab, nullptr);
    OAuth2AuthSection* section = editorOf(tab);
    ASSERT_NE(section, nullptr);
    ButtonWidget* button = section->primaryButton();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return button->hasFocus(); }));
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tab->tabBloc().state().draft.auth.oauth2AccessToken == "tok-1"; }));
    ASSERT_TRUE(waitFor([&] { return !section->bloc().state().loading && button->isEnabled(); }));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), button)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// A stored token that ran out: Send renews it with its refresh token first (the client as HTTP
// Basic), the API gets the renewed token, and the editor then shows and stores the new token and
// refresh token, so that the next Send goes with them and renews nothing.
TEST_F(OAuth2TokenInApp, SendRenewsAnExpiredTokenAndTheEditorShowsAndStoresTheNewOne) {
    ASSERT_NE(openNewRequest(), nullptr);
    testkit::OAuthApiServer api;
    api.start();
    const auto stored = api.issueExpired();
    RequestData request;
    request.url = api.baseUrl() + "/api/ledger";
    request.auth = expiredToken(api, stored);
    TabContentWidget* tab = openStoredRequest(request, "Ledger");
    ASSERT_NE(tab, nullptr);
    OAuth2AuthSection* section = editorOf(tab);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->statusText()->accessibleName(), QStringLiteral("Token expired"));

    const ResponseWithMetrics* shown = sendAndShow(tab);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->statusCode, 200) << shown->failure.value_or("");
    ASSERT_EQ(api.tokenRequests().size(), 1u);
    EXPECT_EQ(api.tokenRequests()[0].form, "grant_type=refresh_token&refresh_token=" + stored.refreshToken);
    EXPECT_EQ(api.tokenRequests()[0].authorization, "Basic bGVkZ2VyOnMzY3JldA==");
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2"}));

    // The editor shows the renewed token, and the stored request holds it with its refresh token.
    ASSERT_TRUE(waitFor([&] { return section->record().oauth2AccessToken == "access-2"; }))
        << section->record().oauth2AccessToken;
    EXPECT_EQ(section->tokenText()->text(), QStringLiteral("access-2"));
    EXPECT_EQ(section->statusText()->accessibleName(), QStringLiteral("Token available"));
    const RequestData saved = app->services().requests->getPersisted(tab->tabBloc().tabContentId());
    EXPECT_EQ(saved.auth.oauth2AccessToken, "access-2");
    EXPECT_EQ(saved.auth.oauth2RefreshToken, "refresh-2");
    EXPECT_FALSE(oauth2TokenExpired(saved.auth.oauth2TokenExpiresAt, Clock::system()));

    // The next Send carries it as it is.
    shown = sendAndShow(tab);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->statusCode, 200);
    EXPECT_EQ(api.tokenRequests().size(), 1u);
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2", "access-2"}));
}

// A request that inherits its folder's OAuth 2.0 auth: the folder's stored token is renewed and
// stored on the folder, whose Auth tab then shows it. A token that has run out and cannot be
// renewed (the server refuses the refresh) is not sent at all: the tab names why.
TEST_F(OAuth2TokenInApp, AnInheritedTokenIsRenewedOnItsFolderAndOneThatCannotBeIsNotSent) {
    ASSERT_NE(openNewRequest(), nullptr);
    testkit::OAuthApiServer api;
    api.start();
    auto& tree = *app->services().collections;
    const auto collection = tree.insertNode("Ledger", "collection", workspaceId(), std::nullopt);
    const auto folder = tree.insertNode("Reports", "folder", workspaceId(), collection);
    tree.updateNodeAuth(folder, expiredToken(api, api.issueExpired()).toMap().dump());
    RequestData request;
    request.url = api.baseUrl() + "/api/reports";
    request.auth.type = AuthType::inheritFromParent;
    const auto node = tree.createRequestInCollection("Reports", folder, request, workspaceId());
    TabContentWidget* tab = openInTab(node, "Reports");
    ASSERT_NE(tab, nullptr);

    const ResponseWithMetrics* shown = sendAndShow(tab);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->statusCode, 200) << shown->failure.value_or("");
    EXPECT_EQ(api.apiBearers(), (std::vector<std::string>{"access-2"}));
    const auto folderAuth = Auth::fromMap(nlohmann::json::parse(tree.getNodeById(folder)->authData.value_or("{}")));
    EXPECT_EQ(folderAuth.oauth2AccessToken, "access-2");
    EXPECT_EQ(folderAuth.oauth2RefreshToken, "refresh-2");
    EXPECT_EQ(tab->tabBloc().state().draft.auth.type, AuthType::inheritFromParent) << "the request still inherits";

    // Expired again, and the server takes no refresh now: nothing goes to the API.
    tree.updateNodeAuth(folder, expiredToken(api, api.issueExpired()).toMap().dump());
    api.refuseRefreshes();
    shown = sendAndShow(tab);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->failure.has_value());
    OptimizedResponseViewer* panel = tab->responsePanel();
    ASSERT_TRUE(waitFor([&] { return panel->failureNotice()->isVisible(); }));
    EXPECT_EQ(panel->failureNotice()->title(), QStringLiteral("Access Token Unavailable"));
    EXPECT_TRUE(panel->failureNotice()->message().contains(
        QStringLiteral("failed: Token request failed with status 400 (invalid_grant)")))
        << panel->failureNotice()->message().toStdString();
    EXPECT_TRUE(panel->failureNotice()->message().endsWith(QStringLiteral("The request was not sent.")));
    EXPECT_EQ(api.apiBearers().size(), 1u);
}

}  // namespace
}  // namespace tolvo::testing
