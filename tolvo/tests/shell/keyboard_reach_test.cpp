// What a user who only has the keyboard reaches in the running application: the import dialog's
// tabs and its file picker, every section of the activity bar (and the help that says how), an
// environment's variables, and the buttons of a dialog by Return, with a focus ring to see.
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <fstream>

#include "app_fixture.h"
#include "data/tables/environment_variables_table.h"
#include "presentation/auth/user_profile_widget.h"
#include "presentation/dialogs/choice_strip.h"
#include "presentation/dialogs/settings/help_faq_dialog.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/home/activity_bar.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "tab_walk.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

struct KeyboardReach : testing::DrivenApplication {
    // The offscreen platform leaves no window active when a window over it closes; a desktop gives
    // the keyboard back to the one below.
    static void backTo(QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return window.isAncestorOf(QApplication::focusWidget()); }));
    }
    // Tab (or Shift+Tab) on whatever holds the focus until `target` holds it; false when it
    // never came within `limit` presses.
    static bool tabTo(QWidget* target, bool backwards = false, int limit = 40) {
        for (int i = 0; i < limit; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == target) return true;
            if (!focus) return false;
            QTest::keyClick(focus, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return QApplication::focusWidget() == target;
    }
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(k), modifiers);
    }
};

// Answers the file chooser the way a user does: its name filters are kept, then `pick` is chosen
// (nothing chosen: the chooser is cancelled).
struct FilePicker {
    QString pick;
    int opened = 0;
    QStringList filters;

    void answer(QFileDialog& dialog) {
        ++opened;
        filters = dialog.nameFilters();
        if (pick.isEmpty()) return dialog.reject();
        dialog.selectFile(pick);
        static_cast<QDialog&>(dialog).accept();
    }
};

TEST_F(KeyboardReach, TheImportDialogIsWorkedByKeysFromItsPickerToItsCurlTab) {
    start();
    testkit::TempDir files;
    const auto collection = files.path() / "notes.postman_collection.json";
    std::ofstream(collection) << R"({"info": {"name": "Notes",
        "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
        "item": [{"name": "List", "request": {"method": "GET", "url": "https://notes.test/notes"}}]})";
    FilePicker picker;
    bool done = false;
    answer = [&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) return picker.answer(*files);
        auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog);
        ASSERT_NE(import, nullptr) << dialog.objectName().toStdString();
        FileDropZone* zone = nullptr;
        ASSERT_TRUE(waitFor([&] {
            zone = dialog.findChild<FileDropZone*>(QStringLiteral("importDropZone"));
            return zone && zone->isVisible() && dialog.isAncestorOf(QApplication::focusWidget());
        })) << "the dialog did not take the keyboard";
        // The keyboard starts on the drop zone, and Tab comes round to it again.
        EXPECT_EQ(QApplication::focusWidget(), zone);
        key(Qt::Key_Tab);
        ASSERT_TRUE(tabTo(zone)) << "Tab never came back to the drop zone";

        // Space opens the picker for the import files; cancelled, it leaves the dialog as it was.
        key(Qt::Key_Space);
        EXPECT_EQ(picker.opened, 1);
        EXPECT_TRUE(picker.filters.join(QLatin1Char(' ')).contains(QStringLiteral("*.tolvo_env")))
            << picker.filters.join(QLatin1Char(';')).toStdString();
        EXPECT_FALSE(zone->isPicking());
        EXPECT_TRUE(import->analyses().empty());
        ASSERT_NO_FATAL_FAILURE(backTo(dialog));
        EXPECT_EQ(QApplication::focusWidget(), zone);

        // Enter opens it again; the file chosen there is analysed.
        picker.pick = QString::fromStdString(collection.string());
        key(Qt::Key_Return);
        EXPECT_EQ(picker.opened, 2);
        ASSERT_TRUE(waitFor([&] { return !import->isAnalyzing() && import->analyses().size() == 1; }));
        ASSERT_NO_FATAL_FAILURE(backTo(dialog));
        // The keys are on Import, which takes the file, not on the close button, once it shows.
        EXPECT_TRUE(waitFor([] {
            return testing::describe(QApplication::focusWidget()) ==
                   QStringLiteral("import button Import tolvo::ButtonWidget");
        })) << testing::describe(QApplication::focusWidget()).toStdString();

        // Back to the tabs: Right and Space show the cURL import, and Tab reaches its command.
        auto* tabs = dialog.findChild<ChoiceStrip*>(QStringLiteral("importTabs"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(tabTo(tabs, true)) << "Shift+Tab never reached the tabs";
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        EXPECT_EQ(import->currentTab(), ImportTabType::curl);
        auto* command = dialog.findChild<TextFieldWidget*>(QStringLiteral("curlCommandField"));
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(tabTo(command->textEdit())) << "Tab never reached the cURL command";
        done = true;
    };
    press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return done; }));
}

