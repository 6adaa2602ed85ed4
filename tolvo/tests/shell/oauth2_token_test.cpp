// The OAuth 2.0 editor of a request tab in the running application: its token request resolves
// the fields from the selected environment as Send does, authenticates the client as the chosen
// placement says, and the token it gets is what Send then carries.
#include <QComboBox>
#include <QLabel>

#include "presentation/request/auth_editors.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/widgets/buttons.h"
#include "request_tab_fixture.h"
#include "testing/fake_oauth_server.h"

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

}  // namespace
}  // namespace tolvo::testing
