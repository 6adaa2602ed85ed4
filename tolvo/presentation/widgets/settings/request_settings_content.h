#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/request_settings/request_settings_bloc.h"
#include "presentation/theme/themed.h"

class QLabel;
class QStackedWidget;

namespace tolvo {

class ButtonWidget;
class RequestSettingsEditor;
class StatusPill;

struct RequestSettingsContentArgs {
    std::shared_ptr<RequestSettingsRepository> repository{};  // required
    SettingsLevel level = SettingsLevel::global;
    std::optional<std::int64_t> collectionId{};
    bool showHeader = true;
    std::function<void()> onSaved{};
    TimerFactory* timers = &TimerFactory::system();  // the info bars' time
};

// The embedded editor of the global request defaults or of one collection's settings: the six
// tabs over its own state holder, stored by level on Save after the checks every settings editor
// runs (errors stop the save, warnings ask). A level whose stored record fails to load shows the
// failure and offers nothing to save, so defaults never replace a record that could not be read.
class RequestSettingsContent : public Themed<QWidget> {
public:
    explicit RequestSettingsContent(RequestSettingsContentArgs args, QWidget* parent = nullptr);
    ~RequestSettingsContent() override;

    static QString levelTitle(SettingsLevel level);

    RequestSettingsBloc& bloc() { return *bloc_; }
    RequestSettingsEditor* editor() const { return editor_; }
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* resetButton() const { return reset_; }
    QLabel* failureText() const { return failure_; }
    QWidget* unsavedPill() const { return pill_; }

    bool hasUnsavedChanges() const;
    // Checks the record, asks about its warnings and stores it; `then` runs on the next loop turn
    // once it is stored, never when the save stops or fails.
    void save(std::function<void()> then = {});

private:
    void render(const RequestSettingsState& state);
    void react(const RequestSettingsState& state);
    void confirmReset();

    RequestSettingsContentArgs args_;
    std::unique_ptr<RequestSettingsBloc> bloc_;
    Subscription subscription_;
    QStackedWidget* pages_ = nullptr;
    RequestSettingsEditor* editor_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* pill_ = nullptr;
    ButtonWidget* save_ = nullptr;
    ButtonWidget* reset_ = nullptr;
    std::function<void()> afterSave_;
    bool asking_ = false;  // a prompt of this page is open
};

}  // namespace tolvo
