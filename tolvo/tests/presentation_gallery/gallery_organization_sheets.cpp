// The organization management dialog on each of its pages, with the create-invitation and
// failed-invitations dialogs. The organizations, members and invitations come from the fake
// backend on loopback.
#include <QDateTime>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::gallery {
namespace {

// Counted from the real time because the blocs below run on the system clock; a fixed date would
// sooner or later turn these pending invitations into expired ones. The text is in UTC and ends in
// Z.
std::string inDays(int days) {
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate).toStdString();
}

// A signed-in owner of one organization with members (one of them disabled) and pending invitations.
struct OrganizationWorld : testing::AuthStack {
    // The body runs once the base and all members are built, so the backend and invitations it
    // fills already exist. Signing in comes first, ahead of the repository calls further down.
    OrganizationWorld() {
        signIn();
        manager.getCurrentWorkspaceDb();
        acme = orgs.addOrganization("Acme Corporation", user.id);
        orgs.addMember(acme, user.id, "owner", "Ada Lovelace", user.email);
        orgs.addMember(acme, 71, "admin", "Bob Builder", "bob@example.com");
        orgs.addMember(acme, 72, "member", "Cleo Park", "cleo@example.com");
        orgs.addMember(acme, 73, "member", "Dev Patel", "dev@example.com");
        orgs.addWorkspace("Payments", acme, user.id, "shared");
        // User 9 owns this second organization and the signed-in user is only an admin in it, so
        // the list holds both an owned and a joined one.
        const auto globex = orgs.addOrganization("Globex", 9);
        orgs.addMember(globex, 9, "owner", "Hank Scorpio", "hank@example.com");
        orgs.addMember(globex, user.id, "admin", "Ada Lovelace", user.email);
        (void)links.organizationRepository->listOrganizations();
        (void)links.organizationRepository->disableMember(acme, 73);
        // One invitation has six days left and the other a single day, so the page shows two
        // different remaining times.
        invites.addInvitation(acme, "erin@example.com", "member", user.id, inDays(6));
        invites.addInvitation(acme, "frank@example.com", "admin", user.id, inDays(1));
    }
    // Hands out addresses of members, valid only while this world lives, so a dialog built from
    // them has to be gone before the world ends.
    ManageOrganizationsDependencies deps() {
        return {.organizations = &list,
                .details = &details,
                .members = &memberActions,
                .invitations = &invitationBloc,
                .auth = &auth,
                .currentOrganization = &organization,
                .createOrganization = {},
                .clock = &Clock::system(),
                .timers = &TimerFactory::system()};
    }
    testkit::FakeInvitations invites{backend, orgs};
    // Declared before the list and invitation blocs that refer to it, and therefore destroyed
    // after them.
    EntityRefreshEventBus refreshBus;
    OrganizationListBloc list{{.accountDatabase = db,
                               .repository = links.organizationRepository,
                               .accessBus = &orgBus,
                               .databases = &holder,
                               .refreshBus = &refreshBus,
                               .clock = &Clock::system(),
                               .timers = &TimerFactory::system()}};
    OrganizationDetailsBloc details{links.organizationRepository};
    MemberManagementBloc memberActions{links.organizationRepository, TimerFactory::system()};
    InvitationBloc invitationBloc{links.organizationRepository, refreshBus, Clock::system(), TimerFactory::system()};
    AuthBloc auth{authDependencies()};
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &TimerFactory::system()}};
    // Set to 0 before the constructor body runs, so the id assigned there stays.
    std::int64_t acme = 0;
};

// Built when a sheet first needs it, then shared by later sheets, themes and zooms. Whatever a
// sheet changes in it would show in the ones that follow.
OrganizationWorld& world() {
    static OrganizationWorld& instance = keep<OrganizationWorld>();
    return instance;
}

QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// Checks the four blocs in one condition, since waiting for them one by one could miss work that a
// later one gives an earlier one. After 5 seconds it goes on regardless.
void settle() {
    auto& w = world();
    runEventLoopUntil(
        [&w] { return w.list.idle() && w.details.idle() && w.invitationBloc.idle() && w.memberActions.idle(); }, 5000);
    pump(100);
}

// Without an initial organization the dialog opens on the list; with one it opens on that
// organization. The lookup result is dereferenced unchecked, which relies on the world having
// added acme.
ManageOrganizationsDialogV2* organizationsDialog(QWidget* window, bool onAcme) {
    auto& w = world();
    std::optional<Organization> initial;
    if (onAcme) initial = *w.links.organizationRepository->getOrganization(w.acme);
    auto* dialog = new ManageOrganizationsDialogV2(w.deps(), initial, window);
    dialog->show();
    settle();
    return dialog;
}

Sheet detailsSheet(const char* name, ManageOrganizationsDialogV2::Section section) {
    return {QString::fromLatin1(name), [section](QWidget*& grab) {
                QWidget* window = backdrop(900, 680);
                auto* dialog = organizationsDialog(window, true);
                // Done after the first load has settled, and followed by another wait because the
                // chosen page may fetch data of its own.
                dialog->selectSection(section);
                settle();
                grab = dialog;
                return window;
            }};
}

std::vector<Sheet> organizationSheets() {
    return {
        {QStringLiteral("organization-dialog-list"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             grab = organizationsDialog(window, false);
             return window;
         }},
        detailsSheet("organization-dialog-overview", ManageOrganizationsDialogV2::Section::overview),
        detailsSheet("organization-dialog-members", ManageOrganizationsDialogV2::Section::members),
        detailsSheet("organization-dialog-invitations", ManageOrganizationsDialogV2::Section::invitations),
        detailsSheet("organization-dialog-settings", ManageOrganizationsDialogV2::Section::settings),
        {QStringLiteral("organization-create-invitation-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             // Opened directly, without the management dialog. When the name filter keeps just
             // this sheet, the world() call here is what builds the world.
             auto* dialog = new CreateInvitationDialog(world().invitationBloc, world().acme,
                                                       QStringLiteral("Acme Corporation"), window);
             dialog->show();
             // Mixes a comma and a line break as separators and ends with an address without a
             // top-level domain. The text goes in first, so hugo is already among the addresses
             // when he gets a role of his own below.
             dialog->addressField()->setText(QStringLiteral("gina@example.com, hugo@example.com\nivy@example"));
             dialog->setCustomMode(true);
             dialog->setRoleForEmail(QStringLiteral("hugo@example.com"), MemberRole::admin);
             pump(100);
             grab = dialog;
             return window;
         }},
        {QStringLiteral("organization-failed-invitations-dialog"),
         [](QWidget*& grab) {
             QWidget* window = backdrop(900, 680);
             // The failures are written out here as address, reason and role, so this sheet needs
             // neither the world nor the backend.
             auto* dialog = new FailedInvitationsDialog(
                 {{"erin@example.com", "already_invited", "member"}, {"bad@", "invalid_email", "admin"}}, {}, window);
             dialog->show();
             pump(100);
             grab = dialog;
             return window;
         }},
    };
}

TOLVO_GALLERY_SHEETS(organizationSheets);

}  // namespace
}  // namespace tolvo::gallery
