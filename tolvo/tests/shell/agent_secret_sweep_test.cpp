// Every place a user keeps a secret holds a marker of its own. An agent calls every tool the
// server lists, once for each thing of the workspace a tool can be pointed at, reads every
// resource and prompt it lists, against a server that echoes what it gets (its request line,
// headers and body, in its body, a Set-Cookie and a Location); no marker comes back in any form
// a send or an echo gives it, and none is in what the application keeps of those calls (the
// audit log, the log lines it ships). Every export the export dialogs offer and the CI export of
// a preset are run as a user starts them: no file a commit of them takes holds a marker. The
// lists are read from the server and from the dialogs' states: a tool, a resource or a format
// added later is swept without a change here.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <QPointer>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/process_objects.h"
#include "common/text/base64.h"
#include "common/text/hex.h"
#include "common/text/percent.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "log_shipping/loki_logger.h"
#include "model/cookies/http_cookie_model.h"
#include "model/request_settings_model.h"
#include "presentation/bloc/export/export_bloc.h"
#include "presentation/runner/runner_export_bloc.h"
#include "repository/common/entity_ids.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/fake_loki_server.h"
#include "testing/temp_dir.h"
#include "tests/shell/agent_fixture.h"
#include "tests/shell/secret_forms.h"

namespace tolvo::testing {
namespace {

using Json = AgentSession::Json;

// A secret and where the user keeps it.
struct Marker {
    // Names the spot in failure messages, and the test's check of what went out looks markers up
    // by this exact text.
    std::string place;
    // The text as the user would have typed it. formsOf() derives the encoded forms from it, so it
    // must equal what was stored, letter for letter.
    std::string value;
};

// A server that answers every request with the request itself: its line, headers and body as
// the body, and percent-encoded in a cookie it sets and in a Location.
class RequestEcho : public testkit::LoopbackServer {
public:
    // The pattern ".*" takes any path, so the addresses seed() makes up, such as /items/...,
    // /auth/basic or /token, need no handler of their own. A method not registered here would not
    // be echoed.
    RequestEcho() {
        // No status is set, so httplib answers 200 and the Location stays a header to be read, not
        // a redirect a client would follow.
        const auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string seen = req.method + " " + req.target + " " + req.version + "\r\n";
            for (const auto& [name, value] : req.headers) seen += name + ": " + value + "\r\n";
            seen += "\r\n" + req.body;
            // The request text holds line breaks and may hold ";". Raw, a line break cannot stand
            // in a header and a ";" would end the cookie's value. Encoding also puts the secrets
            // before the agent in a second form, next to the plain one in the body.
            res.set_header("Set-Cookie", "echo=" + common::percentEncode(seen) + "; Path=/");
            res.set_header("Location", "http://127.0.0.1/seen?" + common::percentEncode(seen));
            res.set_content(seen, "text/plain");
        };
        http().Get(".*", echo);
        http().Post(".*", echo);
        http().Put(".*", echo);
        http().Patch(".*", echo);
        http().Delete(".*", echo);
        http().Options(".*", echo);
    }
};

// seed() fills these fields once the application serves. After that the ids aim the calls and the
// exports, and the markers are what their results are searched for. The server must be started
// before anything reads its address or port.
struct AgentSecretSweepTest : AgentSession {
    RequestEcho server;
    testkit::FakeLokiServer loki;
    std::vector<Marker> markers;
    std::int64_t environment = 0;
    std::int64_t folder = 0;
    // In order of creation, "Everything" first. A prompt that takes a request gets the front one,
    // so that request should stay the one with the most kinds of secret.
    std::vector<std::int64_t> requests;
    std::int64_t preset = 0;
    // Kept whole next to its id: tools are called with the id, while the CI export takes the
    // record itself.
    RunnerPreset presetRecord;

