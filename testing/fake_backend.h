#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// One account the fake backend knows. Its password is kept only as a salted PBKDF2 digest;
// an account made by a sign-in code or a browser sign-in has none.
struct FakeUser {
    std::int64_t id = 0;
    std::string email;
    std::string passwordSalt;  // hex
    std::string passwordHash;  // hex, empty: no password
    std::string fullName;
    bool emailVerified = true;
    bool isActive = true;
    std::string createdAt = "2026-01-01T00:00:00Z";

    nlohmann::json toJson() const;
    bool hasPassword(const std::string& password) const;
    void setPassword(const std::string& password);
};

struct FakeTokens {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t userId = 0;
};

// A stand-in for the product's backend and its hosted sign-in service on
// loopback. Every request is recorded (see LoopbackServer::requests()).
//
// Routing: each request goes to the first match of
//   1. a scripted answer (`respondWith`), used up after its count;
//   2. the route table, newest route first (`route`);
//   3. 404 {"success": false, "error": "Not found"}.
// Routes marked `needsAuth` answer 401 {"success":false,"code":"UNAUTHORIZED",...}
// unless the request carries "Authorization: Bearer <a live access token>".
// Routes may be added at any time, also while the server runs; a file of
// routes of its own (organizations, sync) adds them with one call.
class FakeBackend : public LoopbackServer {
public:
    struct Call {
        const httplib::Request& request;
        httplib::Response& response;
        std::smatch match;                   // groups of the path pattern
        std::optional<std::int64_t> userId;  // the caller, for routes that need auth
        nlohmann::json body;                 // the JSON body, null when none or not JSON
    };
    using Handler = std::function<void(FakeBackend&, Call&)>;

    // Starts serving at once (on `port`, or a free one for 0), with the account routes installed.
    explicit FakeBackend(int port = 0);
    ~FakeBackend();

    void route(const std::string& method, const std::string& pathPattern, Handler handler, bool needsAuth = false);

    // What a helper over this backend installs (routes, hooks for new accounts) refers to the
    // helper, and a request of the application may still arrive after the helper has gone (a
    // test's local helper goes before the application is shut down). The helper holds a Scope as
    // its last member: when it ends, whatever was installed since it began is removed, once no
    // handler is running. Helpers end in the reverse order of their making.
    class Scope {
    public:
        explicit Scope(FakeBackend& backend);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FakeBackend& backend_;
        std::size_t routes_ = 0;
        std::size_t userHooks_ = 0;
    };
    // The next `times` requests matching method and pattern get this answer.
    void respondWith(const std::string& method, const std::string& pathPattern, int status, nlohmann::json body,
                     int times = 1);
    // The next matching request waits this long before its answer.
    void stallNext(const std::string& method, const std::string& pathPattern, std::chrono::milliseconds delay);
    // The next matching request gets no answer until the backend is destroyed or `releaseHeld`
    // is called, so that only the client's own time-out ends it, however slow the machine is.
    void holdNext(const std::string& method, const std::string& pathPattern);
    void releaseHeld();

    // Accounts and tokens.
    FakeUser addUser(const std::string& email, const std::string& password, const std::string& fullName,
                     bool emailVerified = true);
    std::optional<FakeUser> user(const std::string& email) const;
    bool passwordMatches(const std::string& email, const std::string& password) const;
    std::optional<FakeUser> userById(std::int64_t id) const;
    // Runs for every account made from now on (by a test or a sign-up), after it exists.
    void whenUserAdded(std::function<void(const FakeUser&)> hook);
    // Runs for every code the fake "mails" ("verification", "sign-in" or "password reset").
    void whenCodeMailed(
        std::function<void(const std::string& kind, const std::string& email, const std::string& code)> hook);
    // The personal workspace a finished sign-up answers with ("id", "name", "created_at"); by
    // default an id no other route knows.
    void setPersonalWorkspaceMaker(std::function<nlohmann::json(const FakeUser&)> maker);
    nlohmann::json personalWorkspaceFor(const FakeUser& user);
    // Runs after every request that may have changed something (any method but GET and HEAD).
    void afterChange(std::function<void()> hook);

