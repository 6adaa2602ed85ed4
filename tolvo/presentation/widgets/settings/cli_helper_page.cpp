/*
 * Draws the settings page for the command line helper from the state held by services_.bloc. A
 * button press adds an event to the bloc, directly or after a confirmation dialog; the state that
 * results reaches the listener, and render() builds the cards anew from it. The first show queues
 * the event that starts the checking, and a one-second timer rewrites just the "Last checked" text
 * between renders. Since a render replaces the controls, the place of the keyboard focus is noted
 * before the old cards go and looked up again among the new ones. The free functions above the
 * class methods turn a status into colors, glyphs and small widgets.
 */
#include "presentation/widgets/settings/cli_helper_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

#include "core/required.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/button_lookup.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

// What the copy for terminals does on this platform, in the page's words.
struct TerminalTexts {
    // The tables below fill these by position, so the order of the fields and the order of the
    // strings must change together.
    QString description, install, removal, update;
};

// Both platform branches fill the same four fields, so render() needs no platform test of its own.
// The command is called "tolvo" in the Windows texts and "tolvo-cli" in the others.
const TerminalTexts& terminalTexts() {
#ifdef Q_OS_WIN
    static const TerminalTexts texts{
        QStringLiteral("Copy tolvo-cli.exe to %LOCALAPPDATA%\\Programs\\Tolvo\\bin and add that folder to your user "
                       "PATH so you can run \"tolvo\" from any terminal. No admin rights required."),
        QStringLiteral("This copies tolvo-cli.exe to %LOCALAPPDATA%\\Programs\\Tolvo\\bin and adds that folder to "
                       "your user PATH so you can run \"tolvo\" from any terminal. No admin rights required. Open "
                       "shells will need to be reopened to pick up the new PATH."),
        QStringLiteral("This deletes the copied tolvo.exe from %LOCALAPPDATA%\\Programs\\Tolvo\\bin and removes that "
                       "folder from your user PATH. The \"tolvo\" command will no longer work in the terminal. The "
                       "CLI inside the app continues to work."),
        QStringLiteral("The installed tolvo.exe is older than the bundled binary (likely after an app update). This "
                       "overwrites the copy at %LOCALAPPDATA%\\Programs\\Tolvo\\bin\\tolvo.exe with the bundled "
                       "version. No admin rights required. Open shells will need to be reopened."),
    };
#else
    static const TerminalTexts texts{
        QStringLiteral("Copy tolvo-cli to ~/.local/bin and add that folder to your PATH in ~/.profile (unless it is "
                       "on your PATH already) so you can run \"tolvo-cli\" from any terminal. No admin rights "
                       "required."),
        QStringLiteral("This copies tolvo-cli to ~/.local/bin/tolvo-cli and adds that folder to your PATH in "
                       "~/.profile (unless it is on your PATH already) so you can run \"tolvo-cli\" from any "
                       "terminal. No admin rights required. ~/.profile is read when you log in: log in again, or run "
                       "\". ~/.profile\" in an open shell, to pick up the new PATH."),
        QStringLiteral("This deletes the copied tolvo-cli from ~/.local/bin and removes the lines Tolvo added to "
                       "~/.profile (the folder itself stays). The \"tolvo-cli\" command will no longer work in the "
                       "terminal. The CLI inside the app continues to work."),
        QStringLiteral("The installed tolvo-cli is older than the bundled binary (likely after an app update). This "
                       "overwrites ~/.local/bin/tolvo-cli with the bundled version. No admin rights required."),
    };
#endif
    // The reference stays valid for the whole run: the table is a function-local static, built on
    // the first call.
    return texts;
}

constexpr char32_t kShieldGlyph = 0xE72E;
constexpr char32_t kErrorGlyph = 0xE783;
constexpr char32_t kRefreshGlyph = 0xE72C;

