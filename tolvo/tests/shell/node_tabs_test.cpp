// The collection and folder tabs of the running application: their pages show their own node's
// data whichever tab was opened last, a folder's breadcrumb leads to its ancestors, a deletion
// from the overview closes the tab of everything it removed, and in the smallest window every
// sub-tab and action keeps its whole name.
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <tuple>

#include "app_fixture.h"
#include "model/variable.h"
#include "pointer_steps.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/tree/node_breadcrumb.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/text_inputs.h"
#include "tab_walk.h"

namespace tolvo {
namespace {

struct NodeTabs : testing::DrivenApplication {
    TabViewWidget* strip = nullptr;

    void SetUp() override {
        DrivenApplication::SetUp();
        strip = startTabs();
        ASSERT_NE(strip, nullptr);
    }
    NodeTabContent* shownNode() const { return dynamic_cast<NodeTabContent*>(strip->shownContent()); }
    // Opens the node's tab from the tree with Enter and waits for its content.
    NodeTabContent* open(std::int64_t id) {
        cursorTo(id);
        press(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == id; }));
        return shownNode();
    }
    void choose(NodeTabContent* tab, NodeTabContent::Page page) {
        ASSERT_NE(tab->subTabButton(page), nullptr);
        click(tab->subTabButton(page));
        ASSERT_EQ(tab->page(), page);
    }
    static std::vector<std::string> variableKeys(NodeTabContent* tab) {
        std::vector<std::string> keys;
        // Found by name: the views carry no meta-object of their own to find them by type.
        if (auto* editor =
                dynamic_cast<VariablesEditorView*>(tab->findChild<QWidget*>(QStringLiteral("variablesEditor"))))
            for (auto* row : editor->rows()) keys.push_back(row->keyField()->text().toStdString());
        return keys;
    }
    static QString preScript(NodeTabContent* tab) {
        auto* scripts = dynamic_cast<ScriptsTabView*>(tab->findChild<QWidget*>(QStringLiteral("scriptsTab")));
        return scripts ? scripts->editor(ScriptKind::preRequest)->text() : QString();
    }
    void storeData(std::int64_t id, const std::string& key, const std::string& script) {
        Variable variable = Variable::empty();
        variable.key = key;
        variable.value = "v";
        ASSERT_TRUE(app->services().collections->updateNodeVariables(id, Variable::listToText({variable})));
        ASSERT_TRUE(app->services().collections->updateNodePreScript(id, script));
    }
    static std::vector<QString> segmentNames(NodeTabContent* tab) {
        std::vector<QString> names;
        for (auto* segment : tab->breadcrumb()->segments()) names.push_back(segment->name());
        return names;
    }
    bool tabOf(std::int64_t id) const {
        return std::ranges::any_of(strip->headers(), [id](TabHeader* h) { return h->tab().sourceId == id; });
    }
    bool shownTabIs(std::int64_t id) const {
        return std::ranges::any_of(strip->headers(),
                                   [id](TabHeader* h) { return h->tab().sourceId == id && h->tab().isActive; }) &&
               strip->shownContent() && strip->shownContent()->isVisible();
    }
    // The pointer moved onto the node's row in the tree and clicked there: its tab opens and shows.
    void clickRow(std::int64_t id) {
        auto* view = CollectionTreeView::current();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->model().rowOf(id) >= 0; }));
        const QPoint at = view->list()->visualRect(view->model().index(view->model().rowOf(id))).center();
        QTest::mouseMove(view->list()->viewport(), at);
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(waitFor([&] { return shownTabIs(id); })) << "the tab of node " << id << " did not open";
    }
};

TEST_F(NodeTabs, VariablesAndScriptsShowTheirOwnNodeWhateverTabOpenedLast) {
    const auto shop = addNode("Shop", NodeType::collection);
    const auto blog = addNode("Blog", NodeType::collection);
    ASSERT_NO_FATAL_FAILURE(storeData(shop, "shopKey", "// shop"));
    ASSERT_NO_FATAL_FAILURE(storeData(blog, "blogKey", "// blog"));

    auto* shopTab = open(shop);
    ASSERT_NE(shopTab, nullptr);
    auto* blogTab = open(blog);
    ASSERT_NE(blogTab, nullptr);

    // Back on the first tab, opened before the second: its pages still read its own node.
    click(header(strip, "Shop"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == shopTab; }));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::variables));
    ASSERT_TRUE(waitFor([&] { return variableKeys(shopTab) == std::vector<std::string>{"shopKey"}; }))
        << ::testing::PrintToString(variableKeys(shopTab));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::scripts));
    ASSERT_TRUE(waitFor([&] { return preScript(shopTab) == QStringLiteral("// shop"); }))
        << preScript(shopTab).toStdString();

    // The second tab's page, then the first again on the page it was left on.
    click(header(strip, "Blog"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == blogTab; }));
    ASSERT_NO_FATAL_FAILURE(choose(blogTab, NodeTabContent::scripts));
    ASSERT_TRUE(waitFor([&] { return preScript(blogTab) == QStringLiteral("// blog"); }));
    click(header(strip, "Shop"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == shopTab; }));
    EXPECT_EQ(preScript(shopTab), QStringLiteral("// shop"));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::variables));
    ASSERT_TRUE(waitFor([&] { return variableKeys(shopTab) == std::vector<std::string>{"shopKey"}; }));
}

