// The test backend that the README offers for trying accounts and sync, as a client of its routes
// sees it and as its state file keeps it: credentials only as digests, tokens that cannot be
// guessed and end when they are refreshed, and membership, keys and synced data in step.
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "testing/temp_dir.h"
#include "testing/test_backend.h"

namespace tolvo::testkit {
namespace {

using json = nlohmann::json;

// A request that got no reply leaves status 0 and a null body. A reply whose text is not JSON,
// such as the empty one of a 204, leaves a discarded JSON value instead, so tests of such replies
// look at the status alone.
struct Answer {
    int status = 0;
    json body;
};

// User id 0 with empty tokens stands for a sign-in that was refused, so callers test
// access.empty() before they use the rest.
struct Session {
    std::int64_t userId = 0;
    std::string access, refresh;
};

const std::string kDigest(64, 'd');  // the installation's client-secret digest

// Members are destroyed in reverse order, so the backend goes first, while the list and mutex its
// callback writes to, and the folder holding its state file, still exist. Moving backend above
// them would break that. folder must also stay ahead of stateFile, whose initial value is built
// from it.
struct TestBackendTest : ::testing::Test {
    TempDir folder;
    std::filesystem::path stateFile = folder.path() / "backend.json";
    std::mutex mailMutex;
    std::vector<std::string> mailed;
    std::unique_ptr<TestBackend> backend;

    void SetUp() override { start(); }
    // Serves as both first start and restart. The reset destroys the old backend before the new
    // one is constructed; with the assignment alone, two backends would be open on one state file
    // for a moment.
    void start() {
        backend.reset();
        backend = std::make_unique<TestBackend>(
            TestBackend::Options{.stateFile = stateFile, .say = [this](const std::string& line) {
                                     // The callback may run on another thread than the test's, so
                                     // it takes the same lock as lastCode().
                                     std::lock_guard lock(mailMutex);
                                     mailed.push_back(line);
                                 }});
    }

