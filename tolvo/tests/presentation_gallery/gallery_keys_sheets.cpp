// The dialogs the shortcuts open (new item, global find) and the theme settings panel.
#include <QApplication>
#include <QKeyEvent>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/widgets/global_find_dialog/global_find_dialog.h"
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"
#include "tests/presentation_widgets_new_item_dialog/workspace_roles_fixture.h"

namespace tolvo::gallery {
namespace {

// One fixture serves all the sheets and remembers the workspace last selected. Each builder that
// uses it must therefore select its own workspace first, or the result would depend on the order
// of the sheets.
testing::WorkspaceRoles& roles() {
    static auto& fixture = keep<testing::WorkspaceRoles>();
    return fixture;
}

// Both events are delivered directly to the target before the function returns, so no window has
// to be active and the events can live on the stack.
void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

// Each character goes as a press and a release with key code 0, since a text box inserts the text
// of the event and not its code. An empty text sends nothing, which leaves the start sheet's
// search box untouched.
void type(QWidget* target, const QString& text) {
    for (const QChar c : text) press(target, 0, QString(c));
}

QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// Children are passed by value and moved in, so a nested call builds the tree from the leaves
// upward.
CollectionItemModel node(std::int64_t id, const std::string& name, NodeType type,
                         std::vector<CollectionItemModel> children = {}) {
    CollectionItemModel item;
    item.id = id;
    item.name = name;
    item.type = type;
    item.collectionItemList = std::move(children);
    return item;
}

// The dialog is given the address of this list, so it is static and outlives every dialog. The
// word "user" occurs in five of the seven names, in both cases and at different depths, but not in
// "Admin API" or "Get User"'s root; "graphql" occurs in none.
const std::vector<CollectionItemModel>& tree() {
    static const std::vector<CollectionItemModel> roots = {
        node(1, "Users", NodeType::collection, {node(2, "List users", NodeType::request)}),
        node(3, "Admin API", NodeType::collection,
             {node(4, "user-admin", NodeType::folder,
                   {node(5, "Get User", NodeType::request),
                    node(6, "Update the user's profile picture and display name", NodeType::request)})}),
    };
    return roots;
}

// Static for the same reason as the tree. One name contains "user" and the other does not, so a
// search has something to leave out.
const std::vector<EnvironmentModel>& environments() {
    static const std::vector<EnvironmentModel> list = {{.id = 7, .name = "User staging"}, {.id = 8, .name = "Prod"}};
    return list;
}

Sheet newItemSheet(QString name, std::int64_t workspaceId, int downs) {
    return {std::move(name), [workspaceId, downs](QWidget*& grab) {
                // Selected before the dialog is made, so that it opens with the role held in that
                // workspace.
                roles().select(workspaceId);
                QWidget* window = backdrop(900, 640);
                NewItemDialogDependencies deps;
                deps.workspace = roles().workspace.get();
                deps.clock = &Clock::system();
                // This and the two add functions below do nothing, so no key press can open a tab
                // or create an item.
                deps.openTab = [](std::int64_t, const std::string&, TabType, std::int64_t, bool) {};
                deps.folderParent = [] { return std::optional<std::int64_t>(4); };
                deps.addNode = [](std::int64_t, const std::string&, NodeType, std::optional<std::int64_t>,
                                  std::function<void(std::int64_t)>) {};
                deps.addEnvironment = [](std::int64_t, const std::string&) {};
                auto* dialog = new NewItemDialog(std::move(deps), window);
                dialog->show();
                pump(30);
                // The keys go to the dialog itself, after it has settled, and move its focus as
                // the user's arrows would.
                for (int i = 0; i < downs; ++i) press(dialog, Qt::Key_Down);
                grab = dialog;
                return window;
            }};
}

Sheet globalFindSheet(QString name, QString query, int downs) {
    return {std::move(name), [query, downs](QWidget*& grab) {
                roles().select(testing::WorkspaceRoles::kOwned);
                QWidget* window = backdrop(1000, 700);
                GlobalFindDependencies deps;
                deps.workspace = roles().workspace.get();
                deps.openTab = [](std::int64_t, const std::string&, TabType, std::int64_t, bool) {};
                // Returns a pointer to the shared static list, not a copy, so repeated calls give
                // the same items.
                deps.tree = [] { return &tree(); };
                deps.environments = [] { return &environments(); };
                auto* dialog = new GlobalFindDialog(std::move(deps), window);
                dialog->show();
                pump(30);
                // Typed character by character, so the dialog reacts to each step of the search as
                // it does for a user.
                type(dialog->searchBox(), query);
                // The arrows are sent to the search box as well: the keys stay there while the
                // choice moves through the results.
                for (int i = 0; i < downs; ++i) press(dialog->searchBox(), Qt::Key_Down);
                grab = dialog;
                return window;
            }};
}

std::vector<Sheet> keysSheets() {
    return {
        newItemSheet(QStringLiteral("new_item_dialog"), testing::WorkspaceRoles::kOwned, 1),
        newItemSheet(QStringLiteral("new_item_dialog_viewer_close_focused"), testing::WorkspaceRoles::kViewed, 1),
        globalFindSheet(QStringLiteral("global_find_results"), QStringLiteral("user"), 2),
        globalFindSheet(QStringLiteral("global_find_start"), QString(), 0),
        globalFindSheet(QStringLiteral("global_find_no_results"), QStringLiteral("graphql"), 0),
        {QStringLiteral("theme_settings_panel"),
         [](QWidget*&) {
             auto* panel = new ThemeSettingsPanel();
             panel->setAutoFillBackground(true);
             panel->resize(720, 760);
             return static_cast<QWidget*>(panel);
         }},
        {QStringLiteral("theme_settings_panel_narrow"),
         [](QWidget*&) {
             auto* panel = new ThemeSettingsPanel();
             panel->setAutoFillBackground(true);
             // Narrower and taller than the sheet before, to show how the same panel arranges
             // itself when there is less width.
             panel->resize(420, 900);
             return static_cast<QWidget*>(panel);
         }},
    };
}

TOLVO_GALLERY_SHEETS(keysSheets);

}  // namespace
}  // namespace tolvo::gallery