// A collection's name, edited by keys on its overview: Return saves it as Save does, Escape
// leaves it as it was as Cancel does (and closes nothing else); either way the keys are back on Edit.
TEST_F(NodeTabs, TheOverviewsNameFieldSavesOnReturnAndCancelsOnEscape) {
    const auto api = addNode("API", NodeType::collection);
    auto* tab = open(api);
    ASSERT_NE(tab, nullptr);
    auto* edit = tab->findChild<QWidget*>(QStringLiteral("overviewEdit"));
    auto* field = tab->findChild<QLineEdit*>(QStringLiteral("overviewNameField"));
    ASSERT_TRUE(edit && field);
    for (const auto& [key, typed, stored] :
         {std::tuple{Qt::Key_Return, "Shop", "Shop"}, std::tuple{Qt::Key_Escape, "Other", "Shop"}}) {
        ASSERT_TRUE(testing::tabTo(edit));
        press(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return field->isVisible() && field->hasFocus(); })) << "Edit gave no name field";
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        press(key);
        ASSERT_TRUE(waitFor([&] { return !field->isVisible(); })) << key << " left the name field open";
        EXPECT_TRUE(waitFor([&] { return shown(api) && shown(api)->name == stored; }))
            << key << ": the stored name is " << (shown(api) ? shown(api)->name : std::string("(none)"));
        drainEvents();
        EXPECT_EQ(shown(api)->name, stored) << key;
        EXPECT_TRUE(testing::keysBackIn(window(), "after the name field closed"));
        EXPECT_EQ(QApplication::focusWidget(), edit) << testing::describe(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(tabOf(api)) << key << " closed the collection's tab";
    }
}

// A secret collection variable (as a Postman collection's "secret" imports) shows its value
// hidden until its eye is pressed, and stays a secret when another row is edited.
TEST_F(NodeTabs, ASecretVariablesValueIsHiddenAndStaysSecret) {
    const auto shop = addNode("Shop", NodeType::collection);
    Variable plain = Variable::empty(0);
    plain.key = "baseUrl";
    plain.value = "https://shop.test";
    Variable secret = Variable::empty(1);
    secret.key = "apiSecret";
    secret.value = "s-1";
    secret.isSecret = true;
    ASSERT_TRUE(app->services().collections->updateNodeVariables(shop, Variable::listToText({plain, secret})));
    auto* tab = open(shop);
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(choose(tab, NodeTabContent::variables));
    VariablesEditorView* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = dynamic_cast<VariablesEditorView*>(tab->findChild<QWidget*>(QStringLiteral("variablesEditor")));
        return editor && editor->rows().size() >= 2;
    }));
    EXPECT_FALSE(editor->rows()[0]->valueField()->obscureText());
    EXPECT_TRUE(editor->rows()[1]->valueField()->obscureText());

    auto* value = editor->rows()[0]->valueField()->findChild<QLineEdit*>();
    ASSERT_NE(value, nullptr);
    click(value);
    QTest::keyClick(value, Qt::Key_End);
    QTest::keyClicks(value, QStringLiteral("/v2"));
    std::string stored;
    EXPECT_TRUE(waitFor([&] {
        const auto node = app->services().workspaceDatabase()->nodes().selectFirst(
            {.where = "id = ?", .params = {db::SqlValue(shop)}});
        stored = node ? node->variablesData : "";
        const auto rows = Variable::listFromText(stored.empty() ? "[]" : stored);
        return rows.size() == 2 && rows[0].value == "https://shop.test/v2" && rows[1].isSecret &&
               rows[1].value == "s-1";
    })) << stored;
}

