#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/cli_error.h"

namespace tolvo::cli::initci {

struct Result {
    std::string Provider;  // "github" or "gitlab"
    std::string SyncDir;
    std::string PresetPath;
    std::string PresetName;
    std::string EnvName;
    std::string OutputFile;  // relative to the repository root
    std::vector<std::string> CISecrets;
};

// A failure of the set-up: a structured error (with its hint) or a plain text.
struct Failure {
    std::optional<CLIError> error;
    std::string text;
};

struct Options {
    std::string provider, dir, preset, env;
    bool force = false;
    std::string cliVersion;  // major.minor
};

// Detects provider, sync directory, preset and environment, inspects the
// preset, writes the workflow under `root` and reports to `report`.
std::variant<Result, Failure> Run(const std::string& root, const Options& options, std::ostream& report);

std::variant<std::string, CLIError> DetectProvider(const std::string& root, const std::string& flag);
std::variant<std::string, CLIError> DetectSyncDir(const std::string& root, const std::string& dir);
std::variant<std::string, CLIError> DetectPreset(const std::string& syncDir, const std::string& flag);
// Environment keys are lower-cased names; never fails.
std::string DetectEnvironment(const std::vector<std::string>& keys, const std::string& flag);

std::string secretInstruction(const std::string& provider, const std::string& name);

// The content of .gitlab-ci.yml with the job "tolvo-api-tests" (and the
// comment line above it) replaced by `job`, other jobs kept; the job is
// appended when the file has none.
std::string replaceGitLabJob(const std::string& content, const std::string& job);

}  // namespace tolvo::cli::initci
