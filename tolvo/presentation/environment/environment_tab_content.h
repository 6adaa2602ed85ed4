#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/bloc/environments/environment_sync_bloc.h"
#include "presentation/bloc/environments/environment_var_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QVBoxLayout;
class QScrollArea;

namespace tolvo {

class ButtonWidget;
class EnvironmentSyncRepository;
class EnvironmentVarSearchBloc;
class GlyphButton;
class TextLabel;
class ViewOnlyBadge;

struct EnvironmentTabDependencies {
    EnvironmentBloc* environments = nullptr;                    // required: the workspace and the active environment
    CurrentWorkspaceBloc* workspace = nullptr;                  // required: the user's role
    EnvironmentSyncBloc* sync = nullptr;                        // optional: reload after a sync that changed something
    EnvironmentVarSearchBloc* suggestions = nullptr;            // optional: told of changes to the active environment
    std::shared_ptr<EnvironmentRepository> repository;          // required
    std::shared_ptr<EnvironmentOfflineRepository> offline;      // required
    std::shared_ptr<EnvironmentSyncRepository> syncRepository;  // required
    EnvironmentEventBus* events = nullptr;                      // required
    TimerFactory* timers = nullptr;                             // required
};

// The body of an environment tab: the grid of one environment's variables (type, initial and
// current value), where users add, edit, delete, show or hide and reorder them. It creates the
// environment's variables state holder and closes it when it goes.
class EnvironmentTabContent : public Themed<QWidget> {
public:
    EnvironmentTabContent(std::int64_t environmentId, EnvironmentTabDependencies deps, QWidget* parent = nullptr);
    ~EnvironmentTabContent() override;

    std::int64_t environmentId() const { return environmentId_; }
    EnvironmentVarBloc& bloc() const { return *bloc_; }
    bool canEdit() const;
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    // The rows on screen, in order (each named "variableRow_<key>").
    std::vector<QWidget*> rows() const;
    // What the cell of a value shows: "—" for none, eight bullets for a secret.
    static QString displayedValue(const EnvironmentVariableModel& variable, const std::string& value);

    // Drop of a dragged row (its grip pressed, released over another row).
    void dropRow(int oldIndex, int newIndex);
    void openEditor(std::optional<EnvironmentVariableModel> variable);

protected:
    void onThemeChanged() override;

private:
    void render();
    void onState(const EnvironmentVarState& state);
    QWidget* buildHeaderRow(QWidget* parent);
    QWidget* buildRow(const EnvironmentVariableModel& variable, int index, bool deleting, bool last, QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent);
    void showErrorToast(const QString& message);

    std::int64_t environmentId_;
    EnvironmentTabDependencies deps_;
    std::unique_ptr<EnvironmentVarBloc> bloc_;
    Subscription syncStates_;
    std::optional<int> hoveredIndex_;
    std::optional<EnvironmentVarState> previous_;

    QScrollArea* scroll_ = nullptr;
    ViewOnlyBadge* badge_ = nullptr;
    ButtonWidget* addButton_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QWidget* cardBody_ = nullptr;
    std::vector<QWidget*> rows_;
};

}  // namespace tolvo