TEST_F(KeyboardReach, EverySectionOfTheActivityBarIsReachedByKeysAndTheHelpSaysHow) {
    start();
    addNode("API", NodeType::collection);
    auto* bar = find<ActivityBar>(QStringLiteral("activityBar"));
    ASSERT_NE(bar, nullptr);
    // From the section's list, Shift+Tab goes back over the search field to the bar.
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return CollectionTreeView::hasFocusStatic(); }));
    // From the sidebar's search field too, and the field is left as it was: no "1" typed in it.
    auto* search = find<QLineEdit>(QStringLiteral("sidebarSearchField"));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(tabTo(search, true)) << "Shift+Tab never reached the search field";
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return CollectionTreeView::hasFocusStatic(); })) << "Ctrl+Alt+1 left the search field";
    EXPECT_EQ(search->text(), QString());
    ASSERT_TRUE(tabTo(bar, true)) << "Shift+Tab never reached the activity bar";
    EXPECT_EQ(bar->keyboardSection(), ActivityBarSection::collection) << "the keys start on the shown section";

    struct Step {
        int key;
        SliderSelection shown;
    };
    for (const auto& [k, shown] :
         {Step{Qt::Key_Down, SliderSelection::environment}, Step{Qt::Key_Down, SliderSelection::history},
          Step{Qt::Key_Home, SliderSelection::collection}, Step{Qt::Key_End, SliderSelection::history}}) {
        key(k);
        key(k == Qt::Key_End ? Qt::Key_Space : Qt::Key_Return);
        EXPECT_EQ(homePage()->sidebarSection(), shown) << k;
        EXPECT_TRUE(homePage()->sidebarOpen());
        EXPECT_EQ(QApplication::focusWidget(), bar) << "the keyboard stays on the bar";
    }
    // Enter on the section already shown folds the sidebar away, as a click does, and opens it again.
    key(Qt::Key_Return);
    EXPECT_FALSE(homePage()->sidebarOpen());
    key(Qt::Key_Return);
    EXPECT_TRUE(homePage()->sidebarOpen());

    // The help tells how: the bar's keys and the shortcut into the section's list.
    QString answers;
    QStringList shortcuts;
    answer = [&](QDialog& dialog) {
        auto* help = dynamic_cast<HelpFaqDialog*>(&dialog);
        ASSERT_NE(help, nullptr) << dialog.objectName().toStdString();
        for (int c = 0; c < 3; ++c)
            for (auto* row : help->faqRows(c)) answers += row->answer()->text() + QLatin1Char('\n');
        shortcuts = help->shortcutLabels();
    };
    // The help is reached by keys too: Tab to the avatar, Return opens its menu, Down and Up go
    // through the entries with a ring on the one that holds the keys, Return chooses.
    auto* profile = homePage()->findChild<UserProfileWidget*>(QStringLiteral("userProfile"));
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(tabTo(profile->avatar(), false, 120)) << "Tab never reached the avatar";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return profile->menu() && profile->menu()->isVisible(); })) << "Return opened no menu";
    // Keys go where a desktop sends them while a menu is open: to it, or to its entry that holds them.
    const auto keyInMenu = [](int k) { QTest::keyClick(static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(k)); };
    const auto lit = [](QWidget* w) { return testing::ringLit(w); };
    keyInMenu(Qt::Key_Down);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(first && profile->menu()->isAncestorOf(first)) << "Down took no entry";
    EXPECT_TRUE(lit(first)) << "the entry that holds the keys shows nothing";
    auto* entry = profile->entry(QStringLiteral("Help & FAQ"));
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 8 && QApplication::focusWidget() != entry; ++i) keyInMenu(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), entry);
    keyInMenu(Qt::Key_Up);
    EXPECT_NE(QApplication::focusWidget(), entry) << "Up stayed";
    EXPECT_FALSE(lit(entry));
    keyInMenu(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), entry);
    EXPECT_TRUE(lit(entry));
    keyInMenu(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
    EXPECT_TRUE(answers.contains(QStringLiteral("activity bar"))) << answers.toStdString();
    for (const char* section : {"Collections", "Environment", "History"})
        EXPECT_TRUE(answers.contains(QString::fromLatin1(section))) << section;
    EXPECT_TRUE(answers.contains(QStringLiteral("Ctrl+Alt+1")));
    EXPECT_TRUE(shortcuts.contains(QStringLiteral("Focus sidebar")));
}

