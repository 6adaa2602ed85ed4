#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/timer.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/local_data/local_data_import_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "services/local_mode/local_mode_preferences.h"

class QAbstractButton;

namespace tolvo {

struct UserProfileDependencies {
    AuthBloc* auth = nullptr;                        // required
    CurrentWorkspaceBloc* workspace = nullptr;       // required: "Import" needs a loaded workspace
    TimerFactory* timers = nullptr;                  // required: the pause before the import offer
    LocalDataImportBloc* localDataImport = nullptr;  // none: no "Import Local Data"
    LocalModePreferences* localPreferences = nullptr;
    std::function<bool()> localDatabaseExists{};
    // The dialogs and the sign-in sheet the entries open over `context`; none: the entry only
    // closes the menu.
    std::function<void(QWidget* context)> openProfile{};
    std::function<void(QWidget* context)> openSettings{};
    std::function<void(QWidget* context)> openHelp{};
    std::function<void(QWidget* context)> signIn{};
    std::function<void(QWidget* context, std::int64_t workspaceId)> importInto{};
};

// The avatar at the end of the title bar and its menu: the signed-in user's initials with
// profile, settings, import, help and sign-out, or in local mode a person icon with settings,
// import, help and "Log In". Nothing is shown in any other session state.
class UserProfileWidget : public Themed<QWidget> {
    Q_OBJECT

public:
    static constexpr int kAvatar = 30;
    static constexpr int kMenuWidth = 260;
    static constexpr std::chrono::milliseconds kImportOfferDelay{400};

    explicit UserProfileWidget(UserProfileDependencies deps, QWidget* parent = nullptr);
    ~UserProfileWidget() override;

    QAbstractButton* avatar() const;
    QFrame* menu() const { return menu_.data(); }
    // The entry of the open menu with this label, if any.
    QAbstractButton* entry(const QString& label) const;
    void openMenu();

protected:
    void onThemeChanged() override;

private:
    void onAuthState(const AuthState& previous);
    void render();
    void addEntry(char32_t icon, const QString& label, bool destructive, std::function<void()> action);
    void importIntoWorkspace();
    void importLocalData();
    void confirmSignOut();
    bool shouldOfferLocalImport() const;

    UserProfileDependencies deps_;
    std::optional<AuthState> shown_;
    bool offerLocalImport_ = false;
    QWidget* button_ = nullptr;
    QPointer<QFrame> menu_;
    std::unique_ptr<Timer> importPause_;
};

}  // namespace tolvo
