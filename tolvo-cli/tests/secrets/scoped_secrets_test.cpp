// Which values a committed file holds in place of secrets, under which names, and how an import
// or a run finds each again in its own scope.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internal/secrets/committed.h"
#include "internal/secrets/scoped_names.h"
#include "internal/secrets/secret_values.h"

namespace tolvo::cli::secrets {
namespace {

using convert::EnvVarExport;
using convert::HeaderExport;
using convert::RequestExport;
using convert::VariableExport;

TEST(ScopedNames, SayWhoseSecretTheyAreAndNeverCollide) {
    const Scope request{ScopeKind::request, 301};
    EXPECT_EQ(scopePrefix({ScopeKind::environment, 7301}), "ENV_7301");
    EXPECT_EQ(scopePrefix({ScopeKind::folder, -3}), "FOLDER_N3");
    EXPECT_EQ(settingName(request, "HEADER", "X-Api-Key"), "REQUEST_301__HEADER__X_API_KEY");
    EXPECT_EQ(settingName(request, "AUTH", "oauth2_clientSecret"), "REQUEST_301__AUTH__OAUTH2_CLIENT_SECRET");
    // Keys that come out alike in one scope are told apart in their byte order, whatever order
    // the rows stand in; other scopes' names never meet them.
    const auto names = variableNames(request, {"api-key", "apiKey", "API_KEY", "token", "", "token"});
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"API_KEY", "REQUEST_301__API_KEY"},
                                                         {"api-key", "REQUEST_301__API_KEY__2"},
                                                         {"apiKey", "REQUEST_301__API_KEY__3"},
                                                         {"token", "REQUEST_301__TOKEN"}}));
    // The rows' order does not matter: the reader of a file finds the same names.
    for (const auto& [key, name] : variableNames(request, {"token", "apiKey", "api-key", "API_KEY"}))
        EXPECT_EQ(name, names.at(key)) << key;
    for (const auto& [key, name] : names) {
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos) << name;
        EXPECT_EQ(scopeOfName(name), request) << name;
    }
    EXPECT_EQ(namePart("$$$"), "VALUE");
    for (const char* other : {"token", "REQUEST_301", "REQUEST_301__", "REQUEST_0301__X", "REQUEST_N0__X",
                              "REQUEST_x__X", "TOKEN_301__X", "dev:token"})
        EXPECT_FALSE(scopeOfName(other).has_value()) << other;
    EXPECT_EQ(scopeOfName("FOLDER_N3__TOKEN"), (Scope{ScopeKind::folder, -3}));
}

// What a committed file keeps of a text: references stay, each stretch of own text goes to the
// sink and comes back whole from the values the sink kept.
TEST(CommittedText, KeepsReferencesAndMovesEveryStretchOfOwnText) {
    const struct {
        const char* value;
        const char* committed;
    } rows[] = {
        {"", ""},
        {"{{token}}", "{{token}}"},
        {"Bearer {{token}}", "Bearer {{token}}"},
        {"s3cret", "{{N}}"},
        {"Bearer s3cret", "Bearer {{N}}"},
        {"Bearer   ", "Bearer   "},
        {"abc{{x}}def", "{{N}}{{x}}{{N__2}}"},
        {"{{x}} {{y}}", "{{x}} {{y}}"},
        {"a {{x}}", "{{N}}{{x}}"},
        {"{{open", "{{N}}"},
    };
    for (const auto& row : rows) {
        SecretSink sink;
        const std::string committed = committedText(row.value, "N", "here", sink);
        EXPECT_EQ(committed, row.committed) << row.value;
        SecretValues values;
        ValueMap kept;
        for (const auto& [name, secret] : sink.kept()) kept[name] = secret.value;
        values.add(kept);
        // Names of the sink that are no scoped names come back through a scope of their own.
        std::string back = committed;
        for (const auto& [name, value] : kept) {
            const auto at = back.find("{{" + name + "}}");
            ASSERT_NE(at, std::string::npos) << name;
            back.replace(at, name.size() + 4, value);
        }
        EXPECT_EQ(back, row.value);
    }
}

