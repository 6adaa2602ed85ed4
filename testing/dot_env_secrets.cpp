/*
 * Searches a directory tree for secrets with non-fatal expectations, so one run reports each
 * misplaced or absent one.
 */
#include "testing/dot_env_secrets.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tolvo::testkit {

std::string dotEnvHoldingEvery(const std::filesystem::path& dir, const std::vector<std::string>& secrets) {
    std::string dotEnv;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = readFile(entry.path());
        if (entry.path().filename() == ".env") {
            dotEnv = text;
            continue;
        }
        for (const auto& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
    // This waits for the walk to end because the .env may turn up at any point; without one,
    // dotEnv stays empty and these checks fail.
    for (const auto& secret : secrets) EXPECT_NE(dotEnv.find(secret), std::string::npos) << secret << "\n" << dotEnv;
    return dotEnv;
}

}  // namespace tolvo::testkit
