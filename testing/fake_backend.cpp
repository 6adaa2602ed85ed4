/*
 * Serves a scriptable HTTP backend whose requests all enter through dispatch(). That records the
 * request, tries the scripted stalls and answers, and only then lets serve() pick a route, the
 * newest first. mutex_ guards the tables and logs and is released before handlers and hooks run,
 * because they may call back into locking methods. handling_ is held shared while a handler runs
 * and exclusively when a Scope removes its routes. Accounts, token digests and codes can be
 * written out with saveState() and restored with loadState().
 */
#include "testing/fake_backend.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <thread>

namespace tolvo::testkit {

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// The result has two characters per byte: 16 bytes give a 32-character salt, 32 bytes a
// 64-character token.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) throw std::runtime_error("no random bytes");
    return hex(buffer.data(), bytes);
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return hex(digest, sizeof digest);
}

// The salt goes in as its hex text, not decoded. Changing that, the iteration count or the output
// length would make the hashes in saved states stop matching.
std::string passwordDigest(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 10000,
                          EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return hex(out, sizeof out);
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// An account without a password has an empty hash and matches nothing, not even an empty password.
bool FakeUser::hasPassword(const std::string& password) const {
    return !passwordHash.empty() && passwordDigest(password, passwordSalt) == passwordHash;
}

// Each call draws a new salt, so setting the same password twice stores different hashes. An empty
// password removes both values.
void FakeUser::setPassword(const std::string& password) {
    if (password.empty()) {
        passwordSalt.clear();
        passwordHash.clear();
        return;
    }
    passwordSalt = randomHex(16);
    passwordHash = passwordDigest(password, passwordSalt);
}

nlohmann::json FakeUser::toJson() const {
    return {{"id", id},
            {"email", email},
            {"full_name", fullName},
            {"email_verified", emailVerified},
            {"is_active", isActive},
            {"created_at", createdAt},
            {"updated_at", createdAt}};
}

FakeBackend::FakeBackend(int port) {
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    auto& s = http();
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    s.Options(".*", handler);
    // A held or stalled request occupies its worker until it continues; the other workers of the
    // pool keep serving meanwhile.
    s.new_task_queue = [] { return new httplib::ThreadPool(16); };
    installAccountRoutes();
    installHostedSignInRoutes();
    // Comes last, so that the routes and the pool factory are in place before the first request.
    start("127.0.0.1", port);
}

FakeBackend::~FakeBackend() {
    releaseHeld();  // the server waits for its handlers when it stops
    // Stopped here rather than left to the base class, whose destructor runs after the members the
    // handlers use are gone.
    stop();
}

void FakeBackend::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        // Stays true until the next holdNext(), so one call lets go of all requests waiting at
        // that moment.
        released_ = true;
    }
    releasedChanged_.notify_all();
}

void FakeBackend::waitUntilReleased() {
    std::unique_lock lock(mutex_);
    // A safety net only: a client that never gives up fails its test instead of hanging it.
    releasedChanged_.wait_for(lock, std::chrono::minutes(2), [this] { return released_; });
}

std::vector<RecordedRequest> FakeBackend::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void FakeBackend::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

// The pattern must match the whole path, without the query. A later route hides an earlier one for
// the same method and path.
void FakeBackend::route(const std::string& method, const std::string& pathPattern, Handler handler, bool needsAuth) {
    std::lock_guard lock(mutex_);
    routes_.push_back(Route{method, std::regex(pathPattern), std::move(handler), needsAuth});
}

// Remembers only how many routes and user hooks exist; the destructor cuts both lists back to
// these lengths.
FakeBackend::Scope::Scope(FakeBackend& backend) : backend_(backend) {
    std::lock_guard lock(backend_.mutex_);
    routes_ = backend_.routes_.size();
    userHooks_ = backend_.userAdded_.size();
}

FakeBackend::Scope::~Scope() {
    // Waits for running handlers, which may use objects the routes captured. handling_ is taken
    // before mutex_, the same order as in serve(). A handler must not end a Scope itself, since it
    // would wait for its own shared lock.
    std::unique_lock running(backend_.handling_);
    std::lock_guard lock(backend_.mutex_);
    // With 10 routes at the start and 3 added, the last 3 go, whoever added them. The comparison
    // keeps resize() from growing a list that is already shorter.
    if (backend_.routes_.size() > routes_) backend_.routes_.resize(routes_);
    if (backend_.userAdded_.size() > userHooks_) backend_.userAdded_.resize(userHooks_);
}

