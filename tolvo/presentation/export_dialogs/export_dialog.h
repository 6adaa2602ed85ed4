#pragma once

// The three export dialogs of one family (collection, environment, workspace): each owns its
// ExportBloc, shows the choices while it configures, saves the produced text through the save
// dialog and shows the outcome.

#include <QByteArray>
#include <QLabel>
#include <QStackedWidget>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/timer.h"
#include "presentation/bloc/export/export_bloc.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {

class WorkspaceDatabase;
class TolvoCli;

// The platform's save dialog: given bytes that are not empty it writes them to the chosen path
// before it returns that path; nothing when the user cancels.
class ExportSaveDialog {
public:
    virtual ~ExportSaveDialog() = default;
    virtual std::optional<QString> save(QWidget* parent, const QString& title, const QString& suggestedName,
                                        const QString& extension, const QByteArray& bytes);
};

struct ExportDialogServices {
    std::shared_ptr<WorkspaceDatabase> database;
    TolvoCli* cli = nullptr;
    std::shared_ptr<ExportSaveDialog> saveDialog;  // none: the platform's
    TimerFactory* timers = nullptr;
    // The workspace dialog offers the YAML directory format (a build with the debug features).
    bool yamlDirectory = false;
    // The folder for a YAML export, none when cancelled; none: the platform's folder picker.
    std::function<std::optional<QString>(QWidget* parent, const QString& title)> chooseFolder{};
    // Shows a saved folder, or the folder of a saved file, in the file manager; none: the platform's.
    std::function<void(const QString& path)> reveal{};
    const Clock* clock = nullptr;  // the folder marker's time; none: the system clock
};

struct ExportDialogTarget {
    ExportResourceType kind = ExportResourceType::collection;
    std::int64_t resourceId = 0;
    QString name;
    std::int64_t workspaceId = 0;
};

class ExportDialog : public ContentDialog {
public:
    ExportDialog(ExportDialogTarget target, ExportDialogServices services, QWidget* parent);
    ~ExportDialog() override;
    using ContentDialog::show;
    static void show(QWidget* context, ExportDialogTarget target, ExportDialogServices services);

    ExportBloc& bloc() const { return *bloc_; }
    bool isSaving() const { return saving_; }
    std::optional<QString> savedName() const { return savedName_; }
    std::optional<QString> savedSize() const { return savedSize_; }
    // The view shown: "initial", "configuring", "generating", "saving", "error", "completed".
    QString view() const;
    QWidget* actionRow() const { return actions_; }
    // The button that opens the exported folder, named after this platform's file manager.
    static QString revealLabel();

    // "1.00 MB", "0.49 KB" (collection and environment); the workspace dialog also uses " B".
    static QString formatFileSize(qint64 bytes, bool withBytes);
    // A folder name from a workspace name that cannot leave the folder it is put in.
    static QString sanitizedWorkspaceDirName(const QString& name);
    std::optional<QString> savedPath() const { return savedPath_; }

private:
    void onState(const ExportState& state);
    void rebuild();
    QWidget* configuringView(const ExportConfiguring& s);
    QWidget* messageView(const QString& text, bool ring);
    QWidget* errorView(const ExportError& e);
    QWidget* completedView();
    void rebuildActions();
    void saveToFile(const std::string& content, const std::string& suggestedName);
    void resetToConfiguring();
    void exportToFolder();
    std::optional<QString> resolveYamlOutputDir(const QString& chosen);
    // "Replace Existing File?" for the export file `fileName`; true to replace it.
    bool confirmReplace(const QString& fileName);
    bool confirmOverwriteOtherWorkspace(const std::string& otherName);
    void completeFolderExport(const ExportGenerated& generated);
    void markCompleted(const QString& path, const QString& name, std::optional<QString> size);
    void initialize();
    QString heading() const;

    ExportDialogTarget target_;
    ExportDialogServices services_;
    ExportBloc* bloc_;
    bool saving_ = false;
    std::optional<QString> savedName_;
    std::optional<QString> savedSize_;
    std::optional<QString> savedPath_;
    std::unique_ptr<Timer> completion_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QStackedWidget* stack_ = nullptr;
    QWidget* actions_ = nullptr;
    QString view_;
};

// The family's entry points; each completes when its dialog closes.
void showCollectionExportDialog(QWidget* context, std::int64_t collectionId, const QString& name,
                                std::int64_t workspaceId, ExportDialogServices services);
void showEnvironmentExportDialog(QWidget* context, std::int64_t environmentId, const QString& name,
                                 std::int64_t workspaceId, ExportDialogServices services);
void showWorkspaceExportDialog(QWidget* context, std::int64_t workspaceId, const QString& name,
                               ExportDialogServices services);

}  // namespace tolvo