    // Accounts, tokens and pending codes as JSON, and back (a restarted backend keeps its users
    // signed in). Tokens are kept as their SHA-256 digests, so the saved state signs nobody in.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);
    // Fresh random tokens: the access token lives `accessTokenLifetime`, the refresh token until
    // it is used once (its access token ends with it) or the user signs out.
    FakeTokens issueTokens(std::int64_t userId);
    static constexpr std::chrono::seconds accessTokenLifetime{3600};
    // A refresh token's user, with the token and its access token used up; none when unknown.
    std::optional<std::int64_t> useRefreshToken(const std::string& refreshToken);
    void endSessionsOf(std::int64_t userId);
    void expireAccessTokens();   // every access token issued so far now gets 401
    void revokeRefreshTokens();  // every refresh token issued so far is refused
    std::optional<std::int64_t> userOfBearer(const httplib::Request& request) const;
    int refreshCount() const;

    // Magic-link and verification codes the fake "mails".
    std::optional<std::string> lastMagicCode(const std::string& email) const;
    std::optional<std::string> lastVerificationCode(const std::string& pendingAuthToken) const;
    std::optional<std::string> lastPendingAuthToken() const;
    // The password reset code last "mailed" to this address and not yet used.
    std::optional<std::string> lastResetCode(const std::string& email) const;

    // Requests as they arrived, recorded before they are answered (so a
    // client that has its answer always finds its request here).
    std::vector<RecordedRequest> received() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    void clearReceived();

    // 32 random bytes in hex: tokens and other secrets the fake hands out.
    static std::string randomToken();
    static void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
    static void sendError(httplib::Response& res, int status, const std::string& error, const std::string& code = {});
    static nlohmann::json envelope(nlohmann::json data) { return {{"success", true}, {"data", std::move(data)}}; }

    // The sign-in answer data for a user: user, tokens and expiry.
    nlohmann::json sessionData(std::int64_t userId);

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
        bool needsAuth = false;
    };
    struct Scripted {
        std::string method;
        std::regex pattern;
        int status = 200;
        nlohmann::json body;
        int remaining = 1;
        std::chrono::milliseconds delay{0};
        bool onlyDelay = false;
        bool held = false;  // until released; `delay` is ignored
    };

    void dispatch(const httplib::Request& req, httplib::Response& res);
    void serve(const httplib::Request& req, httplib::Response& res);
    bool answerScripted(const httplib::Request& req, httplib::Response& res);
    void installAccountRoutes();
    void installHostedSignInRoutes();

    void waitUntilReleased();

    mutable std::mutex mutex_;
    std::shared_mutex handling_;  // shared while a route's handler runs
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::vector<Route> routes_;
    std::vector<Scripted> scripted_;
    struct AccessGrant {
        std::int64_t userId = 0;
        std::int64_t expiresAt = 0;  // seconds since the epoch
    };
    struct RefreshGrant {
        std::int64_t userId = 0;
        std::string accessDigest;
    };

    std::int64_t nextUserId_ = 1001;
    std::map<std::string, FakeUser> users_;                 // by e-mail
    std::map<std::string, AccessGrant> accessTokens_;       // by the token's digest
    std::map<std::string, RefreshGrant> refreshTokens_;     // by the token's digest
    std::map<std::string, std::string> magicCodes_;         // e-mail -> code
    std::map<std::string, std::string> verificationCodes_;  // pending auth token -> code
    std::map<std::string, std::string> resetCodes_;         // e-mail -> password reset code
    std::map<std::string, std::string> pendingSignUps_;     // pending auth token -> e-mail
    std::string lastPendingAuthToken_;
    int refreshCount_ = 0;
    std::vector<RecordedRequest> received_;
    std::vector<std::function<void(const FakeUser&)>> userAdded_;
    std::function<void(const std::string&, const std::string&, const std::string&)> codeMailed_;
    std::function<nlohmann::json(const FakeUser&)> personalWorkspace_;
    std::function<void()> afterChange_;

    void mailed(const std::string& kind, const std::string& email, const std::string& code);
};

// The caller's role in a workspace as a joined-up backend knows it; none: no access.
using WorkspaceAccess = std::function<std::optional<std::string>(std::int64_t workspaceId, std::int64_t userId)>;
// With a rule: answers 403 itself and gives false when the caller has no role in the workspace,
// or only "viewer" where `write` is asked. Without one, everyone signed in passes.
bool admitted(const WorkspaceAccess& access, FakeBackend::Call& call, std::int64_t workspaceId, bool write);

}  // namespace tolvo::testkit
