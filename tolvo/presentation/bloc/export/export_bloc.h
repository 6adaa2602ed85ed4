#pragma once

// The state behind the three export dialogs: which resource is exported, the offered formats,
// the options and preset; on request it builds the payload from the workspace database and
// hands it to `tolvo-cli`, whose text (or written folder) ends in ExportGenerated.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/export_options.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class WorkspaceDatabase;
class TolvoCli;

enum class ExportResourceType { collection, environment, workspace };
enum class ExportOptionsPreset { sharing, backup, custom };

bool isScriptCapable(ExportFormat format);
// The options a preset gives for a format.
ExportOptions optionsForPreset(ExportOptionsPreset preset, ExportFormat format);
// "My API: Orders" -> "my_api__orders.tolvo"
std::string exportFileName(const std::string& resourceName, ExportFormat format);

struct ExportInitializationRequested {
    std::int64_t resourceId = 0;
    ExportResourceType resourceType = ExportResourceType::collection;
    std::string resourceName;
    std::int64_t workspaceId = 0;
    std::string syncMode = "cloud";
};
struct ExportFormatSelected {
    ExportFormat format = ExportFormat::tolvo;
};
struct ExportOptionsUpdated {
    ExportOptions options;
};
struct ExportPresetApplied {
    ExportOptionsPreset preset = ExportOptionsPreset::sharing;
};
struct ExportExecutionRequested {
    std::optional<std::string> outputFolder;
};
struct ExportReset {};
using ExportEvent = std::variant<ExportInitializationRequested, ExportFormatSelected, ExportOptionsUpdated,
                                 ExportPresetApplied, ExportExecutionRequested, ExportReset>;

struct ExportInitial {
    bool operator==(const ExportInitial&) const = default;
};
struct ExportConfiguring {
    std::int64_t resourceId = 0;
    ExportResourceType resourceType = ExportResourceType::collection;
    std::string resourceName;
    std::int64_t workspaceId = 0;
    ExportFormat format = ExportFormat::tolvo;
    ExportOptions options;
    ExportOptionsPreset preset = ExportOptionsPreset::sharing;
    std::vector<ExportFormat> availableFormats;
    bool operator==(const ExportConfiguring&) const = default;
};
struct ExportGenerating {
    double progress = 0.0;
    std::string message = "Generating export...";
    std::string resourceName;
    ExportResourceType resourceType = ExportResourceType::collection;
    bool operator==(const ExportGenerating&) const = default;
};
struct ExportGenerated {
    std::string content;
    std::string fileName;
    ExportFormat format = ExportFormat::tolvo;
    std::int64_t resourceId = 0;
    ExportResourceType resourceType = ExportResourceType::collection;
    std::string resourceName;
    std::int64_t workspaceId = 0;
    std::optional<std::string> presavedPath;
    // What git-export wrote (its result), for a YAML directory export.
    std::optional<Json> folderResult;
    bool operator==(const ExportGenerated&) const = default;
};
struct ExportError {
    std::string message = "Export failed";
    std::string detail;
    std::vector<std::string> details;
    bool operator==(const ExportError&) const = default;
};
using ExportState = std::variant<ExportInitial, ExportConfiguring, ExportGenerating, ExportGenerated, ExportError>;

struct ExportBlocOptions {
    std::shared_ptr<WorkspaceDatabase> database;
    TolvoCli* cli = nullptr;
    // The build-time switch that offers the YAML directory format.
    bool yamlDirectoryEnabled = false;
};

class ExportBloc : public Bloc<ExportBloc, ExportEvent, ExportState> {
public:
    explicit ExportBloc(ExportBlocOptions options, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const ExportInitializationRequested& e);
    void on(const ExportFormatSelected& e);
    void on(const ExportOptionsUpdated& e);
    void on(const ExportPresetApplied& e);
    void on(const ExportExecutionRequested& e);
    void on(const ExportReset&);

    void fail(std::exception_ptr failure, const std::string& command);

    ExportBlocOptions options_;
};

}  // namespace tolvo
