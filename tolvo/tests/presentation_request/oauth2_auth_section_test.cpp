/*
 * Drives the OAuth 2.0 editor from the button press to the stored token, against HTTP servers on
 * the loopback. Two clocks are at work: token expiry follows a fake clock, while requests, the
 * wait for the callback and the pool's workers run in real time, so tests wait on the event loop
 * for them. In the browser grants the flow starts a listener, a scripted browser visits the
 * provider and is sent to that listener, and the code is then exchanged for a token. Each change
 * comes back through a callback that stores the record and returns it to the editor, as a host
 * would.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <mutex>

#include "core/event_loop.h"
#include "network/oauth2_token_service.h"
#include "presentation/request/oauth2_auth_section.h"
#include "presentation/widgets/buttons.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_authorization_server.h"
#include "testing/fake_clock.h"
#include "testing/fake_oauth_server.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A port no one listens on right now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The address is zeroed, so the port is 0 and bind picks an unused one, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The socket is closed by now, so the code under test can bind the port itself, or find it
    // refusing connections.
    return ntohs(address.sin_port);
}

// Selecting everything first makes the keys replace the old text. The events are drained so that
// the change has been handled on return.
void typeText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    drainEvents();
}

// Any HTTP response counts, even an error status; false means that no response came. The tests use
// it to see whether a listener is open.
bool answers(const std::string& host, int port) {
    httplib::Client client(host, port);
    client.set_connection_timeout(1);
    return static_cast<bool>(client.Get("/"));
}

// One OAuth 2.0 editor in a shown window, over real loopback token endpoints and, for the
// browser grants, a loopback provider that a scripted browser visits.
class OAuth2AuthSectionTest : public WidgetFixture {
protected:
    // The order matters: deleting the editor ends its flow, the pool is then waited for, and the
    // last drain handles what the workers posted before the base fixture goes.
    void TearDown() override {
        delete section;
        section = nullptr;
        // A flow still running ends with its editor; wait for its worker.
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
        WidgetFixture::TearDown();
    }
    OAuth2AuthSection* make(Auth record, OAuth2TokenServices services = {}) {
        // The timeout is copied here, so a test that wants another one sets it before calling
        // make.
        services.callbackTimeout = timeout;
        if (!services.openBrowser)
            services.openBrowser = [this](const std::string& url) {
                // The lock is held through the hook and the visit, so a hook must not take the
                // same mutex.
                std::lock_guard lock(mu);
                opened.push_back(url);
                // The hook runs before the visit, while the flow still waits for its callback,
                // which lets a test probe the open listener.
                if (onOpen) onOpen(url);
                return testkit::visitLikeABrowser(url, visit);
            };
        section = place(new OAuth2AuthSection({.theme = manager.get(), .timers = &clock, .clock = &clock},
                                              std::move(services), std::move(record),
                                              [this](const Auth& changed) {
                                                  // The callback reaches the editor through the
                                                  // member, which is assigned only after place
                                                  // returns, so it relies on no report being made
                                                  // during construction.
                                                  reported.push_back(changed);
                                                  section->setRecord(changed);  // a host passes it back in
                                              }),
                        QRect(0, 0, 900, 700));
        return section;
    }
    // Clicks the main button and waits until the request is over. A failed ASSERT leaves only this
    // helper, so the calling test goes on after it.
    void press() {
        section->primaryButton()->click();
        ASSERT_TRUE(
            runEventLoopUntil([&] { return !section->bloc().state().loading && section->bloc().idle(); }, 20000));
        drainEvents();
    }
    // A hidden error label reads as empty, whatever text it may still hold.
    QString error() const {
        return section->errorText()->isVisibleTo(section) ? section->errorText()->text() : QString();
    }
    // For rows that are shown only: a hidden row has no input, and this would dereference null.
    // Tests for absence ask fields() directly.
    QLineEdit* field(const char* name) const { return section->fields()->input(QString::fromLatin1(name))->lineEdit(); }

    FakeClock clock;
    // Measured in real time; advancing the fake clock does not shorten it.
    std::chrono::milliseconds timeout = 20s;
    OAuth2AuthSection* section = nullptr;
    std::vector<Auth> reported;
    // Guards the opened addresses, since the browser hook need not run on the test's thread.
    std::mutex mu;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> onOpen;
    testkit::BrowserVisit visit;
};

// The client id has blanks around it on purpose, to tell what is sent, which is trimmed, from what
// is stored, which is not.
Auth clientCredentials(const std::string& tokenUrl) {
    Auth a;
    a.type = AuthType::oauth2;
    a.oauth2GrantType = "client_credentials";
    a.oauth2ClientId = " cid ";
    a.oauth2ClientSecret = "s3cret";
    a.oauth2TokenURL = tokenUrl;
    a.oauth2Scope = "read write";
    return a;
}

TEST_F(OAuth2AuthSectionTest, ADirectFetchStoresTheAnswersTokenOrSaysWhyNot) {
    testkit::FakeOAuthServer server;
    server.start();
    make(clientCredentials(server.tokenUrl()));
    EXPECT_EQ(section->statusText()->accessibleName(), q("No token"));
    EXPECT_EQ(section->primaryButton()->props().text, q("Get New Access Token"));
    EXPECT_FALSE(section->clearTokenButton()->isVisibleTo(section));

    // The token is 61 characters long, one more than the label shows.
    server.answer(200, {{"access_token", std::string(61, 't')}, {"refresh_token", "r1"}, {"expires_in", 3600}});
    press();
    const Auth& stored = section->record();
    EXPECT_EQ(stored.oauth2AccessToken, std::string(61, 't'));
    EXPECT_EQ(stored.oauth2RefreshToken, "r1");
    // The fake clock stood still during the request, so the expiry can be compared exactly.
    EXPECT_EQ(stored.oauth2TokenExpiresAt, isoLocalDateTime(clock.now() + 3600s));
    EXPECT_EQ(reported.back().oauth2ClientId, " cid ") << "the record's own fields stay as typed";
    // The client goes as a Basic header by default, its id and secret trimmed.
    EXPECT_EQ(server.lastForm().first, "grant_type=client_credentials&scope=read+write");
    EXPECT_EQ(server.lastAuthorization(), "Basic Y2lkOnMzY3JldA==");
    EXPECT_EQ(server.lastForm().second, "application/x-www-form-urlencoded");
    EXPECT_EQ(section->statusText()->accessibleName(), q("Token available"));
    // Only the label is cut, to 60 characters and three dots; copying gives all 61.
    EXPECT_EQ(section->tokenText()->text(), q(std::string(60, 't')) + q("..."));
    section->copyTokenButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), q(std::string(61, 't')));
    clock.advance(3601s);
    // Giving the same record back makes the status be worked out again, now one second past the
    // expiry.
    section->setRecord(section->record());
    EXPECT_EQ(section->statusText()->accessibleName(), q("Token expired"));

    struct Case {
        int status;
        nlohmann::json body;
        std::string error, expiresAt;
    };
    // "(kept)" marks answers that must leave the stored token alone. The error text prefers the
    // description and falls back to the error code. A lifetime of 0 or "soon" stores no expiry,
    // while "120" as text counts as 120 seconds. The last answer is an object without a token: it
    // gives an error and also empties the stored one.
    const Case cases[] = {
        {400,
         {{"error", "invalid_client"}, {"error_description", "bad client"}},
         "Token request failed with status 400: bad client",
         "(kept)"},
        {500, {{"error", "server_error"}}, "Token request failed with status 500: server_error", "(kept)"},
        {200, "not an object", "Unexpected response format from token endpoint.", "(kept)"},
        {200, {{"access_token", "a"}, {"expires_in", 0}}, "", ""},
        {200, {{"access_token", "b"}, {"expires_in", "soon"}}, "", ""},
        {200, {{"access_token", "c"}, {"expires_in", "120"}}, "", isoLocalDateTime(clock.now() + 120s)},
        {200, nlohmann::json::object(), "Token response did not contain an access_token field.", ""},
    };
    for (const auto& c : cases) {
        // A copy, because pressing changes the section's record.
        const Auth before = section->record();
        server.answer(c.status, c.body);
        press();
        EXPECT_EQ(error().toStdString(), c.error) << c.body.dump();
        if (c.expiresAt == "(kept)") {
            EXPECT_EQ(section->record().oauth2AccessToken, before.oauth2AccessToken) << c.body.dump();
        } else {
            EXPECT_EQ(section->record().oauth2TokenExpiresAt, c.expiresAt) << c.body.dump();
            // Reached only for answers that are JSON objects; value() throws on anything else,
            // such as the plain string above.
            EXPECT_EQ(section->record().oauth2AccessToken, c.body.value("access_token", "")) << c.body.dump();
        }
    }
    // An empty token leaves nothing to show or clear.
    EXPECT_EQ(section->statusText()->accessibleName(), q("No token"));
    EXPECT_FALSE(section->clearTokenButton()->isVisibleTo(section));
}

TEST_F(OAuth2AuthSectionTest, AFetchIsRefusedBeforeSendingWhenTheTokenUrlCannotBeUsed) {
    testkit::FakeOAuthServer server;
    server.start();
    const int closed = freePort();
    struct Case {
        std::string url, error;
    };
    // The cases fail one stage after another: a blank address, an undefined variable, a wrong
    // scheme, and finally an address that is well formed but has nobody listening.
    const Case cases[] = {
        {"   ", "Token URL is required."},
        // A reference is resolved first, and one that no variable defines is named.
        {"{{tokenUrl}}",
         "Token URL uses {{tokenUrl}}, which no variable of the selected environment, the collection, its "
         "folders or the request defines."},
        {"ftp://auth.test/token",
         "Invalid Token URL. Must start with https:// or http:// (e.g., https://auth.example.com/oauth/token)."},
        {"http://127.0.0.1:" + std::to_string(closed) + "/token",
         "Could not connect to token server. Check the Token URL and your network connection."},
    };
    make(clientCredentials(""));
    for (const auto& c : cases) {
        // Starting from the current record and changing only the address keeps the rest of the
        // request the same in each case.
        Auth record = section->record();
        record.oauth2TokenURL = c.url;
        section->setRecord(record);
        press();
        EXPECT_EQ(error().toStdString(), c.error) << c.url;
    }
    EXPECT_EQ(server.tokenRequests(), 0);
}

TEST_F(OAuth2AuthSectionTest, ThePasswordGrantShowsAndSendsTheResourceOwnerAndKeepsItWhileHidden) {
    testkit::FakeOAuthServer server;
    server.start();
    Auth record = clientCredentials(server.tokenUrl());
    record.oauth2GrantType = "password";
    make(record);
    typeText(field("oauth2Username"), QStringLiteral("ann"));
    // The blanks at both ends show that a password, unlike the client's id and secret, is not
    // trimmed. In the form each blank becomes a plus sign.
    typeText(field("oauth2Password"), QStringLiteral(" pw "));
    EXPECT_FALSE(section->fields()->isShownInClear(QStringLiteral("oauth2Password")));
    press();
    // The password goes as typed, its blanks too.
    EXPECT_EQ(server.lastForm().first, "grant_type=password&scope=read+write&username=ann&password=+pw+");
    EXPECT_EQ(server.lastAuthorization(), "Basic Y2lkOnMzY3JldA==");
    // In the body when the record says so.
    Auth inBody = section->record();
    // This moves the client's id and secret from the header into the form, so the authorization
    // header must then be absent.
    inBody.oauth2ClientAuthentication = "body";
    section->setRecord(inBody);
    press();
    EXPECT_EQ(server.lastForm().first,
              "grant_type=password&client_id=cid&client_secret=s3cret&scope=read+write&username=ann&password=+pw+");
    EXPECT_EQ(server.lastAuthorization(), "");

    // Client credentials hide the resource owner; the values stay in the record.
    auto* grant = section->fields()->choice(QStringLiteral("oauth2GrantType"));
    grant->setCurrentIndex(0);
    // Qt emits activated only for a user's choice and not for setCurrentIndex, so the test emits
    // it to have the change noticed.
    emit grant->activated(0);
    drainEvents();
    EXPECT_EQ(section->fields()->input(QStringLiteral("oauth2Username")), nullptr);
    EXPECT_EQ(section->record().oauth2Username, "ann");
    EXPECT_EQ(reported.back().oauth2GrantType, "client_credentials");
    // The choice is asked for afresh instead of being kept across the change of rows.
    grant = section->fields()->choice(QStringLiteral("oauth2GrantType"));
    grant->setCurrentIndex(3);
    emit grant->activated(3);
    drainEvents();
    EXPECT_EQ(field("oauth2Username")->text(), q("ann"));

    // A grant text that names no grant shows the client-credentials rows, and no token request
    // goes out: the error names the grant and the choices.
    Auth odd = section->record();
    odd.oauth2GrantType = "device_code";
    section->setRecord(odd);
    // An unknown grant selects no entry, so the list does not pretend that another grant is
    // stored.
    EXPECT_EQ(section->fields()->choice(QStringLiteral("oauth2GrantType"))->currentIndex(), -1);
    EXPECT_EQ(section->fields()->input(QStringLiteral("oauth2Username")), nullptr);
    // Earlier presses in this test already reached the server, so the count is compared with its
    // value just before.
    const int before = server.tokenRequests();
    press();
    EXPECT_EQ(server.tokenRequests(), before);
    EXPECT_EQ(error().toStdString(),
              "Tolvo cannot request a token with the grant type \"device_code\": choose Client Credentials, Password, "
              "Authorization Code or PKCE under Grant Type.");

    // Clear Token empties the three token fields.
    section->clearTokenButton()->click();
    EXPECT_EQ(section->record().oauth2AccessToken, "");
    EXPECT_EQ(section->record().oauth2RefreshToken, "");
    EXPECT_EQ(section->record().oauth2TokenExpiresAt, "");
}

// The authorization address already carries a query, so the flow has to add its own parameters to
// it without losing audience. A PKCE client has no secret.
Auth browserGrant(const std::string& grant, const testkit::FakeAuthorizationServer& provider, int port) {
    Auth a;
    a.type = AuthType::oauth2;
    a.oauth2GrantType = grant;
    a.oauth2ClientId = "cid";
    a.oauth2ClientSecret = grant == "pkce" ? "" : "cs";
    a.oauth2AuthorizationURL = provider.authorizeUrl() + "?audience=api";
    a.oauth2TokenURL = provider.tokenUrl();
    a.oauth2RedirectURI = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    a.oauth2Scope = "openid";
    return a;
}

TEST_F(OAuth2AuthSectionTest, TheBrowserFlowListensOnTheRedirectPortOfTheLoopbackOnlyAndClosesAfterTheCallback) {
    testkit::FakeAuthorizationServer provider;
    provider.start();
    for (const std::string grant : {"pkce", "authorization_code"}) {
        const int port = freePort();
        // Starts as true, so the test also fails if the hook never runs.
        bool otherLoopbackAnswered = true;
        onOpen = [&](const std::string&) { otherLoopbackAnswered = answers("127.0.0.2", port); };
        make(browserGrant(grant, provider, port));
        EXPECT_EQ(section->primaryButton()->props().text, q("Authorize"));
        // A client without a secret gets no row for one, so the secret's input is null for PKCE
        // only.
        EXPECT_EQ(section->fields()->input(QStringLiteral("oauth2ClientSecret")) == nullptr, grant == "pkce");
        press();
        EXPECT_FALSE(otherLoopbackAnswered) << "the listener is bound to 127.0.0.1 alone";
        EXPECT_EQ(visit.callbackStatus, 200);
        EXPECT_NE(visit.callbackPage.find("Authorization Successful!"), std::string::npos);
        EXPECT_EQ(error(), QString());
        EXPECT_EQ(section->record().oauth2AccessToken, testkit::FakeAuthorizationServer::kAccessToken);
        EXPECT_EQ(section->record().oauth2RefreshToken, testkit::FakeAuthorizationServer::kRefreshToken);
        EXPECT_FALSE(section->record().oauth2TokenExpiresAt.empty());
        EXPECT_FALSE(answers("127.0.0.1", port)) << "the listener closes after its callback";

        httplib::Params sent;
        httplib::detail::parse_query_text(provider.lastAuthorizeQuery(), sent);
        EXPECT_EQ(sent.find("audience")->second, "api");
        EXPECT_EQ(sent.find("redirect_uri")->second, "http://127.0.0.1:" + std::to_string(port) + "/callback");
        EXPECT_EQ(sent.find("state")->second.size(), 43u);
        // Only PKCE sends a challenge with the authorization request.
        EXPECT_EQ(sent.count("code_challenge"), grant == "pkce" ? 1u : 0u);
        // A confidential client authenticates by a Basic header; PKCE's public client names itself
        // in the form.
        EXPECT_EQ(provider.lastTokenForm().find("client_secret="), std::string::npos);
        EXPECT_EQ(provider.lastTokenForm().find("client_id=cid") != std::string::npos, grant == "pkce");
        EXPECT_EQ(provider.lastTokenAuthorization(), grant == "pkce" ? "" : "Basic Y2lkOmNz");
        delete section;
        // Cleared after the delete, so that TearDown does not delete the last round's editor
        // again.
        section = nullptr;
    }
}

TEST_F(OAuth2AuthSectionTest, ARefusalIsShownEscapedInTheBrowserAndAForgedStateIsTurnedAway) {
    testkit::FakeAuthorizationServer provider;
    provider.start();
    // Missing fields are said before anything starts.
    Auth incomplete = browserGrant("pkce", provider, freePort());
    incomplete.oauth2ClientId.clear();
    make(incomplete);
    // Clicked directly and not through press(), because the refusal comes at once and there is no
    // flow to wait for.
    section->primaryButton()->click();
    drainEvents();
    EXPECT_EQ(error(), q("Client ID is required"));
    EXPECT_TRUE(opened.empty());
    delete section;
    section = nullptr;

    // Holds each kind of character that must be escaped in a page: angle brackets, quotes and an
    // ampersand.
    const std::string description = "<script>alert(\"x\")</script> & more";
    provider.deny("access_denied", description);
    make(browserGrant("pkce", provider, freePort()));
    press();
    EXPECT_EQ(visit.callbackStatus, 400);
    EXPECT_NE(visit.callbackPage.find("Authorization Failed"), std::string::npos);
    EXPECT_EQ(visit.callbackPage.find("<script>"), std::string::npos);
    EXPECT_NE(visit.callbackPage.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more"),
              std::string::npos);
    EXPECT_EQ(error(), q(description)) << "the app shows the provider's words as they are";
    // A refusal brings no code, so the token endpoint is never asked.
    EXPECT_EQ(provider.exchanges(), 0);
    delete section;
    section = nullptr;

    testkit::FakeAuthorizationServer forging;
    forging.start();
    forging.forgeState();
    // Set before make, which copies it. The wrong state does not end the flow, so this short wait
    // has to run out in full.
    timeout = 500ms;
    const int port = freePort();
    make(browserGrant("authorization_code", forging, port));
    press();
    EXPECT_EQ(visit.callbackStatus, 400);
    EXPECT_NE(visit.callbackPage.find("State Mismatch"), std::string::npos);
    // The browser is told of the mismatch, but the app goes on waiting for a genuine callback and
    // ends with the time-out message.
    EXPECT_EQ(error(), q("Authorization timed out. Please try again."));
    EXPECT_EQ(forging.exchanges(), 0);
    EXPECT_TRUE(section->record().oauth2AccessToken.empty());
    EXPECT_FALSE(answers("127.0.0.1", port)) << "the listener closes at the time-out";
}

TEST_F(OAuth2AuthSectionTest, AnEditorThatGoesWhileTheBrowserIsOutClosesItsListener) {
    testkit::FakeAuthorizationServer provider;
    provider.start();
    const int port = freePort();
    OAuth2TokenServices services;
    // Atomic because the flow may set it from a worker while the test's event loop reads it.
    std::atomic<bool> browserOpened{false};
    services.openBrowser = [&](const std::string&) {
        browserOpened = true;
        return true;  // the user never comes back
    };
    make(browserGrant("pkce", provider, port), services);
    section->primaryButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return browserOpened.load(); }, 10000));
    // The listener is already open when the browser is sent off. This stray request to the root is
    // answered without ending the flow, as the button's text shows next.
    EXPECT_TRUE(answers("127.0.0.1", port));
    EXPECT_EQ(section->primaryButton()->props().text, q("Requesting..."));
    delete section;
    section = nullptr;
    // The worker is waited for before the last probe, so that its listener has had the time to
    // close. It also means that nothing uses the captured local flag after the test returns.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(answers("127.0.0.1", port));
}

}  // namespace
}  // namespace tolvo::testing