// Reads the bytes as UTF-8, which is what fromStdString expects.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// One color for each group of statuses: the two error statuses share one, as do the two that need
// attention. The same color serves the status glyph and, thinned out, the square behind it.
QColor tintOf(CliHelperStatus status, bool dark) {
    switch (status) {
        case CliHelperStatus::available:
            return pick(dark, 0xFF6CCB5F, 0xFF107C10);
        case CliHelperStatus::binaryNotBundled:
        case CliHelperStatus::failed:
            return pick(dark, 0xFFFF99A4, 0xFFC42B1C);
        case CliHelperStatus::blockedByPolicy:
        case CliHelperStatus::installedOutdated:
            return pick(dark, 0xFFE8A317, 0xFFD4920A);
        case CliHelperStatus::unknown:
        case CliHelperStatus::checking:
            break;
    }
    // Reached by unknown and checking. With no default label in the switch, a compiler that warns
    // about unhandled enumerators can point out a newly added status.
    return pick(dark, 0xFF9D9D9D, 0xFF8A8886);
}

// Tells apart statuses that share a color: binaryNotBundled and failed have the same tint but
// different glyphs.
char32_t iconOf(CliHelperStatus status) {
    switch (status) {
        case CliHelperStatus::checking:
            return kRefreshGlyph;
        case CliHelperStatus::available:
            return glyph::kCheckMark;
        case CliHelperStatus::binaryNotBundled:
            return kErrorGlyph;
        case CliHelperStatus::blockedByPolicy:
            return kShieldGlyph;
        case CliHelperStatus::failed:
            return glyph::kWarning;
        case CliHelperStatus::installedOutdated:
            return glyph::kSync;
        case CliHelperStatus::unknown:
            break;
    }
    return glyph::kInfo;
}

// True for the four statuses that report a problem. In those "Re-check" becomes the primary
// button; while nothing is known yet, or all is well, it stays secondary.
bool primaryRecheck(CliHelperStatus status) {
    return status != CliHelperStatus::unknown && status != CliHelperStatus::checking &&
           status != CliHelperStatus::available;
}

// Local time without an offset, with three decimals or six. QDateTime holds milliseconds only, so
// the microseconds are appended by hand: 1,500,123 µs gives 1500 ms and a rest of 123, and the
// text ends in ".500123".
QString isoLocal(Clock::TimePoint t) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    // Counts from 1970-01-01 UTC, so the clock's epoch has to be that one too.
    const auto dt = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits, as a rest of 7 must read "007" to keep its decimal place. A rest of
    // 0 adds nothing.
    if (const auto rest = micros % 1000; rest != 0) text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text;
}

// Where the keys are on the page: the control of that name and caption (the nth of its like) in
// the card of that name. The page is drawn anew on every state; the keys go back to the same place.
struct KeysPlace {
    // The first two are object names, the third is the accessible name. Changing any of these
    // strings on a control means that it no longer gets the focus back after a render.
    QString card, name, caption;
    qsizetype nth = 0;
};

// Walks up from the widget, which may itself be a card, and stops before the body. Null means that
// the widget sits outside every card.
QWidget* cardOf(QWidget* widget, const QWidget* body) {
    for (QWidget* w = widget; w && w != body; w = w->parentWidget())
        if (w->property("cliCard").toBool()) return w;
    return nullptr;
}

// Searches the card at any depth. Both sides of a render use this same search, so a position noted
// in the old card can be used as an index into the new one.
QList<QWidget*> likes(const QWidget* card, const QString& name, const QString& caption) {
    QList<QWidget*> found;
    for (auto* w : card->findChildren<QWidget*>(name))
        if (w->accessibleName() == caption) found << w;
    return found;
}

// Empty when the focus is nowhere, outside the page's body or in no card; render() then leaves the
// focus alone.
std::optional<KeysPlace> keysPlaceIn(const QWidget* body) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !body->isAncestorOf(focus)) return std::nullopt;
    QWidget* card = cardOf(focus, body);
    if (!card) return std::nullopt;
    KeysPlace place{card->objectName(), focus->objectName(), focus->accessibleName()};
    // This is -1 when the focus is on the card itself, since findChildren does not return the
    // widget it starts from. controlAt() rejects that value.
    place.nth = likes(card, place.name, place.caption).indexOf(focus);
    return place;
}

// Null when the new page has no such control. After an installation, for example, "Install" has
// given way to "Remove": the captions differ, so the focus is not put on a button that does
// something else.
QWidget* controlAt(const QWidget* body, const KeysPlace& place) {
    // Cards are direct children of the body, so the search for them need not go deeper.
    for (auto* card : body->findChildren<QWidget*>(place.card, Qt::FindDirectChildrenOnly)) {
        if (!card->property("cliCard").toBool() || card->isHidden()) continue;
        const auto found = likes(card, place.name, place.caption);
        if (place.nth >= 0 && place.nth < found.size()) return found[place.nth];
    }
    return nullptr;
}

