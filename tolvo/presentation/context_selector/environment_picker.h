#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QScrollArea;

namespace tolvo {

struct EnvironmentPickerDependencies {
    EnvironmentBloc* environments = nullptr;    // required
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    std::function<void()> onDismiss{};          // closes whatever shows the picker
};

// The card from which the active environment of the current workspace is chosen, or none. Its
// rows are reached with the arrow keys (wrapping round) and chosen with Enter or Space; it
// renders the environment list state holder and only sends it events.
class EnvironmentPickerPopover : public Themed<QWidget> {
public:
    static constexpr int kWidth = 300;
    static constexpr int kMaxHeight = 500;

    explicit EnvironmentPickerPopover(EnvironmentPickerDependencies deps, QWidget* parent = nullptr);

    int focusedIndex() const { return focused_; }
    int itemCount() const { return static_cast<int>(actions_.size()); }
    // The row of an item (0: "No Environment"), if shown.
    QWidget* rowOf(int index) const;
    bool isActiveRow(int index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void onThemeChanged() override;

private:
    void render();
    void initFocusedIndex();
    void choose(std::optional<std::int64_t> environmentId);
    void moveFocus(int step);
    QWidget* buildRow(int index, const QString& title, const QString& subtitle, bool active, bool dimIcon,
                      QWidget* parent);
    QWidget* buildBlock(bool loading, QWidget* parent);

    EnvironmentPickerDependencies deps_;
    int focused_ = -1;
    std::vector<std::function<void()>> actions_;
    std::vector<QWidget*> rows_;
    std::optional<EnvironmentListState> lastState_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace tolvo
