/*
 * Sets or unsets three environment variables for each row of a table and compares what Detect
 * reports with the row, so that "1", "TRUE" and "yes" must count as false.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/ci/detect.h"

namespace {

struct Case {
    // A null pointer means the variable is unset, so no value left by the row before reaches
    // Detect.
    const char* ci;
    const char* github;
    const char* gitlab;
    bool inCI, onGithub, onGitlab;
};

void set(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

TEST(CiDetect, OnlyTheExactTextTrueCounts) {
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, false, false}, {"true", nullptr, nullptr, true, false, false},
        {"1", "true", nullptr, true, true, false},        {"TRUE", "True", "true", true, false, true},
        {"false", "yes", "1", false, false, false},
    };
    for (const auto& c : cases) {
        set("CI", c.ci);
        set("GITHUB_ACTIONS", c.github);
        set("GITLAB_CI", c.gitlab);
        const auto e = tolvo::cli::ci::Detect();
        EXPECT_EQ(e.inCI, c.inCI);
        EXPECT_EQ(e.githubActions, c.onGithub);
        EXPECT_EQ(e.gitlabCI, c.onGitlab);
    }
}

}  // namespace
