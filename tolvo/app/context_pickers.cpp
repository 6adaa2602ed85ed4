/*
 * Builds the callbacks behind the title bar's pickers as closures that ask `host` for the window
 * at the moment they run, so a window made or replaced after this setup is still found. The
 * closures hold references to the services, process objects and state holders, and hand raw
 * pointers from them to the dialogs, so those objects must outlive the returned actions. Creating
 * an organization is one shared closure, used by its own action and passed on to the manage
 * dialog. With no window a dialog is skipped, but a context switch still goes ahead.
 */
#include "app/context_pickers.h"

#include "app/import_wiring.h"
#include "app/process_objects.h"
#include "app/sign_in_area.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/context_selector/context_switching_overlay.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "services/sync_keys/workspace_key_service.h"

namespace tolvo {

ContextPickerActions contextPickerActions(AppServices& services, ProcessObjects& process, AppStateHolders& holders,
                                          std::function<QWidget*()> host) {
    ContextPickerActions actions;
    actions.switchContext = [&process, host](ContextSwitchType type, BroadcastChannel<ContextSwitchingState>& progress,
                                             std::function<void()> start) {
        auto* window = host();
        // The switch itself must not depend on having a window: without one there is nothing to
        // lay the overlay over, so `start` runs at once and no progress is shown.
        if (!window) return start();
        // From here `start` belongs to the overlay, which also gets the address of `progress`, so
        // the channel has to stay alive while the switch is shown.
        startContextSwitch(window,
                           {.type = type,
                            .progress = &progress,
                            .sessions = process.sessionExpiration.get(),
                            .timers = &process.timers,
                            .onComplete = {},
                            .onError = {}},
                           std::move(start));
    };
    // Creating an organization needs an account: without one the sign-in sheet opens instead.
    auto createOrganization = [&process, &holders, host](QWidget* context) {
        if (!context) return;
        // Just the state Authenticated passes. Any other one, AuthenticatedInitializing included,
        // leads to the sign-in sheet.
        if (std::holds_alternative<Authenticated>(holders.auth->state())) {
            CreateOrganizationDialog::show(context, *holders.organizationList, *holders.currentOrganization,
                                           process.timers);
            return;
        }
        // Nothing follows the sheet here, so after signing in the user picks the action again. The
        // cast gives null when the host is a widget of another type.
        AuthGateSheet::showLogin(context->window(),
                                 signInScreenDependencies(
                                     holders, [host] { return dynamic_cast<WindowsOsApp*>(host()); }, process.timers));
    };
    actions.createOrganization = [createOrganization, host] { createOrganization(host()); };
    actions.manageOrganizations = [&process, &holders, host,
                                   createOrganization](std::optional<std::int64_t> organizationId) {
        auto* window = host();
        if (!window) return;
        // Stays empty when no id was given, when the list is not loaded, or when the id is not in
        // it; the dialog then opens without a preselected organization.
        std::optional<Organization> initial;
        if (organizationId) {
            const auto* loaded = std::get_if<OrganizationListLoaded>(&holders.organizationList->state());
            const auto* refreshing = std::get_if<OrganizationListLoadedRefreshing>(&holders.organizationList->state());
            // The last arm is a temporary, so the whole expression yields a copy of the list, and
            // the reference keeps that copy alive to the end of the block.
            const auto& list = loaded       ? loaded->organizations
                               : refreshing ? refreshing->organizations
                                            : std::vector<Organization>{};
            // With organizations 3 and 7 loaded and id 7 asked for, `initial` becomes a copy of
            // organization 7.
            for (const auto& o : list)
                if (o.id == *organizationId) initial = o;
        }
        ManageOrganizationsDialogV2::show(window,
                                          {.organizations = holders.organizationList.get(),
                                           .details = holders.organizationDetails.get(),
                                           .members = holders.memberManagement.get(),
                                           .invitations = holders.invitations.get(),
                                           .auth = holders.auth.get(),
                                           .currentOrganization = holders.currentOrganization.get(),
                                           .createOrganization = createOrganization,
                                           .clock = &process.clock,
                                           .timers = &process.timers},
                                          std::move(initial));
    };
    actions.createWorkspace = [&holders, host](std::optional<std::int64_t> organizationId) {
        if (auto* window = host())
            CreateWorkspaceDialog::show(window, *holders.workspaceList, *holders.currentWorkspace, organizationId);
    };
    actions.manageWorkspaces = [&services, &process, &holders, host](std::optional<Workspace> workspace) {
        auto* window = host();
        if (!window) return;
        // Taken out as a raw pointer because the two key callbacks below keep it for as long as
        // the dialog uses them; the key service has to outlive the dialog.
        auto* keys = process.workspaceKeys.get();
        // A workspace has a key exactly when a key version is found for it. Encryption has three
        // answers: on, off, or empty when it is unknown, which is also the answer without a batch
        // sync API.
        ManageWorkspacesDialog::show(
            window,
            {.repository = services.accounts.workspaceRepository,
             .history = services.history,
             .organizations = services.accounts.organizationRepository,
             .currentWorkspace = holders.currentWorkspace.get(),
             .currentOrganization = holders.currentOrganization.get(),
             .hasKey = [keys](std::int64_t id) { return keys->getKeyVersion(id).has_value(); },
             .keyVersion = [keys](std::int64_t id) { return keys->getKeyVersion(id); },
             .encryptionEnabled = [api = services.batchSyncApi](
                                      std::int64_t id) { return api ? api->encryptionReported(id) : std::nullopt; },
             .requestExport = services.exports.workspace,
             .clock = &process.clock,
             .timers = &process.timers},
            std::move(workspace));
    };
    // The opener is built once, here, and kept in the closure; the window is still looked up on
    // every call.
    actions.importInto = [open = importOpener(services, process, holders), host](std::int64_t workspaceId) {
        if (auto* window = host()) open(window, workspaceId, ImportTabType::file);
    };
    return actions;
}

}  // namespace tolvo
