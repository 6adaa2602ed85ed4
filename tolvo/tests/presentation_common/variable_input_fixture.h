#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/common/variable_sources.h"
#include "testing/bloc_probe.h"
#include "testing/fake_clock.h"
#include "testing/pool_wait.h"
#include "tests/data/workspace_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {

// A window with its theme, a fake clock for every timer, and the variable search over a real
// workspace database whose active environment "Dev" holds host (dev.test), a secret token
// (s3cret, initially init-s) and blank (no values).
class VariableInputTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        testing::addWorkspace(*db, 1);
        dev = repo->insertEnvironment("Dev", 1);
        add("host", "", "dev.test", "init.test");
        add("token", "secret", "s3cret", "init-s");
        add("blank", "", "", "");
        search = std::make_unique<EnvironmentVarSearchBloc>(repo);
        probe = std::make_unique<testing::BlocProbe<EnvironmentVarSearchBloc>>(*search);
        environments.set({true, dev});
        search->add(LoadEnvironmentVariables{dev});
        ASSERT_TRUE(probe->waitFor<EnvironmentVariablesLoaded>());
        host->activateWindow();
    }
    void TearDown() override {
        probe.reset();
        WidgetFixture::TearDown();
        search.reset();
        // A search still reading on a worker reaches the repository's clock and cache, which go
        // with this fixture.
        testing::waitForPoolWork();
    }

    void add(const std::string& key, const std::string& type, const std::string& current, const std::string& initial) {
        auto row = db::EnvironmentVariablesCompanion::insert(dev, 1);
        row.variableKey = std::optional<std::string>(key);
        const auto id = repo->insertEnvironmentVariable(row);
        repo->updateEnvironmentVariable(id, std::nullopt, type, initial, current);
    }

    VariableInputServices services(HierarchyVariablesSource* hierarchy = nullptr) {
        return {manager.get(), &clock, &clock, search.get(), &environments, hierarchy};
    }

    // Types `text` key by key (characters beyond ASCII as the text of a key event).
    static void typeInto(QWidget* target, const QString& text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(target, ch.toLatin1());
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
        drainEvents();
    }
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target, key, mods);
        drainEvents();
    }
    void rest(std::chrono::milliseconds ms) {
        clock.advance(ms);
        drainEvents();
    }

    testing::WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    FakeClock clock;
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    std::shared_ptr<EnvironmentRepository> repo = std::make_shared<EnvironmentRepository>(
        [d = db] { return d; },
        EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
    std::int64_t dev = 0;
    ActiveEnvironmentValue environments;
    std::unique_ptr<EnvironmentVarSearchBloc> search;
    std::unique_ptr<testing::BlocProbe<EnvironmentVarSearchBloc>> probe;
};

}  // namespace tolvo