// Answers are used in the order they were scripted: with times at 2 the first two matching
// requests get this one and the third moves on. A value below 1 still gives one answer.
void FakeBackend::respondWith(const std::string& method, const std::string& pathPattern, int status,
                              nlohmann::json body, int times) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(Scripted{method, std::regex(pathPattern), status, std::move(body), times});
}

void FakeBackend::stallNext(const std::string& method, const std::string& pathPattern,
                            std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // The status 0 and null body are placeholders that are never sent, because onlyDelay keeps
    // this entry out of the answer pass.
    Scripted s{method, std::regex(pathPattern), 0, nullptr, 1};
    s.delay = delay;
    s.onlyDelay = true;
    scripted_.push_back(std::move(s));
}

void FakeBackend::holdNext(const std::string& method, const std::string& pathPattern) {
    std::lock_guard lock(mutex_);
    Scripted s{method, std::regex(pathPattern), 0, nullptr, 1};
    s.onlyDelay = true;
    s.held = true;
    // Reset under the same lock that adds the entry, so no request can take the hold while an
    // older release still counts.
    released_ = false;
    scripted_.push_back(std::move(s));
}

void FakeBackend::sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void FakeBackend::sendError(httplib::Response& res, int status, const std::string& error, const std::string& code) {
    nlohmann::json body{{"success", false}, {"error", error}};
    if (!code.empty()) body["code"] = code;
    sendJson(res, status, body);
}

// Looks for at most one stall and then one answer, so both can be set for the same request. After
// a stall with no scripted answer it returns false and the normal route replies late.
bool FakeBackend::answerScripted(const httplib::Request& req, httplib::Response& res) {
    const auto takeFirst = [&](bool stall) -> std::optional<Scripted> {
        std::lock_guard lock(mutex_);
        for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
            if (it->onlyDelay != stall || it->method != req.method || !std::regex_match(req.path, it->pattern))
                continue;
            // Copied before the entry may be erased. The copy also lets the lock go before the
            // wait, which takes mutex_ again and would otherwise block.
            Scripted hit = *it;
            if (--it->remaining <= 0) scripted_.erase(it);
            return hit;
        }
        return std::nullopt;
    };
    if (const auto stall = takeFirst(true)) {
        if (stall->held) {
            waitUntilReleased();
        } else {
            std::this_thread::sleep_for(stall->delay);
        }
    }
    const auto hit = takeFirst(false);
    if (!hit) return false;
    // A string body is sent as plain text, null sends no body, and other values are sent as JSON.
    if (hit->body.is_string())
        res.set_content(hit->body.get<std::string>(), "text/plain");
    else if (!hit->body.is_null())
        res.set_content(hit->body.dump(), "application/json");
    res.status = hit->status;
    return true;
}

void FakeBackend::dispatch(const httplib::Request& req, httplib::Response& res) {
    {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        const auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.headers = req.headers;
        r.body = req.body;
        r.remoteAddr = req.remote_addr;
        // Logged before any stall or handler, so a test can see a request that is still being
        // held.
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(r));
    }
    // A scripted answer bypasses the routes and also the change hook below.
    if (answerScripted(req, res)) return;
    serve(req, res);
    if (req.method == "GET" || req.method == "HEAD") return;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs unlocked; a hook that calls saveState() would deadlock otherwise.
        // It runs after refused writes too, as the status is not looked at.
        hook = afterChange_;
    }
    if (hook) hook();
}

void FakeBackend::serve(const httplib::Request& req, httplib::Response& res) {
    // Held until the handler has returned: the routes' helpers wait for it before they go.
    std::shared_lock running(handling_);
    std::vector<Route> routes;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so a handler may add routes without disturbing this loop. The copy is
        // made under handling_, so a Scope that has finished leaves no request using its routes.
        routes = routes_;
    }
    // Goes backwards so that the latest registration wins. The first match is final, even if it
    // ends in a 401.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        std::smatch match;
        // The match holds iterators into this string, so it has to outlive the handler call; the
        // request's own path does.
        const std::string& path = req.path;
        if (it->method != req.method || !std::regex_match(path, match, it->pattern)) continue;
        // Parses without throwing: an empty or malformed body reaches the handler as null JSON.
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        Call call{req, res, match, std::nullopt, body.is_discarded() ? nlohmann::json() : body};
        if (it->needsAuth) {
            call.userId = userOfBearer(req);
            if (!call.userId) {
                sendError(res, 401, "Invalid or expired token", "UNAUTHORIZED");
                return;
            }
        }
        it->handler(*this, call);
        return;
    }
    sendError(res, 404, "Not found");
}

