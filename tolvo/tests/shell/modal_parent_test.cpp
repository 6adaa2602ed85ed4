// A modal dialog whose screen goes while it is open: an environment an agent or sync removes while
// its variable dialog is open, a collection removed while a dialog of its tab or of the tree is
// open. The dialog goes with its tab, the code that opened it reads no answer, and the
// application carries on (a dialog on the stack was deleted by its tab and then once more as the
// stack unwound).
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <map>

#include "app_fixture.h"
#include "core/events/event_buses.h"
#include "pointer_steps.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/collection_tree_menu.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/button_lookup.h"
#include "tab_walk.h"

namespace tolvo {
namespace {

struct ModalParentGone : testing::DrivenApplication {
    // What each dialog that opens gets done to it, by its name.
    std::map<QString, std::function<void(QDialog&)>> answers;
    // The dialogs opened, by object name or else title.
    std::vector<QString> opened;
    TabViewWidget* strip = nullptr;

    void SetUp() override {
        DrivenApplication::SetUp();
        answer = [this](QDialog& dialog) {
            const QString name = testing::dialogName(dialog);
            opened.push_back(name);
            if (const auto it = answers.find(name); it != answers.end()) it->second(dialog);
        };
        strip = startTabs();
        ASSERT_NE(strip, nullptr);
    }
    // Removes what the tab shows while `dialog` is open, and waits until the dialog went with it.
    void removeUnder(QDialog& dialog, const std::function<void()>& remove, bool& gone) {
        const QPointer<QDialog> open(&dialog);
        remove();
        gone = waitFor([&] { return open.isNull(); });
    }
    bool tabShown() const { return !strip->headers().empty(); }
    NodeTabContent* shownNode() const { return dynamic_cast<NodeTabContent*>(strip->shownContent()); }
    bool tabOf(std::int64_t id) const {
        return std::ranges::any_of(strip->headers(), [id](TabHeader* h) { return h->tab().sourceId == id; });
    }

    // The middle of the node's row in the tree, where the pointer clicks it.
    static QPoint rowCentre(CollectionTreeView& view, std::int64_t id) {
        return view.list()->visualRect(view.model().index(view.model().rowOf(id))).center();
    }
    static void pointAndClick(QWidget* widget, Qt::MouseButton button, QPoint at) {
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, button, Qt::NoModifier, at);
    }
    // A click on the node's row: its tab opens.
    NodeTabContent* openByPointer(std::int64_t id) {
        auto* view = CollectionTreeView::current();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        EXPECT_TRUE(waitFor([&] { return view->model().rowOf(id) >= 0; }));
        pointAndClick(view->list()->viewport(), Qt::LeftButton, rowCentre(*view, id));
        EXPECT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == id && shownNode()->isVisible(); }));
        return shownNode();
    }
    // A right click on the node's row, then a click on the row of its menu with this label.
    void chooseFromTreeMenu(std::int64_t id, const QString& label) {
        auto* view = CollectionTreeView::current();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->model().rowOf(id) >= 0; }));
        pointAndClick(view->list()->viewport(), Qt::RightButton, rowCentre(*view, id));
        ASSERT_TRUE(waitFor([&] { return view->contextMenu() != nullptr; }));
        FluentMenuItem* row = nullptr;
        for (auto* item : view->contextMenu()->items())
            if (item->label() == label) row = item;
        ASSERT_NE(row, nullptr) << label.toStdString();
        pointer_steps::click(row);
    }

    // How a collection leaves the workspace behind the user's back.
    enum class Removal { agent, sync };
    void removeCollection(std::int64_t id, Removal how) {
        if (how == Removal::agent) {
            // What an agent's delete_collection does once it is allowed.
            app->holders().collections->add(DeleteNode{.nodeId = id});
            return;
        }
        // A pull that brings the collection's deletion: the rows go, then the notice.
        const auto ids = app->services().collections->deleteNode(id);
        CollectionEventBus::instance().emitEvent(NodesDeleted{.nodeIds = ids, .source = std::string("batch_pull")});
    }
    int timesOpened(const QString& name) const { return static_cast<int>(std::ranges::count(opened, name)); }
};

