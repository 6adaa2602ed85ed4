/*
 * Builds the surroundings shared by these tests: a workspace database with one collection and one
 * request, and two repositories over it, where the sending one reads its settings from the one the
 * screens write to. Saving in a screen therefore changes the next send with no further wiring. The
 * helpers around it run the event loop until a condition holds, answer modal prompts by title, and
 * find child widgets by name.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QThreadPool>
#include <QtTest/QTest>
#include <map>
#include <memory>

#include "core/cache/tab_caches.h"
#include "network/dio_request_data_source.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "repository/requests/request_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/pool_wait.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// A real workspace database with collection 1 holding request 2, the settings repository over
// it, and the request repository that sends through the real HTTP layer with those settings.
struct SettingsWorld {
    WorkspaceFixture f;
    std::shared_ptr<WorkspaceDatabase> db = f.open();
    testkit::TempDir responses;
    // The members below take the address of the clock, so it must stay declared ahead of them.
    FakeClock clock;
    ResponseFileManager files{responses.path(), nullptr, clock};
    std::shared_ptr<RequestSettingsRepository> settings =
        std::make_shared<RequestSettingsRepository>(fixedWorkspaceDatabase(db), nullptr, &clock);
    TabContentCache cache{clock};
    std::shared_ptr<RequestRepository> requests;

    SettingsWorld() {
        // The id generator is set up before the first row is inserted or a repository is asked to
        // store something.
        SnowflakeIDGenerator::initializeOffline();
        addWorkspace(*db, 1);
        db->nodes().insert(nodeRow(1, 1, "collection"));
        // The request names node 1 as its parent, so the collection is inserted first.
        db->nodes().insert(nodeRow(2, 1, "request", 1));
        DioRequestDataSource::Collaborators collaborators;
        collaborators.client = DioRequestDataSource::createRequestClient();
        requests = std::make_shared<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{.dataSource = std::make_shared<DioRequestDataSource>(std::move(collaborators)),
                                     .settings = settings,
                                     .files = &files,
                                     .collections = {.tabContent = &cache, .clock = &clock, .timers = &clock},
                                     .clock = &clock});
    }
    // This body runs before the members are destroyed, so pool work and queued events finish while
    // the database and repositories still exist.
    ~SettingsWorld() {
        testing::waitForPoolWork();
        drainEvents();
    }

    // The next send of request 2, with whatever settings now apply to it.
    ResponseWithMetrics send(const std::string& url) {
        auto result =
            requests->execute({.request = RequestData{.url = url, .method = "GET"}, .workspaceId = 1, .nodeId = 2});
        // A failed execute is recorded as a test failure, and an empty response is returned so
        // that the caller has something to inspect.
        EXPECT_TRUE(result.has_value());
        return result ? *result : ResponseWithMetrics{};
    }
};

// Runs the event loop until `done` holds, within a generous safety limit.
inline bool waitFor(const std::function<bool()>& done) {
    return runEventLoopUntil(done, 20000);
}

// Answers the prompts a screen opens, by their titles, and remembers what they said.
class PromptAnswers {
public:
    explicit PromptAnswers(std::initializer_list<std::pair<const QString, QString>> answers = {}) : answers_(answers) {
        // The driver holds this object's address, which is why copying is deleted and the
        // destructor clears the driver. Setting another driver or creating a second instance takes
        // the place of this one.
        ModalDialogs::setDriver([this](QDialog& d) {
            titles.push_back(d.windowTitle());
            for (auto* line : d.findChildren<QLabel*>(QStringLiteral("promptLine"))) lines.push_back(line->text());
            auto it = answers_.find(d.windowTitle());
            // A title without an answer is still recorded, but no button is pressed for it here.
            if (it == answers_.end()) return;
            if (auto* b = buttonWidgetWithText(d, it->second)) b->click();
        });
    }
    PromptAnswers(const PromptAnswers&) = delete;
    PromptAnswers& operator=(const PromptAnswers&) = delete;
    ~PromptAnswers() { ModalDialogs::setDriver({}); }
    void answer(const QString& title, const QString& button) { answers_[title] = button; }

    std::vector<QString> titles;
    std::vector<QString> lines;

private:
    std::map<QString, QString> answers_;
};

template <class T = QWidget>
T* child(QWidget& root, const char* name) {
    auto* w = root.findChild<T*>(QString::fromLatin1(name));
    // EXPECT records the failure without stopping, so the caller still gets the null pointer and
    // must check it before use if the widget may be absent.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

}  // namespace tolvo::testing
