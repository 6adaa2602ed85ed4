/*
 * Builds the gallery's pictures of the cookie dialogs and of the notices shown after an import.
 * The dialogs that need stored cookies share one jar in memory, created on first use, with five
 * cookies in workspace 1 and none in workspace 2. Each sheet pairs a name with a function that
 * opens a backdrop window, shows its dialog in it, drives the dialog into the wanted state and
 * hands it over through `grab`. Loading goes through the event loop, so the manager and the import
 * and export dialog are waited for before anything in them is clicked or photographed.
 */
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/dialogs/cookie_edit_dialog.h"
#include "presentation/dialogs/cookie_import_export_dialog.h"
#include "presentation/dialogs/cookie_manager_dialog.h"
#include "presentation/dialogs/cookie_manager_rows.h"
#include "presentation/dialogs/date_time_picker_dialog.h"
#include "presentation/dialogs/paste_cookie_dialog.h"
#include "presentation/widgets/info_bar_notice.h"
#include "repository/cookies/cookie_repository.h"
#include "testing/event_loop_wait.h"
#include "tests/cookies/memory_cookie_table.h"

namespace tolvo::gallery {
namespace {

using namespace std::chrono_literals;

// A jar in memory: workspace 1 holds a handful of cookies, workspace 2 none.
struct GalleryJar {
    std::shared_ptr<testkit::MemoryCookieTable> table = std::make_shared<testkit::MemoryCookieTable>();
    std::int64_t next = 1;
    // The repository shares ownership of the table but reaches the id counter through `this`, so
    // the jar must stay where it was built. The counter hands out 1, 2, 3 and so on.
    std::shared_ptr<CookieRepository> repository =
        std::make_shared<CookieRepository>([t = table] { return t; }, [this] { return next++; });
    CookieManagementBloc bloc{repository, CookieValidationService(false, false)};

