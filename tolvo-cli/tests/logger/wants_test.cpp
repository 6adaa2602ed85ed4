#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "internal/logger/logger.h"

namespace {

using namespace tolvo::cli::logger;

// A caller asks before it makes an entry's fields: the answer is whether the entry goes to the
// lines or to the remote sink, and a run without --debug writes neither.
TEST(Logger, WantsOnlyWhatALineOrTheRemoteSinkTakes) {
    const auto env = [](std::map<std::string, std::string> vars) -> EnvLookup {
        return [vars](const char* name) {
            const auto it = vars.find(name);
            return it == vars.end() ? std::string() : it->second;
        };
    };
    struct Case {
        const char* flag;
        const char* lokiUrl;
        bool error, info, debug;
    } cases[] = {{"", "", false, false, false},
                 {"info", "", true, true, false},
                 {"debug", "", true, true, true},
                 {"", "http://127.0.0.1:9/x", true, false, false},
                 {"console", "http://127.0.0.1:9/x", true, true, true}};
    for (const auto& c : cases) {
        std::ostringstream err;
        const auto log = setupLogger(c.flag, "v", err, env({{"TOLVO_LOKI_URL", c.lokiUrl}}));
        EXPECT_EQ(log->wants(kError), c.error) << c.flag << " " << c.lokiUrl;
        EXPECT_EQ(log->wants(kInfo), c.info) << c.flag << " " << c.lokiUrl;
        EXPECT_EQ(log->wants(kDebug), c.debug) << c.flag << " " << c.lokiUrl;
        log->Info("entry");
        EXPECT_EQ(err.str().find("entry") != std::string::npos, c.info && std::string(c.flag) != "") << c.flag;
    }
    EXPECT_FALSE(Nop()->wants(kError));
}

}  // namespace
