#include "testing/fake_backend.h"

#include <thread>

namespace tolvo::testkit {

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
    s.new_task_queue = [] { return new httplib::ThreadPool(16); };
    installAccountRoutes();
    installHostedSignInRoutes();
    start("127.0.0.1", port);
}

FakeBackend::~FakeBackend() {
    releaseHeld();  // the server waits for its handlers when it stops
    stop();
}

void FakeBackend::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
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

void FakeBackend::route(const std::string& method, const std::string& pathPattern, Handler handler, bool needsAuth) {
    std::lock_guard lock(mutex_);
    routes_.push_back(Route{method, std::regex(pathPattern), std::move(handler), needsAuth});
}

void FakeBackend::respondWith(const std::string& method, const std::string& pathPattern, int status,
                              nlohmann::json body, int times) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(Scripted{method, std::regex(pathPattern), status, std::move(body), times});
}

void FakeBackend::stallNext(const std::string& method, const std::string& pathPattern,
                            std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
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

bool FakeBackend::answerScripted(const httplib::Request& req, httplib::Response& res) {
    const auto takeFirst = [&](bool stall) -> std::optional<Scripted> {
        std::lock_guard lock(mutex_);
        for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
            if (it->onlyDelay != stall || it->method != req.method || !std::regex_match(req.path, it->pattern))
                continue;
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
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(r));
    }
    if (answerScripted(req, res)) return;
    serve(req, res);
    if (req.method == "GET" || req.method == "HEAD") return;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = afterChange_;
    }
    if (hook) hook();
}

void FakeBackend::serve(const httplib::Request& req, httplib::Response& res) {
    std::vector<Route> routes;
    {
        std::lock_guard lock(mutex_);
        routes = routes_;
    }
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        std::smatch match;
        const std::string& path = req.path;
        if (it->method != req.method || !std::regex_match(path, match, it->pattern)) continue;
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
        u.password = password;
        u.fullName = fullName;
        u.emailVerified = emailVerified;
        users_[email] = u;
        hooks = userAdded_;
    }
    for (const auto& hook : hooks) hook(u);
    return u;
}

void FakeBackend::whenUserAdded(std::function<void(const FakeUser&)> hook) {
    std::lock_guard lock(mutex_);
    userAdded_.push_back(std::move(hook));
}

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
    map.clear();
    if (!in.is_object()) return;
    for (const auto& [key, value] : in.items()) map[key] = value.template get<T>();
}

}  // namespace

nlohmann::json FakeBackend::saveState() const {
    std::lock_guard lock(mutex_);
    nlohmann::json users = nlohmann::json::array();
    for (const auto& [email, u] : users_)
        users.push_back({{"id", u.id},
                         {"email", u.email},
                         {"password", u.password},
                         {"full_name", u.fullName},
                         {"email_verified", u.emailVerified},
                         {"is_active", u.isActive},
                         {"created_at", u.createdAt}});
    nlohmann::json access = nlohmann::json::object(), refresh = nlohmann::json::object();
    for (const auto& [token, id] : accessTokens_) access[token] = id;
    for (const auto& [token, id] : refreshTokens_) refresh[token] = id;
    return {{"next_user_id", nextUserId_},
            {"next_token_number", nextTokenNumber_},
            {"users", users},
            {"access_tokens", access},
            {"refresh_tokens", refresh},
            {"magic_codes", stringMap(magicCodes_)},
            {"verification_codes", stringMap(verificationCodes_)},
            {"reset_codes", stringMap(resetCodes_)},
            {"pending_sign_ups", stringMap(pendingSignUps_)},
            {"last_pending_auth_token", lastPendingAuthToken_}};
}

void FakeBackend::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    nextUserId_ = state.value("next_user_id", nextUserId_);
    nextTokenNumber_ = state.value("next_token_number", nextTokenNumber_);
    users_.clear();
    for (const auto& u : state.value("users", nlohmann::json::array())) {
        FakeUser user;
        user.id = u.at("id").get<std::int64_t>();
        user.email = u.at("email").get<std::string>();
        user.password = u.value("password", "");
        user.fullName = u.value("full_name", "");
        user.emailVerified = u.value("email_verified", true);
        user.isActive = u.value("is_active", true);
        user.createdAt = u.value("created_at", user.createdAt);
        users_[user.email] = user;
    }
    readMap(state.value("access_tokens", nlohmann::json::object()), accessTokens_);
    readMap(state.value("refresh_tokens", nlohmann::json::object()), refreshTokens_);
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

std::optional<FakeUser> FakeBackend::userById(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [email, u] : users_)
        if (u.id == id) return u;
    return std::nullopt;
}

FakeTokens FakeBackend::issueTokens(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    const auto n = std::to_string(nextTokenNumber_++);
    FakeTokens t{"access-" + n + "-" + std::to_string(userId), "refresh-" + n + "-" + std::to_string(userId), userId};
    accessTokens_[t.accessToken] = userId;
    refreshTokens_[t.refreshToken] = userId;
    return t;
}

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
    std::lock_guard lock(mutex_);
    const auto it = accessTokens_.find(header.substr(7));
    if (it == accessTokens_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> FakeBackend::lastMagicCode(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = magicCodes_.find(email);
    if (it == magicCodes_.end()) return std::nullopt;
    return it->second;
}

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
    for (auto& r : received())
        if (r.method == method && r.path == path) out.push_back(std::move(r));
    return out;
}

nlohmann::json FakeBackend::sessionData(std::int64_t userId) {
    const auto u = userById(userId);
    const auto tokens = issueTokens(userId);
    return {{"user", u ? u->toJson() : nlohmann::json()},
            {"access_token", tokens.accessToken},
            {"refresh_token", tokens.refreshToken},
            {"expires_in", 3600}};
}

}  // namespace tolvo::testkit
