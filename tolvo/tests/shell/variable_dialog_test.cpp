// The variable dialog of an environment tab in the running application: its Type control follows
// every click and shows the type the variable holds, and the grid hides what is saved as secret.
#include <QLineEdit>

#include "app_fixture.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {
namespace {

struct VariableDialog : testing::DrivenApplication {
    std::int64_t envId = 0;

    // Opens an environment "Dev" of the local workspace in a tab, with what `fill` stores in it
    // first.
    void openEnvironment(const std::function<void()>& fill = {}) {
        startTabs();
        envId = app->services().environmentOffline->createEnvironmentOffline("Dev", workspaceId()).id;
        if (fill) fill();
        app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                             .tabName = "Dev",
                                             .tabType = TabType::environment,
                                             .sourceId = envId,
                                             .isNewRequest = false,
                                             .method = "GET"});
        ASSERT_TRUE(waitFor([&] {
            auto* add = find(QStringLiteral("environmentAddVariable"));
            return add && add->isVisible();
        }));
    }
    // What the grid shows in a column of the row of `key`.
    QString cell(const char* column, const QString& key) const {
        auto* w = find(QString::fromLatin1(column) + key);
        return w ? w->accessibleName() : QStringLiteral("<none>");
    }
    std::string storedType(const std::string& key) const {
        for (const auto& v : app->services().environments->getVariablesForEnvironment(envId))
            if (v.variableKey == key) return v.type;
        return "<none>";
    }
    // The segment the Type control shows as chosen, and whether the values are hidden with it.
    static std::string shownType(EnvironmentVariableEditModal& d) {
        auto* control = d.findChild<SegmentedControl*>(QStringLiteral("variableTypeControl"));
        if (!control) return "<no control>";
        std::string shown;
        for (int i = 0; i < control->count(); ++i)
            if (control->segment(i)->isSelected()) shown += i == 0 ? "Default" : "Secret";
        const bool hidden = d.initialValueField()->obscureText() && d.currentValueField()->obscureText();
        const bool clear = !d.initialValueField()->obscureText() && !d.currentValueField()->obscureText();
        return shown + (hidden ? " hidden" : clear ? " clear" : " mixed");
    }
    static void chooseType(EnvironmentVariableEditModal& d, int segment) {
        auto* control = d.findChild<SegmentedControl*>(QStringLiteral("variableTypeControl"));
        ASSERT_NE(control, nullptr);
        click(control->segment(segment));
    }
    static void save(EnvironmentVariableEditModal& d) {
        click(buttonWidget(d, QStringLiteral("variableSave")));
        EXPECT_TRUE(waitFor([&] { return !d.isVisible(); }));
    }
    // Runs `steps` in the next variable dialog, opened by clicking `opener`.
    void inDialog(const QString& opener, const std::function<void(EnvironmentVariableEditModal&)>& steps) {
        bool ran = false;
        answer = [&](QDialog& dialog) {
            auto* modal = dynamic_cast<EnvironmentVariableEditModal*>(&dialog);
            ASSERT_NE(modal, nullptr) << dialog.objectName().toStdString();
            steps(*modal);
            ran = true;
        };
        click(find(opener));
        EXPECT_TRUE(waitFor([&] { return ran; })) << opener.toStdString();
        answer = {};
    }
};

TEST_F(VariableDialog, TheTypeControlFollowsEveryClickAndWhatIsSavedIsWhatItShows) {
    ASSERT_NO_FATAL_FAILURE(openEnvironment());

    // A new variable: Secret, back to Default, Secret again; the control and the fields follow.
    std::vector<std::string> seen;
    inDialog(QStringLiteral("environmentAddVariable"), [&](EnvironmentVariableEditModal& d) {
        d.keyField()->lineEdit()->setFocus();
        QTest::keyClicks(d.keyField()->lineEdit(), QStringLiteral("token"));
        QTest::keyClicks(d.initialValueField()->lineEdit(), QStringLiteral("s3cret"));
        seen.push_back(shownType(d));
        for (int segment : {1, 0, 1}) {
            chooseType(d, segment);
            seen.push_back(shownType(d));
        }
        save(d);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Default clear", "Secret hidden", "Default clear", "Secret hidden"}));
    ASSERT_TRUE(waitFor([&] { return cell("variableRow_", QStringLiteral("token")) != QStringLiteral("<none>"); }));
    // The grid shows the row as it is written; the write ends on a worker.
    EXPECT_TRUE(waitFor([&] { return storedType("token") == "secret"; })) << storedType("token");
    EXPECT_EQ(cell("variableInitial_", QStringLiteral("token")), QStringLiteral("••••••••"));

    // Reopened it reads Secret; saved as Default it reads Default the next time, and the grid
    // shows the value.
    seen.clear();
    inDialog(QStringLiteral("variableEdit_token"), [&](EnvironmentVariableEditModal& d) {
        seen.push_back(shownType(d));
        chooseType(d, 0);
        seen.push_back(shownType(d));
        save(d);
    });
    ASSERT_TRUE(waitFor([&] { return cell("variableInitial_", QStringLiteral("token")) == QStringLiteral("s3cret"); }));
    EXPECT_TRUE(waitFor([&] { return storedType("token") == "default"; })) << storedType("token");
    inDialog(QStringLiteral("variableEdit_token"), [&](EnvironmentVariableEditModal& d) {
        seen.push_back(shownType(d));
        d.reject();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Secret hidden", "Default clear", "Default clear"}));
}

TEST_F(VariableDialog, AStoredTypeInAnyCaseIsShownAsItIs) {
    // Types as another client may have written them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"upper", "SECRET"}, {"mixed", " Secret "}, {"empty", ""}, {"other", "text"}};
    ASSERT_NO_FATAL_FAILURE(openEnvironment([&] {
        std::int64_t order = 0;
        for (const auto& [key, type] : cases) {
            auto row = db::EnvironmentVariablesCompanion::insert(envId, order++);
            row.variableKey = std::optional<std::string>(key);
            row.type = std::optional<std::string>(type);
            row.initialValue = std::optional<std::string>("v");
            app->services().environments->insertEnvironmentVariable(row);
        }
    }));
    for (const auto& [key, type] : cases) {
        const auto name = QString::fromStdString(key);
        ASSERT_TRUE(waitFor([&] {
            auto* edit = find(QStringLiteral("variableEdit_") + name);
            return edit && edit->isVisible();
        })) << key;
        std::string shown;
        inDialog(QStringLiteral("variableEdit_") + name, [&](EnvironmentVariableEditModal& d) {
            shown = shownType(d);
            d.reject();
        });
        EXPECT_EQ(shown, key == "upper" || key == "mixed" ? "Secret hidden" : "Default clear")
            << "type '" << type << "'";
    }
}

}  // namespace
}  // namespace tolvo