FakeUser FakeBackend::addUser(const std::string& email, const std::string& password, const std::string& fullName,
                              bool emailVerified) {
    FakeUser u;
    std::vector<std::function<void(const FakeUser&)>> hooks;
    {
        std::lock_guard lock(mutex_);
        u.id = nextUserId_++;
        u.email = email;
        u.setPassword(password);
        u.fullName = fullName;
        u.emailVerified = emailVerified;
        // Adding an email that is already present replaces the account under a new id.
        users_[email] = u;
        hooks = userAdded_;
    }
    // Called after the unlock, so a hook may use the backend's locking methods.
    for (const auto& hook : hooks) hook(u);
    return u;
}

void FakeBackend::whenUserAdded(std::function<void(const FakeUser&)> hook) {
    std::lock_guard lock(mutex_);
    userAdded_.push_back(std::move(hook));
}

// There is one such hook and a new one replaces it, unlike the user hooks, which add up.
void FakeBackend::whenCodeMailed(
    std::function<void(const std::string& kind, const std::string& email, const std::string& code)> hook) {
    std::lock_guard lock(mutex_);
    codeMailed_ = std::move(hook);
}

void FakeBackend::mailed(const std::string& kind, const std::string& email, const std::string& code) {
    std::function<void(const std::string&, const std::string&, const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = codeMailed_;
    }
    if (hook) hook(kind, email, code);
}

void FakeBackend::setPersonalWorkspaceMaker(std::function<nlohmann::json(const FakeUser&)> maker) {
    std::lock_guard lock(mutex_);
    personalWorkspace_ = std::move(maker);
}

nlohmann::json FakeBackend::personalWorkspaceFor(const FakeUser& user) {
    std::function<nlohmann::json(const FakeUser&)> maker;
    {
        std::lock_guard lock(mutex_);
        maker = personalWorkspace_;
    }
    if (maker) return maker(user);
    // Without a maker the id is derived from the user, so user 7 gets workspace 5007.
    return {{"id", 5000 + user.id}, {"name", "Personal"}, {"created_at", user.createdAt}};
}

void FakeBackend::afterChange(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    afterChange_ = std::move(hook);
}

namespace {

nlohmann::json stringMap(const std::map<std::string, std::string>& map) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : map) out[key] = value;
    return out;
}

template <class T>
void readMap(const nlohmann::json& in, std::map<std::string, T>& map) {
    // Clearing first means that a value other than an object leaves the map empty instead of
    // keeping old entries. An element of the wrong type makes get() throw.
    map.clear();
    if (!in.is_object()) return;
    for (const auto& [key, value] : in.items()) map[key] = value.template get<T>();
}

}  // namespace

// Holds the lock throughout, so users and grants belong to the same moment. Access and refresh
// tokens appear only as digests, while the codes are written as plain text. Routes, scripted
// answers and the request log are not part of the state.
nlohmann::json FakeBackend::saveState() const {
    std::lock_guard lock(mutex_);
    nlohmann::json users = nlohmann::json::array();
    for (const auto& [email, u] : users_)
        users.push_back({{"id", u.id},
                         {"email", u.email},
                         {"password_salt", u.passwordSalt},
                         {"password_hash", u.passwordHash},
                         {"full_name", u.fullName},
                         {"email_verified", u.emailVerified},
                         {"is_active", u.isActive},
                         {"created_at", u.createdAt}});
    nlohmann::json access = nlohmann::json::object(), refresh = nlohmann::json::object();
    for (const auto& [digest, grant] : accessTokens_)
        access[digest] = {{"user_id", grant.userId}, {"expires_at", grant.expiresAt}};
    for (const auto& [digest, grant] : refreshTokens_)
        refresh[digest] = {{"user_id", grant.userId}, {"access_digest", grant.accessDigest}};
    return {{"next_user_id", nextUserId_},
            {"users", users},
            {"access_tokens", access},
            {"refresh_tokens", refresh},
            {"magic_codes", stringMap(magicCodes_)},
            {"verification_codes", stringMap(verificationCodes_)},
            {"reset_codes", stringMap(resetCodes_)},
            {"pending_sign_ups", stringMap(pendingSignUps_)},
            {"last_pending_auth_token", lastPendingAuthToken_}};
}