// A folder without variables, opened from the tree by pointer: its Variables page says so, for a
// folder that is opened first, and for one opened after another node's page was shown.
TEST_F(NodeTabs, AFoldersEmptyVariablesPageSaysItHasNone) {
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto orders = addNode("Orders", NodeType::folder, api);
    ASSERT_NO_FATAL_FAILURE(storeData(orders, "orderKey", "// orders"));
    for (const auto id : {users, orders}) ASSERT_TRUE(waitFor([&] { return shown(id) != nullptr; }));

    const auto openByPointer = [&](std::int64_t id) -> NodeTabContent* {
        auto* view = CollectionTreeView::current();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        EXPECT_TRUE(waitFor([&] { return view->model().rowOf(id) >= 0; }));
        const QRect row = view->list()->visualRect(view->model().index(view->model().rowOf(id)));
        QTest::mouseMove(view->list()->viewport(), row.center());
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        EXPECT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == id; }));
        return shownNode();
    };
    const auto emptyMessage = [](NodeTabContent* tab) -> QString {
        auto* message = tab->findChild<QWidget*>(QStringLiteral("variablesEmptyMessage"));
        auto* label = dynamic_cast<TextLabel*>(message);
        // Shown whole, not cut to an ellipsis.
        return label && label->isVisible() && label->width() >= label->sizeHint().width() ? label->text() : QString();
    };

    for (const auto id : {users, orders, users}) {
        SCOPED_TRACE(id == users ? "Users" : "Orders");
        auto* tab = openByPointer(id);
        ASSERT_NE(tab, nullptr);
        ASSERT_NO_FATAL_FAILURE(choose(tab, NodeTabContent::variables));
        if (id == users)
            EXPECT_TRUE(waitFor([&] {
                return emptyMessage(tab) == QStringLiteral("No folder-level variables defined");
            })) << emptyMessage(tab).toStdString();
        else
            EXPECT_TRUE(waitFor([&] { return variableKeys(tab) == std::vector<std::string>{"orderKey"}; }));
        ASSERT_NO_FATAL_FAILURE(choose(tab, NodeTabContent::overview));
    }
}

TEST_F(NodeTabs, AFolderThreeLevelsDownShowsItsBreadcrumbAndOpensItsAncestors) {
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto admin = addNode("Admin", NodeType::folder, users);

    auto* tab = open(admin);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] {
        const auto segments = tab->breadcrumb()->segments();
        return segments.size() == 3 && segments[0]->isLink() && segments[1]->isLink();
    }));
    EXPECT_EQ(segmentNames(tab),
              (std::vector<QString>{QStringLiteral("API"), QStringLiteral("Users"), QStringLiteral("Admin")}));
    EXPECT_TRUE(tab->breadcrumb()->isVisible());
    EXPECT_FALSE(tab->breadcrumb()->segments()[2]->isLink()) << "the folder itself is no link";

    // Renaming an ancestor or the folder patches its segment.
    app->holders().collections->add(RenameNode{users, "People"});
    ASSERT_TRUE(waitFor([&] { return segmentNames(tab)[1] == QStringLiteral("People"); }));
    app->holders().collections->add(RenameNode{admin, "Root"});
    ASSERT_TRUE(waitFor([&] { return segmentNames(tab)[2] == QStringLiteral("Root"); }));

    // A click on the collection's name opens its tab and selects it in the tree; back on the
    // folder, a click on the middle name opens the folder above.
    click(tab->breadcrumb()->segments()[0]);
    ASSERT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == api; }));
    EXPECT_EQ(shownNode()->kind(), NodeType::collection);
    ASSERT_TRUE(waitFor([&] { return tree() && tree()->selectedId == api; }));
    click(header(strip, "Root"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == tab; }));
    click(tab->breadcrumb()->segments()[1]);
    ASSERT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == users; }));
    EXPECT_EQ(shownNode()->kind(), NodeType::folder);
    EXPECT_EQ(names(strip).size(), 3u);
}

