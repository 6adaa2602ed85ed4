#pragma once

#include <string>
#include <vector>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::initci {

// The values the workflow templates read.
struct TemplateData {
    std::string SyncDir;
    std::string PresetPath;
    std::string EnvName;
    std::vector<std::string> CISecrets;
    std::string CLIVersion;
};

// The name under which the CLI is published to the npm registry.
inline constexpr const char* kNpmPackage = "@tolvo/cli";

// The text in upper case; characters a CI secret name cannot hold become "_".
std::string SecretUpper(const std::string& text);

// The workflow texts. Values are quoted for the shell and for YAML where they
// hold anything beyond plain path characters; a value with a line break is
// an error.
convert::Result<std::string> RenderGitHub(const TemplateData& data);
convert::Result<std::string> RenderGitLab(const TemplateData& data);

}  // namespace tolvo::cli::initci
