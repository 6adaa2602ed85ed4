/*
 * Walks an export from choosing a resource to a finished text or folder. Initialization enters
 * ExportConfiguring, and the format, options and preset events each replace that state with a
 * changed copy. Execution takes a snapshot of it, builds a JSON payload from the database and
 * passes that to the command-line tool. The run ends in ExportGenerated or ExportError, after
 * which the choices are no longer in the state, so another run needs a new initialization.
 */
#include "presentation/bloc/export/export_bloc.h"

#include <cctype>
#include <stdexcept>

#include "core/cli/tolvo_cli.h"
#include "services/export/git_export_payload_builder.h"

namespace tolvo {

// Decides both whether a preset switches scripts on and whether a change of format must switch
// them off. The environment format is not among them.
bool isScriptCapable(ExportFormat format) {
    return format == ExportFormat::tolvo || format == ExportFormat::tolvoWorkspace || format == ExportFormat::tolvoYaml;
}

// Only the backup preset leaves secrets unmasked; sharing and custom both mask them. Fields not
// set here keep the defaults of ExportOptions.
ExportOptions optionsForPreset(ExportOptionsPreset preset, ExportFormat format) {
    ExportOptions o;
    o.maskSecrets = preset != ExportOptionsPreset::backup;
    o.includeScripts = isScriptCapable(format);
    return o;
}

// A run of whitespace becomes one underscore, but each forbidden character gets its own. "Dev
// A/?B" thus gives "dev_a__b" plus the extension of the format. An empty name leaves the extension
// alone.
std::string exportFileName(const std::string& resourceName, ExportFormat format) {
    std::string out;
    bool inSpace = false;
    for (char c : resourceName) {
        // The cast matters because isspace and tolower have undefined behaviour for negative char
        // values, which bytes outside ASCII can be.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!inSpace) out += '_';
            inSpace = true;
            continue;
        }
        inSpace = false;
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            out += '_';
        else
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out + std::string(exportFormatInfo(format).extension);
}

ExportBloc::ExportBloc(ExportBlocOptions options, QObject* parent)
    : Bloc(ExportInitial{}, parent), options_(std::move(options)) {
    // Later handlers use the database and the tool without a null check, so construction refuses
    // to go on without them.
    if (!options_.database) throw std::invalid_argument("ExportBloc: a workspace database is required");
    if (!options_.cli) throw std::invalid_argument("ExportBloc: the command-line tool is required");
}

void ExportBloc::on(const ExportInitializationRequested& e) {
    ExportConfiguring s;
    s.resourceId = e.resourceId;
    s.resourceType = e.resourceType;
    s.resourceName = e.resourceName;
    s.workspaceId = e.workspaceId;
    switch (e.resourceType) {
        case ExportResourceType::collection:
            s.format = ExportFormat::tolvo;
            s.availableFormats = {ExportFormat::tolvo};
            break;
        case ExportResourceType::environment:
            s.format = ExportFormat::tolvoEnv;
            s.availableFormats = {ExportFormat::tolvoEnv};
            break;
        case ExportResourceType::workspace:
            s.format = ExportFormat::tolvoWorkspace;
            s.availableFormats = {ExportFormat::tolvoWorkspace};
            // The YAML directory is an extra choice for workspaces, offered only with the switch
            // on and for a sync mode other than "git". The preselected format stays
            // tolvoWorkspace.
            if (options_.yamlDirectoryEnabled && e.syncMode != "git")
                s.availableFormats.push_back(ExportFormat::tolvoYaml);
            break;
    }
    s.options = ExportOptions{};
    s.preset = ExportOptionsPreset::sharing;
    emitState(std::move(s));
}

void ExportBloc::on(const ExportFormatSelected& e) {
    const auto* s = std::get_if<ExportConfiguring>(&state());
    // Outside ExportConfiguring there is nothing to change, so a late event is dropped. The
    // options and preset handlers follow the same rule.
    if (!s) return;
    ExportConfiguring next = *s;
    // Scripts are dropped when the new format cannot carry them. Going back to a capable format
    // does not switch them on again; that takes a preset or an options update.
    if (!isScriptCapable(e.format)) next.options.includeScripts = false;
    next.format = e.format;
    next.preset = ExportOptionsPreset::custom;
    emitState(std::move(next));
}

void ExportBloc::on(const ExportOptionsUpdated& e) {
    const auto* s = std::get_if<ExportConfiguring>(&state());
    if (!s) return;
    ExportConfiguring next = *s;
    next.options = e.options;
    next.preset = ExportOptionsPreset::custom;
    emitState(std::move(next));
}

void ExportBloc::on(const ExportPresetApplied& e) {
    const auto* s = std::get_if<ExportConfiguring>(&state());
    if (!s) return;
    ExportConfiguring next = *s;
    next.preset = e.preset;
    // The preset replaces all options, manual changes included, and depends on the current format
    // for its script flag.
    next.options = optionsForPreset(e.preset, s->format);
    emitState(std::move(next));
}

// Rethrows the stored exception to find its type, then emits ExportError. A tool failure shows its
// stderr text; if that is blank, a sentence is made up instead, such as "tolvo-cli export-tolvo
// exited with code 2."
void ExportBloc::fail(std::exception_ptr failure, const std::string& command) {
    std::string detail;
    try {
        std::rethrow_exception(failure);
    } catch (const TolvoCliException& e) {
        detail = e.stderrText();
        auto b = detail.find_first_not_of(" \t\r\n");
        detail = b == std::string::npos ? "" : detail;
        if (detail.empty()) detail = "tolvo-cli " + command + " exited with code " + std::to_string(e.exitCode()) + ".";
    } catch (const std::exception& e) {
        detail = e.what();
    } catch (...) {
        detail = "unknown error";
    }
    emitState(ExportError{.message = "Export failed", .detail = detail, .details = {}});
}

void ExportBloc::on(const ExportExecutionRequested& e) {
    const auto* current = std::get_if<ExportConfiguring>(&state());
    if (!current) return;
    // The copy is needed because `current` points into the state, which the emits below replace.
    const ExportConfiguring s = *current;
    // The later git-export call dereferences the folder without a test and relies on this check.
    if (s.format == ExportFormat::tolvoYaml && (!e.outputFolder || e.outputFolder->empty())) {
        emitState(ExportError{.message = "Export failed",
                              .detail = "No output folder selected. Choose a folder and try again.",
                              .details = {}});
        return;
    }
    emitState(ExportGenerating{.progress = 0.0,
                               .message = "Generating export...",
                               .resourceName = s.resourceName,
                               .resourceType = s.resourceType});
    const std::string fileName = exportFileName(s.resourceName, s.format);
    // Both captures are by value, since this runs after the handler has returned. The three tool
    // calls share it and differ only in content, folder and result.
    auto generated = [s, fileName](std::string content, std::optional<std::string> folder, std::optional<Json> result) {
        return ExportGenerated{.content = std::move(content),
                               .fileName = fileName,
                               .format = s.format,
                               .resourceId = s.resourceId,
                               .resourceType = s.resourceType,
                               .resourceName = s.resourceName,
                               .workspaceId = s.workspaceId,
                               .presavedPath = std::move(folder),
                               .folderResult = std::move(result)};
    };
    // Shared ownership lets the copyable payload closures keep the builder alive after this
    // handler returns.
    auto builder = std::make_shared<GitExportPayloadBuilder>(options_.database);
    // The callback below holds a reference to the tool, not ownership, so the tool must outlive a
    // running export.
    TolvoCli& cli = *options_.cli;
    const ExportOptions options = s.options;

    // The command name selects the tool call further down and names the command in error texts.
    // Collections and workspaces share "export-tolvo" and differ only in their payload.
    std::string command;
    std::function<Json()> buildPayload;
    if (s.format == ExportFormat::tolvoYaml) {
        command = "git-export";
        buildPayload = [builder, s, options] { return builder->buildForWorkspace(s.workspaceId, options); };
    } else if (s.resourceType == ExportResourceType::environment) {
        command = "export-tolvo-env";
        // The environment payload takes no options; masking and pretty printing are applied by the
        // tool call instead.
        buildPayload = [builder, s] { return builder->buildEnvironmentOnly(s.resourceId); };
    } else if (s.resourceType == ExportResourceType::collection) {
        command = "export-tolvo";
        buildPayload = [builder, s, options] {
            return builder->buildForCollection(s.resourceId, s.workspaceId, options);
        };
    } else {
        command = "export-tolvo";
        buildPayload = [builder, s, options] { return builder->buildForWorkspace(s.workspaceId, options); };
    }
    work(
        buildPayload,
        [this, &cli, s, options, command, generated, folder = e.outputFolder](Json payload) {
            Future<ExportGenerated> done;
            if (command == "git-export") {
                // The tool writes the folder itself, so the content stays empty and the state
                // carries the folder and the tool's result.
                done = cli.gitExport(*folder, payload).then([generated, folder](const Json& result) {
                    return generated("", folder, result);
                });
            } else if (command == "export-tolvo-env") {
                done = cli.exportTolvoEnv(payload, options.prettyPrint, options.maskSecrets)
                           .then([generated](const std::string& text) {
                               return generated(text, std::nullopt, std::nullopt);
                           });
            } else {
                done = cli.exportTolvo(payload, options.prettyPrint, options.maskSecrets)
                           .then([generated](const std::string& text) {
                               return generated(text, std::nullopt, std::nullopt);
                           });
            }
            // The handler has to return an ExportGenerated or throw. Once fail has emitted the
            // error, throwing ensures that no made-up result reaches the success callback.
            follow(done.onError(this,
                                [this, command](std::exception_ptr failure) -> ExportGenerated {
                                    fail(failure, command);
                                    throw FutureCancelled();
                                }),
                   [this](const ExportGenerated& g) { emitState(g); });
        },
        [this, command](std::exception_ptr failure) { fail(failure, command); });
}

void ExportBloc::on(const ExportReset&) {
    emitState(ExportInitial{});
}

}  // namespace tolvo