// An environment's tab by keys alone: "Add Variable", each row's check box, edit and delete, and
// Return on the focused button of the dialog it opens.
TEST_F(KeyboardReach, AnEnvironmentsVariablesAreAddedTickedEditedAndDeletedByKeys) {
    start();
    auto& environments = *app->services().environments;
    const auto environment = environments.insertEnvironment("Dev", workspaceId());
    auto row = db::EnvironmentVariablesCompanion::insert(environment, workspaceId());
    row.variableKey = std::optional<std::string>("host");
    row.initialValue = std::optional<std::string>("api.test");
    row.visible = std::optional<bool>(true);
    environments.insertEnvironmentVariable(row);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : app->holders().environments->currentEnvironments())
            if (e.id == environment) return true;
        return false;
    }));
    const auto stored = [&] {
        environments.clearVariableCache(environment);
        return environments.getVariablesForEnvironment(environment);
    };

    // The Environment section from the bar, its list by Ctrl+Alt+1, the environment's tab by Enter.
    press(Qt::Key_F, Qt::ControlModifier);
    auto* bar = find<ActivityBar>(QStringLiteral("activityBar"));
    ASSERT_TRUE(tabTo(bar, true));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return homePage()->sidebarSection() == SliderSelection::environment; }));
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return EnvironmentsListView::hasFocusStatic(); }));
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    EnvironmentTabContent* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = find<EnvironmentTabContent>(QStringLiteral("environmentTabContent"));
        return tab && tab->isVisible() && tab->rows().size() == 1;
    }));

    // Tab reaches "Add Variable"; Space opens the dialog, whose fields and buttons take the keys:
    // a name typed, Tab to "Create", Return.
    auto* add = buttonWidget(*tab, QStringLiteral("environmentAddVariable"));
    ASSERT_TRUE(tabTo(add)) << "Tab never reached Add Variable";
    // The focus shows on the accent fill of a primary button: a ring in the caption's colour.
    const QImage focusedLook = add->grab().toImage();
    std::vector<QString> opened;
    answer = [&](QDialog& dialog) {
        opened.push_back(dialog.windowTitle());
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("variableKeyInput"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(waitFor([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }));
        if (dialog.windowTitle() == QStringLiteral("Add Variable")) {
            ASSERT_TRUE(tabTo(name));
            QTest::keyClicks(name, QStringLiteral("token"));
        }
        auto* save = buttonWidget(dialog, QStringLiteral("variableSave"));
        ASSERT_TRUE(tabTo(save)) << "Tab never reached " << save->props().text.toStdString();
        key(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); })) << "Return on the focused button did nothing";
    };
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return stored().size() == 2 && tab->rows().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(backToWindow());

    // The first row's check box, edit and delete, in the Tab order after "Add Variable".
    add = buttonWidget(*tab, QStringLiteral("environmentAddVariable"));
    add->setFocus(Qt::OtherFocusReason);
    auto* visible = tab->findChild<QWidget*>(QStringLiteral("variableVisible_host"));
    ASSERT_TRUE(tabTo(visible)) << "Tab never reached the row's check box";
    const QImage plainLook = add->grab().toImage();
    const QPoint ring(3, focusedLook.height() / 2);
    EXPECT_GT(qGray(focusedLook.pixel(ring * focusedLook.devicePixelRatio())) -
                  qGray(plainLook.pixel(ring * plainLook.devicePixelRatio())),
              60)
        << "no focus ring shows on the primary button";
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& v : stored())
            if (v.variableKey == "host") return v.visible == std::optional<bool>(false);
        return false;
    }));
    // The grid is drawn anew from the stored change; the keyboard stays on the box it ticked. The
    // new row's controls are shown by the event loop, as they are before a user's next key arrives.
    ASSERT_TRUE(waitFor([&] {
        auto* box = tab->findChild<CheckboxWidget*>(QStringLiteral("variableVisible_host"));
        auto* edit = tab->findChild<QWidget*>(QStringLiteral("variableEdit_host"));
        return box && !box->props().value && QApplication::focusWidget() == box && edit && edit->isVisible();
    })) << "the row's check box did not show the change with the focus on it";
    ASSERT_TRUE(tabTo(tab->findChild<QWidget*>(QStringLiteral("variableEdit_host")))) << "no way to Edit";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), QStringLiteral("Edit Variable"));
    ASSERT_NO_FATAL_FAILURE(backToWindow());
    tab->findChild<QWidget*>(QStringLiteral("variableEdit_host"))->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(tab->findChild<QWidget*>(QStringLiteral("variableDelete_host")))) << "no way to Delete";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return stored().size() == 1; }));
    EXPECT_EQ(stored().front().variableKey, "token");
}

}  // namespace
}  // namespace tolvo
