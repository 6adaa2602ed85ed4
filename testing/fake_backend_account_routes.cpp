// The account endpoints of the fake backend: "/api/v0/auth/..." and the
// hosted sign-in service's "/api/v0/auth/workos/...".
#include <random>

#include "testing/fake_backend.h"

namespace tolvo::testkit {

namespace {

// Gives an empty string when the body is null or not an object, or when the key is absent or holds
// another type, so handlers test one case for all of these. `contains` has to come before
// `body[key]`: on a const json, indexing a missing key is not allowed and adds nothing.
std::string text(const nlohmann::json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
    return body[key].get<std::string>();
}

// The sum stays within 100000 to 999999, so a code has six digits and no leading zero to lose: a
// draw of 1234567 leaves 334567 after the modulo and gives "434567".
std::string sixDigits() {
    static std::mt19937 rng(std::random_device{}());
    return std::to_string(100000 + rng() % 900000);
}

nlohmann::json message(const std::string& m) {
    return FakeBackend::envelope({{"message", m}});
}

}  // namespace

// The handlers capture nothing and reach the backend through their first argument. Being written
// inside a member function, they may also use its private maps, and must then hold `mutex_`
// themselves. A final `true` marks a route that needs auth; only there is `c.userId` certain to be
// set, so only those handlers dereference it unchecked.
void FakeBackend::installAccountRoutes() {
    using C = Call;
    route("POST", "/api/v0/auth/login", [](FakeBackend& b, C& c) {
        const auto u = b.user(text(c.body, "email"));
        // An unknown address and a wrong password get the same answer, so a client can't tell the
        // two apart. `!u` is tested first because `u` is empty for an unknown address.
        if (!u || !u->hasPassword(text(c.body, "password")))
            return sendError(c.response, 401, "Invalid credentials", "INVALID_CREDENTIALS");
        sendJson(c.response, 200, envelope(b.sessionData(u->id)));
    });
    route("POST", "/api/v0/auth/register", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        if (b.user(email)) return sendError(c.response, 409, "User with this email already exists", "ACCOUNT_EXISTS");
        // The account starts with its e-mail unverified, yet the answer below already carries a
        // session. The hosted register route differs: it hands out no tokens until the code is
        // confirmed.
        const auto u = b.addUser(email, text(c.body, "password"), text(c.body, "full_name"), false);
        auto data = b.sessionData(u.id);
        data["personal_workspace"] = b.personalWorkspaceFor(u);
        sendJson(c.response, 201, envelope(data));
    });
    route("POST", "/api/v0/auth/refresh", [](FakeBackend& b, C& c) {
        // Refresh tokens rotate: the one used and the access token issued with it end here.
        const auto userId = b.useRefreshToken(text(c.body, "refresh_token"));
        if (!userId) return sendError(c.response, 401, "Invalid refresh token", "UNAUTHORIZED");
        // The new pair is issued only after the old one has been used up, so sending the same
        // refresh token a second time ends in the 401 above.
        const auto t = b.issueTokens(*userId);
        sendJson(c.response, 200,
                 envelope({{"access_token", t.accessToken},
                           {"refresh_token", t.refreshToken},
                           {"expires_in", accessTokenLifetime.count()}}));
    });
    route(
        "POST", "/api/v0/auth/logout",
        [](FakeBackend& b, C& c) {
            // Works by user, not by the token presented, so a logout on one client also ends the
            // user's sessions on others.
            b.endSessionsOf(*c.userId);
            sendJson(c.response, 200, message("Logged out successfully"));
        },
        true);
    route(
        "GET", "/api/v0/auth/me",
        [](FakeBackend& b, C& c) {
            const auto u = b.userById(*c.userId);
            // A live token proves only that it was issued for this id; the account itself is
            // looked up separately and may not be found.
            if (!u) return sendError(c.response, 404, "User not found");
            sendJson(c.response, 200, envelope(u->toJson()));
        },
        true);
    route(
        "PUT", "/api/v0/auth/me",
        [](FakeBackend& b, C& c) {
            const auto name = text(c.body, "full_name");
            if (name.empty()) return sendError(c.response, 422, "Full name is required");
            FakeUser updated;
            {
                std::lock_guard lock(b.mutex_);
                // `users_` is keyed by e-mail while the token gives an id, hence the walk over the
                // whole map. The changed user is copied under the lock so that the answer can be
                // built after it is released.
                for (auto& [email, u] : b.users_)
                    if (u.id == *c.userId) {
                        u.fullName = name;
                        updated = u;
                    }
            }
            sendJson(c.response, 200, envelope(updated.toJson()));
        },
        true);
    route(
        "GET", "/api/v0/auth/sessions",
        [](FakeBackend&, C& c) {
            // A single made-up row, filled from the request itself; it does not reflect how many
            // tokens the user holds.
            nlohmann::json session{{"id", 1},
                                   {"user_id", *c.userId},
                                   {"is_current", true},
                                   {"ip_address", c.request.remote_addr},
                                   {"user_agent", c.request.get_header_value("User-Agent")},
                                   {"created_at", "2026-01-01T00:00:00Z"},
                                   {"last_active", "2026-01-01T00:00:00Z"}};
            sendJson(c.response, 200, envelope({{"sessions", nlohmann::json::array({session})}, {"total", 1}}));
        },
        true);
    route("POST", "/api/v0/auth/email/verify", [](FakeBackend& b, C& c) {
        const auto u = b.user(text(c.body, "email"));
        // For a known address any non-empty code is accepted. `verificationCodes_` is not
        // consulted, as it is keyed by pending auth token, which this request does not carry.
        if (!u || text(c.body, "code").empty()) return sendError(c.response, 400, "Invalid verification code");
        sendJson(c.response, 200, envelope({{"message", "Email verified"}, {"user_id", u->id}}));
    });
    route(
        "POST", "/api/v0/auth/email/send-verification",
        [](FakeBackend&, C& c) {
            sendJson(c.response, 200, envelope({{"message", "Verification email sent"}, {"expires_in_seconds", 900}}));
        },
        true);
    // A reset code is "mailed" for a known address (and only then), checked, and used up by the reset.
    route("POST", "/api/v0/auth/verify-code", [](FakeBackend& b, C& c) {
        const auto code = b.lastResetCode(text(c.body, "email"));
        // Checking does not use the code up, so a client can check first and reset afterwards. A
        // wrong code or unknown address is still a 200, with "valid" false.
        const bool valid = code && *code == text(c.body, "code");
        sendJson(c.response, 200, envelope({{"valid", valid}, {"message", valid ? "Code is valid" : "Invalid code"}}));
    });
    route("POST", "/api/v0/auth/password/forgot", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        // Only a known address gets a code, but the answer below is the same either way. Asking
        // again overwrites the earlier code, which then stops working.
        if (b.user(email)) {
            std::string code = sixDigits();
            {
                std::lock_guard lock(b.mutex_);
                b.resetCodes_[email] = code;
            }
            // Called after the lock's block has ended: a hook set with `whenCodeMailed` may call
            // back into the backend, and `mutex_` is not recursive.
            b.mailed("password reset", email, code);
        }
        sendJson(c.response, 200,
                 envelope({{"message", "Password reset code sent"}, {"email", email}, {"expires_in_seconds", 900}}));
    });
    route("POST", "/api/v0/auth/password/reset", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        const auto password = text(c.body, "new_password");
        // Checked before the code is looked at, so a password that is too short does not cost the
        // user the code.
        if (password.size() < 8) return sendError(c.response, 400, "Password must be at least 8 characters");
        {
            // Finding, comparing and erasing happen under one lock, so of two simultaneous resets
            // with the same code only one succeeds.
            std::lock_guard lock(b.mutex_);
            const auto code = b.resetCodes_.find(email);
            if (code == b.resetCodes_.end() || code->second != text(c.body, "code"))
                return sendError(c.response, 400, "Invalid or expired reset code");
            b.resetCodes_.erase(code);
            // `operator[]` would create a missing account; the forgot route stores codes only for
            // addresses it finds in the accounts.
            b.users_[email].setPassword(password);
        }
        sendJson(c.response, 200, message("Password has been reset"));
    });
}