TEST_F(ModalParentGone, TheVariableDialogGoesWithItsEnvironmentWhenAnAgentRemovesIt) {
    const auto env = app->services().environmentOffline->createEnvironmentOffline("Dev", workspaceId()).id;
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "Dev",
                                         .tabType = TabType::environment,
                                         .sourceId = env,
                                         .isNewRequest = false,
                                         .method = "GET"});
    QWidget* add = nullptr;
    ASSERT_TRUE(waitFor([&] {
        add = find(QStringLiteral("environmentAddVariable"));
        return add && add->isVisible();
    }));

    bool gone = false;
    answers[QStringLiteral("environmentVariableEditModal")] = [&](QDialog& dialog) {
        // Half typed when the environment goes.
        auto* key = dialog.findChild<QLineEdit*>(QStringLiteral("variableKeyInput"));
        ASSERT_NE(key, nullptr);
        QTest::keyClicks(key, QStringLiteral("API_KEY"));
        removeUnder(
            dialog, [&] { app->holders().environments->add(DeleteEnvironment{.environmentId = env}); }, gone);
    };
    click(add);

    EXPECT_TRUE(gone) << "the dialog outlived its tab";
    EXPECT_TRUE(waitFor([&] { return !tabShown(); }));
    // Nothing the dialog held was saved anywhere.
    EXPECT_TRUE(app->services().environments->getVariablesForEnvironment(env).empty());
    // The list and the tabs go on: another environment opens in a tab with its own dialog.
    answers.clear();
    const auto next = app->services().environmentOffline->createEnvironmentOffline("Next", workspaceId()).id;
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "Next",
                                         .tabType = TabType::environment,
                                         .sourceId = next,
                                         .isNewRequest = false,
                                         .method = "GET"});
    ASSERT_TRUE(waitFor([&] {
        add = find(QStringLiteral("environmentAddVariable"));
        return add && add->isVisible();
    }));
    click(add);
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), QStringLiteral("environmentVariableEditModal")), 2);
}

