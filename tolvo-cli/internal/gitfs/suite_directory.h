#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/parse_result.h"
#include "internal/export/suite_export.h"
#include "internal/secrets/committed.h"

// The runnable test-suite directory of a runner preset, written in the git sync YAML format: the
// files `run --preset` reads through the same readers as a git export, and the directory run
// reads too. One format, written and read by the same code.
namespace tolvo::cli::gitfs {

// collection.yaml, one directory per folder that holds requests (one level deep, in the order
// the folders first appear among the requests) and the request files, each request keeping its
// position as its sort order. The run order of the suite is therefore the payload's.
// Every secret the files hold goes to `secrets`, which the caller writes into .env.
convert::Result<void> WriteSuiteDirectory(const std::string& outputDir, const exporter::ExportPayload& payload,
                                          secrets::SecretSink& secrets);

// The environments the suite reads values from (those that define a variable its requests
// refer to, and the one the app's runs use), each in environments/, their secrets to `secrets`
// as a git sync directory keeps them; so `tolvo-cli --env <name> DIR` runs with them. Gives the
// names written.
convert::Result<std::vector<std::string>> WriteSuiteEnvironments(const std::string& outputDir,
                                                                 const exporter::ExportPayload& payload,
                                                                 secrets::SecretSink& secrets);

struct WrittenSuite {
    std::vector<std::string> environments;               // the names written
    std::map<std::string, secrets::KeptSecret> secrets;  // what .env holds, by name
};

// The directory, its environments and the .env of their secrets.
convert::Result<WrittenSuite> WriteSuite(const std::string& outputDir, const exporter::ExportPayload& payload);

// The environment the app's runs use when the suite has it, else empty.
std::string ActiveSuiteEnvironment(const exporter::ExportPayload& payload, const std::vector<std::string>& written);

}  // namespace tolvo::cli::gitfs