    // Sends one request over a new connection and waits for the reply. A method other than GET,
    // DELETE or PATCH goes out as POST, and a body given with GET or DELETE is not sent. Each
    // request carries kDigest, the same digest openBundle() derives its key from.
    Answer call(const std::string& method, const std::string& path, const json& body = nullptr,
                const std::string& token = {}) {
        httplib::Client client("127.0.0.1", backend->port());
        httplib::Headers headers{{"X-Client-Secret-Hash", kDigest}};
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        // A null body must become empty text, because dump() would turn it into the four letters
        // "null".
        const auto text = body.is_null() ? std::string() : body.dump();
        httplib::Result result = method == "GET"      ? client.Get(path, headers)
                                 : method == "DELETE" ? client.Delete(path, headers)
                                 : method == "PATCH"  ? client.Patch(path, headers, text, "application/json")
                                                      : client.Post(path, headers, text, "application/json");
        EXPECT_TRUE(result) << method << " " << path;
        if (!result) return {};
        // The last argument turns parse exceptions off, so a reply without JSON reaches the test
        // instead of ending it.
        return {result->status, json::parse(result->body, nullptr, false)};
    }
    // Takes the six digits that end the newest line, so "code 123456" gives "123456". An older
    // code is out of reach once another line has been said. The match points into mailed, and the
    // returned string is copied out of it before the lock is released.
    std::string lastCode() {
        std::lock_guard lock(mailMutex);
        std::smatch found;
        EXPECT_FALSE(mailed.empty());
        if (!mailed.empty() && std::regex_search(mailed.back(), found, std::regex("([0-9]{6})$"))) return found[1];
        return {};
    }
    // Registers, then verifies with the token from the first answer and the code just announced.
    // Two sign-ups must run one after the other, since lastCode() knows only the newest line and
    // cannot tell whose code it is.
    Session signUp(const std::string& email, const std::string& password, const std::string& name) {
        const auto pending = call("POST", "/api/v0/auth/workos/email/register",
                                  {{"email", email}, {"password", password}, {"first_name", name}});
        EXPECT_EQ(pending.status, 201);
        const auto done =
            call("POST", "/api/v0/auth/workos/email/verify",
                 {{"code", lastCode()}, {"pending_auth_token", pending.body["data"].value("pending_auth_token", "")}});
        EXPECT_EQ(done.status, 200) << done.body.dump();
        const auto& data = done.body["data"];
        return {data["user"].value("id", std::int64_t{0}), data.value("access_token", ""),
                data.value("refresh_token", "")};
    }
    // Any status but 200 gives an empty Session and no test failure, which lets a test expect a
    // refusal as easily as a success.
    Session signIn(const std::string& email, const std::string& password) {
        const auto done = call("POST", "/api/v0/auth/workos/email/login", {{"email", email}, {"password", password}});
        if (done.status != 200) return {};
        const auto& data = done.body["data"];
        return {data["user"].value("id", std::int64_t{0}), data.value("access_token", ""),
                data.value("refresh_token", "")};
    }
    // Reads the file anew on each call, so the text shows what the backend has written up to now.
    // A file that cannot be opened gives an empty string.
    std::string state() const {
        std::ifstream in(stateFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The ids of the workspaces listed to the session, with their roles.
    std::map<std::int64_t, std::string> listed(const Session& s, std::optional<std::int64_t> org) {
        // With an org the list is the one under that org's route, without one it is the caller's
        // general list. An answer that has data but no workspaces gives an empty map.
        const auto answer =
            call("GET", org ? "/api/v0/org/" + std::to_string(*org) + "/workspaces" : "/api/v0/workspaces", nullptr,
                 s.access);
        std::map<std::int64_t, std::string> out;
        for (const auto& w : answer.body["data"].value("workspaces", json::array()))
            out[w.value("id", std::int64_t{0})] = w.value("my_role", "");
        return out;
    }
};

// Opens a delivered key bundle as the application does: AES-256-GCM under the transport key.
json openBundle(const std::string& sealed, const Session& s, std::int64_t workspaceId) {
    // Four characters of base64 decode to three bytes, so a buffer as long as the text is more
    // than large enough.
    std::vector<unsigned char> bytes(sealed.size());
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(sealed.data()),
                                  static_cast<int>(sealed.size()));
    // The smallest bundle accepted is a 12-byte nonce, one byte of content and a 16-byte tag. This
    // also turns away a missing field, which arrives as an empty string, and the -1 that marks
    // undecodable text.
    if (n < 29) return nullptr;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, which would shift the tag. For 31 sealed bytes
    // the text has 44 characters ending in "==", n is 33, and taking off two gives 31 again.
    for (auto it = sealed.rbegin(); it != sealed.rend() && *it == '='; ++it) --size;
    // The key depends on the access token, the digest, the user and the workspace. The session
    // must therefore be the one whose token fetched the bundle; another sign-in of the same user
    // has a different token.
    const auto key = FakeWorkspaceKeys::transportKey(s.access, kDigest, s.userId, workspaceId);
    // The layout is nonce, ciphertext, tag. Of 31 bytes, 12 and 16 are overhead, so 3 are plain
    // text.
    std::string plain(size - 28, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes.data());
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes.data() + 12,
                      static_cast<int>(size - 28));
    // The tag has to be set before the final call, because that is where GCM compares it. Until
    // then the decrypted text is unverified.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, bytes.data() + size - 16);
    const bool ok = EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Null means that the tag did not match. Content that opened but is not JSON comes back as a
    // discarded value, which is not equal to null.
    return ok ? json::parse(plain, nullptr, false) : json(nullptr);
}

TEST_F(TestBackendTest, TheStateFileKeepsNoPasswordOrTokenAndRefreshedTokensEnd) {
    const auto ada = signUp("ada@example.com", "Password-123!", "Ada");
    const auto again = signIn("ada@example.com", "Password-123!");
    ASSERT_FALSE(again.access.empty());
    // Random, long and each one new.
    for (const auto& token : {ada.access, ada.refresh, again.access, again.refresh})
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
    EXPECT_NE(ada.access, again.access);
    // Looks for the plain text of each secret in the whole file, so it does not matter under which
    // field one might be kept.
    for (const auto& secret : {std::string("Password-123!"), ada.access, ada.refresh, again.access, again.refresh})
        EXPECT_EQ(state().find(secret), std::string::npos) << secret << " is in the state file";
    EXPECT_TRUE(signIn("ada@example.com", "wrong password").access.empty());

    // A refresh ends the refresh token used and the access token issued with it.
    const auto refreshed = call("POST", "/api/v0/auth/refresh", {{"refresh_token", ada.refresh}});
    ASSERT_EQ(refreshed.status, 200);
    const auto fresh = refreshed.body["data"].value("access_token", "");
    EXPECT_EQ(call("GET", "/api/v0/auth/me", nullptr, ada.access).status, 401);
    // Using the same refresh token twice must fail the second time, while the access token from
    // the first use goes on working.
    EXPECT_EQ(call("POST", "/api/v0/auth/refresh", {{"refresh_token", ada.refresh}}).status, 401);
    EXPECT_EQ(call("GET", "/api/v0/auth/me", nullptr, fresh).status, 200);

    // Started again on its state file, it knows the live sessions and the password, and still
    // not the dead ones.
    start();
    EXPECT_EQ(call("GET", "/api/v0/auth/me", nullptr, fresh).status, 200);
    // This token belongs to a second sign-in of the same user. It outlives both the refresh of the
    // first session and the restart, so ending one session leaves the others alone.
    EXPECT_EQ(call("GET", "/api/v0/auth/me", nullptr, again.access).status, 200);
    EXPECT_EQ(call("GET", "/api/v0/auth/me", nullptr, ada.access).status, 401);
    EXPECT_FALSE(signIn("ada@example.com", "Password-123!").access.empty());
}

TEST_F(TestBackendTest, EveryRouteTellsOneEncryptionStateAndDeliversTheKeysSealedForTheCaller) {
    const auto ada = signUp("ada@example.com", "Password-123!", "Ada");
    // Signing up is enough to own one workspace; nothing here creates it.
    const auto workspaces = listed(ada, std::nullopt);
    ASSERT_EQ(workspaces.size(), 1u);
    const auto personal = workspaces.begin()->first;
    const auto id = std::to_string(personal);

    const auto record = call("GET", "/api/v0/workspaces/" + id, nullptr, ada.access);
    EXPECT_EQ(record.body["data"].value("encryption_status", ""), "enabled");
    const auto preflight = call("GET", "/api/v0/workspaces/" + id + "/sync/preflight", nullptr, ada.access);
    // Compares the whole object, so an added or missing field fails as well as a wrong value.
    EXPECT_EQ(preflight.body["data"]["encryption"], (json{{"enabled", true}, {"current_version", 1}}));
    const auto status = call("GET", "/api/v0/workspaces/" + id + "/encryption-status", nullptr, ada.access);
    EXPECT_EQ(status.body["data"]["key_versions"], json::array({1}));
    EXPECT_EQ(status.body["data"]["encryption_enabled"], true);

    // The same key, opened from every answer that carries one.
    std::vector<json> opened;
    opened.push_back(openBundle(record.body["data"].value("workspace_data", ""), ada, personal));
    const auto pull = call("GET", "/api/v1/workspaces/" + id + "/sync/batch-pull?since=0", nullptr, ada.access);
    opened.push_back(openBundle(pull.body["data"].value("workspace_data", ""), ada, personal));
    const auto envPull = call("GET", "/api/v1/workspaces/" + id + "/sync/env-batch-pull", nullptr, ada.access);
    opened.push_back(openBundle(envPull.body["data"].value("workspace_data", ""), ada, personal));
    const auto hierarchy = call("GET", "/api/v0/collections/hierarchy?workspace_id=" + id, nullptr, ada.access);
    // This answer has workspace_data at its top level, where the others have it under data.
    opened.push_back(openBundle(hierarchy.body.value("workspace_data", ""), ada, personal));
    const auto list = call("GET", "/api/v0/workspaces", nullptr, ada.access);
    // Here the bundles sit in one object keyed by workspace id, written as a string.
    opened.push_back(openBundle(list.body["data"]["workspace_keys"].value(id, ""), ada, personal));
    // Must stop the test on failure: the lines below index into the bundle, which only makes sense
    // for an object.
    ASSERT_TRUE(opened[0].is_object()) << record.body.dump();
    EXPECT_EQ(opened[0]["current_version"], 1);
    EXPECT_TRUE(opened[0]["keys"].contains("v1"));
    // The opened contents are compared, not the sealed texts, since those also depend on the
    // nonce.
    for (const auto& bundle : opened) EXPECT_EQ(bundle, opened[0]);

    // Sealed for Ada: another session cannot open it.
    const auto eve = signUp("eve@example.com", "Password-123!", "Eve");
    // Eve's token and user id lead to another transport key, so the tag check fails and
    // openBundle() gives null.
    EXPECT_EQ(openBundle(record.body["data"].value("workspace_data", ""), eve, personal), nullptr);
}

TEST_F(TestBackendTest, MembershipKeysAndSyncedDataStayInStep) {
    const auto ada = signUp("ada@example.com", "Password-123!", "Ada");
    const auto bob = signUp("bob@example.com", "Password-123!", "Bob");
    const auto org =
        call("POST", "/api/v0/org", {{"name", "Acme"}}, ada.access).body["data"].value("id", std::int64_t{0});
    const auto invitation = call("POST", "/api/v0/org/" + std::to_string(org) + "/invitations",
                                 {{"email", "bob@example.com"}, {"role", "member"}}, ada.access);
    ASSERT_EQ(invitation.status, 201) << invitation.body.dump();
    // Accepting makes Bob a member of the org only. The checks that follow rely on that not being
    // enough to reach the workspace.
    ASSERT_EQ(call("POST", "/api/v0/invitations/" + std::to_string(invitation.body["data"].value("id", 0)) + "/accept",
                   nullptr, bob.access)
                  .status,
              200);
    const auto created = call("POST", "/api/v0/workspaces",
                              {{"name", "Shop API"}, {"owner_org_id", org}, {"workspace_type", "shared"}}, ada.access);
    ASSERT_EQ(created.status, 201);
    const auto shop = created.body["data"].value("id", std::int64_t{0});
    const auto ws = "/api/v0/workspaces/" + std::to_string(shop);
    const auto sync = "/api/v1/workspaces/" + std::to_string(shop) + "/sync";

    // Until Ada lets him in, Bob neither sees the workspace nor reaches its data.
    EXPECT_FALSE(listed(bob, org).contains(shop));
    EXPECT_EQ(call("GET", sync + "/batch-pull?since=0", nullptr, bob.access).status, 403);
    EXPECT_EQ(call("GET", sync + "/env-batch-pull", nullptr, bob.access).status, 403);
    ASSERT_EQ(call("POST", ws + "/members", {{"user_id", bob.userId}, {"role", "editor"}}, ada.access).status, 201);
    // Comparing the whole map shows the role and also that no other workspace of the org is listed
    // to him.
    EXPECT_EQ(listed(bob, org), (std::map<std::int64_t, std::string>{{shop, "editor"}}));
    const json change{{"id", 77},
                      {"entity_type", "collection"},
                      {"operation", "create"},
                      {"data", {{"name", "Orders"}, {"auth_config", "ENC:v2:kv1:a:b:c"}}}};
    // Pushed with Bob's token, so this also shows that an editor may write.
    const auto pushed = call("POST", sync + "/batch-push", {{"changes", json::array({change})}}, bob.access);
    ASSERT_EQ(pushed.status, 200);
    EXPECT_EQ(pushed.body["data"]["results"][0]["status"], "applied");

    // Removed, he loses the workspace everywhere at once.
    ASSERT_EQ(call("DELETE", ws + "/members/" + std::to_string(bob.userId), nullptr, ada.access).status, 204);
    EXPECT_FALSE(listed(bob, org).contains(shop));
    // The workspace's own routes answer 404 to someone outside it, as if it did not exist, while
    // its sync routes answer 403.
    EXPECT_EQ(call("GET", ws, nullptr, bob.access).status, 404);
    EXPECT_EQ(call("GET", sync + "/batch-pull?since=0", nullptr, bob.access).status, 403);
    EXPECT_EQ(call("GET", sync + "/env-batch-pull", nullptr, bob.access).status, 403);
    EXPECT_EQ(call("GET", ws + "/encryption-status", nullptr, bob.access).status, 404);

    // Deleted, the workspace goes with what was synced into it and its keys.
    EXPECT_NE(state().find("Orders"), std::string::npos);
    ASSERT_EQ(call("DELETE", ws, nullptr, ada.access).status, 204);
    EXPECT_EQ(state().find("Orders"), std::string::npos);
    EXPECT_EQ(json::parse(state())["workspace_keys"]["spaces"].count(std::to_string(shop)), 0u);
    EXPECT_FALSE(listed(ada, org).contains(shop));
}

}  // namespace
}  // namespace tolvo::testkit
