/*
 * Covers sign-in by mailed code and by browser, along with the handling of links that lead back
 * into the app. The browser cases run the whole loop: the use case opens a page, the fake browser
 * reads the redirect from it, and the resulting link goes back to the use case, directly or
 * through the deep link handler. The use case compares the link's state with that of the sign-in
 * it started, so a flow must be started before a link can complete it. The remaining tests check
 * link routing, hand-over between two program starts and the desktop entry.
 */
#include <QUrlQuery>

#include "core/auth/deep_link_handler.h"
#include "core/auth/local_link_source.h"
#include "network/backend/curl_backend_transport.h"
#include "sign_in_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class MagicLinkTest : public SignInFixture {
protected:
    MagicLinkUseCase useCase{workos, tokens, profiles, platform, clock};
};

TEST_F(MagicLinkTest, TheMailedCodeSignsAnUnknownAddressInAsANewUser) {
    const auto flow = useCase.sendMagicLink("new@example.com");
    ASSERT_TRUE(flow.has_value()) << flow.error().toString();
    EXPECT_EQ(flow->expiresInSeconds, 600);
    // Indexing this non-const JSON value gives null for an absent key too, so the check holds
    // whether redirect_uri is null or left out.
    EXPECT_TRUE(nlohmann::json::parse(
                    backend.requestsTo("POST", "/api/v0/auth/workos/magic-link/send").at(0).body)["redirect_uri"]
                    .is_null());
    const auto result = useCase.verifyCode(*backend.lastMagicCode("new@example.com"));
    ASSERT_TRUE(result.has_value()) << result.error().toString();
    // std::get throws if the result holds another alternative, which would fail the test.
    EXPECT_TRUE(std::get<AuthenticatedResult>(*result).isNewUser);
    // A used code ends the flow, whereas a wrong one keeps it, as the next test shows.
    EXPECT_FALSE(useCase.currentFlow().has_value());
    EXPECT_TRUE(tokens.hasTokens());
}

TEST_F(MagicLinkTest, AWrongCodeKeepsTheFlowAndStoresNothing) {
    ASSERT_TRUE(useCase.sendMagicLink("a@example.com").has_value());
    const auto result = useCase.verifyCode("not-it");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().type, WorkOSAuthErrorType::magicLinkInvalid);
    EXPECT_EQ(result.error().message, "Invalid or expired code. Please check and try again.");
    EXPECT_TRUE(useCase.currentFlow().has_value());
    EXPECT_TRUE(nothingStored());
}

TEST_F(MagicLinkTest, ResendWaitsOutTheCooldownAndAnExpiredCodeIsNotSent) {
    EXPECT_EQ(useCase.resendMagicLink().error().message, "No active magic link session.");
    ASSERT_TRUE(useCase.sendMagicLink("a@example.com").has_value());
    // The cooldown lasts 60 seconds from the send: after 25 of them, 35 remain, which is the
    // number in the message.
    clock.advance(25s);
    const auto early = useCase.resendMagicLink();
    EXPECT_EQ(early.error().type, WorkOSAuthErrorType::magicLinkRateLimited);
    EXPECT_EQ(early.error().message, "Please wait 35 seconds before requesting another code.");
    // 25 + 35 reaches 60 exactly, and at that point a resend is already allowed.
    clock.advance(35s);
    ASSERT_TRUE(useCase.resendMagicLink().has_value());
    // Counted from the resend, this is the full 600 second lifetime, and a code of exactly that
    // age counts as expired.
    clock.advance(600s);
    // Drops the send and resend requests, so the empty list below speaks for verifyCode alone.
    backend.clearReceived();
    EXPECT_EQ(useCase.verifyCode("123456").error().type, WorkOSAuthErrorType::magicLinkExpired);
    EXPECT_TRUE(backend.received().empty());
}

// A browser that follows the provider's page to the app's callback link.
struct FakeBrowser : UrlOpener {
    bool canOpen(const QUrl& url) override { return url.scheme() == QStringLiteral("http"); }
    // Just records the page. The test decides when to follow it, through callbackFrom.
    bool open(const QUrl& url) override {
        opened = url;
        return true;
    }
    // Sends a single GET and reads the Location header instead of following it, because the target
    // is an app link that only the program itself can handle. An answer without that header gives
    // an empty URL.
    QUrl callbackFrom(const QUrl& page) {
        BackendRequest r;
        r.method = "GET";
        r.path = page.toString().toStdString();
        r.baseUrl = r.path;
        const auto answer = CurlBackendTransport().perform(r);
        return QUrl(QString::fromStdString(answer->headers.get("Location").value_or("")));
    }
    QUrl opened;
};

