#pragma once

#include <QWidget>

#include "presentation/bloc/cli_helper/cli_smoke_test_bloc.h"
#include "presentation/widgets/dialogs.h"

class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;

// "tolvo-cli Smoke Tests": runs the four checks of its CliSmokeTestBloc when asked and shows
// each result. Closing it while checks run does not stop them.
class TolvoCliSmokeTestDialog : public ContentDialog {
public:
    TolvoCliSmokeTestDialog(CliSmokeTestDependencies deps, QWidget* parent);

    CliSmokeTestBloc& bloc() const { return *bloc_; }
    ButtonWidget* runButton() const { return run_; }
    ButtonWidget* closeButton() const { return close_; }
    // "All 4 tests passed" or "3 passed · 1 failed"; empty before a run.
    QString summaryText() const;

    static void show(QWidget* context, CliSmokeTestDependencies deps);

private:
    void render();

    CliSmokeTestBloc* bloc_;
    QWidget* summary_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QVBoxLayout* results_ = nullptr;
    ButtonWidget* run_ = nullptr;
    ButtonWidget* close_ = nullptr;
};

}  // namespace tolvo
