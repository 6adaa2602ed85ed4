#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <deque>
#include <functional>

#include "core/event_loop.h"
#include "presentation/dialogs/cookie_dialog_services.h"
#include "presentation/dialogs/file_picker_service.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo {

struct RecordingClipboard : ClipboardWriter {
    std::vector<std::string> texts;
    void setText(const std::string& text) override { texts.push_back(text); }
};

// Answers the open and save dialogs from the test's script.
struct ScriptedFilePicker : FilePickerService {
    std::vector<PickedFile> nextOpen;
    std::optional<QString> nextSave;
    std::vector<QString> suggestedNames;
    std::vector<PickedFile> pickImportFile() override { return nextOpen; }
    std::optional<QString> saveExportFile(CookieExportFormat, const QString& name) override {
        suggestedNames.push_back(name);
        return nextSave;
    }
};

// The cookie dialogs over a real encrypted workspace database holding workspace 1, the app-wide
// cookie list state holder, a fake clock for the info bars, and a queue of answers for the
// dialogs that open modally (each answer gets the shown dialog).
class CookieDialogFixture : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        testing::addWorkspace(*database, 1);
        ModalDialogs::setDriver([this](QDialog& dialog) {
            shownTitles.push_back(dialog.windowTitle());
            if (answers.empty()) return;  // left open: closed without an answer
            auto answer = std::move(answers.front());
            answers.pop_front();
            answer(dialog);
        });
    }
    void TearDown() override {
        ModalDialogs::setDriver({});
        WidgetFixture::TearDown();
    }

    CookieDialogServices services() {
        return {bloc.get(), repository, [p = picker](QWidget*) { return p; }, clipboard, &clock, &clock};
    }
    void answerWith(std::function<void(QDialog&)> answer) { answers.push_back(std::move(answer)); }
    static void press(QWidget& root, const QString& caption) {
        for (auto* child : root.findChildren<QAbstractButton*>()) {
            auto* button = dynamic_cast<ButtonWidget*>(child);
            if (button && button->props().text == caption && button->isVisible()) return button->click();
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    static bool wait(const std::function<bool()>& done) { return runEventLoopUntil(done, 5000); }
    // Types into a one-line box the way the user does (the box reports edits, not set texts).
    static void type(TextFieldWidget* field, const QString& text) {
        if (!field->lineEdit()) return field->setText(text);
        field->lineEdit()->selectAll();
        field->lineEdit()->insert(text);
    }
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::int64_t store(const std::string& name, const std::string& domain, const std::string& value = "v",
                       bool enabled = true) {
        HttpCookieModel c;
        c.name = name;
        c.value = value;
        c.domain = domain;
        c.enabled = enabled;
        c.workspaceId = 1;
        c.createdAt = c.updatedAt = cookieNow();
        return repository->saveCookie(c);
    }
    std::vector<std::string> storedNames() {
        std::vector<std::string> out;
        for (const auto& c : repository->fetchCookies(1)) out.push_back(c.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    static QStringList barTexts(QWidget* over) {
        settle();
        QStringList out;
        for (InfoBar* bar : shownInfoBars(over)) out << bar->title();
        return out;
    }

    testing::WorkspaceFixture files;
    std::shared_ptr<WorkspaceDatabase> database = files.open();
    std::shared_ptr<std::atomic<std::int64_t>> nextId = std::make_shared<std::atomic<std::int64_t>>(1);
    std::shared_ptr<CookieRepository> repository = std::make_shared<CookieRepository>(
        [t = std::make_shared<WorkspaceCookieTable>(database)] { return t; }, [n = nextId] { return n->fetch_add(1); });
    std::unique_ptr<CookieManagementBloc> bloc =
        std::make_unique<CookieManagementBloc>(repository, CookieValidationService(false, false));
    FakeClock clock{std::chrono::system_clock::now()};
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    std::deque<std::function<void(QDialog&)>> answers;
    QStringList shownTitles;
};

}  // namespace tolvo