// A folder or a collection deleted from its overview's Delete, confirmed in its dialog: the tab of
// every node it removed closes with it, a request's half-typed draft included, as a deletion
// from the tree's menu closes them; the tabs of the nodes beside it stay.
TEST_F(NodeTabs, DeletingFromTheOverviewClosesTheTabsOfEverythingItRemoved) {
    const auto other = addNode("Other", NodeType::collection);
    const auto elsewhere = addNode("Elsewhere", NodeType::request, other);
    ASSERT_NO_FATAL_FAILURE(clickRow(elsewhere));

    const struct {
        const char* removed;
        NodeType kind;
        const char* dialog;
    } cases[] = {
        {"folder", NodeType::folder, "Delete Folder"},
        {"collection", NodeType::collection, "Delete Collection"},
    };
    int round = 0;
    std::vector<std::int64_t> staying{elsewhere};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        const auto shop = addNode("Shop " + std::to_string(++round), NodeType::collection);
        const auto orders = addNode("Orders", NodeType::folder, shop);
        const auto kept = addNode("Hop kept", NodeType::request, orders);
        const auto followed = addNode("Hop followed", NodeType::request, shop);
        ASSERT_TRUE(waitFor([&] { return shown(kept) && shown(followed); }));
        const auto target = c.kind == NodeType::folder ? orders : shop;

        ASSERT_NO_FATAL_FAILURE(clickRow(followed));
        ASSERT_NO_FATAL_FAILURE(clickRow(kept));
        // Typed into and not yet saved when the deletion removes it.
        auto* url = strip->shownContent()->findChild<QWidget*>(QStringLiteral("requestUrlField"));
        ASSERT_NE(url, nullptr);
        auto* urlText = url->findChild<QLineEdit*>();
        ASSERT_NE(urlText, nullptr);
        pointer_steps::click(urlText);
        QTest::keyClicks(urlText, QStringLiteral("/typed"));
        ASSERT_NO_FATAL_FAILURE(clickRow(target));
        auto* overview = shownNode();
        ASSERT_NE(overview, nullptr);
        ASSERT_EQ(overview->nodeId(), target);

        bool confirmed = false;
        const auto dialogsBefore = dialogs.size();
        answer = [&](QDialog& dialog) {
            if (testing::dialogName(dialog) != QString::fromLatin1(c.dialog)) return;
            auto* button = buttonWidgetWithText(dialog, QStringLiteral("Delete"));
            ASSERT_NE(button, nullptr);
            pointer_steps::click(button);
            confirmed = true;
        };
        pointer_steps::click(overview->findChild<QWidget*>(QStringLiteral("overviewDelete")));
        ASSERT_TRUE(confirmed) << "no " << c.dialog << " dialog";
        answer = {};
        ASSERT_TRUE(waitFor([&] { return !shown(target) && !tabOf(target); }));

        EXPECT_TRUE(waitFor([&] { return !tabOf(kept); })) << "the tab of the removed request stayed open";
        EXPECT_FALSE(tabOf(orders));
        if (c.kind == NodeType::collection)
            EXPECT_TRUE(waitFor([&] { return !tabOf(followed); })) << "a request of the collection kept its tab";
        else
            staying.push_back(followed);
        for (const auto id : staying) EXPECT_TRUE(tabOf(id)) << "node " << id << " lost its tab";
        drainEvents();
        EXPECT_EQ(dialogs.size(), dialogsBefore + 1) << "another dialog opened after the deletion";
        // The draft found nowhere to land: the request stays deleted.
        const auto row = app->services().collections->getNodeById(kept);
        EXPECT_TRUE(!row || row->deletedAt);
    }
    // Only the tabs of nodes that are still there are left.
    std::vector<std::int64_t> open;
    for (auto* h : strip->headers()) open.push_back(h->tab().sourceId);
    std::ranges::sort(open);
    std::ranges::sort(staying);
    EXPECT_EQ(open, staying) << ::testing::PrintToString(names(strip));
}

