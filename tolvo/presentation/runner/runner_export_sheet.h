#pragma once

// The CI export of a runner preset on screen: a folder is asked for, then a sheet that cannot be
// dismissed while it works shows the export's progress and turns into its outcome: what was
// written and where, the variables a CI job must set, those scripts set themselves, the
// warnings and the command that runs the exported preset; or what went wrong.

#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "core/timer.h"
#include "presentation/runner/runner_export_bloc.h"
#include "presentation/widgets/dialogs.h"

class QVBoxLayout;

namespace tolvo {

struct RunnerExportServices {
    WorkspaceDatabaseGetter database;  // required
    TolvoCli* cli = nullptr;           // required
    const Clock* clock = nullptr;      // required
    TimerFactory* timers = nullptr;    // required: the notices
    // Asks for a folder (title); none when cancelled. None given: the platform's folder dialog.
    std::function<std::optional<QString>(QWidget* parent, const QString& title)> pickFolder{};
    // Shows a folder in the file manager. None given: the desktop's own.
    std::function<void(const QString& folder)> openFolder{};
};

class RunnerExportSheet : public ContentDialog {
public:
    RunnerExportSheet(RunnerExportOptions options, RunnerExportServices services, QWidget* parent);
    ~RunnerExportSheet() override;

    // Asks for the parent folder, then runs the export in the sheet; returns when it is closed.
    static void show(QWidget* context, const QString& collectionName, const RunnerPreset& preset,
                     std::int64_t workspaceId, RunnerExportServices services);
    using ContentDialog::show;

    RunnerExportBloc& bloc() const { return *bloc_; }
    // "exporting", "success" or "failure".
    QString view() const;
    QString heading() const;
    QString line() const;
    // The titles of the variable sections shown, in order.
    QStringList sections() const;
    QAbstractButton* button(const QString& name) const;

protected:
    void reject() override;

private:
    void render();
    QWidget* progressPage();
    QWidget* successPage(const CliExportResult& result);
    QWidget* failurePage(const QString& error);
    QWidget* titleBar(const QString& title, bool closable);
    QWidget* hero(char32_t icon, const QColor& color, const QString& heading, const QString& line);
    void copy(const QString& text, const QString& notice, const std::optional<QString>& content,
              std::chrono::milliseconds duration);

    RunnerExportOptions options_;
    RunnerExportServices services_;
    std::unique_ptr<RunnerExportBloc> bloc_;
    QVBoxLayout* host_;
    QPointer<QWidget> page_;
    std::optional<RunnerExportPhase> shown_;
    QString heading_;
    QString line_;
    QStringList sections_;
};

// "Wrote 5 requests in 2 folders."
QString exportResultLine(int requests, int folders);

}  // namespace tolvo
