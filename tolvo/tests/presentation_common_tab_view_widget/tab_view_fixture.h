/*
 * Builds a TabViewWidget over a live tabs bloc and lets a test drive it with synthetic input. What
 * the widget asks of its surroundings (content widgets, the collection picker, the tree reveal)
 * goes to lambdas that record the call in a member the test can read, and modal dialogs go to a
 * driver that does the same. A test opens tabs, calls makeView(), queues a dialog answer before
 * the click that needs it, and calls pump() before it checks the result.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <deque>
#include <functional>

#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/widgets/dialogs.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {

// The tab strip in a shown window over the tabs world, with workspace 1 loaded, request tabs
// built by a factory that counts its builds, and a queue of answers for the dialogs that open
// modally.
class TabViewTest : public WidgetFixture, public TabsWorld {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The name is recorded before the queue is looked at, so an unexpected dialog still shows
        // up in shownDialogs. With no answer queued the driver leaves the dialog alone.
        ModalDialogs::setDriver([this](QDialog& dialog) {
            shownDialogs.push_back(dialog.objectName());
            if (answers.empty()) return;
            // The answer leaves the queue before it runs, since it may process events and so bring
            // up another dialog, which would enter this driver again.
            auto answer = std::move(answers.front());
            answers.pop_front();
            answer(dialog);
        });
        load(1);
    }
    void TearDown() override {
        // The view is given host as its parent and is also owned by the unique_ptr. Deleting it
        // here takes it out of host's children, so the two owners cannot both delete it.
        view.reset();
        ModalDialogs::setDriver({});
        WidgetFixture::TearDown();
    }

    void load(std::int64_t workspaceId) {
        workspace->add(SelectWorkspace{workspaceId});
        // Selecting is asynchronous, and the matching id alone is not enough: the workspace's tabs
        // must have arrived too.
        waitUntil([&] { return bloc->currentWorkspaceId() == workspaceId && bloc->tabs(); });
        settle();
    }
    TabViewWidget* makeView() {
        TabViewDependencies deps{.tabs = bloc.get(),
                                 .currentWorkspace = workspace.get(),
                                 .lifecycle = &lifecycle,
                                 .timers = &clock,
                                 .clock = &clock};
        // Only apiRequest gets a factory. The tab's name goes into the accessible name, by which
        // tests tell whose content is shown.
        deps.content[TabType::apiRequest] = [this](const TabModel& tab, QWidget* parent) -> QWidget* {
            ++builds[tab.id];
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("requestContent"));
            w->setAccessibleName(QString::fromStdString(tab.tabName));
            return w;
        };
        // An empty pickAnswer plays a cancelled picker; a value is the id of the chosen
        // collection.
        deps.pickCollection = [this](QWidget*, const QString& name, std::int64_t workspaceId) {
            pickedNames.push_back(name);
            pickedWorkspaces.push_back(workspaceId);
            return pickAnswer;
        };
        deps.revealInTree = [this](std::int64_t, std::int64_t node, TabType type) {
            revealed.emplace_back(node, type);
        };
        view = std::make_unique<TabViewWidget>(std::move(deps), host.get());
        view->setGeometry(0, 0, 800, 600);
        view->show();
        pump();
        return view.get();
    }
    // Lets the strip follow the holder, and what it deferred run.
    void pump() {
        // Several rounds, because the events handled in one can queue work for the next.
        for (int i = 0; i < 4; ++i) {
            settle();
            QApplication::processEvents();
        }
        settle();
    }
    void answerWith(std::function<void(QDialog&)> answer) { answers.push_back(std::move(answer)); }
    // The ASSERT only leaves the lambda: with a missing button the test fails, but its body runs
    // on and the dialog stays unanswered.
    static std::function<void(QDialog&)> pressing(const QString& objectName) {
        return [objectName](QDialog& dialog) {
            auto* button = dialog.findChild<QAbstractButton*>(objectName);
            ASSERT_NE(button, nullptr) << objectName.toStdString();
            button->click();
        };
    }
    // With duplicate names the first header in strip order wins; with no match a failure is
    // recorded and null returned.
    TabHeader* header(const std::string& name) const {
        for (auto* h : view->headers())
            if (h->tab().tabName == name) return h;
        ADD_FAILURE() << "no header " << name;
        return nullptr;
    }
    static void rightClick(QWidget* w) {
        const QPointF pos(w->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The POST in the JSON is what the save flow later turns into the proposed name "POST
    // Request".
    void openUnsaved(const std::string& name = "Untitled Request") {
        send(AddTabEvent{.workspaceId = 1,
                         .tabName = name,
                         .tabType = TabType::orphanedRequest,
                         .sourceId = 1,
                         .isNewRequest = true,
                         .requestJson = R"({"method":"POST"})"});
        pump();
    }

    std::unique_ptr<TabViewWidget> view;
    std::deque<std::function<void(QDialog&)>> answers;
    std::vector<QString> shownDialogs;
    // Keyed by tab id. Reading with [] yields 0 for a tab whose content was not built.
    std::map<std::int64_t, int> builds;
    std::optional<std::int64_t> pickAnswer;
    std::vector<QString> pickedNames;
    std::vector<std::int64_t> pickedWorkspaces;
    std::vector<std::pair<std::int64_t, TabType>> revealed;
};

}  // namespace tolvo::testing