// Replaces the accounts, grants and codes rather than merging them; only next_user_id keeps its
// current value when the state lacks one.
void FakeBackend::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    nextUserId_ = state.value("next_user_id", nextUserId_);
    users_.clear();
    for (const auto& u : state.value("users", nlohmann::json::array())) {
        FakeUser user;
        // The id and email are required, and at() throws without them; the other fields have
        // defaults.
        user.id = u.at("id").get<std::int64_t>();
        user.email = u.at("email").get<std::string>();
        user.passwordSalt = u.value("password_salt", "");
        user.passwordHash = u.value("password_hash", "");
        // A state may give a plain password, which is hashed here and takes precedence over a
        // stored salt and hash.
        if (u.contains("password") && u["password"].is_string()) user.setPassword(u["password"].get<std::string>());
        user.fullName = u.value("full_name", "");
        user.emailVerified = u.value("email_verified", true);
        user.isActive = u.value("is_active", true);
        user.createdAt = u.value("created_at", user.createdAt);
        users_[user.email] = user;
    }
    // Grants of a state written before tokens were kept as digests are dropped: those sessions
    // sign in again.
    accessTokens_.clear();
    refreshTokens_.clear();
    // Named because items() only refers to the object; called on the temporary itself, it could
    // outlive it during the loop. A grant without expires_at gets 0 and so counts as expired.
    const auto access = state.value("access_tokens", nlohmann::json::object());
    for (const auto& [digest, grant] : access.items())
        if (grant.is_object())
            accessTokens_[digest] = {grant.value("user_id", std::int64_t{0}),
                                     grant.value("expires_at", std::int64_t{0})};
    const auto refresh = state.value("refresh_tokens", nlohmann::json::object());
    for (const auto& [digest, grant] : refresh.items())
        if (grant.is_object())
            refreshTokens_[digest] = {grant.value("user_id", std::int64_t{0}), grant.value("access_digest", "")};
    readMap(state.value("magic_codes", nlohmann::json::object()), magicCodes_);
    readMap(state.value("verification_codes", nlohmann::json::object()), verificationCodes_);
    readMap(state.value("reset_codes", nlohmann::json::object()), resetCodes_);
    readMap(state.value("pending_sign_ups", nlohmann::json::object()), pendingSignUps_);
    lastPendingAuthToken_ = state.value("last_pending_auth_token", "");
}

std::optional<FakeUser> FakeBackend::user(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = users_.find(email);
    if (it == users_.end()) return std::nullopt;
    return it->second;
}

// Users are keyed by email, so finding an id means scanning them.
std::optional<FakeUser> FakeBackend::userById(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [email, u] : users_)
        if (u.id == id) return u;
    return std::nullopt;
}

bool FakeBackend::passwordMatches(const std::string& email, const std::string& password) const {
    // Checks a copy, so the slow hash runs without holding mutex_.
    const auto u = user(email);
    return u && u->hasPassword(password);
}

std::string FakeBackend::randomToken() {
    return randomHex(32);
}

// Only digests are stored, so the returned value is the one chance to learn the tokens. The
// refresh entry keeps the digest of its access token, which lets useRefreshToken() end both.
FakeTokens FakeBackend::issueTokens(std::int64_t userId) {
    FakeTokens t{randomToken(), randomToken(), userId};
    const auto accessDigest = sha256Hex(t.accessToken);
    std::lock_guard lock(mutex_);
    accessTokens_[accessDigest] = {userId, nowSeconds() + accessTokenLifetime.count()};
    refreshTokens_[sha256Hex(t.refreshToken)] = {userId, accessDigest};
    return t;
}