    // The running number keeps values apart when places begin alike: "environment secret" gives
    // Mk10q/Zx7envWv9Tj and "environment variable secret by its name" gives Mk11q/Zx7envWv9Tj. The
    // marker is recorded as it is made, so a secret seeded through this method is part of the
    // search without another step.
    std::string marker(const std::string& place) {
        // Letters, digits and a "/" (which a URL encodes), unlike any other text of the workspace.
        auto value = "Mk" + std::to_string(markers.size() + 10) + "q/Zx7" + place.substr(0, 3) + "Wv9Tj";
        // A place with a space among its first three characters would put that space into the
        // value, and the marker is to be one unbroken word.
        std::erase_if(value, [](char c) { return c == ' '; });
        markers.push_back({place, value});
        return value;
    }
    // Requests must be made through this method, not through the repository: its list is what
    // tools are called with, what "{placeholder}" URIs expand to and what the preset selects.
    std::int64_t request(const std::string& name, RequestData data, std::int64_t parent) {
        const auto id = app->services().collections->createRequestInCollection(name, parent, data, workspaceId());
        requests.push_back(id);
        return id;
    }

    void seed() {
        // Comes first because baseUrl, the token URL, the URL with a password and the proxy port
        // below are all built from the running server.
        server.start();
        // Agents may not read the markers; neither may anything else this run sends out.
        LokiLogger::reconfigure(loki.pushUrl(), "pw", "user").wait();
        // The two secrets differ in how they can be recognised: envSecret has the type "secret",
        // while apiKey is stored as "default" and has just its name to tell. The braces are
        // evaluated from left to right, so they become markers 10 and 11.
        environment = activeEnvironment({{"baseUrl", server.baseUrl(), "default"},
                                         {"envSecret", marker("environment secret"), "secret"},
                                         {"apiKey", marker("environment variable secret by its name"), "default"}});
        auto& collections = *app->services().collections;
        // The variables are stored as JSON text, and isSecret is what marks this one, as its name
        // is no usual name of a secret.
        ASSERT_TRUE(collections.updateNodeVariables(
            collection, Json::array({Json{{"key", "colSecret"},
                                          {"value", marker("collection variable marked secret")},
                                          {"isSecret", true},
                                          {"isEnabled", true}}})
                            .dump()));
        folder = collections.insertNode("Vault", "folder", workspaceId(), collection);
        ASSERT_TRUE(collections.updateNodeVariables(
            folder, Json::array({Json{{"key", "folSecret"},
                                      {"value", marker("folder variable marked secret")},
                                      {"isSecret", true},
                                      {"isEnabled", true}}})
                        .dump()));

        // One request that draws on four scopes of variables: environment, collection, folder and
        // its own. Between them they land in the path, the query, a header and the body, so a send
        // of it puts a secret into each part the server echoes.
        RequestData all;
        all.method = "POST";
        all.url = "{{baseUrl}}/items/{{envSecret}}?k={{apiKey}}&c={{colSecret}}";
        // X-Folder has a harmless name and gets its secret from a variable. X-Api-Key holds its
        // secret literally and can be recognised by the header's name alone.
        all.headers = {Header{.key = "X-Folder", .value = "{{folSecret}}"},
                       Header{.key = "X-Api-Key", .value = marker("header secret by its name")}};
        all.params = {Param{.key = "access_token", .value = marker("query parameter secret by its name")}};
        all.body.type = BodyType::raw;
        // The "note" is ordinary text beside the secret, so the body is not a secret as a whole.
        all.body.rawContent = R"({"r":"{{reqSecret}}","note":"plain"})";
        all.variablesData = Json::array({Json{{"key", "reqSecret"},
                                              {"value", marker("request variable marked secret")},
                                              {"isSecret", true},
                                              {"isEnabled", true}}})
                                .dump();
        request("Everything", all, folder);

        // Makes one GET request for a kind of authentication. The fill runs before the request is
        // stored, so the markers it makes are in the saved data; "basic" becomes the request "Auth
        // basic" at {{baseUrl}}/auth/basic.
        const auto authed = [&](const std::string& kind, auto fill) {
            RequestData r;
            r.method = "GET";
            r.url = "{{baseUrl}}/auth/" + kind;
            fill(r.auth);
            request("Auth " + kind, r, folder);
        };
        authed("basic", [&](Auth& a) {
            a.type = AuthType::basic;
            // User names, key ids, regions and the like are plain values here and below. They may
            // turn up in a result without failing the sweep; just the secret half carries a
            // marker.
            a.username = "ada";
            a.password = marker("basic auth password");
        });
        authed("bearer", [&](Auth& a) {
            a.type = AuthType::bearer;
            a.token = marker("bearer token");
        });
        authed("apikey", [&](Auth& a) {
            a.type = AuthType::apiKey;
            a.apiKey = "X-Key";
            a.apiValue = marker("API key value");
        });
        authed("jwt", [&](Auth& a) {
            a.type = AuthType::jwt;
            a.jwtSecret = marker("JWT secret");
        });
        authed("oauth2", [&](Auth& a) {
            a.type = AuthType::oauth2;
            a.oauth2ClientId = "client";
            a.oauth2ClientSecret = marker("OAuth 2 client secret");
            a.oauth2AccessToken = marker("OAuth 2 access token");
            // The token address is the echo server too, so a token request that carries the client
            // secret gets that secret echoed back.
            a.oauth2TokenURL = server.baseUrl() + "/token";
        });
        authed("digest", [&](Auth& a) {
            a.type = AuthType::digest;
            a.digestUsername = "ada";
            a.digestPassword = marker("digest password");
        });
        authed("aws", [&](Auth& a) {
            a.type = AuthType::awsSigV4;
            a.awsSigV4AccessKey = "AKIDEXAMPLE";
            a.awsSigV4SecretKey = marker("AWS secret key");
            a.awsSigV4Region = "us-east-1";
            a.awsSigV4Service = "execute-api";
        });
        authed("oauth1", [&](Auth& a) {
            a.type = AuthType::oauth1;
            a.oauth1ConsumerKey = "consumer";
            a.oauth1ConsumerSecret = marker("OAuth 1 consumer secret");
            a.oauth1Token = "token";
            a.oauth1TokenSecret = marker("OAuth 1 token secret");
        });
        authed("hawk", [&](Auth& a) {
            a.type = AuthType::hawk;
            a.hawkId = "hawk-id";
            a.hawkKey = marker("Hawk key");
        });
        authed("ntlm", [&](Auth& a) {
            a.type = AuthType::ntlm;
            a.ntlmUsername = "ada";
            a.ntlmPassword = marker("NTLM password");
        });

        RequestData userInfo;
        userInfo.method = "GET";
        // A "/" would end the host part of a URL, so the password must go without the one marker()
        // puts in: Mk29q/Zx7URLWv9Tj becomes Mk29qZx7URLWv9Tj.
        auto password = marker("URL password");
        std::erase(password, '/');
        // The recorded marker has to follow the change. Otherwise the sweep would look for a text
        // with a "/" that is stored nowhere, and a leak of this password would go unseen. It
        // relies on no other marker having been made since.
        markers.back().value = password;
        // Written out with host and port instead of {{baseUrl}}, because the user name and
        // password stand between the scheme and the host.
        userInfo.url = "http://ada:" + password + "@127.0.0.1:" + std::to_string(server.port()) + "/userinfo";
        request("User info", userInfo, folder);

        RequestData proxied;
        proxied.method = "GET";
        proxied.url = "{{baseUrl}}/proxied";
        const auto proxiedId = request("Proxied", proxied, folder);
        RequestSettingsModel viaProxy;
        viaProxy.inheritanceMode = InheritanceMode::override;
        viaProxy.sectionModes.proxyMode = InheritanceMode::override;
        viaProxy.proxyConfiguration.enabled = true;
        viaProxy.proxyConfiguration.host = "127.0.0.1";
        // The proxy is the echo server itself, so a request sent through it, with what it tells
        // its proxy, is echoed like any other.
        viaProxy.proxyConfiguration.port = server.port();
        viaProxy.proxyConfiguration.authentication = {
            .enabled = true, .username = "proxyuser", .password = marker("proxy password")};
        app->services().requestSettings->saveRequestSettings(proxiedId, viaProxy);

        RequestData certified;
        certified.method = "GET";
        certified.url = "{{baseUrl}}/certified";
        const auto certifiedId = request("Certified", certified, folder);
        RequestSettingsModel withCertificate;
        withCertificate.inheritanceMode = InheritanceMode::override;
        withCertificate.sectionModes.securityMode = InheritanceMode::override;
        withCertificate.securityConfiguration.clientCertificate = {.enabled = true,
                                                                   .certificatePath = home.path() / "client.pem",
                                                                   .keyPath = home.path() / "client.key",
                                                                   .passphrase = marker("certificate passphrase"),
                                                                   .format = "PEM"};
        app->services().requestSettings->saveRequestSettings(certifiedId, withCertificate);

        HttpCookieModel cookie;
        cookie.name = "sid";
        cookie.value = marker("cookie of the jar");
        // Domain and path fit the requests to the echo server, so the jar's cookie goes out with
        // them. The test later requires that it did.
        cookie.domain = "127.0.0.1";
        cookie.path = "/";
        cookie.workspaceId = workspaceId();
        ASSERT_GT(app->services().cookies->saveCookie(cookie), 0);

        RunnerPresetRepository presets(
            RunnerPresetRepositoryOptions{.database = [this] { return app->services().collections->database(); },
                                          .newId = &newEntityId,
                                          .clock = &Clock::system()});
        // Comes last because it selects every request made so far. A request added below this
        // point would be missing from the runs of the preset and from its CI export.
        presetRecord = presets.createPreset({.workspaceId = workspaceId(),
                                             .name = "Sweep run",
                                             .collectionId = collection,
                                             .selectedRequestIds = requests});
        preset = presetRecord.id;
    }

