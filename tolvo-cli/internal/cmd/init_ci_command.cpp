#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "internal/cmd/command_flags.h"
#include "internal/cmd/commands.h"
#include "internal/config/version.h"
#include "internal/export/dependencies.h"
#include "internal/export/suite_export.h"
#include "internal/gitfs/commands.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/initci/init_ci.h"
#include "internal/inspect/inspect.h"
#include "internal/preset/scan.h"
#include "internal/secrets/scoped_names.h"

namespace tolvo::cli::cmd {

namespace {

// The nearest directory at or above the working directory holding ".git".
std::variant<std::string, std::string> findRepoRoot() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) return std::variant<std::string, std::string>(std::in_place_index<1>, ec.message());
    while (true) {
        std::error_code probe;
        if (std::filesystem::symlink_status(dir / ".git", probe).type() != std::filesystem::file_type::not_found) {
            return std::variant<std::string, std::string>(std::in_place_index<0>, dir.string());
        }
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return std::variant<std::string, std::string>(std::in_place_index<1>, "not inside a git repository");
}

}  // namespace

std::string extractMajorMinor(const std::string& version) {
    const auto first = version.find('.');
    if (first == std::string::npos) return "0.8";
    const auto second = version.find('.', first + 1);
    return version.substr(0, second);
}

int runInitCICommand(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("init-ci",
                           "a git sync directory (--dir) and a runner preset file in it (--preset); both are\n"
                           "  looked for under the current directory when not given");
    flags.text("provider", "", "CI provider: github or gitlab (auto-detected if omitted)");
    flags.text("dir", "", "Path to git sync directory (auto-detected if omitted)");
    flags.text("preset", "", "Path to runner preset YAML (auto-detected if omitted)");
    flags.text("env", "", "Environment name (auto-detected if omitted)");
    flags.boolean("force", false, "Overwrite existing workflow file");
    const std::string usage = commandUsage(
        "Usage: tolvo-cli init-ci [--provider github|gitlab] [--preset <path>] [--dir <path>] [--env <name>] [--force]",
        flags);
    if (auto code = parseCommandFlags(flags, args, usage, ctx.err)) return *code;
    auto root = findRepoRoot();
    if (root.index() == 1) {
        ctx.err << "✗ Could not find git repository root: " << std::get<1>(root) << "\n";
        return 2;
    }
    const initci::Options options{flags.value("provider"), flags.value("dir"),
                                  flags.value("preset"),   flags.value("env"),
                                  flags.isOn("force"),     extractMajorMinor(std::string(kVersion))};
    auto result = initci::Run(std::get<0>(root), options, ctx.err);
    if (auto* failure = std::get_if<initci::Failure>(&result)) {
        if (failure->error) {
            ctx.err << "✗ " << failure->error->text() << "\n";
            if (!failure->error->hint.empty()) ctx.err << "  Hint: " << failure->error->hint << "\n";
        } else {
            ctx.err << "✗ " << failure->text << "\n";
        }
        return 2;
    }
    return 0;
}

namespace {

// The lists of a written suite as `inspect` gives them for its preset and environment, so that
// the export's answer, its README and sample file, the workflows init-ci writes for it and
// `tolvo-cli inspect` all name the same variables: a CI job supplies what inspect calls a CI
// secret; a name that a script sets before every request that reads it is the scripts' own. The
// lists cover every request the suite holds (the app sends those its preset selects), in the
// order the preset's run sends them.
std::optional<exporter::VariableLists> inspectedLists(const std::string& output, const exporter::ExportPayload& payload,
                                                      const std::string& presetFile, const std::string& environment) {
    const std::string presetPath = (std::filesystem::path(output) / presetFile).string();
    auto preset = gitfs::ReadRunnerPreset(presetPath);
    if (!preset) return std::nullopt;
    auto scanned = preset::ScanDirectory(output);
    if (!scanned) return std::nullopt;
    preset->SelectedRequestIds.clear();
    for (const auto& [id, request] : scanned->Records) preset->SelectedRequestIds.push_back(id);
    auto inspected = inspect::Run(*preset, *scanned, environment, presetPath, {});
    const auto* result = std::get_if<inspect::InspectResult>(&inspected);
    if (!result) return std::nullopt;

    const exporter::UsedVariables used = exporter::FindUsedVariables(payload.run.requests);
    exporter::VariableLists lists;
    std::set<std::string> needed;
    for (const auto& name : result->ciSecrets) {
        needed.insert(name);
        const auto places = std::find_if(used.begin(), used.end(), [&](const auto& u) { return u.first == name; });
        const auto variable = std::find_if(result->variables.begin(), result->variables.end(),
                                           [&](const inspect::VariableInfo& v) { return v.key == name; });
        // A secret the suite's .env keeps is named after its scope, and named where it goes.
        const bool kept = secrets::scopeOfName(name).has_value();
        const bool secret = kept || (variable != result->variables.end() && variable->type == "secret");
        std::vector<std::string> usedIn = places == used.end() ? std::vector<std::string>{} : places->second;
        if (kept) usedIn = {secrets::usedInOf(name)};
        lists.dependencies.push_back({name, std::move(usedIn), secret ? "secret" : exporter::classifySource(name)});
    }
    for (auto& a : exporter::FindAutoGeneratedVariables(payload.run.requests, payload.run.collectionScripts,
                                                        payload.run.folderScripts))
        if (!needed.contains(a.Key)) lists.autoGenerated.push_back(std::move(a));
    return lists;
}

}  // namespace

int runPresetExportCommand(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    gitfs::ExportHooks hooks;
    hooks.variableLists = inspectedLists;
    hooks.afterWrite = [](const std::string& output, const exporter::ExportResult& exported) {
        std::vector<std::string> warnings;
        const std::string folder = std::filesystem::absolute(output).lexically_normal().string();
        for (const char* provider : {"github", "gitlab"}) {
            // The job runs with the environment of the app's runs, as the "Run with" line does.
            const initci::Options options{
                provider, folder, "", exported.activeEnvironment, true, extractMajorMinor(std::string(kVersion))};
            std::ostringstream report;
            const auto result = initci::Run(folder, options, report);
            if (const auto* failure = std::get_if<initci::Failure>(&result))
                warnings.push_back(std::string("CI file for ") + provider +
                                   " not written: " + (failure->error ? failure->error->text() : failure->text));
        }
        return warnings;
    };
    return gitfs::runExportWith(args, ctx, hooks);
}

}  // namespace tolvo::cli::cmd