// A link source worked by hand. subscribe keeps the handler's callback in deliver, and the test
// calls it to play an incoming link. Until the handler has been initialised deliver is empty, and
// calling it would throw. start stays unset, so there is no link at launch.
struct ManualLinks : LinkSource {
    Result<std::optional<QUrl>> initialLink() override { return start; }
    Result<Subscription> subscribe(std::function<void(const QUrl&)> onLink,
                                   std::function<void(const std::string&)>) override {
        deliver = std::move(onLink);
        return Subscription([] {});
    }
    std::optional<QUrl> start;
    std::function<void(const QUrl&)> deliver;
};

class BrowserSignInTest : public SignInFixture {
protected:
    // The order matters: the session manager takes the browser, and the use case takes the session
    // manager.
    FakeBrowser browser;
    OAuthSessionManager sessionManager{browser};
    OAuthUseCase useCase{workos, sessionManager, api, tokens, profiles, clock};
};

TEST_F(BrowserSignInTest, TheCallbackLinkThroughTheDeepLinkHandlerCompletesTheSignIn) {
    // startOAuthFlow returns an optional error, so no value means that the browser was opened.
    ASSERT_FALSE(useCase.startOAuthFlow(OAuthProvider::github).has_value());
    const auto asked = backend.requestsTo("GET", "/api/v0/auth/workos/authorize").at(0);
    const QUrlQuery query(QString::fromStdString(asked.query));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")).toStdString(), "github");
    // The redirect address travels percent-encoded, so it is decoded fully before the comparison.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).toStdString(),
              "tolvo:///auth/callback");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).size(), 43);

    auto links = std::make_shared<ManualLinks>();
    DeepLinkHandler handler(links);
    // Two layers: the outer optional tells whether the callback ran at all, the inner outcome
    // whether the sign-in worked.
    std::optional<SignInOutcome<WorkOSAuthResult>> outcome;
    handler.setOnAuthCallback([&](const QUrl& link) { outcome = useCase.completeSignIn(link); });
    handler.initialize();
    // The link goes straight through to the callback, so outcome is read without running an event
    // loop. initialize() has to come first, as it sets deliver.
    links->deliver(browser.callbackFrom(browser.opened));
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error().toString();
    EXPECT_EQ(std::get<AuthenticatedResult>(**outcome).user.email, "browser.user@example.com");
    EXPECT_TRUE(tokens.hasTokens());
    EXPECT_TRUE(profiles.getProfile().has_value());
}

TEST_F(BrowserSignInTest, ACallbackWithoutThisSignInsStateIsRefusedAndStoresNothing) {
    ASSERT_FALSE(useCase.startOAuthFlow(OAuthProvider::google).has_value());
    const auto genuine = browser.callbackFrom(browser.opened);
    // "forged" replaces the state, while the empty string stands for a link with no state at all.
    for (const char* state : {"forged", ""}) {
        QUrl forged = genuine;
        QUrlQuery q(forged);
        q.removeAllQueryItems(QStringLiteral("state"));
        if (*state) q.addQueryItem(QStringLiteral("state"), QString::fromUtf8(state));
        forged.setQuery(q);
        // Starts a new sign-in each round, so the refusal is caused by the state and not by the
        // lack of a running flow.
        ASSERT_FALSE(useCase.startOAuthFlow(OAuthProvider::google).has_value());
        const auto result = useCase.completeSignIn(forged);
        ASSERT_FALSE(result.has_value()) << state;
        EXPECT_EQ(result.error().type, WorkOSAuthErrorType::invalidState);
        EXPECT_TRUE(nothingStored());
    }
    // A callback with no sign-in under way is refused too.
    EXPECT_FALSE(useCase.completeSignIn(genuine).has_value());
    EXPECT_TRUE(nothingStored());
}

