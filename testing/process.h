#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::testkit {

struct ProcessResult {
    int exitCode = -1;  // -1 when the child was killed by a signal
    int signal = 0;     // that signal (a crash of the child also fails the test: testing/child.h)
    std::string out;
    std::string err;
    bool timedOut = false;
};

struct ProcessOptions {
    std::string input;  // written to the child's standard input, which is then closed
    // Changes to the inherited environment: a value sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::filesystem::path> workingDirectory;
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // The child's standard error is a terminal (a pseudo-terminal without line-end translation)
    // rather than a pipe, as when a user runs the program by hand.
    bool errorOnTerminal = false;
};

// The inherited environment as "KEY=value" strings, with `changes` applied
// (a value sets the variable, nullopt removes it).
std::vector<std::string> childEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

// Runs a program (argv[0] is its path) to completion without a shell and
// collects its streams. A child still running at the time-out is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Path of one of the project's programs in the build tree.
std::filesystem::path programPath(const std::string& name);

}  // namespace tolvo::testkit
