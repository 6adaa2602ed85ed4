#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/request_settings/request_settings_bloc.h"
#include "presentation/widgets/dialogs.h"

class QLabel;
class QStackedWidget;

namespace tolvo {

class ButtonWidget;
class RequestSettingsEditor;

struct RequestSettingsDialogArgs {
    std::shared_ptr<RequestSettingsRepository> repository{};  // required
    std::optional<std::int64_t> requestId{};                  // a saved request
    std::optional<std::int64_t> collectionId{};               // its collection, when known
    std::optional<std::int64_t> ephemeralSourceId{};          // an unsaved tab
    std::optional<std::int64_t> workspaceId{};
    TimerFactory* timers = &TimerFactory::system();
};

// "Request Settings": the settings of one request tab in six tabs with per-section inheritance,
// checked before they are stored, guarded against closing with unsaved edits.
class RequestSettingsDialog : public ContentDialog {
public:
    RequestSettingsDialog(RequestSettingsDialogArgs args, QWidget* parent);
    ~RequestSettingsDialog() override;

    // Runs the dialog; true after a successful save.
    static bool showModal(QWidget* parent, RequestSettingsDialogArgs args);

    bool isEphemeral() const;
    bool showCollectionOption() const;
    RequestSettingsBloc& bloc() { return *bloc_; }
    RequestSettingsEditor* editor() const { return editor_; }
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* resetButton() const { return reset_; }
    QLabel* failureText() const { return failure_; }
    QWidget* unsavedPill() const { return pill_; }
    QWidget* titleBarClose() const { return close_; }

    // Runs the save: validation errors and warnings are asked about before the event goes out.
    void save();

protected:
    void reject() override;

private:
    void render(const RequestSettingsState& state);
    void react(const RequestSettingsState& state);
    void confirmReset();

    RequestSettingsDialogArgs args_;
    std::unique_ptr<RequestSettingsBloc> bloc_;
    Subscription subscription_;
    QStackedWidget* pages_ = nullptr;
    RequestSettingsEditor* editor_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* pill_ = nullptr;
    QWidget* close_ = nullptr;
    ButtonWidget* save_ = nullptr;
    ButtonWidget* reset_ = nullptr;
    bool answering_ = false;  // a prompt of this dialog is open
};

}  // namespace tolvo
