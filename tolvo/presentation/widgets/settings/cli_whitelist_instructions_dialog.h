#pragma once

#include <QWidget>
#include <functional>

#include "core/platform/code_signature.h"
#include "core/timer.h"
#include "presentation/bloc/cli_helper/cli_whitelist_bloc.h"
#include "presentation/widgets/dialogs.h"

class QVBoxLayout;

namespace tolvo {

class ButtonWidget;

struct CliWhitelistDialogServices {
    const CodeSignatureReader* reader = nullptr;     // required
    TimerFactory* timers = nullptr;                  // required
    std::function<void(const std::string&)> copy{};  // none: the system clipboard
    // The "Open" of the box for personal users: the system's security exclusions. None (a system
    // without such a page): no box.
    std::function<void()> openSecuritySettings{};
};

// "CLI whitelist instructions": what an IT administrator needs to allow tolvo-cli in an endpoint
// security tool, the security products with where such a rule goes, and "Copy all".
class CliWhitelistInstructionsDialog : public ContentDialog {
public:
    CliWhitelistInstructionsDialog(CliHelperState state, CliWhitelistDialogServices services, QWidget* parent);

    CliWhitelistBloc& bloc() const { return *bloc_; }
    ButtonWidget* copyAllButton() const { return copyAll_; }

    using ContentDialog::show;
    static void show(QWidget* context, const CliHelperState& state, CliWhitelistDialogServices services);

private:
    void render();

    CliHelperState cli_;
    CliWhitelistDialogServices services_;
    CliWhitelistBloc* bloc_;
    QVBoxLayout* fields_ = nullptr;
    ButtonWidget* copyAll_ = nullptr;
};

}  // namespace tolvo
