#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/convert/command_io.h"
#include "internal/export/suite_export.h"

// The git directory commands and the test-suite export command; each takes
// the arguments after its name and returns the exit code.
namespace tolvo::cli::gitfs {

int runGitExport(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitImport(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitDiff(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitStatus(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runExport(const std::vector<std::string>& args, convert::CommandContext& ctx);
// The same, with `afterWrite` run on the written folder and the answer before the answer is
// printed; the warnings it returns join the answer's.
int runExportWith(const std::vector<std::string>& args, convert::CommandContext& ctx,
                  const std::function<std::vector<std::string>(const std::string& outputDir,
                                                               const exporter::ExportResult& result)>& afterWrite);

}  // namespace tolvo::cli::gitfs
