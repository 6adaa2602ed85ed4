#pragma once

#include <functional>
#include <optional>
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

// What the export command leaves to its caller.
struct ExportHooks {
    // The variable lists of the written suite (its entity files, environments and preset file are
    // written; the support files not yet), from its preset file (relative to outputDir) run with
    // the environment named; nothing to take them from the payload's texts.
    std::function<std::optional<exporter::VariableLists>(const std::string& outputDir,
                                                         const exporter::ExportPayload& payload,
                                                         const std::string& presetFile, const std::string& environment)>
        variableLists;
    // Run on the written folder and the answer before the answer is printed; the warnings it
    // returns join the answer's.
    std::function<std::vector<std::string>(const std::string& outputDir, const exporter::ExportResult& result)>
        afterWrite;
};
int runExportWith(const std::vector<std::string>& args, convert::CommandContext& ctx, const ExportHooks& hooks);

}  // namespace tolvo::cli::gitfs