// Each dialog the collection's tab or its row in the tree opens, with the collection removed by an
// agent or by sync while the dialog is open: a dialog of the tab goes with it, one of the tree or the
// window stays and its answer runs nothing; no other collection is touched, nothing else opens, and
// the next collection's tab and the same dialog open as before.
TEST_F(ModalParentGone, ACollectionsDialogOutlivesNothingWhenSyncOrAnAgentRemovesTheCollection) {
    struct Case {
        const char* dialog;  // object name, or else title
        const char* opener;  // the tab's button, or the tree menu's row
        bool fromTree;
        Removal removal;
        bool goesWithTab;
        const char* answerAfter;  // what is pressed in a dialog that stays: nothing runs
    };
    const Case cases[] = {
        {"Delete Collection", "overviewDelete", false, Removal::agent, true, nullptr},
        {"Delete Collection", "overviewDelete", false, Removal::sync, true, nullptr},
        {"exportDialog", "overviewExport", false, Removal::sync, true, nullptr},
        {"runner_dialog", "nodeTabRunAll", false, Removal::agent, true, nullptr},
        {"agentReadinessReportDialog", "overviewReadiness", false, Removal::sync, false, nullptr},
        {"Delete COLLECTION", "Delete", true, Removal::sync, false, "Delete"},
        {"runner_dialog", "Run", true, Removal::agent, false, nullptr},
        {"exportDialog", "Export", true, Removal::agent, false, nullptr},
    };
    const auto keep = addNode("Keep", NodeType::collection);
    addNode("Stays", NodeType::request, keep);
    int round = 0;
    for (const auto& c : cases) {
        const QString dialog = QString::fromLatin1(c.dialog);
        SCOPED_TRACE(std::string(c.dialog) + " from " + c.opener +
                     (c.removal == Removal::agent ? ", agent" : ", sync"));
        const auto shop = addNode("Shop " + std::to_string(++round), NodeType::collection);
        const auto inside = addNode("List", NodeType::request, shop);
        ASSERT_TRUE(waitFor([&] { return shown(inside) != nullptr; }));
        if (!c.fromTree) {
            ASSERT_NE(openByPointer(shop), nullptr);
        }

        bool asked = false, gone = false, stayed = false;
        answers[dialog] = [&](QDialog& open) {
            asked = true;
            const QPointer<QDialog> guard(&open);
            removeCollection(shop, c.removal);
            if (c.goesWithTab) {
                gone = waitFor([&] { return guard.isNull(); });
                return;
            }
            // The tree and the window outlive the collection: the dialog stays open and answerable.
            ASSERT_TRUE(waitFor([&] { return !shown(shop) && !tabOf(shop); }));
            stayed = !guard.isNull() && guard->isVisible();
            if (!stayed) return;
            if (c.answerAfter) {
                auto* button = buttonWidgetWithText(*guard, QString::fromLatin1(c.answerAfter));
                ASSERT_NE(button, nullptr);
                pointer_steps::click(button);
                EXPECT_TRUE(waitFor([&] { return guard.isNull() || !guard->isVisible(); }));
            } else {
                QTest::keyClick(guard->focusWidget() ? guard->focusWidget() : guard.data(), Qt::Key_Escape);
            }
        };
        const auto before = opened.size();
        if (c.fromTree)
            ASSERT_NO_FATAL_FAILURE(chooseFromTreeMenu(shop, QString::fromLatin1(c.opener)));
        else
            pointer_steps::click(shownNode()->findChild<QWidget*>(QString::fromLatin1(c.opener)));
        ASSERT_TRUE(waitFor([&] { return asked; })) << "the dialog did not open";
        answers.erase(dialog);
        EXPECT_EQ(c.goesWithTab ? gone : stayed, true) << (c.goesWithTab ? "outlived its tab" : "went too soon");

        // Nothing ran: no other dialog opened, and the other collection is whole.
        EXPECT_TRUE(waitFor([&] { return !tabOf(shop) && !shown(shop); }));
        drainEvents();
        EXPECT_EQ(std::vector<QString>(opened.begin() + static_cast<std::ptrdiff_t>(before), opened.end()),
                  std::vector<QString>{dialog});
        EXPECT_EQ(storedChildren(keep), std::vector<std::string>{"Stays"});
        EXPECT_FALSE(static_cast<bool>(app->services().collections->getNodeWithChildren(shop)));
    }

    // A rename under way in the tree when the collection goes: the field goes with its row, and
    // Enter renames nothing else.
    {
        SCOPED_TRACE("rename");
        const auto shop = addNode("Shop", NodeType::collection);
        const auto spare = addNode("Spare", NodeType::collection);  // the row after it
        ASSERT_TRUE(waitFor([&] { return shown(shop) != nullptr && shown(spare) != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(chooseFromTreeMenu(shop, QStringLiteral("Rename")));
        auto* list = CollectionTreeView::current()->list();
        QPointer<QLineEdit> field;
        ASSERT_TRUE(waitFor([&] {
            field = list->findChild<QLineEdit*>();
            return field && field->isVisible();
        }));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("Renamed"));
        removeCollection(shop, Removal::agent);
        ASSERT_TRUE(waitFor([&] { return !shown(shop) && (field.isNull() || !field->isVisible()); }));
        QTest::keyClick(field ? static_cast<QWidget*>(field) : list, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return app->holders().collections->idle(); }));
        drainEvents();
        for (const auto& [id, name] : {std::pair{keep, "Keep"}, std::pair{spare, "Spare"}}) {
            ASSERT_NE(shown(id), nullptr) << name;
            EXPECT_EQ(shown(id)->name, name);
            EXPECT_EQ(app->services().collections->getNodeWithChildren(id)->name, name);
        }
    }

    // The application goes on: the kept collection's tab opens and each of its dialogs with it.
    ASSERT_NE(openByPointer(keep), nullptr);
    for (const char* opener : {"overviewDelete", "overviewExport", "overviewReadiness"}) {
        SCOPED_TRACE(opener);
        const auto before = opened.size();
        pointer_steps::click(shownNode()->findChild<QWidget*>(QString::fromLatin1(opener)));
        EXPECT_TRUE(waitFor([&] { return opened.size() == before + 1; }));
    }
    EXPECT_EQ(storedChildren(keep), std::vector<std::string>{"Stays"});
}

}  // namespace
}  // namespace tolvo