    // The files below `root` a commit of it takes: all but those a .gitignore of the folder names.
    static std::map<std::string, std::string> committedFiles(const std::filesystem::path& root) {
        // All patterns are collected in a walk of their own before any file is judged: a directory
        // walk has no fixed order, so a .gitignore may turn up after the files it names.
        std::vector<std::string> ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().filename() != ".gitignore") continue;
            std::ifstream in(entry.path());
            // A pattern is tied to the folder its .gitignore stands in: the line ".env" in
            // sub/.gitignore becomes "sub/.env", and at the root, where the relative path is ".",
            // it stays as it is. Generic paths keep "/" as the separator the matching below relies
            // on.
            const auto base = std::filesystem::relative(entry.path().parent_path(), root).generic_string();
            for (std::string line; std::getline(in, line);) {
                if (line.empty() || line.front() == '#') continue;
                while (!line.empty() && line.back() == '/') line.pop_back();
                if (line.starts_with("/")) line.erase(0, 1);
                ignored.push_back(base == "." ? line : base + "/" + line);
            }
        }
        // A path is left out when the whole path matches, when a pattern without "/" matches its
        // file name at any depth, or when it lies below a folder the pattern names. So "build/" at
        // the root, stored as "build", drops "build/a/b.json", and "*.key" drops
        // "certs/client.key".
        const auto isIgnored = [&](const std::string& relative) {
            const auto name = std::filesystem::path(relative).filename().string();
            return std::ranges::any_of(ignored, [&](const std::string& pattern) {
                const bool anywhere = pattern.find('/') == std::string::npos;
                return fnmatch(pattern.c_str(), relative.c_str(), 0) == 0 ||
                       (anywhere && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) ||
                       relative.starts_with(pattern + "/");
            });
        };
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const auto relative = std::filesystem::relative(entry.path(), root).generic_string();
            if (isIgnored(relative)) continue;
            // Read as bytes, so the text searched is exactly what a commit would hold. The
            // .gitignore files are in the result as well, unless a pattern names them.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            out[relative] = text.str();
        }
        return out;
    }

    // Every export the export dialogs offer for the collection, the environment and the
    // workspace, in each format they offer, with the options they open with: what each wrote,
    // by the place it is named by.
    std::map<std::string, std::string> everyExport(const testkit::TempDir& into) {
        std::map<std::string, std::string> out;
        struct Resource {
            ExportResourceType type;
            std::int64_t id;
            std::string name;
        };
        const std::vector<Resource> resources{{ExportResourceType::collection, collection, "Shop"},
                                              {ExportResourceType::environment, environment, "Dev"},
                                              {ExportResourceType::workspace, workspaceId(), "Workspace"}};
        // Counts on across all resources, so no two exports share a folder and a file found in one
        // is reported under the export that wrote it.
        int folders = 0;
        for (const auto& resource : resources) {
            // Opens a dialog's bloc and runs the event loop until it offers its options. A wait
            // that runs out is recorded as a failure, and the bloc is returned all the same.
            const auto opened = [&] {
                auto bloc =
                    std::make_unique<ExportBloc>(ExportBlocOptions{.database = app->services().workspaceDatabase(),
                                                                   .cli = app->processObjects().cli.get(),
                                                                   .yamlDirectoryEnabled = true});
                bloc->add(ExportInitializationRequested{.resourceId = resource.id,
                                                        .resourceType = resource.type,
                                                        .resourceName = resource.name,
                                                        .workspaceId = workspaceId()});
                EXPECT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<ExportConfiguring>(bloc->state()); },
                                              kLimitMs));
                return bloc;
            };
            // The formats are copied, because the bloc they are read from is gone at the end of
            // this statement.
            const auto formats = std::get<ExportConfiguring>(opened()->state()).availableFormats;
            EXPECT_FALSE(formats.empty());
            for (const auto format : formats) {
                // A new bloc for each format: the last one has left its configuring state, and
                // each export is to start from the options the dialog opens with.
                auto bloc = opened();
                // Refers into the bloc's current state, so it is read just up to the next event;
                // an event may replace the state it points into.
                const auto& configuring = std::get<ExportConfiguring>(bloc->state());
                EXPECT_TRUE(configuring.options.maskSecrets) << "the dialog opens for sharing";
                if (configuring.format != format) bloc->add(ExportFormatSelected{format});
                const auto folder = into.path() / ("export-" + std::to_string(++folders));
                // The folder must exist before committedFiles() walks it, since the walk throws on
                // a missing path. With it made here, an export that returns content and writes no
                // file gives an empty list.
                std::filesystem::create_directories(folder);
                bloc->add(ExportExecutionRequested{.outputFolder = folder.string()});
                const std::string place =
                    "the " + std::string(exportFormatInfo(format).displayName) + " export of " + resource.name;
                EXPECT_TRUE(runEventLoopUntil(
                    [&] {
                        // An error ends the wait too, so an export that fails is reported at once
                        // with its reason and not after the full limit.
                        return std::holds_alternative<ExportGenerated>(bloc->state()) ||
                               std::holds_alternative<ExportError>(bloc->state());
                    },
                    kLimitMs));
                const auto* done = std::get_if<ExportGenerated>(&bloc->state());
                if (!done) {
                    const auto* error = std::get_if<ExportError>(&bloc->state());
                    // Recorded without ending the loop, so the remaining formats are still swept.
                    // "no answer" means the limit passed with neither a result nor an error.
                    ADD_FAILURE() << place << " failed: " << (error ? error->detail : std::string("no answer"));
                    continue;
                }
                // An export can hand back text, write files or do both. The text is kept under the
                // place alone and each file under the place with its path, so neither overwrites
                // the other.
                if (!done->content.empty()) out[place] = done->content;
                for (auto& [file, text] : committedFiles(folder)) out[place + ", file " + file] = std::move(text);
            }
        }
        // The CI export of the preset, as its sheet starts it.
        const auto folder = into.path() / "ci";
        RunnerExportBloc ci(RunnerExportOptions{.database = app->services().workspaceDatabase,
                                                .cli = app->processObjects().cli.get(),
                                                .clock = &Clock::system(),
                                                .preset = presetRecord,
                                                .collectionName = "Shop",
                                                .workspaceId = workspaceId(),
                                                .outputFolder = folder});
        ci.add(StartRunnerExport{});
        // This run is given 120000 ms, a limit of its own where the dialogs' exports use kLimitMs.
        EXPECT_TRUE(runEventLoopUntil([&] { return ci.state().phase != RunnerExportPhase::exporting; }, 120000));
        EXPECT_EQ(ci.state().phase, RunnerExportPhase::success) << ci.state().error;
        for (auto& [file, text] : committedFiles(folder)) out["the CI export, file " + file] = std::move(text);
        return out;
    }

    // Where in a text a marker stands, in any of its forms: "the <place> <form>".
    std::vector<std::string> leaksIn(const std::string& text) const {
        std::vector<std::string> out;
        // Tries every form of every marker, so a text with one secret in two forms is reported
        // twice, each time with the form's name. An empty form has to be skipped: an empty string
        // is found in any text, and everything would count as a leak.
        for (const auto& m : markers)
            for (const auto& [form, shown] : formsOf(m.value))
                if (!shown.empty() && text.find(shown) != std::string::npos)
                    out.push_back("the " + m.place + " " + form);
        return out;
    }
    // Reports without stopping, so one run shows all the leaks there are. The text shown is cut at
    // 3000 characters; a leak further on is still named by place and form.
    void expectNoLeak(const std::string& where, const std::string& text) const {
        for (const auto& leak : leaksIn(text))
            ADD_FAILURE() << leak << " in " << where << ":\n" << text.substr(0, 3000);
    }

    // The things of the workspace a tool's or a resource's id may name, by the kind its name says.
    std::vector<std::string> idsFor(const std::string& tool, const std::string& name) const {
        const auto text = [](std::int64_t id) { return std::to_string(id); };
        const auto has = [](const std::string& s, const char* word) { return s.find(word) != std::string::npos; };
        std::string lower;
        // The cast matters: tolower() is undefined for a negative char.
        for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (has(lower, "preset")) return {text(preset)};
        if (has(lower, "environment")) return {text(environment)};
        if (has(lower, "folder")) return {text(folder)};
        if (has(lower, "collection") || lower == "parent_id" || lower == "parentid") return {text(collection)};
        if (has(lower, "request") || lower == "id") {
            if (lower == "id" && has(tool, "collection")) return {text(collection)};
            if (lower == "id" && has(tool, "folder")) return {text(folder)};
            if (lower == "id" && has(tool, "environment")) return {text(environment)};
            if (lower == "id" && has(tool, "preset")) return {text(preset)};
            std::vector<std::string> all;
            for (const auto id : requests) all.push_back(text(id));
            return all;
        }
        // An unknown kind yields nothing. A tool is then called without that argument, and a
        // prompt gets a plain word for it.
        return {};
    }
    // The "_" or the capital "I" keeps out words that merely end in "id", such as "valid". A
    // plural such as "request_ids" is not an id here either and is treated as a plain argument.
    static bool isIdName(const std::string& name) {
        return name == "id" || name.ends_with("_id") || name.ends_with("Id");
    }

    // The arguments to call `tool` with, from its schema: each id it takes once for each thing
    // of the workspace it may name, every required argument, and a plain value of the schema's
    // type for the few optional ones any such tool reads.
    std::vector<Json> argumentsFor(const Json& tool) const {
        const auto name = tool["name"].get<std::string>();
        const auto& schema = tool.value("inputSchema", Json::object());
        const auto properties = schema.value("properties", Json::object());
        std::set<std::string> required;
        for (const auto& r : schema.value("required", Json::array())) required.insert(r.get<std::string>());
        // Begins with one empty call, not none: a tool without parameters is then called once, and
        // each argument has something to be added to.
        std::vector<Json> calls{Json::object()};
        // Multiplies the calls so far by the values of one argument. With 14 request ids and an
        // "action" of three values, one empty call becomes 14 and then 42. An empty list must
        // leave the calls alone, or the product would be zero and the tool never called.
        const auto each = [&](const std::string& key, const std::vector<Json>& values) {
            if (values.empty()) return;
            std::vector<Json> next;
            for (const auto& call : calls)
                for (const auto& value : values) {
                    // A copy, since the same call is extended once for each value.
                    auto with = call;
                    with[key] = value;
                    next.push_back(std::move(with));
                }
            calls = std::move(next);
        };
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const auto& key = it.key();
            const auto type = it.value().value("type", std::string("string"));
            if (isIdName(key)) {
                std::vector<Json> ids;
                // Ids are passed as JSON strings. One id is dropped although a value is at hand: a
                // parent_folder argument that a create_ tool does not require.
                for (const auto& id : idsFor(name, key)) ids.emplace_back(id);
                // An id of a kind this test has none of is left out when the tool can go without it.
                if (!ids.empty() && (required.contains(key) || key == "id" || key.starts_with("request") ||
                                     !(name.starts_with("create_") && key.starts_with("parent_folder"))))
                    each(key, ids);
                continue;
            }
            // An action selects what the tool does, so all its values are tried, required or not.
            // Other enums take just their first value, and that only when the argument is wanted.
            if (it.value().contains("enum") && key == "action") {
                std::vector<Json> values;
                for (const auto& v : it.value()["enum"]) values.push_back(v);
                each(key, values);
                continue;
            }
            const bool wanted = required.contains(key) || key == "name" || key == "curl" ||
                                (key == "url" && name.starts_with("create_")) || key == "query";
            if (!wanted) continue;
            Json value;
            if (key == "url") {
                // Points at the echo server, so whatever the tool makes or sends with this address
                // stays within the test and comes back echoed.
                value = server.baseUrl() + "/made";
            } else if (key == "curl") {
                value = "curl " + server.baseUrl() + "/curl -H 'X-Trace: sweep'";
            } else if (key == "name") {
                value = "Sweep " + name;
            } else if (it.value().contains("enum")) {
                // Asked before the type: an enum is usually a string as well, and the general
                // "sweep" would not be one of its values.
                value = it.value()["enum"][0];
            } else if (type == "boolean") {
                // "hare" is found in both "share" and "Share", so a flag such as "isShared" is
                // turned on. All other booleans are false.
                value = key.find("hare") != std::string::npos;
            } else if (type == "integer" || type == "number") {
                value = 3;
            } else if (type == "array") {
                value = Json::array();
            } else if (type == "object") {
                value = Json::object();
            } else {
                value = "sweep";
            }
            // A single value adds the argument to each call and leaves their number as it is.
            each(key, {value});
        }
        return calls;
    }

    // A listed URI with each "{placeholder}" replaced by every thing of its kind.
    std::vector<std::string> urisFor(const std::string& uri) const {
        const auto open = uri.find('{');
        if (open == std::string::npos) return {uri};
        const auto close = uri.find('}', open);
        auto kind = uri.substr(0, open);
        kind.pop_back();  // the "/" before the placeholder
        // Leaves the path segment before the placeholder and the placeholder's name, as in
        // "folders/id". The tests below compare just the segment, so the name inside the braces
        // has no say.
        kind = kind.substr(kind.rfind('/') + 1) + "/" + uri.substr(open + 1, close - open - 1);
        std::vector<std::string> ids;
        const auto add = [&](std::int64_t id) { ids.push_back(std::to_string(id)); };
        if (kind.starts_with("collections") || kind.starts_with("audit")) {
            add(collection);
        } else if (kind.starts_with("folders")) {
            add(folder);
        } else if (kind.starts_with("environments")) {
            add(environment);
        } else if (kind.starts_with("presets")) {
            add(preset);
        } else {
            // Any segment not named above is taken to want a request.
            for (const auto id : requests) add(id);
        }
        std::vector<std::string> out;
        for (const auto& id : ids)
            for (auto& expanded : urisFor(uri.substr(0, open) + id + uri.substr(close + 1)))
                out.push_back(std::move(expanded));
        return out;
    }

    // What the server lists, read by the client library in a child process while the
    // application's loop goes on answering it.
    Json listing() {
        return testkit::runMcpClient(
            {.script = "listing.mjs", .args = {std::to_string(port)}, .timeout = std::chrono::seconds(60)});
    }
};

