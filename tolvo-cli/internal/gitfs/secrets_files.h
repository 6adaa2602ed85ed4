#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/parse_result.h"
#include "internal/secrets/committed.h"

// The support files at the root of a git sync directory: ".env" with the
// secret values, ".env.sample" with their names, ".gitignore" and the two
// documents under ".tolvo". The directory may already hold the user's own
// .gitignore, .env and .env.sample: the lines the export needs are merged
// into them and every other line stays.
namespace tolvo::cli::gitfs {

using SecretsMap = std::map<std::string, std::string>;  // key -> value, keys in byte order

convert::Result<void> WriteGitignore(const std::string& dir);
convert::Result<void> WriteDocsDirectory(const std::string& dir);
// ".env.sample": each secret's name, with a line above it that says whose it is.
convert::Result<void> WriteEnvSample(const std::string& dir, const std::map<std::string, secrets::KeptSecret>& kept);
// ".env": each secret's name and value.
convert::Result<void> WriteEnvFile(const std::string& dir, const std::map<std::string, secrets::KeptSecret>& kept);
convert::Result<void> WriteEnvFile(const std::string& dir, const SecretsMap& secrets);
convert::Result<SecretsMap> ReadEnvFile(const std::string& dir);

}  // namespace tolvo::cli::gitfs
