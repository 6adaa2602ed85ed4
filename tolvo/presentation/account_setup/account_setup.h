#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/account_lists/organization_list_bloc.h"
#include "presentation/bloc/account_lists/workspace_list_bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/bloc/local_data/local_data_import_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QComboBox;
class QLabel;

namespace tolvo {

class ButtonWidget;
class CheckboxWidget;
class InfoBar;
class TextFieldWidget;
class TextLabel;

// ---- create-workspace dialog ----

// Asks for a workspace name, an optional description and, inside an organization, whether the
// workspace is shared; sends CreateWorkspace and, on success, makes the new workspace current.
class CreateWorkspaceDialog : public ContentDialog {
public:
    CreateWorkspaceDialog(WorkspaceListBloc& list, CurrentWorkspaceBloc& current, std::optional<std::int64_t> orgId,
                          QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, WorkspaceListBloc& list, CurrentWorkspaceBloc& current,
                     std::optional<std::int64_t> orgId);

    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* descriptionField() const { return description_; }
    CheckboxWidget* sharedBox() const { return shared_; }
    ButtonWidget* createButton() const { return create_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> errorBarText() const;
    bool isCreating() const;
    void handleCreate();

private:
    void onState();
    void refresh();

    WorkspaceListBloc& list_;
    CurrentWorkspaceBloc& current_;
    std::optional<std::int64_t> orgId_;
    bool sharedFlag_ = false;
    std::optional<QString> nameError_;
    std::optional<QString> errorBar_;
    DialogTitleBar* titleBar_ = nullptr;
    QWidget* titleHost_ = nullptr;
    TextFieldWidget* name_ = nullptr;
    QLabel* nameErrorLabel_ = nullptr;
    TextFieldWidget* description_ = nullptr;
    CheckboxWidget* shared_ = nullptr;
    QWidget* errorHost_ = nullptr;
    ButtonWidget* cancel_ = nullptr;
    ButtonWidget* create_ = nullptr;
};

// ---- create-organization dialog ----

// The organization name and domain rules of the organization dialogs: a trimmed name of 2 to
// 100 UTF-16 units, and a domain that is empty or a dotted host name ending in two letters or more.
std::optional<QString> organizationNameError(const QString& trimmedName);
bool isValidOrganizationDomain(const QString& trimmedDomain);
inline constexpr const char* kExampleDomain = "example.com";

// Asks for the name and optional domain of a new organization; sends CreateOrganization and, once
// the organization exists, closes and makes it the current one.
class CreateOrganizationDialog : public ContentDialog {
public:
    CreateOrganizationDialog(OrganizationListBloc& list, CurrentOrganizationBloc& current, TimerFactory& timers,
                             QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, OrganizationListBloc& list, CurrentOrganizationBloc& current,
                     TimerFactory& timers = TimerFactory::system());

    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* domainField() const { return domain_; }
    ButtonWidget* createButton() const { return create_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    QWidget* titleCloseButton() const;
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> domainError() const { return domainError_; }
    bool isCreating() const;
    void handleCreate();

private:
    void onState();
    void refresh();

    OrganizationListBloc& list_;
    CurrentOrganizationBloc& current_;
    TimerFactory& timers_;
    OrganizationListState shown_;
    std::optional<QString> nameError_;
    std::optional<QString> domainError_;
    DialogTitleBar* titleBar_ = nullptr;
    QWidget* titleHost_ = nullptr;
    TextFieldWidget* name_ = nullptr;
    QLabel* nameErrorLabel_ = nullptr;
    TextFieldWidget* domain_ = nullptr;
    QLabel* domainErrorLabel_ = nullptr;
    ButtonWidget* cancel_ = nullptr;
    ButtonWidget* create_ = nullptr;
};

// ---- initial workspace set-up ----

struct InitialWorkspaceSetupDependencies {
    AuthBloc* auth = nullptr;
    WorkspaceListBloc* workspaces = nullptr;
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    CurrentOrganizationBloc* currentOrganization = nullptr;
    // Whether the signed-in user owns or administers the organization (see the organization list).
    std::function<bool(std::int64_t orgId)> isAdminOf;
    // Where that answer comes from: the page follows its changes (a new organization's role
    // arrives after the organization is entered).
    BlocBase* organizationList = nullptr;
    std::function<bool()> hasConnection;  // asked off the UI thread
    std::function<void()> goHome;         // replaces the page with "/home"
    TimerFactory* timers = nullptr;
};

// The full-window page of a signed-in user without a workspace to open: the first workspace of the
// personal context, the first of an organization the user administers, or, for a member, a
// private workspace or a switch to the personal context. Every variant can sign out.
class InitialWorkspaceSetupScreen : public Themed<QWidget> {
public:
    enum class Variant { switching, personal, owner, member };