RequestExport requestWithEverySecret() {
    RequestExport r;
    r.ID = 301;
    r.Name = "Login";
    r.URL = "https://ann:p%40ss@api.test/login?x=1";
    r.Headers = {{"h1", "X-Api-Key", "key-1", true, false, 0},
                 {"h2", "X-Signature", "sig-2", true, true, 1},
                 {"h3", "Accept", "application/json", true, false, 2},
                 {"h4", "Authorization", "Bearer {{token}}", true, true, 3}};
    r.Parameters = {{"p1", "access_token", "qtok-9", true, false, 0}, {"p2", "page", "2", true, false, 1}};
    r.AuthType = "bearer";
    r.AuthConfigData = R"({"bearerToken":"tok-3","oauth2":{"clientId":"c","clientSecret":"cs-4"}})";
    auto& proxy = r.Transport.proxy;
    proxy.enabled = proxy.authenticate = true;
    proxy.host = "p";
    proxy.port = 8080;
    proxy.username = "u";
    proxy.password = "proxy-5";
    auto& certificate = r.Transport.clientCertificate;
    certificate.enabled = true;
    certificate.certificatePath = "c.pem";
    certificate.passphrase = "phrase-6";
    r.Variables = {{"v1", "token", "tok-7", 0, true, true},
                   {"v2", "apiKey", "key-8", 1, true, false},
                   {"v3", "base", "https://api.test", 2, true, false}};
    return r;
}

TEST(CommittedRequest, HoldsNoSecretAndAnImportGivesEachBack) {
    SecretSink sink;
    const RequestExport given = requestWithEverySecret();
    const RequestExport committed = committedRequest(given, "request \"Login\"", sink);
    EXPECT_EQ(committed.URL, "https://ann:{{REQUEST_301__URL__PASSWORD}}@api.test/login?x=1");
    EXPECT_EQ(committed.Headers[0].Value, "{{REQUEST_301__HEADER__X_API_KEY}}");
    EXPECT_EQ(committed.Headers[1].Value, "{{REQUEST_301__HEADER__X_SIGNATURE}}");
    EXPECT_EQ(committed.Headers[2].Value, "application/json");
    EXPECT_EQ(committed.Headers[3].Value, "Bearer {{token}}");
    EXPECT_EQ(committed.Parameters[0].Value, "{{REQUEST_301__PARAM__ACCESS_TOKEN}}");
    EXPECT_EQ(committed.Parameters[1].Value, "2");
    EXPECT_EQ(committed.Transport.proxy.password, "{{REQUEST_301__PROXY__PASSWORD}}");
    EXPECT_EQ(committed.Transport.clientCertificate.passphrase, "{{REQUEST_301__CERTIFICATE__PASSPHRASE}}");
    EXPECT_EQ(committed.Variables[0].Value, "");
    EXPECT_EQ(committed.Variables[1].Value, "") << "a name the masking hides is a secret too";
    EXPECT_EQ(committed.Variables[2].Value, "https://api.test");
    std::set<std::string> values;
    for (const auto& [name, secret] : sink.kept()) {
        values.insert(secret.value);
        EXPECT_EQ(scopeOfName(name), (Scope{ScopeKind::request, 301})) << name;
        EXPECT_TRUE(secret.place.starts_with("request \"Login\": ")) << secret.place;
    }
    EXPECT_EQ(values, (std::set<std::string>{"p%40ss", "key-1", "sig-2", "tok-3", "cs-4", "proxy-5", "phrase-6",
                                             "tok-7", "key-8", "qtok-9"}));
    EXPECT_EQ(sink.kept().at("REQUEST_301__API_KEY").value, "key-8");

    SecretValues at;
    ValueMap kept;
    for (const auto& [name, secret] : sink.kept()) kept[name] = secret.value;
    at.add(kept);
    RequestExport back = committed;
    restoreRequest(back, "shop", at);
    EXPECT_EQ(back.URL, given.URL);
    EXPECT_EQ(back.Headers, given.Headers);
    EXPECT_EQ(back.Parameters, given.Parameters);
    EXPECT_EQ(back.AuthConfigData, R"({"bearerToken":"tok-3","oauth2":{"clientId":"c","clientSecret":"cs-4"}})");
    EXPECT_EQ(back.Transport, given.Transport);
    EXPECT_EQ(back.Variables, given.Variables);

    // Another request's secrets are not this one's.
    RequestExport other = committed;
    other.ID = 302;
    restoreRequest(other, "shop", at);
    EXPECT_EQ(other.Headers[0].Value, "{{REQUEST_301__HEADER__X_API_KEY}}");
    EXPECT_EQ(other.Variables[0].Value, "");
}