// Gives the keys to the control at `place` once the new controls show (the layout shows them after
// this turn of the loop), unless they have been moved on meanwhile.
void keepKeysAt(QWidget* body, const KeysPlace& place) {
    // Taken after the old cards are gone, because hiding a focused widget makes Qt move or clear
    // the focus. That change must not be mistaken for one made by the user later on.
    QPointer<QWidget> movedTo = QApplication::focusWidget();
    // With the body as context object, Qt drops the queued call if the body is destroyed first.
    QMetaObject::invokeMethod(
        body,
        [body, place, movedTo, wasAnywhere = !movedTo.isNull()] {
            // The pointer turns null when its widget is deleted, which would look the same as
            // "nothing had the focus". wasAnywhere keeps the two apart: a focus holder that has
            // since been deleted ends the attempt.
            if (QApplication::focusWidget() != movedTo.data() || (wasAnywhere && !movedTo)) return;
            QWidget* control = controlAt(body, place);
            // A control that takes the focus only by a click, such as a label with selectable
            // text, lacks TabFocus and does not get it back. Nor does a button that the new state
            // has disabled.
            if (control && control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
                control->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// Every card starts here, and other code relies on two things: the "cliCard" property, which the
// style sheet and the focus search look for, and the vertical layout, to which render() casts
// without a check.
QFrame* cardShell(const char* name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setProperty("cliCard", true);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    return frame;
}

QLabel* label(const QString& text, const char* role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(true);
    // Lets the user select paths, versions and error texts with the mouse and copy parts of them.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// All of these buttons share one object name, so the text tells them apart: button() compares the
// caption, and the focus search compares the accessible name, which is set to the same text.
ButtonWidget* smallButton(const QString& text, std::function<void()> onPressed, ButtonVariant variant, char32_t icon,
                          bool loading, bool disabled, QWidget* parent) {
    auto* b = new ButtonWidget({.text = text,
                                .onPressed = std::move(onPressed),
                                .variant = variant,
                                .size = ButtonSize::small,
                                .icon = icon,
                                .isLoading = loading,
                                .isDisabled = disabled},
                               parent);
    b->setObjectName(QStringLiteral("cliButton"));
    b->setAccessibleName(text);
    return b;
}

// A caption above a value with a "Copy" button. An empty value shows a dash and gives the button
// no callback, so the dash itself never lands on the clipboard.
QWidget* copyable(const QString& caption, const QString& value, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(label(caption, "caption", box));
    auto* row = new QHBoxLayout;
    auto* text = label(value.isEmpty() ? QStringLiteral("—") : value, "body", box);
    text->setObjectName(QStringLiteral("copyableValue"));
    text->setStyleSheet(QStringLiteral("font-family: 'Cascadia Code', monospace; ") +
                        fontSizeCss(themeManagerOf(parent), 12));
    row->addWidget(text, 1);
    // The lambda keeps its own copy of the value, since the reference passed in may be gone by the
    // time of the click. The explicit std::function gives both arms of the conditional a common
    // type.
    auto* copy =
        new ButtonWidget({.text = QStringLiteral("Copy"),
                          .onPressed = value.isEmpty() ? std::function<void()>{}
                                                       : [value] { QGuiApplication::clipboard()->setText(value); },
                          .variant = ButtonVariant::secondary,
                          .size = ButtonSize::small},
                         box);
    copy->setObjectName(QStringLiteral("copyButton"));
    // A card can hold two such rows with the same button text. The caption in the accessible name
    // separates them for screen readers and for the focus search.
    copy->setAccessibleName(QStringLiteral("Copy ") + caption);
    row->addWidget(copy, 0, Qt::AlignTop);
    v->addLayout(row);
    return box;
}

// The selector asks for the property because QLabel derives from QFrame: a plain QFrame rule would
// draw a background and a border around every label too.
QString cardStyle(bool dark) {
    return QStringLiteral("QFrame[cliCard=\"true\"] { background: %1; border: 0.75px solid %2; border-radius: 6px; }")
        .arg(pick(dark, 0xFF2D2D2D, 0xFFFFFFFF).name(), pick(dark, 0xFF505050, 0xFFE1DFDD).name());
}

}  // namespace

// Pairs of a product name and the steps to allow the binary there. Only the first entry depends on
// the platform. Several texts speak of "the path above" or a hash, so whoever shows them has to
// show those values as well.
const std::vector<std::pair<QString, QString>>& cliSecurityVendors() {
    static const std::vector<std::pair<QString, QString>> vendors{
#ifdef Q_OS_WIN
        {QStringLiteral("Microsoft Defender"),
         QStringLiteral("Settings → Privacy & security → Windows Security → Virus & threat protection → Manage "
                        "settings → Add or remove exclusions → Add an exclusion → File. Pick the path above.")},
#else
        {QStringLiteral("Microsoft Defender for Endpoint"),
         QStringLiteral("In a terminal: sudo mdatp exclusion file add --path followed by the path above. IT admins: "
                        "Microsoft Defender portal → Settings → Endpoints → Exclusions.")},
#endif
        {QStringLiteral("CrowdStrike Falcon"),
         QStringLiteral("IT admins: Falcon console → Configuration → IOA Exclusions or Sensor Visibility Exclusions. "
                        "Allow by SHA-256 (preferred) or by signer CN.")},
        {QStringLiteral("SentinelOne"),
         QStringLiteral("IT admins: Management Console → Sentinels → Exclusions → Add. Allow by hash (SHA-256) or "
                        "path.")},
        {QStringLiteral("Sophos / Sophos Intercept X"),
         QStringLiteral("IT admins: Sophos Central → Endpoint → Threat Protection → Global exclusions. Allow by path "
                        "or SHA-256.")},
        {QStringLiteral("ThreatLocker"),
         QStringLiteral("IT admins: ThreatLocker portal → Application Control → New Application. Approve by hash or "
                        "signer.")},
        {QStringLiteral("Symantec Endpoint Protection"),
         QStringLiteral("IT admins: SEP Manager → Policies → Exceptions → Add. Allow file by hash or path.")},
        {QStringLiteral("McAfee Endpoint Security"),
         QStringLiteral("IT admins: ePO → Policy Catalog → Threat Prevention → Exclusions. Allow by file path or "
                        "SHA-256.")},
    };
    return vendors;
}

// The outdated status leaves the switch by break, so its title is also the fallback for a value
// outside the enumeration.
QString CliHelperSettingsTab::statusTitle(CliHelperStatus status) {
    switch (status) {
        case CliHelperStatus::unknown:
            return QStringLiteral("Checking CLI status…");
        case CliHelperStatus::checking:
            return QStringLiteral("Checking…");
        case CliHelperStatus::available:
            return QStringLiteral("CLI is available");
        case CliHelperStatus::binaryNotBundled:
            return QStringLiteral("CLI binary not bundled");
        case CliHelperStatus::blockedByPolicy:
            return QStringLiteral("CLI blocked by security policy");
        case CliHelperStatus::failed:
            return QStringLiteral("CLI did not start");
        case CliHelperStatus::installedOutdated:
            break;
    }
    return QStringLiteral("Installed CLI is outdated");
}

// Each unit is the previous one divided with the remainder dropped, so ages round down: 90 seconds
// give "1m ago", and 47 hours give "1d ago".
QString CliHelperSettingsTab::relativeTime(Clock::TimePoint then, Clock::TimePoint now) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - then).count();
    const auto seconds = micros / 1'000'000;
    const auto minutes = seconds / 60;
    const auto hours = minutes / 60;
    const auto days = hours / 24;
    if (seconds < 5) return QStringLiteral("just now");  // also a time in the future
    if (seconds < 60) return QString::number(seconds) + QStringLiteral("s ago");
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("m ago");
    // Past this line the age is at least 24 hours, so the day count below is never 0.
    if (hours <= 23) return QString::number(hours) + QStringLiteral("h ago");
    return QString::number(days) + QStringLiteral("d ago");
}

// Used by render() and by the timer, so the text reads the same whichever of them wrote it last.
QString CliHelperSettingsTab::lastCheckedText(const std::optional<Clock::TimePoint>& then, Clock::TimePoint now) {
    return then ? QStringLiteral("Last checked ") + relativeTime(*then, now) : QStringLiteral("Never checked");
}

// Plain text, one fact per line. Status, bundle path and the two yes/no facts are always there; an
// optional fact that has no value leaves its line out instead of showing an empty one.
QString CliHelperSettingsTab::diagnosticSummary(const CliHelperState& s) {
    QString out;
    auto line = [&](const QString& text) { out += text + QLatin1Char('\n'); };
    auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    line(QStringLiteral("Status: ") + q(toString(s.status)));
    line(QStringLiteral("Bundle path: ") + q(s.bundledBinaryPath));
    line(QStringLiteral("Bundled: ") + yes(s.isBundled));
    if (s.bundledVersion) line(QStringLiteral("Bundled version: ") + q(*s.bundledVersion));
    if (s.bundledSha256) line(QStringLiteral("Bundled SHA-256: ") + q(*s.bundledSha256));
    line(QStringLiteral("Installed in PATH: ") + yes(s.isInstalledInPath));
    if (s.installedPath) line(QStringLiteral("Installed path: ") + q(*s.installedPath));
    if (s.installedSha256) line(QStringLiteral("Installed SHA-256: ") + q(*s.installedSha256));
    if (s.probeExitCode) line(QStringLiteral("Probe exit code: ") + QString::number(*s.probeExitCode));
    // Standard error can run over several lines, so it starts on a line of its own below the
    // heading.
    if (s.probeStderr && !s.probeStderr->empty()) {
        line(QStringLiteral("Probe stderr:"));
        line(q(*s.probeStderr));
    }
    // The loop below strips the newline that line() put after the last fact, along with any blank
    // lines at the end of the error output when no probe time follows it.
    if (s.lastProbedAt) line(QStringLiteral("Last probed: ") + isoLocal(*s.lastProbedAt));
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    return out;
}

// The bloc, the clock and the timer factory are used through plain pointers and are not owned
// here, so they must outlive the page. They are checked before anything uses them.
CliHelperSettingsTab::CliHelperSettingsTab(CliHelperPageServices services, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)) {
    requireDependency(services_.bloc, "CliHelperSettingsTab", "the CLI helper state holder");
    requireDependency(services_.clock, "CliHelperSettingsTab", "a clock");
    requireDependency(services_.timers, "CliHelperSettingsTab", "a timer factory");
    setObjectName(QStringLiteral("cliHelperPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Keeps the scroll area itself out of the tab order, so Tab goes straight to the controls
    // inside it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet; setWidget() below hands it over to the scroll area.
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 8, 12);
    column_->setSpacing(16);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Comes after column_ is set, because render() fills that layout and takes the body from it.
    subscription_ = services_.bloc->listen([this](const CliHelperState&) { render(); });
    // Changes the one label in place. A full render each second would replace the controls under
    // the user's hands and drop any text selection. Nothing is written while the page is out of
    // sight.
    tick_ = services_.timers->createTimer(TimerMode::repeating, [this] {
        if (lastChecked_ && isVisible())
            lastChecked_->setText(lastCheckedText(services_.bloc->state().lastProbedAt, services_.clock->now()));
    });
    tick_->start(std::chrono::seconds(1));
    // Sets the style sheet and draws the page for the first time, so that it has content before
    // any new state arrives.
    onThemeChanged();
}

CliHelperSettingsTab::~CliHelperSettingsTab() = default;

// Qt calls this each time the page comes into view, for instance on returning to its tab; started_
// limits the start event to the first time.
void CliHelperSettingsTab::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    if (started_) return;
    started_ = true;
    // After the first frame, while the page is still there.
    QMetaObject::invokeMethod(
        this, [this] { services_.bloc->add(CliHelperStarted{}); }, Qt::QueuedConnection);
}

// A new style sheet is not enough: the glyph colors, the status square and the error banner get
// their colors in code during render(), so the cards are drawn again.
void CliHelperSettingsTab::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    setStyleSheet(settingsStyleSheet(theme()) + cardStyle(isDarkTheme()));
    render();
}

