/*
 * Shows one export as a modal sheet with three successive looks: a waiting page, then either a
 * page with the results or one with the error text. The static show() asks for a folder first and
 * opens the sheet only when one was chosen; the constructor then starts the bloc, and each change
 * of its phase makes render() build a new page and drop the old one. The page builders share
 * titleBar(), which also names the window, and hero(), which also records the heading and line
 * that the accessors return. The sheet refuses to close until the bloc has reached an outcome.
 */
#include "presentation/runner/runner_export_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Only adds an "s": 1 gives "1 request", while 0 and 2 give "0 requests" and "2 requests". Words
// with another plural don't fit here.
QString plural(int n, const char* word) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// The visible text doubles as the accessible name; an empty text falls back to the object name, so
// the label is never left without one.
QLabel* textLine(const QString& text, const QString& name, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAccessibleName(text.isEmpty() ? name : text);
    l->setWordWrap(wrap);
    return l;
}

// The parent must not be null: its pixel ratio decides how sharply the glyph is drawn. The tip is
// also the accessible name, as the button has no text.
QToolButton* iconButton(char32_t glyphCode, const QString& tip, const QString& name, const QColor& color,
                        QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(tip);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIcon(QIcon(glyphPixmap(glyphCode, 16, color, parent->devicePixelRatioF())));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString monoStyle(bool dark) {
    return QStringLiteral("font-family: monospace; font-size: 12px; background: %1; border-radius: 6px; padding: 8px;")
        .arg(dark ? QStringLiteral("#1f1f1f") : QStringLiteral("#f3f3f3"));
}

}  // namespace

// 3 requests and 2 folders give "Wrote 3 requests in 2 folders."; with 0 folders the middle part
// is left out: "Wrote 3 requests."
QString exportResultLine(int requests, int folders) {
    QString out = QStringLiteral("Wrote ") + plural(requests, "request");
    if (folders >= 1) out += QStringLiteral(" in ") + plural(folders, "folder");
    return out + QStringLiteral(".");
}

