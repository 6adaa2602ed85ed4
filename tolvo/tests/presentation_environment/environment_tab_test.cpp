/*
 * Drives the environment tab with simulated mouse and key input and checks the outcome twice, in
 * the widgets and in the database behind them. A test calls open first, which selects a workspace,
 * creates one environment and shows its tab. Dialog steps are installed with inDialog before the
 * click that opens the dialog, and idle then waits until the change has come back to the rows.
 * Workspace 1 exercises the owner's rights and workspace 2 the viewer's.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "tests/presentation_environment/environment_fixture.h"

namespace tolvo::testing {
namespace {

// Adds a shown tab for one environment to the shared world. The helpers below reach through `tab`,
// so they may be used only after open has succeeded.
struct EnvironmentTabTest : EnvironmentWorld {
    // Zero until open stores the id of the environment it created.
    std::int64_t envId = 0;
    std::unique_ptr<EnvironmentTabContent> tab;

    // The tab was handed raw pointers to the environment holder, workspace holder, bus and timers,
    // so it is destroyed before the base fixture winds down.
    void TearDown() override {
        tab.reset();
        EnvironmentWorld::TearDown();
    }
    void open(std::int64_t workspace) {
        ASSERT_NO_FATAL_FAILURE(selectWorkspace(workspace));
        // The environment has to exist before the tab, which is built for its id.
        envId = offline->createEnvironmentOffline("Dev", workspace).id;
        tab = std::make_unique<EnvironmentTabContent>(envId, EnvironmentTabDependencies{
                                                                 .environments = environments.get(),
                                                                 .workspace = world.workspace.get(),
                                                                 .sync = nullptr,
                                                                 .suggestions = nullptr,
                                                                 .repository = repository,
                                                                 .offline = offline,
                                                                 .syncRepository = syncRepository,
                                                                 .events = &world.environmentBus,
                                                                 .timers = &world.clock,
                                                             });
        tab->resize(1000, 700);
        tab->show();
        ASSERT_TRUE(idle());
    }
    // Extends settle with the tab's own holder: `done` is asked only once the list holder, the
    // tabs holder and the tab are all idle.
    bool idle(const std::function<bool()>& done = [] { return true; }) {
        return settle([&] { return tab->bloc().idle() && done(); });
    }
    // Null when no such row exists, which lets tests wait for a row to appear.
    QWidget* row(const QString& key) { return find(tab.get(), QStringLiteral("variableRow_") + key); }
    QString cell(const char* which, const QString& key) {
        auto* w = find(tab.get(), QString::fromLatin1(which) + key);
        return w ? w->accessibleName() : QStringLiteral("<none>");
    }
    // A null widget records a failure and returns from this helper, but the calling test goes on.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void type(TextFieldWidget* field, const QString& text) {
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Runs `steps` inside the next variable dialog.
    void inDialog(std::function<void(EnvironmentVariableEditModal&)> steps) {
        // `steps` is copied because it runs later, when a dialog opens. The driver stays installed
        // until the next inDialog or TearDown, so a second dialog of this kind would run the same
        // steps again.
        ModalDialogs::setDriver([this, steps](QDialog& dialog) {
            auto* modal = dynamic_cast<EnvironmentVariableEditModal*>(&dialog);
            ASSERT_NE(modal, nullptr);
            steps(*modal);
        });
    }
    // Keeps the clock and event loop moving from inside the driver, since saving finishes
    // asynchronously and the dialog hides only afterwards.
    void waitClosed(QDialog& dialog) {
        EXPECT_TRUE(idle([&] { return !dialog.isVisible(); }));
    }
    template <class W = QWidget>
    W* in(QDialog& dialog, const char* name) {
        return dialog.findChild<W*>(QString::fromLatin1(name));
    }
};

// Follows one variable through its whole life: created as a secret, turned back into a plain
// value, then deleted, with the stored rows checked at the start and end.
TEST_F(EnvironmentTabTest, AnOwnerCreatesASecretEditsItAndDeletesIt) {
    ASSERT_NO_FATAL_FAILURE(open(1));
    EXPECT_NE(find(tab.get(), QStringLiteral("environmentVariablesEmpty")), nullptr);
    EXPECT_FALSE(find(tab.get(), QStringLiteral("environmentTabLocalOnly"))->isVisible());

    // Installed before the click on the add button, because the dialog's steps run while it is
    // open.
    inDialog([&](EnvironmentVariableEditModal& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Variable"));
        auto* create = in<ButtonWidget>(d, "variableSave");
        EXPECT_EQ(create->props().text, QStringLiteral("Create"));
        // Three blanks count as no key, so both ways of creating are inactive until "token" is
        // typed.
        type(d.keyField(), QStringLiteral("   "));
        EXPECT_TRUE(create->isInactive());  // a blank key cannot be saved
        EXPECT_TRUE(in<ButtonWidget>(d, "variableCreateAndNew")->isInactive());
        type(d.keyField(), QStringLiteral("token"));
        type(d.initialValueField(), QStringLiteral("  s3cret  "));
        // Segment 1 is the secret type and segment 0 the default one; the choice must mask both
        // value fields at once.
        click(in<SegmentedControl>(d, "variableTypeControl")->segment(1));
        EXPECT_TRUE(d.initialValueField()->obscureText());
        EXPECT_TRUE(d.currentValueField()->obscureText());
        click(create);
        waitClosed(d);
    });
    click(find(tab.get(), QStringLiteral("environmentAddVariable")));
    ASSERT_TRUE(idle([&] { return row(QStringLiteral("token")) != nullptr; }));
    // The mask is eight bullets although "s3cret" has six characters, so the cell does not give
    // away the length. The current value was left empty and shows a dash even for a secret.
    EXPECT_EQ(cell("variableInitial_", QStringLiteral("token")), QStringLiteral("••••••••"));
    EXPECT_EQ(cell("variableCurrent_", QStringLiteral("token")), QStringLiteral("—"));
    EXPECT_EQ(cell("variableType_", QStringLiteral("token")), QStringLiteral("secret"));
    const auto stored = repository->getVariablesForEnvironment(envId);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].initialValue, "s3cret");  // trimmed
    EXPECT_EQ(stored[0].type, "secret");

    inDialog([&](EnvironmentVariableEditModal& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Variable"));
        EXPECT_EQ(d.keyField()->text(), QStringLiteral("token"));
        // The dialog is given the real stored value, not the bullets shown in the row.
        EXPECT_EQ(d.initialValueField()->text(), QStringLiteral("s3cret"));
        click(in<SegmentedControl>(d, "variableTypeControl")->segment(0));
        EXPECT_FALSE(d.initialValueField()->obscureText());
        // The duplicate check has to leave out the variable being edited, or no variable could be
        // saved under its unchanged key.
        click(in<ButtonWidget>(d, "variableSave"));  // its own key is no duplicate
        waitClosed(d);
    });
    click(find(tab.get(), QStringLiteral("variableEdit_token")));
    // The value appearing in plain text shows that the type change was saved, since a secret would
    // still show bullets.
    ASSERT_TRUE(idle([&] { return cell("variableInitial_", QStringLiteral("token")) == QStringLiteral("s3cret"); }));

    // The driver of the edit is still installed and accepts only the variable dialog, so a
    // confirmation box shown through ModalDialogs would fail the test here.
    click(find(tab.get(), QStringLiteral("variableDelete_token")));
    ASSERT_TRUE(idle([&] { return find(tab.get(), QStringLiteral("environmentVariablesEmpty")) != nullptr; }));
    EXPECT_TRUE(repository->getVariablesForEnvironment(envId).empty());
}

// Covers the refusal of a key already in use and the button that saves and then clears the form
// for another variable.
TEST_F(EnvironmentTabTest, ADuplicateKeyIsMarkedAndNothingIsSentAndCreateAndNewStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(open(1));
    // Written through the repository behind the tab's back, so the row appearing also shows that
    // the tab follows outside changes.
    offline->createVariableOffline(envId,
                                   {.initialValue = "https://a.test", .variableKey = "baseUrl", .orderIndex = 0});
    ASSERT_TRUE(idle([&] { return row(QStringLiteral("baseUrl")) != nullptr; }));

    inDialog([&](EnvironmentVariableEditModal& d) {
        type(d.keyField(), QStringLiteral("baseUrl"));
        click(in<ButtonWidget>(d, "variableSave"));
        EXPECT_EQ(d.duplicateKeyMark(), QStringLiteral("A variable with this key already exists in this environment"));
        EXPECT_TRUE(in<QWidget>(d, "variableKeyError")->isVisible());
        // One key press without selecting first, so "baseUrl" becomes "baseUrl2"; the edit alone
        // must remove the mark, before any new save.
        QTest::keyClick(d.keyField()->lineEdit(), Qt::Key_2);
        EXPECT_FALSE(d.duplicateKeyMark());

        click(in<ButtonWidget>(d, "variableCreateAndNew"));
        // The key field emptying is the sign that the first variable was saved and the form is
        // ready for the next one.
        ASSERT_TRUE(idle([&] { return d.keyField()->text().isEmpty(); }));
        EXPECT_TRUE(d.isVisible());
        // Type and visibility must return to their defaults, so that the next variable starts from
        // a clean form.
        EXPECT_EQ(d.selectedType(), QStringLiteral("default"));
        EXPECT_TRUE(d.visibleFlag());
        type(d.keyField(), QStringLiteral("port"));
        click(in<ButtonWidget>(d, "variableSave"));
        waitClosed(d);
    });
    click(find(tab.get(), QStringLiteral("environmentAddVariable")));
    // Three rows are baseUrl, baseUrl2 and port; the refused save would have made a fourth.
    ASSERT_TRUE(idle([&] { return tab->rows().size() == 3; }));
    EXPECT_NE(row(QStringLiteral("baseUrl2")), nullptr);
    EXPECT_NE(row(QStringLiteral("port")), nullptr);
}

// A viewer may open the edit dialog but change only the current value, which stays in the local
// database and must not be queued for syncing.
TEST_F(EnvironmentTabTest, AViewerOnlyChangesTheCurrentValueOnThisDevice) {
    ASSERT_NO_FATAL_FAILURE(open(2));
    const auto id =
        offline->createVariableOffline(envId, {.initialValue = "shared", .variableKey = "host", .visible = true}).id;
    // A freshly created variable is still waiting to be sent. Marking it as synced gives the test
    // a settled state in which a wrongly queued change would show.
    world.db->markVariableAsSynced(id, std::nullopt);
    ASSERT_TRUE(idle([&] { return row(QStringLiteral("host")) != nullptr; }));
    EXPECT_TRUE(find(tab.get(), QStringLiteral("environmentTabLocalOnly"))->isVisible());
    auto* add = find<ButtonWidget>(tab.get(), QStringLiteral("environmentAddVariable"));
    EXPECT_TRUE(add->isInactive());
    EXPECT_EQ(add->toolTip(), QStringLiteral("Viewers cannot add environment variables"));
    // The delete button is absent for a viewer, while the add button is present but inactive with
    // a reason in its tooltip.
    EXPECT_EQ(find(tab.get(), QStringLiteral("variableDelete_host")), nullptr);
    EXPECT_FALSE(find<CheckboxWidget>(tab.get(), QStringLiteral("variableVisible_host"))->isBoxEnabled());
    // Snapshot taken before the edit, to compare the sync columns afterwards.
    const auto before = *world.db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}});

    inDialog([&](EnvironmentVariableEditModal& d) {
        EXPECT_TRUE(d.isLocalOnly());
        EXPECT_TRUE(d.keyField()->lineEdit()->isReadOnly());
        EXPECT_TRUE(d.initialValueField()->lineEdit()->isReadOnly());
        EXPECT_FALSE(d.currentValueField()->lineEdit()->isReadOnly());
        EXPECT_FALSE(in<QWidget>(d, "variableSave")->isVisible());
        EXPECT_TRUE(in<QWidget>(d, "variableSaveLocal")->isVisible());
        EXPECT_EQ(in<ViewOnlyBadge>(d, "variableModeBadge")->label(), QStringLiteral("Local Only"));
        type(d.currentValueField(), QStringLiteral(" mine "));
        click(in<ButtonWidget>(d, "variableSaveLocal"));
        // Checked without waiting, because the local save has to finish inside the click, unlike
        // the shared save that needs waitClosed.
        EXPECT_FALSE(d.isVisible());  // closes at once
    });
    click(find(tab.get(), QStringLiteral("variableEdit_host")));
    // Asks the database rather than the cell, and expects " mine " to have been trimmed to "mine".
    ASSERT_TRUE(idle([&] {
        return world.db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}})->currentValue ==
               std::optional<std::string>("mine");
    }));
    const auto after = *world.db->environmentVariables().selectFirst({.where = "id = ?", .params = {id}});
    // Both sync columns must be as before: a changed status or pending operation would send the
    // viewer's private value to the others.
    EXPECT_EQ(after.syncStatus, before.syncStatus);
    EXPECT_EQ(after.pendingSyncOperation, before.pendingSyncOperation);
    EXPECT_EQ(cell("variableCurrent_", QStringLiteral("host")), QStringLiteral("mine"));
}

// Checks that dragging a row changes the order and that the box in a row stores its visibility.
TEST_F(EnvironmentTabTest, RowsReorderByTheirGripAndTheirBoxShowsOrHidesThem) {
    ASSERT_NO_FATAL_FAILURE(open(1));
    std::int64_t order = 0;
    // The order indexes run 0, 1, 2, so the rows start as a, b, c.
    for (const auto* key : {"a", "b", "c"})
        offline->createVariableOffline(
            envId, {.initialValue = "v", .variableKey = key, .visible = true, .orderIndex = order++});
    ASSERT_TRUE(idle([&] { return tab->rows().size() == 3; }));

    auto* grip = find(tab.get(), QStringLiteral("variableGrip_a"));
    auto* target = row(QStringLiteral("c"));
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    // The release goes to the grip, where the press began, so the centre of row c is converted to
    // screen coordinates and back into the grip's own.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(target->mapToGlobal(target->rect().center())));
    // Dropping a on c puts it after c: a, b, c becomes b, c, a. Waiting for b in front shows that
    // the move has reached the rows.
    ASSERT_TRUE(idle([&] { return tab->rows().front()->objectName() == QStringLiteral("variableRow_b"); }));
    std::vector<QString> names;
    for (auto* r : tab->rows()) names.push_back(r->objectName());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("variableRow_b"), QStringLiteral("variableRow_c"),
                                           QStringLiteral("variableRow_a")}));

    click(find(tab.get(), QStringLiteral("variableVisible_b")));
    ASSERT_TRUE(idle([&] {
        const auto rows = world.db->environmentVariables().select({.where = "variable_key = 'b'"});
        // Hidden must be stored as an explicit false; an empty value would not pass.
        return !rows.empty() && rows[0].visible == std::optional<bool>(false);
    }));
}

// Needs no fixture, since displayedValue is static and works from the model and the text passed to
// it.
TEST(EnvironmentTabText, ValuesShowDashesForNoneAndBulletsForSecrets) {
    // Both values in the model are empty, so "abc" in a result can come only from the second
    // argument.
    EnvironmentVariableModel secret{.id = 1,
                                    .environmentId = 1,
                                    .variableKey = "k",
                                    .type = "secret",
                                    .initialValue = "",
                                    .currentValue = "",
                                    .visible = std::nullopt,
                                    .orderIndex = 0};
    // Differs from the secret in its type alone, which pins the masking to the type.
    auto plain = secret;
    plain.type = "default";
    EXPECT_EQ(EnvironmentTabContent::displayedValue(secret, "abc"), QStringLiteral("••••••••"));
    EXPECT_EQ(EnvironmentTabContent::displayedValue(plain, "abc"), QStringLiteral("abc"));
    EXPECT_EQ(EnvironmentTabContent::displayedValue(plain, ""), QStringLiteral("—"));
    // The placeholder for a value that could not be decrypted counts as no value and must not
    // reach the user as if it were text they had entered.
    EXPECT_EQ(EnvironmentTabContent::displayedValue(plain, "[Encrypted - key not available]"), QStringLiteral("—"));
}

}  // namespace
}  // namespace tolvo::testing