    explicit InitialWorkspaceSetupScreen(InitialWorkspaceSetupDependencies deps, QWidget* parent = nullptr);
    ~InitialWorkspaceSetupScreen() override;

    Variant variant() const { return variant_; }
    QString titleText() const;
    QString captionText() const;
    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* descriptionField() const { return description_; }
    QWidget* sharedRow() const { return sharedRow_; }
    CheckboxWidget* sharedBox() const { return sharedBox_; }
    ButtonWidget* createButton() const { return create_; }
    ButtonWidget* logoutButton() const { return logout_; }
    ButtonWidget* switchButton() const { return switch_; }
    std::optional<QString> errorBarText() const;
    void handleCreate();
    void switchToPersonal();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    Variant variantNow() const;
    void onWorkspaceList();
    void handleLogout();
    QWidget* buildForm(QWidget* parent, const QString& buttonText, std::optional<std::int64_t> orgId);
    void refreshForm();
    bool isCreating() const;

    InitialWorkspaceSetupDependencies deps_;
    Variant variant_ = Variant::personal;
    QString nameText_ = QStringLiteral("My Workspace");
    QString descriptionText_;
    bool sharedFlag_ = false;
    std::optional<std::int64_t> formOrgId_;
    QWidget* content_ = nullptr;
    TextLabel* title_ = nullptr;
    TextLabel* caption_ = nullptr;
    TextFieldWidget* name_ = nullptr;
    TextFieldWidget* description_ = nullptr;
    QWidget* sharedRow_ = nullptr;
    CheckboxWidget* sharedBox_ = nullptr;
    TextLabel* sharedNote_ = nullptr;
    ButtonWidget* create_ = nullptr;
    QWidget* errorHost_ = nullptr;
    std::optional<QString> errorBar_;
    ButtonWidget* logout_ = nullptr;
    ButtonWidget* switch_ = nullptr;
    QString formButtonText_;
    Subscription switchProgress_;
    std::unique_ptr<Timer> switchDelay_;
    bool handedOn_ = false;
};

// ---- local-data import offer ----

// The offer to bring local-mode data into a workspace: counts, the target workspace, and "Import
// All", "Remind Me Later" or "Not Needed". An import that fails shows its error and keeps the offer
// open; every other end closes the dialog.
class LocalDataImportDialog : public ContentDialog {
public:
    LocalDataImportDialog(LocalDataImportBloc& bloc, LocalDataSummary summary, std::vector<db::Workspace> workspaces,
                          QWidget* parent);
    using ContentDialog::show;
    static void show(QWidget* context, LocalDataImportBloc& bloc, const LocalDataAvailable& offer);

    std::int64_t selectedWorkspaceId() const { return selected_; }
    QComboBox* workspacePicker() const { return picker_; }
    ButtonWidget* importButton() const { return import_; }
    ButtonWidget* remindButton() const { return remind_; }
    ButtonWidget* notNeededButton() const { return notNeeded_; }
    std::optional<QString> errorText() const;
    bool isImporting() const;
    std::vector<std::pair<QString, std::int64_t>> countCards() const;

private:
    void onState();
    void handleNotNeeded();

    LocalDataImportBloc& bloc_;
    LocalDataSummary summary_;
    std::vector<db::Workspace> workspaces_;
    std::int64_t selected_ = 0;
    DialogTitleBar* titleBar_ = nullptr;
    QWidget* titleHost_ = nullptr;
    QWidget* idle_ = nullptr;
    QWidget* importing_ = nullptr;
    QWidget* actions_ = nullptr;
    QComboBox* picker_ = nullptr;
    ButtonWidget* import_ = nullptr;
    ButtonWidget* remind_ = nullptr;
    ButtonWidget* notNeeded_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace tolvo