    // Each row brings out a different look: a secure session cookie, one that expires in 30 days,
    // a disabled one with a value of 140 characters, one without a domain, and one that expired an
    // hour ago. managerSheet() finds its section and row by the texts "api.example.com" and
    // "tracking", so these must stay in step.
    GalleryJar() {
        add("sessionId", "a3f9c2e1b7d4", "api.example.com", true, true, true, "Lax");
        add("theme", "dark", "api.example.com", false, false, true, std::nullopt,
            cookieNow() + std::chrono::hours(24 * 30));
        add("tracking", std::string(140, 'z'), "api.example.com", false, false, false, "None");
        add("csrf", "k29dk2l", "", true, false, true, "Strict");
        add("old", "1", ".shop.example", false, false, true, std::nullopt, cookieNow() - std::chrono::hours(1));
    }
    // The three flags are secure, httpOnly and enabled, in that order; they are easy to swap at
    // the call, as all are bool.
    void add(std::string name, std::string value, std::string domain, bool secure, bool httpOnly, bool enabled,
             std::optional<std::string> sameSite, std::optional<CookieTime> expires = std::nullopt) {
        HttpCookieModel c;
        c.name = std::move(name);
        c.value = std::move(value);
        c.domain = std::move(domain);
        c.secure = secure;
        c.httpOnly = httpOnly;
        c.enabled = enabled;
        c.sameSite = std::move(sameSite);
        c.expires = expires;
        // A cookie without an expiry is a session cookie. So "sessionId" is one, while "theme",
        // with its 30 days, is not.
        c.sessionCookie = !expires;
        c.workspaceId = 1;
        c.source = cookie_source::captured;
        c.createdAt = c.updatedAt = cookieNow();
        repository->saveCookie(c);
    }
    // Hands out pointers into the jar, so the jar has to outlive every dialog built with them;
    // jar() sees to that by keeping a single instance.
    CookieDialogServices services() { return {&bloc, repository, {}, {}, &TimerFactory::system(), &Clock::system()}; }
};

GalleryJar& jar() {
    static GalleryJar& instance = keep<GalleryJar>();
    return instance;
}

QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    window->show();
    return window;
}

// Sends only the release of the left button, at the widget's centre, so it suits widgets that act
// on the release. A control that needs a press first would not respond. The event may live on the
// stack because sendEvent() delivers it before returning.
void tap(QWidget* w) {
    const QPointF pos(w->rect().center());
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    pump(30);
}

// Returns once the loading indicator has gone or 5 seconds have passed. Before that the sections
// may still be missing, and managerSheet() would find nothing to open.
SimpleCookieManagerDialog* manager(QWidget* window, std::int64_t workspace) {
    auto* dialog = new SimpleCookieManagerDialog(workspace, jar().services(), window);
    dialog->show();
    runEventLoopUntil([dialog] { return !dialog->isLoadingShown(); }, 5000);
    pump(50);
    return dialog;
}

Sheet managerSheet(QString name, std::int64_t workspace, bool openDetails) {
    return {std::move(name), [workspace, openDetails](QWidget*& grab) {
                QWidget* window = backdrop(1060, 680);
                auto* dialog = manager(window, workspace);
                if (openDetails) {
                    // The section is opened first and the sections are then asked for again, so
                    // that the search for the row sees what the section holds after the tap.
                    for (auto* section : dialog->sections())
                        if (section->domain() == "api.example.com") tap(section->header());
                    for (auto* section : dialog->sections())
                        for (auto* row : section->rows())
                            if (row->cookie().name == "tracking") {
                                // Opens the details of the row with the long value, which shows
                                // how they wrap it.
                                row->chevron()->click();
                                pump(30);
                            }
                    for (auto* scroll : dialog->findChildren<QScrollArea*>())  // show the open details
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                }
                grab = dialog;
                return window;
            }};
}

Sheet editSheet(QString name, bool existing) {
    return {std::move(name), [existing](QWidget*& grab) {
                QWidget* window = backdrop(760, 640);
                HttpCookieModel cookie;
                cookie.sessionCookie = true;
                cookie.workspaceId = 1;
                if (existing) {
                    // Takes a copy of a stored cookie, so the changes below do not reach the jar.
                    // front() needs at least one cookie in workspace 1, which the jar's
                    // constructor provides.
                    cookie = jar().repository->fetchCookies(1).front();
                    // Changed together with the expiry, in keeping with add(): a cookie that has
                    // an expiry is not a session cookie.
                    cookie.sessionCookie = false;
                    cookie.expires = cookieNow() + std::chrono::hours(24 * 7);
                    cookie.sameSite = "None";
                }
                auto* dialog =
                    new CookieEditDialog({existing ? QStringLiteral("Edit Cookie") : QStringLiteral("Add Cookie"),
                                          cookie,
                                          EnhancedThemeManager::instance().isDark(),
                                          {}},
                                         Clock::system(), window);
                dialog->show();
                grab = dialog;
                return window;
            }};
}

Sheet pickerSheet() {
    return {QStringLiteral("date_time_picker"), [](QWidget*& grab) {
                QWidget* window = backdrop(640, 480);
                // Counted from today, so the month and day in this picture change with the day the
                // gallery runs.
                auto* dialog =
                    new DateTimePickerDialog(QDateTime::currentDateTime().addDays(30), Clock::system(), window);
                dialog->show();
                grab = dialog;
                return window;
            }};
}

Sheet pasteSheet() {
    return {QStringLiteral("paste_raw_cookie"), [](QWidget*& grab) {
                QWidget* window = backdrop(640, 560);
                auto* dialog = new PasteRawCookieDialog(1, window);
                dialog->show();
                dialog->submit();  // shows "Please enter a cookie string"
                grab = dialog;
                return window;
            }};
}

Sheet importExportSheet(QString name, int tab) {
    return {std::move(name), [tab](QWidget*& grab) {
                QWidget* window = backdrop(640, 600);
                auto* dialog = new CookieImportExportDialog(1, jar().services(), window);
                dialog->show();
                // The total serves as the sign that the cookies have loaded. This works because
                // workspace 1 is not empty; for workspace 2 the wait would last its full 5
                // seconds.
                runEventLoopUntil([dialog] { return dialog->statistics().total > 0; }, 5000);
                if (tab == 1) {
                    tap(dialog->tabStrip());  // the centre lies on the second half's left edge
                    // A second release goes to the middle of the part with index 1. This selects
                    // the export half wherever the edge between the two halves lies.
                    const QRect part = dialog->tabStrip()->partRect(1);
                    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(part.center()),
                                        dialog->tabStrip()->mapToGlobal(QPointF(part.center())), Qt::LeftButton,
                                        Qt::NoButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(dialog->tabStrip(), &release);
                } else {
                    // One line in the Netscape format, its fields separated by tabs: domain
                    // .example.com, path /, name sid and value abc. The text is only put in the
                    // field and not submitted.
                    dialog->pasteField()->setText(
                        QStringLiteral("# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tFALSE\t0\tsid\tabc"));
                }
                pump(30);
                grab = dialog;
                return window;
            }};
}

Sheet noticeSheet() {
    return {QStringLiteral("success_notice"), [](QWidget*&) {
                QWidget* window = backdrop(640, 240);
                // Both notices stay for 60 seconds, so neither disappears before the picture is
                // taken and the success and error styles can be seen together.
                displayInfoBar(window,
                               {.title = QStringLiteral("Import Successful \u2014 3 cookies imported"),
                                .severity = InfoBarSeverity::success},
                               60s);
                displayInfoBar(window, {.title = QStringLiteral("Invalid code"), .severity = InfoBarSeverity::error},
                               60s);
                return window;
            }};
}

}  // namespace

// The order here is the order of the list handed to the gallery. The manager appears three times:
// empty from workspace 2, then filled from workspace 1 with its details closed and open.
static std::vector<Sheet> cookieSheets() {
    return {managerSheet(QStringLiteral("cookie_manager_empty"), 2, false),
            managerSheet(QStringLiteral("cookie_manager"), 1, false),
            managerSheet(QStringLiteral("cookie_manager_details"), 1, true),
            editSheet(QStringLiteral("cookie_edit_add"), false),
            editSheet(QStringLiteral("cookie_edit_existing"), true),
            pickerSheet(),
            pasteSheet(),
            importExportSheet(QStringLiteral("cookie_import"), 0),
            importExportSheet(QStringLiteral("cookie_export"), 1),
            noticeSheet()};
}

TOLVO_GALLERY_SHEETS(cookieSheets);

}  // namespace tolvo::gallery
