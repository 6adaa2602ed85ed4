#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/parse_result.h"

// The support files at the root of a git sync directory: ".env" with the
// secret values, ".env.sample" with their names, ".gitignore" and the two
// documents under ".tolvo". The directory may already hold the user's own
// .gitignore, .env and .env.sample: the lines the export needs are merged
// into them and every other line stays.
namespace tolvo::cli::gitfs {

using SecretsMap = std::map<std::string, std::string>;  // key -> value, keys in byte order

convert::Result<void> WriteGitignore(const std::string& dir);
convert::Result<void> WriteDocsDirectory(const std::string& dir);
convert::Result<void> WriteEnvSample(const std::string& dir, std::vector<std::string> keys);
convert::Result<void> WriteEnvFile(const std::string& dir, const SecretsMap& secrets);
convert::Result<SecretsMap> ReadEnvFile(const std::string& dir);

// Secrets are kept per environment. A key whose value is the same in every
// environment that holds it is written once, plain; a key whose values differ
// is written once per environment, qualified as "<environment file>:<key>"
// (the environment file's name without ".yaml").
struct EnvironmentSecret {
    std::string fileBase;  // "dev" for environments/dev.yaml
    std::string key, value;
};
SecretsMap secretsFileEntries(const std::vector<EnvironmentSecret>& secrets);
// The value for a secret `key` of the environment stored in `fileBase`, if the file holds one.
const std::string* secretFor(const SecretsMap& file, const std::string& fileBase, const std::string& key);

}  // namespace tolvo::cli::gitfs