// Null when the current state has no such card; "terminalCard", for example, exists only while the
// binary is bundled.
QWidget* CliHelperSettingsTab::card(const char* name) const {
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// The first button with this caption that is not hidden, or null. The set of captions depends on
// the state: "Install" and "Remove" are never on the page together.
ButtonWidget* CliHelperSettingsTab::button(const QString& text) const {
    for (auto* b : buttonWidgets(*this, QStringLiteral("cliButton")))
        if (b->props().text == text && !b->isHidden()) return b;
    return nullptr;
}

// Reads the accessible names that render() gives the pills. The one for the bundle is created
// first, the one for PATH second.
QStringList CliHelperSettingsTab::pills() const {
    QStringList out;
    for (auto* pill : findChildren<QWidget*>(QStringLiteral("statusPill"))) out << pill->accessibleName();
    return out;
}

// `install` picks the event, while `danger` only changes the look of the confirming button. An
// event is added only when that button is pressed.
void CliHelperSettingsTab::confirm(const QString& title, const QString& text, const QString& positive, bool danger,
                                   bool install) {
    // The callback captures this pointer and not the page, so it does not touch the page's members
    // when it runs.
    auto* bloc = services_.bloc;
    CommonActionDialog::show(this, {.title = title,
                                    .message = text,
                                    .positiveButtonText = positive,
                                    .onPositivePressed =
                                        [bloc, install] {
                                            if (install)
                                                bloc->add(CliInstallRequested{});
                                            else
                                                bloc->add(CliUninstallRequested{});
                                        },
                                    .positiveButtonVariant = danger ? ButtonVariant::danger : ButtonVariant::primary});
}

// Clears the column and builds every card from the current state. The order counts: note the
// focus, remove the old cards, add the new ones, then ask for the focus back.
void CliHelperSettingsTab::render() {
    // Has to come first, since the removal below takes the focused control off the page.
    const auto kept = keysPlaceIn(column_->parentWidget());
    // takeAt() hands over the layout item, which is deleted here; that does not delete the widget
    // it refers to. The stretch at the end of the column has no widget, hence the test.
    while (auto* item = column_->takeAt(0)) {
        // Out of the page at once; deleted after the click that may have led here.
        if (auto* w = item->widget()) {
            w->hide();
            // Without a parent the old card is no longer found by name. The new cards reuse the
            // same names, so lookups would otherwise still meet the old ones until they are
            // deleted.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The old label is about to be deleted, and the timer writes through this pointer if it is
    // set.
    lastChecked_ = nullptr;
    // A reference for use during this call only. Callbacks that run later copy what they need or
    // ask the bloc again.
    const auto& s = services_.bloc->state();
    const bool dark = isDarkTheme();
    auto* body = column_->parentWidget();

    // Status.
    auto* status = cardShell("statusCard", body);
    auto* sr = new QHBoxLayout;
    sr->setSpacing(12);
    const QColor tint = tintOf(s.status, dark);
    auto* badge = new QFrame(status);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 0.15); border: none; border-radius: 8px;")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    auto* bl = new QHBoxLayout(badge);
    bl->setContentsMargins(10, 10, 10, 10);
    auto* icon = new GlyphView(iconOf(s.status), 20, badge);
    icon->setColor(tint);
    bl->addWidget(icon);
    sr->addWidget(badge);
    auto* texts = new QVBoxLayout;
    auto* title = label(statusTitle(s.status), "title", status);
    title->setObjectName(QStringLiteral("statusTitle"));
    texts->addWidget(title);
    lastChecked_ = label(lastCheckedText(s.lastProbedAt, services_.clock->now()), "caption", status);
    lastChecked_->setObjectName(QStringLiteral("lastChecked"));
    texts->addWidget(lastChecked_);
    sr->addLayout(texts, 1);
    auto* bloc = services_.bloc;
    // "Re-check" shows as loading while a check runs and is disabled while an installation is in
    // progress.
    sr->addWidget(smallButton(
                      QStringLiteral("Re-check"), [bloc] { bloc->add(CliProbeRequested{}); },
                      primaryRecheck(s.status) ? ButtonVariant::primary : ButtonVariant::secondary, kRefreshGlyph,
                      s.status == CliHelperStatus::checking, s.isInstalling, status),
                  0, Qt::AlignTop);
    static_cast<QVBoxLayout*>(status->layout())->addLayout(sr);
    column_->addWidget(status);

    // The application's copy.
    auto* binary = cardShell("binaryCard", body);
    auto* bv = static_cast<QVBoxLayout*>(binary->layout());
    auto* head = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->addWidget(label(QStringLiteral("Tolvo CLI"), "title", binary));
    const bool hasVersion = s.bundledVersion && !s.bundledVersion->empty();
    // Three cases: a known version, a bundled binary whose version is absent or empty, and no
    // binary at all.
    auto* version = label(hasVersion    ? q(*s.bundledVersion)
                          : s.isBundled ? QStringLiteral("Version not yet probed")
                                        : QStringLiteral("Binary missing from app install"),
                          "caption", binary);
    version->setObjectName(QStringLiteral("bundledVersion"));
    names->addWidget(version);
    head->addLayout(names, 1);
    // Adds a pill to the right of the names. Calls place them from left to right, each followed by
    // a gap of 8 pixels.
    auto pill = [&](const QString& text, StatusPillVariant variant, char32_t glyph) {
        auto* p = new StatusPill(text, variant, glyph, false, binary);
        p->setObjectName(QStringLiteral("statusPill"));
        p->setAccessibleName(text);
        head->addWidget(p, 0, Qt::AlignTop);
        head->addSpacing(8);
    };
    if (s.isBundled)
        pill(s.bundledVersion ? QStringLiteral("Bundle: ") + q(*s.bundledVersion) : QStringLiteral("Bundled"),
             StatusPillVariant::success, glyph::kCheckMark);
    else
        pill(QStringLiteral("Missing"), StatusPillVariant::error, kErrorGlyph);
    // Tested before isInstalledInPath, so an outdated copy is shown as outdated even when the
    // state also says that it is on PATH.
    if (s.status == CliHelperStatus::installedOutdated)
        pill(QStringLiteral("PATH: outdated"), StatusPillVariant::warning, glyph::kSync);
    else if (s.isInstalledInPath)
        pill(QStringLiteral("On PATH"), StatusPillVariant::success, glyph::kCheckMark);
    else
        pill(QStringLiteral("Not on PATH"), StatusPillVariant::neutral, glyph::kInfo);
    bv->addLayout(head);
    bv->addWidget(copyable(QStringLiteral("Bundled binary path"), q(s.bundledBinaryPath), binary));
    if (s.installedPath) bv->addWidget(copyable(QStringLiteral("Installed copy on PATH"), q(*s.installedPath), binary));
    column_->addWidget(binary);

    // The copy for terminals.
    if (s.isBundled) {
        // Shown only with a bundled binary, as that is the source of the copy for terminals.
        auto* terminal = cardShell("terminalCard", body);
        auto* tv = static_cast<QVBoxLayout*>(terminal->layout());
        tv->addWidget(label(QStringLiteral("Add to PATH"), "title", terminal));
        // Outdated goes before installed in both the description and the buttons below, so the two
        // always speak of the same case.
        const bool outdated = s.status == CliHelperStatus::installedOutdated;
        QString description;
        if (outdated)
            description = QStringLiteral(
                              "The \"%1\" command on your PATH is older than the bundled binary. "
                              "Re-install to update it. No admin rights required.")
                              .arg(QString::fromUtf8(CliHelperInstallationService::kCommandName));
        else if (s.isInstalledInPath)
            description = QStringLiteral(
                              "The \"%1\" command is on your user PATH. New terminals can invoke it "
                              "directly. Removing leaves the in-app CLI working.")
                              .arg(QString::fromUtf8(CliHelperInstallationService::kCommandName));
        else
            description = terminalTexts().description;
        auto* text = label(description, "muted", terminal);
        text->setObjectName(QStringLiteral("terminalDescription"));
        tv->addWidget(text);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        const QString removeText = terminalTexts().removal;
        // Shared by the outdated and the installed case. The text is captured by value, because
        // the local string is gone when the button is pressed.
        auto remove = [this, removeText] {
            confirm(QStringLiteral("Remove Tolvo CLI from PATH?"), removeText, QStringLiteral("Remove"), true, false);
        };
        // While isInstalling is set, the primary action shows as loading and "Remove" beside it is
        // disabled. In the installed case "Remove" stands alone and shows as loading itself.
        if (outdated) {
            actions->addWidget(smallButton(
                QStringLiteral("Re-install to update"),
                [this] {
                    // The last two arguments are danger and install. An update therefore sends the
                    // same event as a first installation; only the wording of the dialog differs.
                    confirm(QStringLiteral("Update Tolvo CLI on PATH?"), terminalTexts().update,
                            QStringLiteral("Update"), false, true);
                },
                ButtonVariant::primary, glyph::kSync, s.isInstalling, false, terminal));
            actions->addWidget(smallButton(QStringLiteral("Remove"), remove, ButtonVariant::secondary, glyph::kDelete,
                                           false, s.isInstalling, terminal));
        } else if (s.isInstalledInPath) {
            actions->addWidget(smallButton(QStringLiteral("Remove"), remove, ButtonVariant::secondary, glyph::kDelete,
                                           s.isInstalling, false, terminal));
        } else {
            actions->addWidget(smallButton(
                QStringLiteral("Install"),
                [this] {
                    confirm(QStringLiteral("Add Tolvo CLI to PATH?"), terminalTexts().install,
                            QStringLiteral("Install"), false, true);
                },
                ButtonVariant::primary, glyph::kDownload, s.isInstalling, false, terminal));
        }
        actions->addStretch(1);
        tv->addLayout(actions);
        if (s.installError) {
            const QColor error = pick(dark, 0xFFFF99A4, 0xFFC42B1C);
            auto* banner = new QFrame(terminal);
            banner->setObjectName(QStringLiteral("installError"));
            // The rule names the banner, so its border and background do not spread to the label
            // and the glyph inside it.
            banner->setStyleSheet(
                QStringLiteral("QFrame#installError { background: rgba(%1, %2, %3, 0.1); border: 1px solid rgba(%1, "
                               "%2, %3, 0.3); border-radius: 6px; }")
                    .arg(error.red())
                    .arg(error.green())
                    .arg(error.blue()));
            auto* eh = new QHBoxLayout(banner);
            eh->setContentsMargins(10, 8, 10, 8);
            auto* eicon = new GlyphView(kErrorGlyph, 14, banner);
            eicon->setColor(error);
            eh->addWidget(eicon, 0, Qt::AlignTop);
            auto* message = label(q(*s.installError), "body", banner);
            message->setObjectName(QStringLiteral("installErrorText"));
            message->setStyleSheet(QStringLiteral("color: %1;").arg(error.name()));
            eh->addWidget(message, 1);
            tv->addWidget(banner);
        }
        column_->addWidget(terminal);
    }

    // Facts for a support ticket.
    if (s.status == CliHelperStatus::failed || s.status == CliHelperStatus::blockedByPolicy) {
        // Both statuses get this block; the blocked one also gets the card for administrators
        // further down.
        auto* diagnostic = cardShell("diagnosticCard", body);
        auto* dv = static_cast<QVBoxLayout*>(diagnostic->layout());
        dv->addWidget(label(QStringLiteral("Diagnostic"), "title", diagnostic));
        dv->addWidget(label(QStringLiteral("Paste this block into a support ticket so we can reproduce what your "
                                           "machine saw."),
                            "muted", diagnostic));
        // The summary is fixed when the card is drawn. A new state draws the card again, so the
        // text copied matches what the page shows.
        dv->addWidget(copyable(QStringLiteral("Summary"), diagnosticSummary(s), diagnostic));
        column_->addWidget(diagnostic);
    }
    if (s.status == CliHelperStatus::blockedByPolicy) {
        auto* whitelist = cardShell("whitelistCard", body);
        auto* wv = static_cast<QVBoxLayout*>(whitelist->layout());
        wv->addWidget(label(QStringLiteral("Whitelist instructions for IT"), "title", whitelist));
        wv->addWidget(label(QStringLiteral("Forward the values below to your IT administrator so they can allow-list "
                                           "Tolvo CLI in your endpoint security tool."),
                            "muted", whitelist));
        wv->addWidget(smallButton(
                          QStringLiteral("Show whitelist instructions"),
                          [this] {
                              // The callback is optional, and without it the press does nothing.
                              // The state is fetched at the moment of the press, not taken from
                              // the render that made the button.
                              if (services_.showWhitelist) services_.showWhitelist(this, services_.bloc->state());
                          },
                          ButtonVariant::secondary, kShieldGlyph, false, false, whitelist),
                      0, Qt::AlignLeft);
        column_->addWidget(whitelist);
    }
    // Takes up the spare height so that the cards stay at the top. The next render removes it
    // together with them.
    column_->addStretch(1);
    // Done last, so that the focus found here is the one left after the old cards were removed.
    if (kept) keepKeysAt(column_->parentWidget(), *kept);
}

}  // namespace tolvo