TEST_F(BrowserSignInTest, TwoFlowsUseTwoStatesAndABrowserThatCannotOpenIsReported) {
    useCase.startOAuthFlow(OAuthProvider::google);
    useCase.startOAuthFlow(OAuthProvider::google);
    const auto calls = backend.requestsTo("GET", "/api/v0/auth/workos/authorize");
    ASSERT_EQ(calls.size(), 2u);
    // Both flows were started with the same argument, so the queries can differ only through
    // something generated per flow.
    EXPECT_NE(calls[0].query, calls[1].query);

    // Refuses at both steps, so the flow ends with an error before any page is shown.
    struct NoBrowser : UrlOpener {
        bool canOpen(const QUrl&) override { return false; }
        bool open(const QUrl&) override { return false; }
    } none;
    OAuthSessionManager noSessions{none};
    OAuthUseCase blocked{workos, noSessions, api, tokens, profiles, clock};
    const auto error = blocked.startOAuthFlow(OAuthProvider::github);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->type, WorkOSAuthErrorType::oauthFailed);
    EXPECT_EQ(error->message, "Unable to open browser for sign in");
}

TEST(DeepLinkRouting, LinksGoWhereTheirRouteTextSays) {
    auto links = std::make_shared<ManualLinks>();
    DeepLinkHandler handler(links);
    std::vector<std::string> callbacks, resets;
    handler.setOnAuthCallback([&](const QUrl& u) { callbacks.push_back(u.toString().toStdString()); });
    auto sub =
        handler.passwordResetStream().subscribe([&](const QUrl& u) { resets.push_back(u.toString().toStdString()); });
    for (const char* link :
         {"tolvo:///auth/callback?access_token=a", "tolvo://auth/callback?access_token=b",
          "TOLVO://reset-password?token=t", "tolvo://password-reset", "tolvo:///auth/settings", "tolvo://auth/settings",
          "tolvo://magic-link?code=1", "https://example.com/callback", "tolvo:///x/callback/reset-password"})
        handler.handleDeepLink(QUrl(QString::fromUtf8(link)));
    // Lets queued deliveries of the reset stream arrive before they are counted.
    drainEvents();
    EXPECT_EQ(callbacks,
              (std::vector<std::string>{"tolvo:///auth/callback?access_token=a", "tolvo://auth/callback?access_token=b",
                                        "tolvo:///auth/settings", "tolvo:///x/callback/reset-password"}));
    // These are reset-password, matched despite the upper-case scheme, and password-reset.
    EXPECT_EQ(resets.size(), 2u);
    handler.initialize();
    // A second call must do no harm and leave the handler initialised.
    handler.initialize();
    EXPECT_TRUE(handler.isInitialized());
}

TEST(LocalLinkSource, ASecondStartHandsItsLinkToTheFirst) {
    // The process id keeps test runs in parallel from answering on each other's name.
    const std::string name = "tolvo-test-links-" + std::to_string(::getpid());
    auto source = std::make_shared<LocalLinkSource>(std::nullopt, name);
    DeepLinkHandler handler(source);
    std::vector<QUrl> got;
    handler.setOnAuthCallback([&](const QUrl& u) { got.push_back(u); });
    handler.initialize();
    ASSERT_TRUE(handler.isInitialized());
    const QUrl link(QStringLiteral("tolvo:///auth/callback?access_token=x&state=s"));
    // The program name and the flag are passed over to find the link.
    EXPECT_EQ(LocalLinkSource::linkInArguments({QStringLiteral("tolvo"), QStringLiteral("--flag"), link.toString()}),
              link);
    // Plays the second program start within the same process. The handler must be initialised by
    // now, so that something is listening under this name.
    ASSERT_TRUE(LocalLinkSource::forwardToRunningInstance(link, name));
    // The link arrives through the event loop, which has to run until the callback has fired.
    // Asserting this protects got[0] below.
    ASSERT_TRUE(runEventLoopUntil([&] { return !got.empty(); }, 5000));
    EXPECT_EQ(got[0], link);
}

TEST(SchemeHandlerEntry, NamesTheSchemeAndTheProgram) {
    testkit::TempDir dir;
    const auto file = writeSchemeHandlerDesktopEntry(dir.path(), "/opt/tolvo/bin/tolvo");
    ASSERT_TRUE(file.has_value());
    const auto text = testkit::readFile(*file);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/tolvo;"), std::string::npos);
    // The program path is quoted so that blanks in it would not split the command, and %u is where
    // the desktop puts the clicked link.
    EXPECT_NE(text.find("Exec=\"/opt/tolvo/bin/tolvo\" %u"), std::string::npos);
}

}  // namespace
}  // namespace tolvo
