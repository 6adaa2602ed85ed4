/*
 * Drives the dialog that picks where a request is saved, with real widgets over a real database.
 * PickerTest fills the node table directly, then hands the dialog a repository, an event bus and a
 * fake clock. Tests click rows and buttons, let the dialog's bloc finish its work through settle,
 * and compare the visible rows, the breadcrumb, the stored nodes and the events. Loading and
 * creating need settle; walking between places needs only drainEvents.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QtTest/QTest>
#include <atomic>
#include <cstdlib>

#include "core/events/event_buses.h"
#include "core/logging/collection_logger.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "repository/collections/collection_repository.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

// Workspace 1 on a real database: collection C (1) holding folder F (10), which holds, in sort
// order, folder B, request r1, folder A and request r2; a request at the top level; and
// collection Other (2) of workspace 2.
struct PickerTest : TwoWorkspacesTest {
    // Declared before tabContent, which is built from it.
    FakeClock clock;
    TabContentCache tabContent{clock};
    // While true, the callback that gives the repository its database throws, which makes a load
    // fail.
    std::atomic<bool> broken{false};
    std::shared_ptr<CollectionRepository> repo;
    CollectionEventBus events;
    std::vector<CollectionEvent> announced;
    // Declared last and so destroyed first, while the bus and the vector its callback writes to
    // still exist.
    Subscription listening;

    void SetUp() override {
        // Comes first because add() writes through the inherited db.
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        repo = std::make_shared<CollectionRepository>(
            [this] {
                if (broken) throw std::runtime_error("No workspace is currently loaded.");
                return db;
            },
            CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                        .tabContent = &tabContent,
                                        .clock = &clock,
                                        .timers = &clock});
        // Sort orders inside F alternate folders and requests (B 1, r1 2, A 3, r2 4), so a list
        // that puts folders first differs from the stored order.
        add(1, "collection", {}, "C", 1);
        add(10, "folder", 1, "F", 1);
        add(11, "folder", 10, "B", 1);
        add(12, "request", 10, "r1", 2);
        add(13, "folder", 10, "A", 3);
        add(14, "request", 10, "r2", 4);
        add(20, "request", {}, "Loose request", 5);
        add(2, "collection", {}, "Other", 1, 2);
        // The rows above went straight into the table before this began listening, so announced
        // holds just what a test causes.
        listening = events.listen([this](const CollectionEvent& e) { announced.push_back(e); });
    }

    void add(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent, const std::string& name,
             double sortOrder, std::int64_t workspace = 1) {
        auto row = nodeRow(id, workspace, type, parent);
        row.name = name;
        row.sortOrder = sortOrder;
        // Bypasses the repository, so that the set-up does not depend on the code that the dialog
        // uses.
        db->nodes().insert(row);
    }

    CollectionSelectionBlocDependencies deps() {
        // Holds raw pointers to fixture members. The dialogs are locals of the tests and are gone
        // before those members are destroyed.
        return {.repository = repo, .events = &events, .clock = &clock, .logger = &CollectionLogger::shared()};
    }

    std::unique_ptr<CollectionSelectionDialog> open(const QString& name = QStringLiteral("Get users")) {
        auto dialog = std::make_unique<CollectionSelectionDialog>(deps(), 1, name, nullptr);
        dialog->show();
        settle(*dialog);
        return dialog;
    }

    static void settle(CollectionSelectionDialog& d) {
        // Waits for the bloc's pending work; the drain after it lets the widgets catch up with the
        // final state before a test reads them.
        EXPECT_TRUE(runEventLoopUntil([&] { return d.bloc().idle(); }, 20000));
        drainEvents();
    }

    static std::vector<std::string> names(const CollectionSelectionDialog& d) {
        std::vector<std::string> out;
        for (auto* row : d.rows()) out.push_back(row->item().name);
        return out;
    }

    static void enter(CollectionSelectionDialog& d, const char* name) {
        auto* row = d.row(QString::fromLatin1(name));
        // A failed ASSERT leaves only this helper, not the calling test, so a missing row also
        // shows up in the checks that follow.
        ASSERT_NE(row, nullptr) << name;
        QTest::mouseClick(row, Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(PickerTest, WalksDownToAFolderAndSavesThere) {
    auto d = open(QStringLiteral("  Get users  "));
    // The top level lists collections only, and nothing there is a target.
    EXPECT_EQ(names(*d), std::vector<std::string>{"C"});
    // Save needs both a place and a name. Here the place is missing; after entering C a name of
    // blanks makes it inactive again.
    EXPECT_TRUE(d->saveButton()->isInactive());
    enter(*d, "C");
    EXPECT_FALSE(d->saveButton()->isInactive());
    d->nameField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(d->saveButton()->isInactive());
    // Restores a usable name, since Save would otherwise stay inactive. The outer blanks must be
    // gone from requestName in the result.
    d->nameField()->setText(QStringLiteral("  Get users  "));
    enter(*d, "F");
    // Places first, requests after them, each in the tree's order; a request is not entered.
    EXPECT_EQ(names(*d), (std::vector<std::string>{"B", "A", "r1", "r2"}));
    // Clicking a request must leave the path at "C / F", so the folder remains the target.
    enter(*d, "r1");
    EXPECT_EQ(d->breadcrumbPath(), QStringLiteral("C / F"));

    d->saveButton()->click();
    // Stops before the dereference below if Save produced no result.
    ASSERT_TRUE(d->result().has_value());
    EXPECT_EQ(*d->result(), (CollectionSelectionResult{.selectedParentId = 10,
                                                       .selectedParentName = "F",
                                                       .selectedParentType = NodeType::folder,
                                                       .requestName = "Get users",
                                                       .breadcrumb = "C / F"}));
}

TEST_F(PickerTest, TheNameFieldKeepsItsTextOffItsBorder) {
    auto d = open(QStringLiteral("List invoices"));
    QLineEdit* field = d->nameField();
    // Shows the text from its first letter, and dropping the focus keeps a blinking caret from
    // being taken for that letter.
    field->setCursorPosition(0);
    field->clearFocus();
    drainEvents();
    // The first column drawn darker than the field's fill: the text's first letter.
    const QImage picture = field->grab().toImage();
    // Sampled in the middle column near the top edge, above the letters, to get the plain fill
    // colour.
    const QColor fill = picture.pixelColor(picture.width() / 2, 3);
    int first = -1;
    // Starts inside the border on each side. The inner break ends one column's scan, and the
    // "first < 0" condition then ends the outer loop.
    for (int x = 2; x < picture.width() && first < 0; ++x)
        for (int y = 3; y < picture.height() - 3; ++y)
            if (std::abs(picture.pixelColor(x, y).lightness() - fill.lightness()) > 80) {
                first = x;
                break;
            }
    ASSERT_GE(first, 0);
    // The picture is in device pixels: at a ratio of 2, a letter found at column 14 lies 7 logical
    // pixels in.
    EXPECT_GE(first / picture.devicePixelRatio(), 7) << "the text touches the field's border";
}

TEST_F(PickerTest, MakesFoldersInPlaceWithTrimmedNamesAndStaysWhereItWas) {
    auto d = open();
    enter(*d, "C");
    enter(*d, "F");
    EXPECT_EQ(d->newButton()->props().text, QStringLiteral("New Folder"));
    d->newButton()->click();
    drainEvents();
    // B and A take indexes 0 and 1, so the new row goes after the folders and before the requests.
    // An index of -1 means that no row is open.
    EXPECT_EQ(d->createRowIndex(), 2);  // between A and r1
    ASSERT_NE(d->createField(), nullptr);
    EXPECT_EQ(d->createField()->text(), QStringLiteral("New Folder"));
    EXPECT_FALSE(d->newButton()->isVisible());

    // A blank name closes the row and makes nothing.
    d->createField()->setText(QStringLiteral("   "));
    QTest::keyClick(d->createField(), Qt::Key_Return);
    settle(*d);
    EXPECT_EQ(d->createRowIndex(), -1);
    EXPECT_EQ(names(*d).size(), 4u);

    d->newButton()->click();
    drainEvents();
    d->createField()->setText(QStringLiteral("  Sub  "));
    QTest::keyClick(d->createField(), Qt::Key_Return);
    // Creating goes through the bloc, so the list and the table are read only once it is idle.
    settle(*d);
    EXPECT_EQ(names(*d), (std::vector<std::string>{"B", "A", "Sub", "r1", "r2"}));
    // The new folder is listed but not entered.
    EXPECT_EQ(d->breadcrumbPath(), QStringLiteral("C / F"));
    // Looks in the table itself, by the trimmed name, to prove that the folder was stored and
    // under F.
    const auto created = db->nodes().select({.where = "name = ?", .params = {std::string("Sub")}});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].parentId, std::optional<std::int64_t>(10));
    // Exactly one event: the blank attempt before it must have announced nothing.
    ASSERT_EQ(announced.size(), 1u);
    const auto* event = std::get_if<NodeCreated>(&announced[0]);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->nodeId, created[0].id);
    EXPECT_EQ(event->type, "folder");

    // Escape cancels; the breadcrumb goes back up.
    d->newButton()->click();
    drainEvents();
    QTest::keyClick(d->createField(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(d->createRowIndex(), -1);
    // Entry -1 is the top level, above C, where the button makes collections instead of folders.
    QTest::mouseClick(d->breadcrumbEntry(-1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(names(*d), std::vector<std::string>{"C"});
    EXPECT_EQ(d->newButton()->props().text, QStringLiteral("New Collection"));
}

TEST_F(PickerTest, AReloadLandsOnTheDeepestPlaceThatStillExists) {
    auto d = open();
    enter(*d, "C");
    enter(*d, "F");
    // Marks F as deleted behind the repository's back, so the open dialog learns of it only
    // through the reload on the next line.
    db->database().execute("UPDATE nodes SET deleted_at = 1700000900 WHERE id = 10", {});
    d->bloc().add(LoadCollectionsForSelection{1});
    settle(*d);
    // The path was "C / F"; with F gone it is cut back to C, which held nothing else and so shows
    // the empty view.
    EXPECT_EQ(d->breadcrumbPath(), QStringLiteral("C"));
    EXPECT_TRUE(names(*d).empty());
    EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("emptyView")), nullptr);
}

TEST_F(PickerTest, AFailedLoadOffersRetry) {
    // Set before the dialog opens, so that its very first load fails.
    broken = true;
    auto d = open();
    const auto* error = std::get_if<CollectionSelectionError>(&d->bloc().state());
    ASSERT_NE(error, nullptr);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // cause after it open.
    EXPECT_EQ(error->message.rfind("Failed to load collections: ", 0), 0u) << error->message;
    auto* retry = buttonWidget(*d, QStringLiteral("retryButton"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(d->nameField()->isEnabled());
    broken = false;
    retry->click();
    settle(*d);
    EXPECT_EQ(names(*d), std::vector<std::string>{"C"});
}

TEST_F(PickerTest, AnEmptyWorkspaceOffersItsFirstCollection) {
    // Built by hand because open() is tied to workspace 1; the fixture adds no nodes to workspace
    // 3.
    auto dialog = std::make_unique<CollectionSelectionDialog>(deps(), 3, QStringLiteral("x"), nullptr);
    dialog->show();
    settle(*dialog);
    auto* create = buttonWidget(*dialog, QStringLiteral("createCollectionButton"));
    ASSERT_NE(create, nullptr);
    create->click();
    drainEvents();
    ASSERT_NE(dialog->createField(), nullptr);
    EXPECT_EQ(dialog->createField()->text(), QStringLiteral("New Collection"));
}

}  // namespace
}  // namespace tolvo::testing
