/*
 * Checks how {{name}} references in a request are replaced, first from the extra variables of one
 * send and then from the environment. The first test runs single texts through both steps. The
 * second resolves a whole request and looks at which parts change, which stay and which are
 * dropped. Nothing is sent.
 */
#include <gtest/gtest.h>

#include "network/dio_request_data_source.h"

namespace tolvo {
namespace {

// Each entry gives the name, the initial value, the current value and a flag. The names differ in
// which of the two values is filled, so a result shows which one was used.
EnvironmentVariableResolver environment() {
    return EnvironmentVariableResolver({{"host", "init-host", "api.test", true},
                                        {"onlyInitial", "initial", "", true},
                                        {"both", "x", "", true},
                                        {"token", "env-token", "", true},
                                        {"$timestamp", "", "ts", true}});
}

struct Case {
    std::string text;
    bool withEnvironment;
    ExtraVariables extra;
    std::string expected;
};

// The order of the steps matters: "{{ref}}" turns into "{{host}}" from the extra variables and
// then into "api.test" from the environment. The other way round, the environment would remove
// "{{ref}}" as unknown.
TEST(VariableResolution, TwoStepReplacement) {
    const std::vector<Case> cases{
        {"{{host}}/a", false, {}, "{{host}}/a"},                             // nothing to resolve
        {"{{token}} {{other}}", false, {{"token", "T"}}, "T {{other}}"},     // extra only: unknown stays
        {"{{token}} {{other}}", true, {}, "env-token "},                     // environment: unknown removed
        {"{{ token }}", true, {{"token", "extra"}}, "extra"},                // extra wins, spaces ignored
        {"{{onlyInitial}}", true, {}, "initial"},                            // initial when current empty
        {"{{host}}", true, {}, "api.test"},                                  // current wins
        {"{{$timestamp}}|{{$nonce}}", true, {{"$timestamp", "no"}}, "ts|"},  // "$" names never from extra
        {"{{$nonce}}", false, {{"x", "1"}}, "{{$nonce}}"},
        {"{{}}", true, {}, "{{}}"},                            // no name: not a reference
        {"{{  }}", true, {}, ""},                              // blank name: env removes it
        {"{{  }}", false, {{"a", "b"}}, "{{  }}"},             // ... the extra step keeps it
        {"{{Host}}", true, {}, ""},                            // case matters
        {"{{ref}}", true, {{"ref", "{{host}}"}}, "api.test"},  // extra value resolved by env
    };
    for (const auto& c : cases) {
        // A default resolver stands for having no environment, which is not the same as one
        // lacking the name: without an environment unknown references stay as written, with one
        // they are removed.
        const auto resolver = c.withEnvironment ? environment() : EnvironmentVariableResolver();
        EXPECT_EQ(resolveSendText(c.text, resolver, c.extra), c.expected) << c.text;
    }
}

TEST(VariableResolution, RequestPartsAreResolvedAndFlagsKept) {
    RequestData r;
    r.method = "POST";
    r.url = "https://{{host}}/x";
    Header h;
    h.key = "X-{{host}}";
    h.value = "{{token}}";
    // An inactive header is still resolved, and the flag must come through unchanged.
    h.active = false;
    r.headers.push_back(h);
    r.auth.type = AuthType::bearer;
    r.auth.token = "{{token}}";
    // Belongs to another scheme than the bearer type chosen above, so the resolved copy leaves it
    // empty.
    r.auth.hawkApp = "app";
    r.body.type = BodyType::formData;
    BodyFormData file;
    file.key = "{{host}}";
    file.type = "File";
    file.value = "/tmp/{{host}}";
    r.body.formData.push_back(file);
    r.prescript = "pm.x()";

    const auto out = DioRequestDataSource::resolveEnvironmentVariables(r, environment(), {});
    EXPECT_EQ(out.url, "https://api.test/x");
    EXPECT_EQ(out.headers[0].key, "X-api.test");
    EXPECT_EQ(out.headers[0].value, "env-token");
    EXPECT_FALSE(out.headers[0].active);
    // The resolved header gets an id of its own, so it can be matched to its source by position
    // but not by id.
    EXPECT_NE(out.headers[0].id, h.id);
    EXPECT_EQ(out.auth.token, "env-token");
    EXPECT_TRUE(out.auth.hawkApp.empty());
    EXPECT_EQ(out.body.formData[0].key, "api.test");
    EXPECT_EQ(out.body.formData[0].value, "/tmp/{{host}}");  // file paths are not resolved
    // The script is not carried over into the resolved copy.
    EXPECT_TRUE(out.prescript.empty());

    // With no environment and no extra variables there is nothing to replace, and the result
    // equals the input, script and hawkApp included.
    EXPECT_EQ(DioRequestDataSource::resolveEnvironmentVariables(r, {}, {}), r);
}

}  // namespace
}  // namespace tolvo