// Works once per token: the first use removes it with its access token, a second returns nothing.
// Unknown tokens count in refreshCount_ too. No new tokens are issued here.
std::optional<std::int64_t> FakeBackend::useRefreshToken(const std::string& refreshToken) {
    std::lock_guard lock(mutex_);
    ++refreshCount_;
    const auto it = refreshTokens_.find(sha256Hex(refreshToken));
    if (it == refreshTokens_.end()) return std::nullopt;
    // Copied first, because erasing the entry invalidates the iterator.
    const auto grant = it->second;
    refreshTokens_.erase(it);
    accessTokens_.erase(grant.accessDigest);
    return grant.userId;
}

void FakeBackend::endSessionsOf(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    std::erase_if(accessTokens_, [&](const auto& e) { return e.second.userId == userId; });
    std::erase_if(refreshTokens_, [&](const auto& e) { return e.second.userId == userId; });
}

// Refresh tokens stay, so a client can still recover through a refresh; revokeRefreshTokens()
// closes that way and leaves access tokens alone.
void FakeBackend::expireAccessTokens() {
    std::lock_guard lock(mutex_);
    accessTokens_.clear();
}

void FakeBackend::revokeRefreshTokens() {
    std::lock_guard lock(mutex_);
    refreshTokens_.clear();
}

int FakeBackend::refreshCount() const {
    std::lock_guard lock(mutex_);
    return refreshCount_;
}

std::optional<std::int64_t> FakeBackend::userOfBearer(const httplib::Request& request) const {
    const auto header = request.get_header_value("Authorization");
    if (!header.starts_with("Bearer ")) return std::nullopt;
    // Skips the seven characters of "Bearer ", then hashes, since the table is keyed by digest.
    const auto digest = sha256Hex(header.substr(7));
    std::lock_guard lock(mutex_);
    const auto it = accessTokens_.find(digest);
    // The end is exclusive: a token issued at second 1000 for 60 seconds works at 1059 and is
    // refused at 1060.
    if (it == accessTokens_.end() || it->second.expiresAt <= nowSeconds()) return std::nullopt;
    return it->second.userId;
}

std::optional<std::string> FakeBackend::lastMagicCode(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = magicCodes_.find(email);
    if (it == magicCodes_.end()) return std::nullopt;
    return it->second;
}

// Keyed by the pending sign-in's token, whereas the magic and reset codes are keyed by email.
std::optional<std::string> FakeBackend::lastVerificationCode(const std::string& pendingAuthToken) const {
    std::lock_guard lock(mutex_);
    const auto it = verificationCodes_.find(pendingAuthToken);
    if (it == verificationCodes_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakeBackend::lastResetCode(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = resetCodes_.find(email);
    if (it == resetCodes_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakeBackend::lastPendingAuthToken() const {
    std::lock_guard lock(mutex_);
    if (lastPendingAuthToken_.empty()) return std::nullopt;
    return lastPendingAuthToken_;
}

std::vector<RecordedRequest> FakeBackend::requestsTo(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> out;
    // received() returns a copy, so moving entries out of it leaves the log intact. The path is
    // compared exactly, not as a pattern.
    for (auto& r : received())
        if (r.method == method && r.path == path) out.push_back(std::move(r));
    return out;
}

// Must be called without mutex_, which both helpers take. Each call opens another session and
// leaves earlier ones valid; an unknown id gives a null user but still gets tokens.
nlohmann::json FakeBackend::sessionData(std::int64_t userId) {
    const auto u = userById(userId);
    const auto tokens = issueTokens(userId);
    return {{"user", u ? u->toJson() : nlohmann::json()},
            {"access_token", tokens.accessToken},
            {"refresh_token", tokens.refreshToken},
            {"expires_in", accessTokenLifetime.count()}};
}

// On false the 403 is already written, so the handler should just return. Without an access check
// or a signed-in user it admits the call. A viewer passes with write false and is refused with
// write true.
bool admitted(const WorkspaceAccess& access, FakeBackend::Call& call, std::int64_t workspaceId, bool write) {
    if (!access || !call.userId) return true;
    const auto role = access(workspaceId, *call.userId);
    if (!role) {
        FakeBackend::sendError(call.response, 403, "You do not have access to this workspace", "FORBIDDEN");
        return false;
    }
    if (write && *role == "viewer") {
        FakeBackend::sendError(call.response, 403, "Viewers cannot push changes", "FORBIDDEN");
        return false;
    }
    return true;
}

}  // namespace tolvo::testkit