RunnerExportSheet::RunnerExportSheet(RunnerExportOptions options, RunnerExportServices services, QWidget* parent)
    : ContentDialog(QString(), parent), options_(std::move(options)), services_(std::move(services)) {
    setObjectName(QStringLiteral("runner_export_sheet"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(560, 600));
    // The bloc gets a copy, because the sheet still reads options_ later: the progress page takes
    // the preset's name from it and copy() needs the timers of services_.
    bloc_ = std::make_unique<RunnerExportBloc>(options_);
    auto* frame = new QWidget(this);
    host_ = new QVBoxLayout(frame);
    host_->setContentsMargins(0, 0, 0, 0);
    host_->setSpacing(0);
    setContent(frame);
    // The order matters: the handler is connected and the progress page built before the start
    // event goes in, so no change of state can pass unseen and the sheet never opens empty.
    connect(bloc_.get(), &BlocBase::changed, this, [this] { render(); });
    render();
    bloc_->add(StartRunnerExport{});
}

RunnerExportSheet::~RunnerExportSheet() = default;

// Blocks twice, first in the folder chooser and then in the sheet, and returns once the sheet is
// closed. A cancelled choice ends it with nothing created on disk.
void RunnerExportSheet::show(QWidget* context, const QString& collectionName, const RunnerPreset& preset,
                             std::int64_t workspaceId, RunnerExportServices services) {
    // The chooser can run an event loop of its own, in which the context widget may be destroyed.
    // The guard turns null then, and the sheet isn't opened on a dangling parent.
    QPointer<QWidget> guard(context);
    const QString title = QStringLiteral("Select export folder");
    // A pickFolder service takes the place of the built-in chooser. The lambda is called on the
    // spot and turns the chooser's empty path, meaning no choice, into nullopt.
    const auto chosen = services.pickFolder ? services.pickFolder(context, title) : [&]() -> std::optional<QString> {
        const QString path = FileChoosers::folder(context, QStringLiteral("runnerExportFolderChooser"), title);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }();
    // The emptiness check covers a pickFolder that returns an empty string instead of nullopt.
    if (!chosen || chosen->isEmpty() || !guard) return;
    ModalDialog<RunnerExportSheet> sheet(
        RunnerExportOptions{.database = services.database,
                            .cli = services.cli,
                            .clock = services.clock,
                            .preset = preset,
                            .collectionName = collectionName.toStdString(),
                            .workspaceId = workspaceId,
                            .outputFolder = runnerExportFolder(chosen->toStdString(), preset.name)},
        services, context);
    sheet.exec();
}

void RunnerExportSheet::reject() {
    // Nothing closes the sheet while the export runs.
    if (bloc_->state().phase == RunnerExportPhase::exporting) return;
    // Reached only with an outcome on show; from then on the base class closes the sheet as usual.
    ContentDialog::reject();
}

// A stable name for the current phase, read from the bloc and not from the page on show.
QString RunnerExportSheet::view() const {
    switch (bloc_->state().phase) {
        case RunnerExportPhase::success:
            return QStringLiteral("success");
        case RunnerExportPhase::failure:
            return QStringLiteral("failure");
        default:
            return QStringLiteral("exporting");
    }
}

QString RunnerExportSheet::heading() const {
    return heading_;
}

QString RunnerExportSheet::line() const {
    return line_;
}

QStringList RunnerExportSheet::sections() const {
    return sections_;
}

// Searches the current page only. Both outcome pages use the name "export_close", and a replaced
// page lives on for a moment after render(), so a search of the whole sheet could find the wrong
// button. Null when the page has no button of that name.
QAbstractButton* RunnerExportSheet::button(const QString& name) const {
    return page_ ? page_->findChild<QAbstractButton*>(name) : nullptr;
}

// Builds one page per phase and returns early when the phase is already on show, so a repeated
// state leaves the page, its scroll position and its focus alone.
void RunnerExportSheet::render() {
    const auto& s = bloc_->state();
    if (shown_ == s.phase) return;
    shown_ = s.phase;
    // The old page is destroyed only when control is back in the event loop, so code still running
    // in one of its widgets stays valid. Until then it exists beside the new page.
    if (page_) page_->deleteLater();
    // Cleared before the new page is built, because hero() and the section builder of
    // successPage() fill these while they build. The progress page fills none of them, so during
    // the export they stay empty.
    heading_.clear();
    line_.clear();
    sections_.clear();
    switch (s.phase) {
        case RunnerExportPhase::exporting:
            page_ = progressPage();
            break;
        case RunnerExportPhase::success:
            // Reading the optional unchecked relies on the bloc: it sets the success phase only
            // together with a result.
            page_ = successPage(*s.result);
            break;
        case RunnerExportPhase::failure:
            page_ = failurePage(s.error.empty() ? QStringLiteral("Unknown error") : qs(s.error));
            break;
    }
    host_->addWidget(page_);
    // Has to follow the page's construction: titleBar() has just set the window title that is read
    // here.
    setAccessibleName(windowTitle());
    // The progress page has no control to hold the keys, and a control of the page before goes
    // with it: the outcome's Close takes them once it shows, as the sheet's own first control would.
    if (s.phase != RunnerExportPhase::exporting)
        QTimer::singleShot(0, this, [this, page = QPointer<QWidget>(page_)] {
            // By the time the timer fires, the page may be gone or replaced or the sheet hidden;
            // focus must not move then.
            if (!page || page != page_ || !isVisible()) return;
            // A control of this page that already has the focus keeps it.
            if (QWidget* focus = QApplication::focusWidget(); focus && page->isAncestorOf(focus)) return;
            if (auto* close = page->findChild<QWidget*>(QStringLiteral("export_close")))
                close->setFocus(Qt::OtherFocusReason);
        });
}

// Besides building the bar, this names the window, so each page must call it for the title to
// match. Without closable the bar gets a null handler, which is how the progress page withholds
// closing. The cross closes with false on both outcome pages, while the success page's own Close
// button passes true; show() doesn't read that result.
QWidget* RunnerExportSheet::titleBar(const QString& title, bool closable) {
    setWindowTitle(title);
    auto* bar = new DialogTitleBar(title, closable ? std::function<void()>([this] { closeWith(false); }) : nullptr);
    bar->setObjectName(QStringLiteral("export_title_bar"));
    bar->setAccessibleName(title);
    if (auto* close = bar->closeButton()) {
        close->setObjectName(QStringLiteral("export_close_title"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    return bar;
}

// Icon, heading and line at the top of an outcome page. The two texts are also kept in members, so
// heading() and line() can answer without searching the widgets.
QWidget* RunnerExportSheet::hero(char32_t icon, const QColor& color, const QString& heading, const QString& line) {
    heading_ = heading;
    line_ = line;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("export_hero"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new QLabel(box);
    badge->setObjectName(QStringLiteral("export_hero_badge"));
    badge->setAccessibleName(heading);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(glyphPixmap(icon, 22, color, devicePixelRatioF()));
    // A radius of 22 is half the badge's 44 pixels and makes it a circle; the fill is the icon's
    // own colour at 14% opacity.
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 22px;").arg(withOpacity(color, 0.14).name(QColor::HexArgb)));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* head = textLine(heading, QStringLiteral("export_heading"), box);
    head->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    texts->addWidget(head);
    auto* sub = textLine(line, QStringLiteral("export_line"), box);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(runnerColor(RunnerColorRole::inactive, isDarkTheme()).name()));
    // Caps the line at two rows of text plus 4 pixels: with a line spacing of 16 that is 36
    // pixels, and anything longer is cut off rather than pushing the page down.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 4);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return box;
}

QWidget* RunnerExportSheet::progressPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("export_progress"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The false leaves the bar without a close handler, in step with reject(), which ignores
    // requests to close during this phase.
    column->addWidget(titleBar(QStringLiteral("Exporting \"%1\"\u2026").arg(qs(options_.preset.name)), false));
    auto* body = new QHBoxLayout();
    body->setContentsMargins(24, 28, 24, 28);
    body->setSpacing(14);
    body->addWidget(new ProgressRing(28, page));
    body->addWidget(textLine(QStringLiteral("Building YAML directory and analyzing variable dependencies\u2026"),
                             QStringLiteral("export_progress_text"), page),
                    1);
    column->addLayout(body);
    return page;
}

// Replaces the clipboard's text, then confirms it with a notice that stays for the given duration.
// The timers service is dereferenced here, so it must be set for any of the copy buttons to work.
void RunnerExportSheet::copy(const QString& text, const QString& notice, const std::optional<QString>& content,
                             std::chrono::milliseconds duration) {
    QApplication::clipboard()->setText(text);
    displayInfoBar(this, {.title = notice, .severity = InfoBarSeverity::success, .content = content}, duration,
                   *services_.timers);
}

// The page of a finished export: the output folder and the run command are always there, while
// each of the three sections between them appears only if its list has entries. Handlers keep
// copies of what they need from the result, since they run long after this method has returned.
QWidget* RunnerExportSheet::successPage(const CliExportResult& result) {
    const bool dark = isDarkTheme();
    const QColor success = runnerColor(RunnerColorRole::success, dark);
    const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
    const QColor textColor = palette().color(QPalette::WindowText);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("export_success"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar(QStringLiteral("Export complete"), true));

    auto* scroll = new QScrollArea(page);
    // Keeps the scroll area out of the tab order, so keyboard focus goes to the controls and not
    // to the empty frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("export_success_scroll"));
    scroll->setAccessibleName(QStringLiteral("Export complete"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);
    form->addWidget(hero(glyph::kCompleted, success, QStringLiteral("Export ready"),
                         exportResultLine(result.requestCount, result.folderCount)));

    // Where it went.
    const QString folder = qs(result.outputDir);
    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("export_output_card"));
    // The selector names this one frame. QLabel is a QFrame too, so a plain QFrame rule would also
    // draw a border around the path label inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#export_output_card { border: 1px solid %1; border-radius: 6px; }")
                            .arg(withOpacity(muted, 0.4).name(QColor::HexArgb)));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(10, 6, 6, 6);
    auto* path = textLine(folder, QStringLiteral("export_output_path"), card, false);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 12px;"));
    path->setMinimumWidth(0);
    // The layout ignores the label's preferred width, so a long path is clipped inside the card
    // instead of forcing it wider than the panel. Copy path still gives the whole text.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cardRow->addWidget(path, 1);
#ifdef Q_OS_WIN
    const QString openText = QStringLiteral("Open in Explorer");
#else
    const QString openText = QStringLiteral("Open in File Manager");
#endif
    auto* open = iconButton(glyph::kOpenFolder, openText, QStringLiteral("export_open"), textColor, card);
    connect(open, &QToolButton::clicked, this, [this, folder] {
        // An openFolder service, when set, replaces the desktop's own handler for local folders.
        if (services_.openFolder)
            services_.openFolder(folder);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    cardRow->addWidget(open);
    auto* copyPath =
        iconButton(glyph::kCopy, QStringLiteral("Copy path"), QStringLiteral("export_copy_path"), textColor, card);
    connect(copyPath, &QToolButton::clicked, this, [this, folder] {
        copy(folder, QStringLiteral("Path copied to clipboard"), std::nullopt, std::chrono::seconds(2));
    });
    cardRow->addWidget(copyPath);
    form->addWidget(card);

    // Adds one titled block to the page and its title to sections_. With asChips the entries are
    // variable names that flow side by side; without it they are sentences, one below the other.
    // The description and the action button are optional.
    auto section = [&](const QString& title, const QString& description, const QColor& color,
                       const std::vector<std::pair<QString, QString>>& entries, QWidget* action, bool asChips) {
        sections_ << title;
        auto* box = new QWidget(body);
        // Numbered after the title was appended, so the count follows what is shown, not the kind
        // of section: if there are only warnings, their box is "export_section_1".
        box->setObjectName(QStringLiteral("export_section_") + QString::number(sections_.size()));
        box->setAccessibleName(title);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* head = new QHBoxLayout();
        auto* t = textLine(title, box->objectName() + QStringLiteral("_title"), box, false);
        t->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(color.name()));
        head->addWidget(t, 1);
        if (action) {
            // The button was made without a parent and the head layout doesn't belong to a widget
            // yet, so this call is what gives the button an owner.
            action->setParent(box);
            head->addWidget(action);
        }
        v->addLayout(head);
        if (!description.isEmpty()) {
            auto* d = textLine(description, box->objectName() + QStringLiteral("_description"), box);
            d->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
            v->addWidget(d);
        }
        auto* chips = new QWidget(box);
        // The cast gives both branches of the conditional one type; passing chips to either
        // constructor installs the layout on it.
        auto* flow = asChips ? static_cast<QLayout*>(new WrapLayout(6, 6, chips)) : new QVBoxLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        // The label is the variable or the sentence, the detail a smaller second line, left out
        // when empty. Both are escaped because the chip renders rich text: a name such as "a<b"
        // would otherwise be read as markup.
        for (const auto& [label, detail] : entries) {
            // Warnings are sentences: shown as they are, not as a variable between braces.
            const QString shown = asChips ? QStringLiteral("{{%1}}").arg(label.toHtmlEscaped()) : label.toHtmlEscaped();
            QString html = asChips ? QStringLiteral("<b style=\"font-family: monospace;\">%1</b>").arg(shown) : shown;
            if (!detail.isEmpty())
                html += QStringLiteral("<br><span style=\"font-size: 11px;\">%1</span>").arg(detail.toHtmlEscaped());
            auto* chip = new QLabel(html, chips);
            chip->setObjectName(QStringLiteral("export_entry"));
            chip->setAccessibleName(label);
            chip->setTextFormat(Qt::RichText);
            chip->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // A chip stays on one line and WrapLayout moves it to the next row as a whole; a
            // warning has the full width and wraps inside its label.
            chip->setWordWrap(!asChips);
            chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px 8px;")
                                    .arg(withOpacity(color, 0.12).name(QColor::HexArgb)));
            flow->addWidget(chip);
        }
        v->addWidget(chips);
        form->addWidget(box);
    };
    if (!result.dependencies.empty()) {
        std::vector<std::pair<QString, QString>> entries;
        // A variable used in two places gets one chip with the detail "used in A, B"; without
        // known places the chip shows the name alone.
        for (const auto& d : result.dependencies) {
            QStringList places;
            for (const auto& p : d.usedIn) places << qs(p);
            entries.emplace_back(qs(d.key), places.isEmpty()
                                                ? QString()
                                                : QStringLiteral("used in ") + places.join(QStringLiteral(", ")));
        }
        // The handler holds its own copy of the dependencies. For apiKey and baseUrl it copies the
        // lines "TOLVO_VAR_apiKey=" and "TOLVO_VAR_baseUrl=", values left blank for the user to
        // fill in, and the notice speaks of "2 environment variables".
        auto* copyEnv = new ButtonWidget({.text = QStringLiteral("Copy as env"),
                                          .onPressed =
                                              [this, deps = result.dependencies] {
                                                  const int n = static_cast<int>(deps.size());
                                                  copy(qs(ciVariableLines(deps)), QStringLiteral("Copied to clipboard"),
                                                       plural(n, "environment variable") +
                                                           QStringLiteral(" ready to paste into your CI .env file."),
                                                       std::chrono::seconds(4));
                                              },
                                          .variant = ButtonVariant::secondary,
                                          .size = ButtonSize::small,
                                          .icon = glyph::kCopy});
        copyEnv->setObjectName(QStringLiteral("export_copy_env"));
        copyEnv->setAccessibleName(QStringLiteral("Copy as env"));
        section(QStringLiteral("Variables to set in CI"),
                QStringLiteral("Referenced by your requests but not auto-generated by any script. Provide a value for "
                               "each one when you run the preset (env file, --var flag, or CI secret)."),
                textColor, entries, copyEnv, true);
    }
    // These variables get no copy button, as the CI job doesn't have to supply them. The detail
    // names what sets the variable, if the result says so.
    if (!result.autoGenerated.empty()) {
        std::vector<std::pair<QString, QString>> entries;
        for (const auto& a : result.autoGenerated)
            entries.emplace_back(qs(a.key), a.setBy.empty() ? QString() : QStringLiteral("set by ") + qs(a.setBy));
        section(QStringLiteral("Auto-generated by scripts"),
                QStringLiteral("These are set at runtime by your pre/post scripts. CI does not need to provide them."),
                theme().accentColor().normal, entries, nullptr, true);
    }
    // Warnings have neither description nor detail, and the false at the end of the call shows
    // them as plain sentences.
    if (!result.warnings.empty()) {
        std::vector<std::pair<QString, QString>> entries;
        for (const auto& w : result.warnings) entries.emplace_back(qs(w), QString());
        section(QStringLiteral("Warnings"), QString(), runnerColor(RunnerColorRole::warning, dark), entries, nullptr,
                false);
    }

    form->addWidget(textLine(QStringLiteral("Run with"), QStringLiteral("export_run_with"), body, false));
    // Built once, so the text on show and the text that Copy command puts on the clipboard can't
    // differ.
    const QString command = qs(exportRunCommand(result));
    auto* commandBox = new QWidget(body);
    auto* commandRow = new QHBoxLayout(commandBox);
    commandRow->setContentsMargins(0, 0, 0, 0);
    auto* mono = textLine(command, QStringLiteral("export_command"), commandBox);
    mono->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mono->setStyleSheet(monoStyle(dark));
    commandRow->addWidget(mono, 1);
    auto* copyCommand = iconButton(glyph::kCopy, QStringLiteral("Copy command"), QStringLiteral("export_copy_command"),
                                   textColor, commandBox);
    connect(copyCommand, &QToolButton::clicked, this, [this, command] {
        copy(command, QStringLiteral("Copied to clipboard"), std::nullopt, std::chrono::seconds(2));
    });
    commandRow->addWidget(copyCommand, 0, Qt::AlignTop);
    form->addWidget(commandBox);
    // Takes up the spare height, so a short result stays at the top instead of being spread over
    // the page.
    form->addStretch(1);
    // QScrollArea needs the widget's layout in place before it takes the widget over, so this
    // comes after the form has been filled.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The footer belongs to the page and not to the scrolled body, so Close stays in view however
    // long the lists are.
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 8, 20, 16);
    footer->addStretch(1);
    auto* close = new ButtonWidget({.text = QStringLiteral("Close"), .onPressed = [this] { closeWith(true); }}, page);
    // render() looks for this name to hand over the keyboard focus, and the failure page uses the
    // same one; renaming it in one place would leave that page without initial focus.
    close->setObjectName(QStringLiteral("export_close"));
    close->setAccessibleName(QStringLiteral("Close"));
    footer->addWidget(close);
    column->addLayout(footer);
    return page;
}

// The page of a failed export, with the error text as received from render(), which has already
// replaced an empty one by "Unknown error".
QWidget* RunnerExportSheet::failurePage(const QString& error) {
    const bool dark = isDarkTheme();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("export_failure"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar(QStringLiteral("Export failed"), true));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 16, 20, 8);
    body->setSpacing(12);
    body->addWidget(hero(glyph::kStatusError, runnerColor(RunnerColorRole::error, dark),
                         QStringLiteral("Couldn't export"),
                         QStringLiteral("The CLI exporter returned an error. Details below.")));
    auto* mono = textLine(error, QStringLiteral("export_error"), page);
    // Overrides the name given by textLine(), which would be the whole error text, with a short
    // one.
    mono->setAccessibleName(QStringLiteral("Error"));
    // Lets the user select the message with the mouse, which is how it can be copied here, as this
    // page has no copy button.
    mono->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mono->setStyleSheet(monoStyle(dark));
    body->addWidget(mono);
    body->addStretch(1);
    column->addLayout(body, 1);
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 8, 20, 16);
    footer->addStretch(1);
    // Closes with false, the same result as the cross in the title bar.
    auto* close = new ButtonWidget({.text = QStringLiteral("Close"),
                                    .onPressed = [this] { closeWith(false); },
                                    .variant = ButtonVariant::secondary},
                                   page);
    close->setObjectName(QStringLiteral("export_close"));
    close->setAccessibleName(QStringLiteral("Close"));
    footer->addWidget(close);
    column->addLayout(footer);
    return page;
}

}  // namespace tolvo