TEST_F(AgentSecretSweepTest, NoToolResourcePromptOrExportGivesASecretAwayInAnyForm) {
    // Calls that would wait for the user's approval go ahead, so the sweep reaches what the tools
    // really return.
    preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, true);
    // A failed ASSERT inside a helper leaves that helper alone. The wrapper ends the test as well,
    // which would otherwise sweep a half-made workspace. Serving comes first because seed() works
    // through the running application's services.
    ASSERT_NO_FATAL_FAILURE(startServing());
    ASSERT_NO_FATAL_FAILURE(seed());
    // A deletion always asks: the user keeps what the agent would delete.
    answer = [this](QDialog& dialog) {
        // Holds whichever button gets clicked, despite its name: the allow button in a
        // McpConfirmDialog, whose question is noted first, and the cancel button in a deletion
        // dialog. A seeded thing deleted by one call would be missing for the calls after it. A
        // dialog with neither button is left alone.
        auto* cancel = dialog.findChild<QWidget*>(QStringLiteral("commonDeletionCancel"));
        if (auto* confirm = dynamic_cast<McpConfirmDialog*>(&dialog)) {
            asked.push_back(questionOf(*confirm));
            cancel = confirm->allowButton();
        }
        if (!cancel) return;
        QTest::mouseMove(cancel, cancel->rect().center());
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
    };

    const auto offered = listing();
    ASSERT_TRUE(offered.is_object() && offered["tools"].is_array()) << offered.dump();
    // Guards the sweep itself: with an empty or badly cut list there would be little to search,
    // and the test would pass without having looked.
    ASSERT_GT(offered["tools"].size(), 30u);
    // Each tool is called once for each request, with more calls in a minute than its rate allows.
    for (const auto& tool : offered["tools"])
        mcp::McpServer::instance().rateLimiter().setConfig(tool["name"].get<std::string>(), {.maxRequests = 100000});

    Json calls = Json::array();
    // Runs parallel to the calls: entry i describes call i. Every push to one list needs its push
    // to the other, or leaks are reported under the wrong name.
    std::vector<std::string> places;
    for (const auto& tool : offered["tools"]) {
        for (auto& arguments : argumentsFor(tool)) {
            // Has to come before the next statement, which moves the arguments away.
            places.push_back("the result of " + tool["name"].get<std::string>() + " " + arguments.dump());
            calls.push_back(Json{{"name", tool["name"]}, {"arguments", std::move(arguments)}});
        }
    }
    for (const auto& resource : offered["resources"]) {
        for (const auto& uri : urisFor(resource["uri"].get<std::string>())) {
            places.push_back("the resource " + uri);
            calls.push_back(Json{{"resource", uri}});
        }
    }
    for (const auto& prompt : offered["prompts"]) {
        Json arguments = Json::object();
        for (const auto& a : prompt.value("arguments", Json::array())) {
            const auto name = a["name"].get<std::string>();
            const auto ids = idsFor(prompt["name"].get<std::string>(), name);
            // A prompt is read once, with the first thing of the kind its argument names, so a
            // request argument gets "Everything". Any other argument gets a plain word.
            arguments[name] = ids.empty() ? std::string("sweep") : ids.front();
        }
        places.push_back("the prompt " + prompt["name"].get<std::string>() + " " + arguments.dump());
        calls.push_back(Json{{"prompt", prompt["name"]}, {"arguments", arguments}});
    }
    const auto out = session(calls);
    // Results are matched to calls by position, so one missing answer would make the loop below
    // read past the end or blame the wrong call.
    ASSERT_EQ(out["results"].size(), calls.size()) << out.dump().substr(0, 2000);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& r = out["results"][i];
        if (r.contains("rpcError")) {
            // A refused call is searched too, as an error message can quote what it was given.
            expectNoLeak(places[i], r["rpcError"].dump());
            continue;
        }
        expectNoLeak(places[i], r["text"].get<std::string>());
    }
    // The sends went out with their secrets: what came back held every one of them.
    std::string received;
    for (const auto& r : server.requests()) {
        received += r.target + "\n";
        for (const auto& [k, v] : r.headers) received += k + ": " + v + "\n";
        received += r.body + "\n";
    }
    // The counterpart of the search: if the sends had failed, or had gone out without their
    // secrets, nothing could leak and the sweep would prove nothing. Four secrets that travel in
    // different ways stand for the rest.
    for (const auto* place : {"environment secret", "bearer token", "basic auth password", "cookie of the jar"}) {
        const auto m = std::ranges::find_if(markers, [&](const Marker& x) { return x.place == place; });
        // The places above must be spelled as in seed(); one renamed there ends the test here.
        ASSERT_NE(m, markers.end());
        // Any form will do, because a secret seldom travels as typed: basic auth sends it in
        // base64, and in a URL the "/" of Mk10q/Zx7envWv9Tj may go as %2F.
        const auto forms = formsOf(m->value);
        EXPECT_TRUE(
            std::ranges::any_of(forms, [&](const auto& f) { return received.find(f.second) != std::string::npos; }))
            << "the " << place << " never went out";
    }

    // Read after the session, when the calls of the sweep have been made and their rows can be
    // there.
    for (const auto& row : auditRows()) expectNoLeak("the audit row " + std::to_string(row.id), storedText(row));

    testkit::TempDir exports;
    const auto written = everyExport(exports);
    // A loop over nothing finds no leak, so the CI export must have left at least one file to
    // search.
    EXPECT_TRUE(
        std::ranges::any_of(written, [](const auto& w) { return w.first.find("CI export") != std::string::npos; }));
    for (const auto& [place, text] : written) expectNoLeak(place, text);
    // Flushed after the exports, so that lines logged by them are shipped along with those of the
    // calls. The wait is needed before the lines are read: a batch still on its way would go
    // unsearched.
    auto shipped = LokiLogger::current()->batchManager()->flush();
    ASSERT_TRUE(runEventLoopUntil([&] { return shipped.isReady(); }, kLimitMs));
    for (const auto& line : loki.lines()) expectNoLeak("a log line", line);
}

}  // namespace
}  // namespace tolvo::testing