void FakeBackend::installHostedSignInRoutes() {
    using C = Call;
    // Needed only while the patterns are being built, so no handler captures it.
    const std::string base = "/api/v0/auth/workos";
    route("POST", base + "/email/login", [](FakeBackend& b, C& c) {
        const auto u = b.user(text(c.body, "email"));
        if (!u || !u->hasPassword(text(c.body, "password")))
            return sendError(c.response, 401, "Invalid credentials", "INVALID_CREDENTIALS");
        // Comes after the password check, so only a caller who knows the password learns that the
        // account is disabled.
        if (!u->isActive) return sendError(c.response, 403, "This account has been disabled", "ACCOUNT_DISABLED");
        auto data = b.sessionData(u->id);
        data["is_new_user"] = false;
        sendJson(c.response, 200, envelope(data));
    });
    route("POST", base + "/email/register", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        if (b.user(email))
            return sendError(c.response, 409, "An account with this email already exists", "ACCOUNT_EXISTS");
        const auto password = text(c.body, "password");
        if (password.size() < 8)
            return sendError(c.response, 400, "Password must be at least 8 characters", "WEAK_PASSWORD");
        auto name = text(c.body, "first_name");
        if (const auto last = text(c.body, "last_name"); !last.empty()) name += " " + last;
        // The account exists from here on, unverified, so registering the same address again gives
        // 409 even if the code is never entered.
        b.addUser(email, password, name, false);
        const std::string pending = randomToken();
        const std::string code = sixDigits();
        {
            // The address, the code and the latest token are stored together, so another request
            // never sees a pending token that lacks its code.
            std::lock_guard lock(b.mutex_);
            b.pendingSignUps_[pending] = email;
            b.verificationCodes_[pending] = code;
            b.lastPendingAuthToken_ = pending;
        }
        b.mailed("verification", email, code);
        sendJson(c.response, 201,
                 envelope({{"requires_verification", true},
                           {"pending_auth_token", pending},
                           {"email", email},
                           {"message", "Check your email for a verification code"}}));
    });
    route("POST", base + "/email/verify", [](FakeBackend& b, C& c) {
        const auto pending = text(c.body, "pending_auth_token");
        // Stays empty unless token and code both match, and so doubles as the failure flag after
        // the block.
        std::string email;
        {
            std::lock_guard lock(b.mutex_);
            const auto code = b.verificationCodes_.find(pending);
            // A wrong code erases nothing, so the client may try again with the same pending
            // token.
            if (code != b.verificationCodes_.end() && code->second == text(c.body, "code")) {
                // The address must be read before the entry is erased two lines down.
                email = b.pendingSignUps_[pending];
                b.verificationCodes_.erase(code);
                b.pendingSignUps_.erase(pending);
                // Cleared only if it is still this sign-up's token: when A registers, then B, and
                // A verifies first, B's token remains the latest.
                if (b.lastPendingAuthToken_ == pending) b.lastPendingAuthToken_.clear();
                b.users_[email].emailVerified = true;
            }
        }
        if (email.empty()) return sendError(c.response, 400, "Invalid verification code", "INVALID_CODE");
        // Read again after the flag was set, so this copy already counts as verified.
        const auto u = b.user(email);
        auto data = b.sessionData(u->id);
        data["is_new_user"] = true;
        data["personal_workspace"] = b.personalWorkspaceFor(*u);
        sendJson(c.response, 200, envelope(data));
    });
    route("POST", base + "/email/resend-verification", [](FakeBackend& b, C& c) {
        const auto pending = text(c.body, "pending_auth_token");
        const std::string code = sixDigits();
        std::string email;
        {
            std::lock_guard lock(b.mutex_);
            // Tested before indexing, because `operator[]` would insert an empty address for an
            // unknown token. A finished sign-up also lands here, since verifying removes its
            // entry.
            if (!b.pendingSignUps_.contains(pending))
                return sendError(c.response, 400, "Invalid or expired verification session", "INVALID_SESSION");
            // The pending token stays the same and only the code changes, so the code mailed
            // earlier no longer verifies.
            b.verificationCodes_[pending] = code;
            email = b.pendingSignUps_[pending];
        }
        b.mailed("verification", email, code);
        sendJson(c.response, 200, message("Verification email sent"));
    });
    // Makes and mails no code; whatever the address, the answer is the same.
    route("POST", base + "/password/forgot", [](FakeBackend&, C& c) {
        sendJson(c.response, 200,
                 envelope({{"message", "If an account exists, a reset link has been sent"},
                           {"email", text(c.body, "email")},
                           {"expires_in_seconds", 900}}));
    });
    // Answers from the request alone: a non-empty token and a long enough password succeed, and no
    // stored account changes.
    route("POST", base + "/password/reset", [](FakeBackend&, C& c) {
        if (text(c.body, "token").empty())
            return sendError(c.response, 400, "Invalid or expired reset token", "INVALID_SESSION");
        if (text(c.body, "new_password").size() < 8)
            return sendError(c.response, 400, "Password must be at least 8 characters", "WEAK_PASSWORD");
        sendJson(c.response, 200, message("Password has been reset"));
    });
    route("POST", base + "/magic-link/send", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        if (email.empty()) return sendError(c.response, 400, "Email is required", "VALIDATION_ERROR");
        const std::string code = sixDigits();
        {
            std::lock_guard lock(b.mutex_);
            // Stored whether or not the address has an account, because verifying creates a
            // missing one. A newer code replaces the older.
            b.magicCodes_[email] = code;
        }
        b.mailed("sign-in", email, code);
        sendJson(
            c.response, 200,
            envelope(
                {{"message", "Check your email for a sign-in code"}, {"email", email}, {"expires_in_seconds", 600}}));
    });
    route("POST", base + "/magic-link/verify", [](FakeBackend& b, C& c) {
        const auto email = text(c.body, "email");
        bool ok = false;
        {
            std::lock_guard lock(b.mutex_);
            const auto it = b.magicCodes_.find(email);
            if (it != b.magicCodes_.end() && it->second == text(c.body, "code")) {
                ok = true;
                // Erased under the same lock as the comparison, which makes the code single-use; a
                // wrong code leaves the stored one in place.
                b.magicCodes_.erase(it);
            }
        }
        if (!ok) return sendError(c.response, 401, "Invalid or expired code", "INVALID_CODE");
        bool isNew = false;
        auto u = b.user(email);
        if (!u) {
            // First sign-in with this address: the account gets no password or name, and counts as
            // verified because the code was mailed to that address.
            u = b.addUser(email, "", "", true);
            isNew = true;
        }
        auto data = b.sessionData(u->id);
        data["is_new_user"] = isNew;
        sendJson(c.response, 200, envelope(data));
    });
    route("GET", base + "/authorize", [](FakeBackend& b, C& c) {
        const auto provider = c.request.get_param_value("provider");
        const auto state = c.request.get_param_value("state");
        if (provider != "google" && provider != "github")
            return sendError(c.response, 400, "Unknown provider", "VALIDATION_ERROR");
        // Points back at this same server, where the route below plays the provider's page, so the
        // browser flow needs no outside service.
        const auto url = b.baseUrl() + "/fake-idp/authorize?provider=" + provider + "&state=" + state;
        sendJson(c.response, 200, envelope({{"authorization_url", url}, {"state", state}}));
    });
    // The provider's page: signs in (or up) the address given and sends the browser to the app's callback link.
    route("GET", "/fake-idp/authorize", [](FakeBackend& b, C& c) {
        // A test chooses who signs in by adding an "email" parameter to the URL; without one, a
        // fixed address is used, so repeated runs meet the same account.
        const auto email =
            c.request.has_param("email") ? c.request.get_param_value("email") : std::string("browser.user@example.com");
        auto u = b.user(email);
        // Has to be taken before the next line fills `u`, or each sign-in would be reported as an
        // existing user.
        const bool isNew = !u;
        if (!u) u = b.addUser(email, "", "Browser User", true);
        const auto t = b.issueTokens(u->id);
        // Query parameters are strings, so the lifetime is written out here; it must be kept equal
        // to `accessTokenLifetime`. "state" goes back as received so the application can match the
        // callback to its request.
        httplib::Params params{{"access_token", t.accessToken},
                               {"refresh_token", t.refreshToken},
                               {"expires_in", "3600"},
                               {"is_new_user", isNew ? "true" : "false"},
                               {"user_id", std::to_string(u->id)},
                               {"state", c.request.get_param_value("state")}};
        c.response.status = 302;
        // The values are percent-encoded, so a state such as "a&b" travels as "a%26b" and does not
        // split into two parameters.
        c.response.set_header("Location", "tolvo:///auth/callback?" + httplib::detail::params_to_query_str(params));
    });
}

}  // namespace tolvo::testkit
