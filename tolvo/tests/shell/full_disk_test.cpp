// The disk of the workspace fills while the application runs: a rename from a collection's
// overview is not taken for done, and says whole that the disk is full; once there is room the
// same rename goes through.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/tree/node_tab_content.h"
#include "tests/shell/app_fixture.h"
#include "tests/shell/small_disk.h"

namespace tolvo {
namespace {

struct FullDisk : testing::DrivenApplication {
    std::filesystem::path dataDirectory() const { return home.path() / ".local" / "share" / "tolvo"; }
};

TEST_F(FullDisk, ARenameOnAFullDiskSaysWholeThatTheDiskIsFullAndGoesThroughOnceThereIsRoom) {
    testing::SmallDisk disk(dataDirectory());
    if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root: " << disk.whyNotMounted();
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    const auto id = addNode("Shop", NodeType::collection);
    // Opened from the tree with Enter, as a user opens it.
    cursorTo(id);
    press(Qt::Key_Return);
    NodeTabContent* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = dynamic_cast<NodeTabContent*>(strip->shownContent());
        return tab && tab->nodeId() == id;
    }));
    auto* edit = tab->findChild<QWidget*>(QStringLiteral("overviewEdit"));
    auto* field = tab->findChild<QLineEdit*>(QStringLiteral("overviewNameField"));
    auto* save = tab->findChild<QWidget*>(QStringLiteral("overviewSave"));
    auto* message = tab->findChild<QLabel*>(QStringLiteral("overviewMessage"));
    ASSERT_TRUE(edit && field && save && message);
    ASSERT_TRUE(waitFor([&] { return edit->isVisible(); }));

    disk.fill();
    // A name long enough that its write needs pages the log does not have yet.
    const QString renamed = QStringLiteral("Shop ") + QString(20000, u'n');
    click(edit);
    ASSERT_TRUE(waitFor([&] { return field->isVisible(); }));
    click(field);
    QApplication::clipboard()->setText(renamed);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field->text(), renamed);
    click(save);
    ASSERT_TRUE(waitFor([&] { return message->isVisible() && !message->text().isEmpty(); }));
    const QString said = message->text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Failed to update: the disk is full"))) << said.toStdString();
    drainEvents();
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "the message is cut";
    EXPECT_TRUE(field->isVisible()) << "the edit is still there to save again";
    EXPECT_EQ(app->services().collections->getNodeById(id)->name, "Shop");

    disk.makeRoom();
    click(save);
    ASSERT_TRUE(waitFor([&] { return app->services().collections->getNodeById(id)->name == renamed.toStdString(); }));
    ASSERT_TRUE(waitFor([&] { return message->text() == QStringLiteral("Information updated successfully"); }))
        << message->text().toStdString();
}

}  // namespace
}  // namespace tolvo