// An environment row of the default type that the masking hides by its name leaves the file.
TEST(CommittedEnvironment, ASecretByTypeOrByNameLeavesTheFile) {
    SecretSink sink;
    const convert::EnvironmentExport e{9,
                                       "Dev",
                                       {{1, "token", "t-1", "secret", true},
                                        {2, "apiKey", "k-2", "default", true},
                                        {3, "host", "dev.test", "default", true},
                                        {4, "authHeader", "{{token}}", "default", true}}};
    const auto committed = committedEnvironment(e, sink);
    EXPECT_EQ(committed.Variables[0].Value, "");
    EXPECT_EQ(committed.Variables[1].Value, "");
    EXPECT_EQ(committed.Variables[1].Type, "default") << "the row keeps its type";
    EXPECT_EQ(committed.Variables[2].Value, "dev.test");
    EXPECT_EQ(committed.Variables[3].Value, "{{token}}") << "a reference holds no secret";
    EXPECT_EQ(sink.kept().size(), 2u);
    EXPECT_EQ(sink.kept().at("ENV_9__TOKEN").value, "t-1");
    EXPECT_EQ(sink.kept().at("ENV_9__API_KEY").place, "environment \"Dev\": variable apiKey");
}

// Directories that earlier versions wrote keep working: a key alone, a key qualified with the
// environment's file or the collection's directory, a setting's name ending with its owner's id.
TEST(SecretValues, ReadTheNamesEarlierVersionsWrote) {
    SecretValues at;
    at.add({{"token", "plain"},
            {"dev:apiKey", "qualified"},
            {"shop:sig", "collection"},
            {"basicPassword_301", "setting"},
            {"shop:X-Signature_301", "header"},
            {"ENV_9__SECRET", "scoped"}});
    EXPECT_EQ(*at.variable("ENV_9__TOKEN", "dev", "token"), "plain");
    EXPECT_EQ(*at.variable("ENV_9__API_KEY", "dev", "apiKey"), "qualified");
    EXPECT_EQ(at.variable("ENV_9__API_KEY", "prod", "apiKey"), nullptr);
    EXPECT_EQ(*at.variable("ENV_9__SECRET", "dev", "secret"), "scoped");
    convert::FolderExport folder;
    folder.ID = 201;
    folder.Variables = {{"v", "sig", "", 0, true, true}};
    restoreFolder(folder, "shop", at);
    EXPECT_EQ(folder.Variables[0].Value, "collection");
    RequestExport r;
    r.ID = 301;
    r.AuthConfigData = R"({"basicPassword":"{{basicPassword_301}}","basicUsername":"{{user_301}}"})";
    r.Headers = {{"h", "X-Signature", "{{X-Signature_301}}", true, true, 0},
                 {"h2", "X-Other", "{{X-Signature_301}}", true, false, 1}};
    restoreRequest(r, "shop", at);
    EXPECT_EQ(r.AuthConfigData, R"({"basicPassword":"setting","basicUsername":"{{user_301}}"})");
    EXPECT_EQ(r.Headers[0].Value, "header");
    EXPECT_EQ(r.Headers[1].Value, "{{X-Signature_301}}") << "earlier versions moved flagged rows only";
}

}  // namespace
}  // namespace tolvo::cli::secrets