// The window at its smallest (800 by 600) leaves the tab too narrow for its row of sub-tabs and
// its four actions side by side: the row scrolls sideways and the actions wrap, and none of them
// is squeezed below the width of its label.
TEST_F(NodeTabs, InTheSmallestWindowTheSubTabsScrollAndTheActionsWrapWithEveryNameWhole) {
    window()->resize(window()->minimumSize());
    ASSERT_TRUE(waitFor([&] { return window()->width() <= 800; })) << window()->width();
    const auto shop = addNode("Shop", NodeType::collection);
    auto* tab = open(shop);
    ASSERT_NE(tab, nullptr);
    QCoreApplication::processEvents();

    auto* strip = tab->findChild<QScrollArea*>(QStringLiteral("nodeSubTabStrip"));
    ASSERT_NE(strip, nullptr);
    std::vector<QAbstractButton*> subTabs;
    for (auto page : {NodeTabContent::overview, NodeTabContent::authentication, NodeTabContent::variables,
                      NodeTabContent::scripts, NodeTabContent::runner, NodeTabContent::settings})
        if (auto* button = tab->subTabButton(page)) subTabs.push_back(button);
    ASSERT_GE(subTabs.size(), 5u);
    for (auto* button : subTabs) EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0) << "the row fits: the test shows nothing";
    EXPECT_TRUE(strip->horizontalScrollBar()->isVisible());
    // Its scroll bar sits below the buttons, not over them.
    EXPECT_GE(strip->viewport()->height(), subTabs.front()->height());

    // The last sub-tab, out of sight, is reached by keys: it scrolls into view and opens.
    auto* last = subTabs.back();
    const auto inView = [&](QWidget* w) {
        const QRect shown(w->mapTo(strip->viewport(), QPoint(0, 0)), w->size());
        return strip->viewport()->rect().contains(shown);
    };
    ASSERT_FALSE(inView(last));
    subTabs.front()->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i < subTabs.size(); ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    press(Qt::Key_Return);
    EXPECT_TRUE(last->isChecked());
    EXPECT_TRUE(inView(last)) << last->mapTo(strip->viewport(), QPoint(0, 0)).x() << "+" << last->width() << " in "
                              << strip->viewport()->width() << " value " << strip->horizontalScrollBar()->value()
                              << " of " << strip->horizontalScrollBar()->maximum();

    // Back on the overview by pointer: the first sub-tab scrolls back into view when chosen.
    strip->horizontalScrollBar()->setValue(0);
    click(subTabs.front());
    ASSERT_EQ(tab->page(), NodeTabContent::overview);
    QWidget* actions[] = {tab->findChild<QWidget*>(QStringLiteral("overviewExport")),
                          tab->findChild<QWidget*>(QStringLiteral("overviewReadiness")),
                          tab->findChild<QWidget*>(QStringLiteral("overviewDuplicate")),
                          tab->findChild<QWidget*>(QStringLiteral("overviewDelete"))};
    ASSERT_TRUE(waitFor([&] { return actions[3] && actions[3]->isVisible() && actions[3]->width() > 0; }));
    QCoreApplication::processEvents();
    int lines = 0;
    int lastTop = -1;
    for (auto* button : actions) {
        if (!button) continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        const QRect inCard(button->mapTo(button->parentWidget(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(button->parentWidget()->rect().contains(inCard))
            << button->objectName().toStdString() << " at " << inCard.x() << "," << inCard.y() << " " << inCard.width()
            << "x" << inCard.height() << " in " << button->parentWidget()->width() << "x"
            << button->parentWidget()->height();
        if (button->y() != lastTop) ++lines;
        lastTop = button->y();
    }
    EXPECT_GE(lines, 2) << "four actions side by side in the smallest window";
}

// In the smallest window, zoomed in too, the request settings of a collection keep each of their
// six tabs whole and in sight, the chosen one in bold: where the row is too narrow they wrap.
TEST_F(NodeTabs, InTheSmallestWindowEveryRequestSettingsTabIsWholeAndInSight) {
    window()->resize(window()->minimumSize());
    ASSERT_TRUE(waitFor([&] { return window()->width() <= 800; })) << window()->width();
    const auto shop = addNode("Shop", NodeType::collection);
    auto* tab = open(shop);
    ASSERT_NE(tab, nullptr);
    auto* strip = tab->findChild<QScrollArea*>(QStringLiteral("nodeSubTabStrip"));
    ASSERT_NE(strip, nullptr);
    auto* settings = tab->subTabButton(NodeTabContent::settings);
    ASSERT_NE(settings, nullptr);
    strip->ensureWidgetVisible(settings, 0, 0);  // as its scroll bar, dragged, shows it
    QTest::mouseMove(settings, settings->rect().center());
    QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, settings->rect().center());
    ASSERT_EQ(tab->page(), NodeTabContent::settings);

    for (const int zoomSteps : {0, 2}) {
        SCOPED_TRACE(zoomSteps);
        for (int i = 0; i < zoomSteps; ++i) {
            WindowsOsApp::requestAppFocus();
            ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
            press(Qt::Key_Equal, Qt::ControlModifier);
        }
        QPushButton* advanced = nullptr;
        ASSERT_TRUE(waitFor([&] {
            advanced = tab->findChild<QPushButton*>(QStringLiteral("settingsTabAdvanced"));
            return advanced && advanced->isVisible();
        }));
        QTest::mouseMove(advanced, advanced->rect().center());
        QTest::mouseClick(advanced, Qt::LeftButton, Qt::NoModifier, advanced->rect().center());
        ASSERT_TRUE(advanced->isChecked());
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        for (const auto& name : {"General", "Timeouts", "Security", "Proxy", "Headers", "Advanced"}) {
            auto* pill = tab->findChild<QPushButton*>(QStringLiteral("settingsTab") + QLatin1String(name));
            ASSERT_NE(pill, nullptr) << name;
            EXPECT_GE(pill->width(), pill->sizeHint().width()) << name;
            // Nothing above it cuts it off: all of it is drawn.
            EXPECT_EQ(pill->visibleRegion().boundingRect(), pill->rect()) << name;
        }
    }
}

}  // namespace
}  // namespace tolvo
