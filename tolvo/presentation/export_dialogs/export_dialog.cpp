/*
 * Takes an export from its options to a written file or folder, as a dialog around an ExportBloc.
 * The controls add events to the bloc, and each change it reports goes through onState(), which
 * redraws the page or starts saving a finished result. What happens after generation is kept here
 * in saving_ and the saved fields, and rebuild() lets these win over the bloc's state. A file is
 * chosen after its content was generated, a YAML folder before. Choosers and questions run while
 * the dialog is open, so the code after them checks through alive_ that the dialog still exists
 * before it touches a member.
 */
#include "presentation/export_dialogs/export_dialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "core/future.h"
#include "data/workspace_database.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/selection_controls.h"
#include "services/export/yaml_export_folder.h"

namespace tolvo {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The file manager stands in for Explorer: a folder opens itself, a file opens its folder.
void revealInFileManager(const QString& path) {
    const QFileInfo info(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

}  // namespace

QString ExportDialog::revealLabel() {
#ifdef Q_OS_WIN
    return QStringLiteral("Show in Explorer");
#else
    return QStringLiteral("Show in File Manager");
#endif
}

namespace {

QString kindWord(ExportResourceType kind) {
    switch (kind) {
        case ExportResourceType::collection:
            return QStringLiteral("Collection");
        case ExportResourceType::environment:
            return QStringLiteral("Environment");
        case ExportResourceType::workspace:
            return QStringLiteral("Workspace");
    }
    return {};
}

// One checkbox of the collection page. The member pointer lets a single row builder read and write
// whichever option the row stands for.
struct OptionRow {
    const char* label;
    const char* description;
    bool ExportOptions::*flag;
    // Set for auth and examples too: such a row is disabled when isScriptCapable() denies the
    // chosen format.
    bool needsScripts;
};
constexpr OptionRow kCollectionOptions[] = {
    {"Mask secrets", "Hide sensitive values", &ExportOptions::maskSecrets, false},
    {"Include scripts", "Pre/post request scripts", &ExportOptions::includeScripts, true},
    {"Include auth", "Authentication config", &ExportOptions::includeAuth, true},
    {"Include variables", "Collection variables", &ExportOptions::includeVariables, false},
    {"Include examples", "Request examples", &ExportOptions::includeExamples, true},
    {"Pretty print", "Format JSON output", &ExportOptions::prettyPrint, false},
};

}  // namespace

// Asks for a path and writes the bytes there. None means cancelled or that the file could not be
// opened; the caller treats both as no file chosen.
std::optional<QString> ExportSaveDialog::save(QWidget* parent, const QString& title, const QString& suggestedName,
                                              const QString& extension, const QByteArray& bytes) {
    // The extension comes without a dot and fills both places of the filter: json gives "json
    // (*.json)".
    const QString path = FileChoosers::saveFile(parent, QStringLiteral("exportSaveChooser"), title, suggestedName,
                                                QStringLiteral("%1 (*.%1)").arg(extension));
    if (path.isEmpty()) return std::nullopt;
    // Without bytes only the path is returned and no file is made; saveToFile() creates a file
    // that is absent or empty.
    if (!bytes.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
        file.write(bytes);
    }
    return path;
}

// Units are powers of 1024, with two decimals from KB on. 500 bytes give "500 B" with withBytes
// and "0.49 KB" without; 1048576 gives "1.00 MB".
QString ExportDialog::formatFileSize(qint64 bytes, bool withBytes) {
    if (withBytes && bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// Makes a single folder name out of any workspace name by putting a dash in place of path
// separators, characters Windows forbids and control characters: "a/b: c" becomes "a-b- c".
QString ExportDialog::sanitizedWorkspaceDirName(const QString& name) {
    QString out;
    for (QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        out += (control || QStringLiteral("/\\:<>\"|?*").contains(c)) ? QChar(u'-') : c;
    }
    // Trimmed before the test below, so a name of nothing but spaces counts as empty.
    out = out.trimmed();
    // "." and ".." name the folder itself or its parent, never a folder of their own.
    if (out.isEmpty() || out == QStringLiteral(".") || out == QStringLiteral("..")) return QStringLiteral("workspace");
    return out;
}

ExportDialog::ExportDialog(ExportDialogTarget target, ExportDialogServices services, QWidget* parent)
    : ContentDialog(QString(), parent), target_(std::move(target)), services_(std::move(services)) {
    setObjectName(QStringLiteral("exportDialog"));
    setAccessibleName(QStringLiteral("Export"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    // Fills only what the caller left empty, so later code calls these services without a check.
    // It has to come before the bloc is built; the database and cli are passed on as they came.
    if (!services_.saveDialog) services_.saveDialog = std::make_shared<ExportSaveDialog>();
    if (!services_.timers) services_.timers = &TimerFactory::system();
    if (!services_.clock) services_.clock = &Clock::system();
    if (!services_.chooseFolder)
        services_.chooseFolder = [](QWidget* parent, const QString& title) -> std::optional<QString> {
            const QString folder = FileChoosers::folder(parent, QStringLiteral("exportFolderChooser"), title);
            if (folder.isEmpty()) return std::nullopt;
            return folder;
        };
    if (!services_.reveal) services_.reveal = revealInFileManager;
    // The dialog is the bloc's parent and so deletes it.
    bloc_ = new ExportBloc(
        ExportBlocOptions{
            .database = services_.database, .cli = services_.cli, .yamlDirectoryEnabled = services_.yamlDirectory},
        this);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("exportDialogBody"));
    auto* column = columnOf(body, 0);
    auto* title = new DialogTitleBar(
        QStringLiteral("Export %1: \"%2\"").arg(kindWord(target_.kind), target_.name), [this] { closeWith(false); },
        nullptr, body);
    title->setObjectName(QStringLiteral("exportTitleBar"));
    column->addWidget(title);
    stack_ = new QStackedWidget(body);
    stack_->setObjectName(QStringLiteral("exportContent"));
    auto* padded = new QWidget(body);
    auto* paddedColumn = columnOf(padded, 0);
    paddedColumn->setContentsMargins(20, 16, 20, 16);
    paddedColumn->addWidget(stack_, 1);
    column->addWidget(padded, 1);
    actions_ = new QWidget(body);
    actions_->setObjectName(QStringLiteral("exportActions"));
    // Has to stay a horizontal row: rebuildActions() casts the layout back to QHBoxLayout.
    auto* actionRow = rowOf(actions_, 8);
    actionRow->setContentsMargins(20, 0, 20, 16);
    column->addWidget(actions_);
    setContent(body);

    // Connected before initialize(), so that the first state the bloc reports is not missed.
    connect(bloc_, &BlocBase::changed, this, [this] { onState(bloc_->state()); });
    // No change has been reported yet, so the first page is drawn by hand.
    rebuild();
    initialize();
}

// The weak pointers taken before nested dialogs expire when alive_ is released with the members. A
// strong copy kept elsewhere would make those checks pass on a destroyed dialog.
ExportDialog::~ExportDialog() {
    *alive_ = false;
}

void ExportDialog::show(QWidget* context, ExportDialogTarget target, ExportDialogServices services) {
    ModalDialog<ExportDialog> dialog(std::move(target), std::move(services), context);
    dialog.exec();
}

// Brings the bloc to its options, on opening and again from resetToConfiguring(). A workspace
// first needs its sync mode from the database, so its event is added later than that of the other
// kinds.
void ExportDialog::initialize() {
    if (target_.kind != ExportResourceType::workspace) {
        bloc_->add(ExportInitializationRequested{.resourceId = target_.resourceId,
                                                 .resourceType = target_.kind,
                                                 .resourceName = target_.name.toStdString(),
                                                 .workspaceId = target_.workspaceId,
                                                 .syncMode = "cloud"});
        return;
    }
    // Copied to locals, so the background job reads no member of the dialog.
    auto db = services_.database;
    const auto id = target_.workspaceId;
    runInBackground([db, id] {
        auto row = db->workspaces().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
        // A missing row and an empty mode both count as "cloud".
        return row && !row->syncMode.empty() ? row->syncMode : std::string("cloud");
    }).onError([](std::exception_ptr) {
          // A failed read gives the same default, so the user still reaches the options.
          return std::string("cloud");
      }).then(this, [this](const std::string& mode) {
        // For a workspace the resource is the workspace itself, so its id fills both fields.
        bloc_->add(ExportInitializationRequested{.resourceId = target_.workspaceId,
                                                 .resourceType = ExportResourceType::workspace,
                                                 .resourceName = target_.name.toStdString(),
                                                 .workspaceId = target_.workspaceId,
                                                 .syncMode = mode});
    });
}

// Reacts to the bloc's changes. A finished export leads to the save or the completion step;
// returning to the options clears what the last export left behind.
void ExportDialog::onState(const ExportState& state) {
    if (const auto* g = std::get_if<ExportGenerated>(&state)) {
        // A path here means that the result is already on disk, so no save dialog follows.
        if (g->presavedPath) {
            completeFolderExport(*g);
            return;
        } else if (!saving_ && !savedName_) {
            // Reached once per result: while a save runs or after it is done, the condition above
            // fails and a further change only redraws.
            rebuild();
            saveToFile(g->content, g->fileName);
            return;
        }
    } else if (std::holds_alternative<ExportConfiguring>(state)) {
        // The saved fields must go before rebuild(), which would otherwise show the completed page
        // over the options. The pending automatic close goes with them.
        saving_ = false;
        savedName_.reset();
        savedSize_.reset();
        savedPath_.reset();
        completion_.reset();
    }
    rebuild();
}

QString ExportDialog::view() const {
    return view_;
}

QString ExportDialog::heading() const {
    return kindWord(target_.kind) + QStringLiteral(" exported successfully");
}

// Picks the page, records its name in view_ and replaces the old page and buttons. The order of
// the tests matters, since several can hold at once.
void ExportDialog::rebuild() {
    const ExportState& state = bloc_->state();
    QWidget* page = nullptr;
    // Comes first because the bloc can still be in ExportGenerated after the file was written; the
    // saving page would otherwise stay.
    if (savedName_) {
        view_ = QStringLiteral("completed");
        page = completedView();
    } else if (saving_ || std::holds_alternative<ExportGenerated>(state)) {
        view_ = QStringLiteral("saving");
        page = messageView(QStringLiteral("Saving file..."), true);
    } else if (std::holds_alternative<ExportInitial>(state)) {
        view_ = QStringLiteral("initial");
        page = messageView(QString(), true);
    } else if (const auto* c = std::get_if<ExportConfiguring>(&state)) {
        view_ = QStringLiteral("configuring");
        page = configuringView(*c);
    } else if (std::holds_alternative<ExportGenerating>(state)) {
        view_ = QStringLiteral("generating");
        page = messageView(QStringLiteral("Generating export..."), true);
    } else if (const auto* e = std::get_if<ExportError>(&state)) {
        view_ = QStringLiteral("error");
        page = errorView(*e);
    }
    while (stack_->count() > 0) {
        // The old page may hold the very control whose signal led here, so it is taken out now and
        // deleted once control is back in the event loop.
        QWidget* old = stack_->widget(0);
        stack_->removeWidget(old);
        old->deleteLater();
    }
    // The page was made without a parent; the stack takes ownership of it.
    if (page) stack_->addWidget(page);
    rebuildActions();
}

// Draws the options from the state given and keeps none itself. A control sends its change to the
// bloc, and the page is built anew from the state that follows.
QWidget* ExportDialog::configuringView(const ExportConfiguring& s) {
    const bool dark = isDarkTheme();
    auto* scroll = new QScrollArea;
    // Keeps the scroll area out of the tab order, so the keys go straight to the controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("exportConfiguring"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* col = columnOf(page, 6);
    const QColor secondary = pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);

    col->addWidget(styledLabel(QStringLiteral("Format"), AppTextStyles::fluentBodyStrong(theme()), page));
    // With one format or none listed there is nothing to choose, so the current format's name
    // stands as plain text.
    if (s.availableFormats.size() <= 1) {
        auto* name = styledLabel(q(std::string(exportFormatInfo(s.format).displayName)),
                                 AppTextStyles::fluentBody(theme()), page);
        name->setObjectName(QStringLiteral("exportFormatName"));
        col->addWidget(name);
    } else {
        std::vector<SegmentItem<ExportFormat>> items;
        for (auto f : s.availableFormats) items.push_back({f, q(std::string(exportFormatInfo(f).displayName)), {}});
        auto* formats = new SegmentedWidget<ExportFormat>(
            s.format, items, [this](ExportFormat f) { bloc_->add(ExportFormatSelected{f}); }, SegmentedSize::medium,
            false, page);
        formats->setObjectName(QStringLiteral("exportFormats"));
        col->addWidget(formats, 0, Qt::AlignLeft);
    }
    col->addSpacing(8);
    col->addWidget(styledLabel(QStringLiteral("Presets"), AppTextStyles::fluentBodyStrong(theme()), page));
    auto* presets = new SegmentedWidget<ExportOptionsPreset>(
        s.preset,
        {{ExportOptionsPreset::sharing, QStringLiteral("For Sharing"), {}},
         {ExportOptionsPreset::backup, QStringLiteral("Backup"), {}}},
        [this](ExportOptionsPreset p) { bloc_->add(ExportPresetApplied{p}); }, SegmentedSize::medium, false, page);
    presets->setObjectName(QStringLiteral("exportPresets"));
    presets->setAccessibleName(QStringLiteral("Presets"));
    // Names are given by position, so they have to follow the order of the two items above.
    for (int i = 0; i < presets->count(); ++i)
        presets->segment(i)->setObjectName(i == 0 ? QStringLiteral("presetSharing") : QStringLiteral("presetBackup"));
    col->addWidget(presets, 0, Qt::AlignLeft);

    // Captures by reference and is therefore called only within this function; the handler it
    // stores outlives the call and copies what it needs.
    auto optionRow = [&](const QString& label, const QString& description, bool ExportOptions::*flag, bool enabled) {
        auto* row = new QWidget(page);
        auto* layout = rowOf(row, 8);
        CheckboxProps props;
        // A disabled row still shows the option's current value.
        props.value = s.options.*flag;
        props.label = label;
        props.isDisabled = !enabled;
        if (enabled)
            props.onChanged = [this, flag](bool value) {
                // Reads the options at the moment of the click instead of using s, which belongs
                // to the time of drawing. Only one flag is changed in the copy, so an option
                // changed in between is not set back. Outside the options state the click is
                // ignored.
                const auto* now = std::get_if<ExportConfiguring>(&bloc_->state());
                if (!now) return;
                ExportOptions next = now->options;
                next.*flag = value;
                bloc_->add(ExportOptionsUpdated{next});
            };
        auto* box = new CheckboxWidget(std::move(props), row);
        box->setObjectName(QStringLiteral("option ") + label);
        box->setAccessibleName(label);
        // The option keeps its whole label; the description wraps in the room left beside it.
        box->setSizePolicy(QSizePolicy::Fixed, box->sizePolicy().verticalPolicy());
        layout->addWidget(box);
        auto* text = styledLabel(description, AppTextStyles::fluentCaption(theme(), secondary), row, true);
        layout->addWidget(text, 1);
        if (!enabled) {
            box->setEnabled(false);
            text->setEnabled(false);
        }
        col->addWidget(row);
    };
    const bool mayHaveScripts = isScriptCapable(s.format);
    // The YAML folder offers no options here, so a banner says what will be written instead.
    if (s.format == ExportFormat::tolvoYaml) {
        col->addSpacing(8);
        auto* banner = new TintedBox(page);
        banner->setObjectName(QStringLiteral("exportYamlBanner"));
        banner->setColor(theme().accentColor().normal);
        auto* b = rowOf(banner, 8);
        b->setContentsMargins(10, 8, 10, 8);
        auto* icon = new GlyphView(glyph::kInfo, 14, banner);
        icon->setColor(theme().accentColor().normal);
        b->addWidget(icon, 0, Qt::AlignTop);
        b->addWidget(styledLabel(QStringLiteral("YAML export writes a folder containing all workspace data, unmasked."),
                                 AppTextStyles::fluentCaption(theme()), banner, true),
                     1);
        col->addWidget(banner);
    } else {
        col->addSpacing(8);
        col->addWidget(styledLabel(QStringLiteral("Export Options"), AppTextStyles::fluentBodyStrong(theme()), page));
        if (target_.kind == ExportResourceType::collection) {
            // In a format without scripts "Include auth" is disabled, while "Include variables"
            // stays usable.
            for (const auto& o : kCollectionOptions)
                optionRow(QString::fromUtf8(o.label), QString::fromUtf8(o.description), o.flag,
                          !o.needsScripts || mayHaveScripts);
            if (!mayHaveScripts) {
                auto* note = new TintedBox(page);
                note->setColor(pick(dark, 0xFFE8A317, 0xFFD4920A));
                auto* n = rowOf(note, 8);
                n->setContentsMargins(10, 8, 10, 8);
                n->addWidget(styledLabel(q(std::string(exportFormatInfo(s.format).displayName)) +
                                             QStringLiteral(" does not support scripts"),
                                         AppTextStyles::fluentCaption(theme(), pick(dark, 0xFFE8A317, 0xFFD4920A)),
                                         note));
                col->addWidget(note);
            }
        } else if (target_.kind == ExportResourceType::environment) {
            // An environment has just this option; it sets the same maskSecrets flag as the
            // workspace row below, only with other words.
            optionRow(QStringLiteral("Mask secrets"), QStringLiteral("Hide sensitive variable values"),
                      &ExportOptions::maskSecrets, true);
        } else {
            optionRow(QStringLiteral("Mask sensitive values"),
                      QStringLiteral("Only variables marked as secret will be masked in the export."),
                      &ExportOptions::maskSecrets, true);
        }
    }
    col->addStretch(1);
    scroll->setWidget(page);
    // QScrollArea::setWidget() switches the background fill on, so it has to be switched off again
    // after that call.
    page->setAutoFillBackground(false);
    return scroll;
}

// A centred page for the states in which the user can only wait; the equal stretches above and
// below keep it in the middle.
QWidget* ExportDialog::messageView(const QString& text, bool ring) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("exportMessage"));
    auto* col = columnOf(page, 12);
    col->addStretch(1);
    if (ring) {
        auto* r = new ProgressRing(32, page);
        col->addWidget(r, 0, Qt::AlignHCenter);
    }
    if (!text.isEmpty()) {
        auto* label = styledLabel(text, AppTextStyles::fluentBody(theme()), page);
        label->setObjectName(QStringLiteral("exportMessageText"));
        col->addWidget(label, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return page;
}

// Shows the short message in the secondary colour and the detail below it in the error colour.
QWidget* ExportDialog::errorView(const ExportError& e) {
    const bool dark = isDarkTheme();
    const QColor error = pick(dark, 0xFFFF6B6B, 0xFFD13438);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("exportError"));
    auto* col = columnOf(page, 8);
    col->addStretch(1);
    auto* icon = new GlyphView(glyph::kErrorBadge, 40, page);
    icon->setColor(error);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addWidget(styledLabel(QStringLiteral("Export Failed"), AppTextStyles::fluentSubtitle(theme()), page), 0,
                   Qt::AlignHCenter);
    col->addWidget(
        styledLabel(q(e.message), AppTextStyles::fluentBody(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), page), 0,
        Qt::AlignHCenter);
    auto* detail = styledLabel(q(e.detail), AppTextStyles::fluentCaption(theme(), error), page, true);
    detail->setObjectName(QStringLiteral("exportErrorDetail"));
    // Centred inside the label and not by the layout, so the label keeps the full column width for
    // a long detail.
    detail->setAlignment(Qt::AlignHCenter);
    col->addWidget(detail);
    col->addStretch(1);
    return page;
}

// Built from the saved fields alone; the bloc's state plays no part.
QWidget* ExportDialog::completedView() {
    const bool dark = isDarkTheme();
    const QColor success = pick(dark, 0xFF54B054, 0xFF0F7B0F);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("exportCompleted"));
    auto* col = columnOf(page, 8);
    col->addStretch(1);
    auto* badge = new TintedBox(page, 28, 0, 0.15);
    badge->setColor(success);
    badge->setFixedSize(56, 56);
    auto* b = columnOf(badge, 0);
    auto* icon = new GlyphView(glyph::kCompleted, 28, badge);
    icon->setColor(success);
    b->addWidget(icon, 0, Qt::AlignCenter);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addWidget(styledLabel(heading(), AppTextStyles::fluentSubtitle(theme()), page), 0, Qt::AlignHCenter);
    auto* name = styledLabel(savedName_.value_or(QString()),
                             AppTextStyles::fluentBody(theme(), pick(dark, 0xFF9D9D9D, 0xFF5C5C5C)), page);
    name->setObjectName(QStringLiteral("exportSavedName"));
    col->addWidget(name, 0, Qt::AlignHCenter);
    // A folder export has no size, so its page leaves this line out.
    if (savedSize_) {
        auto* size =
            styledLabel(*savedSize_, AppTextStyles::fluentCaption(theme(), pick(dark, 0xFF7A7A7A, 0xFF8A8A8A)), page);
        size->setObjectName(QStringLiteral("exportSavedSize"));
        col->addWidget(size, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return page;
}

// Empties the row and fills it with the buttons of the current state, testing savedName_ and
// saving_ before the bloc's later states as rebuild() does.
void ExportDialog::rebuildActions() {
    auto* layout = actions_->layout();
    // takeAt() hands over the layout item but leaves its widget in place, so both have to be
    // disposed of.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            // Hidden at once because deletion waits for the event loop; the old button would
            // otherwise show beside the new ones until then. It may also be the button whose click
            // led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto* row = static_cast<QHBoxLayout*>(layout);
    // The loop removed the stretch as well. It goes first, so that the buttons sit at the right.
    row->addStretch(1);
    auto add = [&](const QString& text, ButtonVariant variant, std::function<void()> action,
                   std::optional<char32_t> icon = std::nullopt, bool loading = false) {
        ButtonProps props;
        props.text = text;
        props.variant = variant;
        props.onPressed = std::move(action);
        props.icon = icon;
        props.isLoading = loading;
        auto* button = new ButtonWidget(std::move(props), actions_);
        button->setObjectName(QStringLiteral("export button ") + text);
        button->setAccessibleName(text);
        row->addWidget(button);
    };
    const ExportState& state = bloc_->state();
    if (std::holds_alternative<ExportInitial>(state)) return;
    if (savedName_) {
        // Only a finished workspace export offers to show its place on disk.
        if (savedPath_ && target_.kind == ExportResourceType::workspace)
            add(
                revealLabel(), ButtonVariant::secondary,
                [this] {
                    // Checked again at the click, as the path may have been reset since the button
                    // was made.
                    if (savedPath_) services_.reveal(*savedPath_);
                },
                glyph::kOpenFolder);
        // Closes with true, the result of a finished export; the title bar's close gives false.
        add(QStringLiteral("Done"), ButtonVariant::primary, [this] { closeWith(true); });
        return;
    }
    if (saving_ || std::holds_alternative<ExportGenerated>(state)) {
        // Has no action and only shows that work is going on.
        add(QStringLiteral("Saving..."), ButtonVariant::primary, {}, std::nullopt, true);
        return;
    }
    if (std::holds_alternative<ExportConfiguring>(state)) {
        const bool workspace = target_.kind == ExportResourceType::workspace;
        // The format decides the order of steps: YAML asks for its folder first and then exports,
        // while the others generate at once and ask for a file afterwards.
        const bool folder = std::get<ExportConfiguring>(state).format == ExportFormat::tolvoYaml;
        if (folder)
            add(
                QStringLiteral("Choose Folder & Export\u2026"), ButtonVariant::primary, [this] { exportToFolder(); },
                glyph::kExport);
        else
            add(
                workspace ? QStringLiteral("Export\u2026") : QStringLiteral("Export"), ButtonVariant::primary,
                [this] { bloc_->add(ExportExecutionRequested{}); }, glyph::kExport);
    } else if (std::holds_alternative<ExportGenerating>(state)) {
        add(QStringLiteral("Exporting..."), ButtonVariant::primary, {}, glyph::kExport, true);
    } else if (std::holds_alternative<ExportError>(state)) {
        if (target_.kind == ExportResourceType::workspace)
            add(QStringLiteral("Close"), ButtonVariant::secondary, [this] { closeWith(false); });
        else
            add(QStringLiteral("Back"), ButtonVariant::secondary, [this] { resetToConfiguring(); });
        // Leads back to the options; the export does not start again until the user presses its
        // button there.
        add(QStringLiteral("Try Again"), ButtonVariant::primary, [this] { resetToConfiguring(); });
    }
}

// Clears the outcome of the last export before asking the bloc to start over, because these fields
// win over its state in rebuild(). The page changes when the bloc reports its next state.
void ExportDialog::resetToConfiguring() {
    completion_.reset();
    saving_ = false;
    savedName_.reset();
    savedSize_.reset();
    savedPath_.reset();
    initialize();
}

// Lets the user choose a file, settles its final name and makes sure that the content is in it.
// Cancelling, a throwing dialog and a file that cannot be opened all lead back to the options.
void ExportDialog::saveToFile(const std::string& content, const std::string& suggestedName) {
    // Set before the chooser opens: a bloc change arriving meanwhile would otherwise start a
    // second save in onState().
    saving_ = true;
    rebuild();
    const QString suggested = q(suggestedName);
    // Only the part after the last dot counts: "ledger.tolvo.json" gives "json". A name without a
    // dot is used whole.
    const int dot = suggested.lastIndexOf(u'.');
    const QString extension = dot < 0 ? suggested : suggested.mid(dot + 1);
    const QByteArray bytes = QByteArray::fromStdString(content);
    const bool workspace = target_.kind == ExportResourceType::workspace;
    // Taken before the chooser, which can stay open long enough for the dialog to be destroyed.
    std::weak_ptr<bool> alive = alive_;
    std::optional<QString> chosen;
    try {
        chosen = services_.saveDialog->save(
            this, workspace ? QStringLiteral("Save Workspace Export") : QStringLiteral("Save Export"), suggested,
            extension, bytes);
    } catch (const std::exception&) {
        // An exception from the chooser counts as a cancel.
        chosen.reset();
    }
    // Has to come before any member is touched; only locals may be used until here.
    if (alive.expired()) return;
    if (!chosen) {
        saving_ = false;
        resetToConfiguring();
        return;
    }
    QString path = *chosen;
    // A name typed without any extension gets the export's; one with an extension of its own
    // ("ledger.tolvo.json") is the file the user asked for, as typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        // The name was typed without its extension: the file the export really becomes may
        // already be there, which the save dialog could not ask about.
        const QString extended = path + QStringLiteral(".") + extension;
        // Asked only when the extended name is taken: "ledger" becomes "ledger.json", and the
        // question appears if that file exists.
        if (QFileInfo::exists(extended) && !confirmReplace(QFileInfo(extended).fileName())) {
            if (alive.expired()) return;
            // The save step may already have written the content under the bare name; after a
            // refusal that file is removed, so the existing one stays and no second one is left.
            QFile::remove(path);
            saving_ = false;
            resetToConfiguring();
            return;
        }
        // The question may have outlasted the dialog just as the chooser may.
        if (alive.expired()) return;
        if (QFileInfo::exists(path)) {
            // QFile::rename() does not overwrite, so the target has to go first; by now it is
            // either absent or agreed to be replaced.
            QFile::remove(extended);
            QFile::rename(path, extended);
        }
        path = extended;
    }
    QFileInfo info(path);
    // Covers a chooser that returned a path without writing, and the case where the bare name
    // never became a file. A file that already has content is left as it is.
    if (!info.exists() || info.size() == 0) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            saving_ = false;
            resetToConfiguring();
            return;
        }
        file.write(bytes);
        // Closed before the size is read, so that buffered bytes are counted.
        file.close();
    }
    // QFileInfo remembers what it read earlier; without this a file just written would keep its
    // old size.
    info.refresh();
    // A workspace export closes by itself after a while and shows small sizes in bytes. The other
    // kinds stay on the completed page until the user closes it.
    if (workspace) return markCompleted(path, info.fileName(), formatFileSize(info.size(), true));
    saving_ = false;
    savedPath_ = path;
    savedName_ = info.fileName();
    savedSize_ = formatFileSize(info.size(), false);
    rebuild();
}

// The workspace dialog's end: what was written, shown for 2 s before the dialog closes itself.
void ExportDialog::markCompleted(const QString& path, const QString& name, std::optional<QString> size) {
    // All fields are set before rebuild(), which chooses the completed page by savedName_.
    saving_ = false;
    savedPath_ = path;
    savedName_ = name;
    savedSize_ = std::move(size);
    // The handle is kept in completion_, so that going back to the options can drop the pending
    // close.
    completion_ = services_.timers->startSingleShot(std::chrono::seconds(2), [this] { closeWith(true); });
    rebuild();
}

// "Choose Folder & Export…": the folder the user picks, or the workspace's own folder inside it.
void ExportDialog::exportToFolder() {
    std::optional<QString> chosen;
    try {
        chosen = services_.chooseFolder(this, QStringLiteral("Choose folder for workspace YAML export"));
    } catch (const std::exception&) {
        // A chooser that throws is treated like a cancelled one, and the options stay on screen.
        chosen.reset();
    }
    std::weak_ptr<bool> alive = alive_;
    if (!chosen || chosen->isEmpty()) return;
    const auto output = resolveYamlOutputDir(*chosen);
    // Resolving the folder may have asked a question, so the dialog is checked again before bloc_
    // is used.
    if (!output || alive.expired()) return;
    // The folder travels with the request; when the result carries a presavedPath, onState() goes
    // on to completeFolderExport().
    bloc_->add(ExportExecutionRequested{output->toStdString()});
}

// A folder that carries a marker is used as it is; any other gets a folder named after the
// workspace. One that another workspace's export wrote is cleared of that export first, after
// the user agreed.
std::optional<QString> ExportDialog::resolveYamlOutputDir(const QString& chosen) {
    namespace fs = std::filesystem;
    // One time serves both marker reads below.
    const auto now = services_.clock->now();
    const fs::path picked = chosen.toStdString();
    // For a workspace "My API", picking /exports gives /exports/My API, or /exports itself when a
    // marker is there.
    const fs::path output =
        TolvoDirectoryMeta::read(picked, now) ? picked : picked / sanitizedWorkspaceDirName(target_.name).toStdString();
    std::error_code ec;
    // A folder that already exists is no error; ec is set only when the path cannot be made.
    fs::create_directories(output, ec);
    if (ec) return std::nullopt;
    // Read again for the final folder, since a subfolder named after the workspace can carry a
    // marker of its own.
    const auto marker = TolvoDirectoryMeta::read(output, now);
    // This workspace's own earlier export needs no question and is not cleared here.
    if (marker && marker->workspaceId != target_.workspaceId) {
        std::weak_ptr<bool> alive = alive_;
        // The answer comes first and the check after it, because the question is what may outlast
        // the dialog. Either way nothing has been cleared yet.
        if (!confirmOverwriteOtherWorkspace(marker->workspaceName) || alive.expired()) return std::nullopt;
        try {
            yaml_export_folder::cleanPreviousExport(output);
        } catch (const std::exception&) {
            // If the old export cannot be cleared the new one does not start, so the two are not
            // mixed in one folder.
            return std::nullopt;
        }
    }
    return QString::fromStdString(output.string());
}

// True only when "Replace" was pressed; any other way out leaves the answer at false.
bool ExportDialog::confirmReplace(const QString& fileName) {
    bool replace = false;
    CommonActionDialog::show(
        this, {.title = QStringLiteral("Replace Existing File?"),
               .message = QStringLiteral("\"%1\" already exists in this folder. Replacing it overwrites its "
                                         "contents.")
                              .arg(fileName),
               .positiveButtonText = QStringLiteral("Replace"),
               .onPositivePressed = [&replace] { replace = true; },
               .negativeButtonText = QStringLiteral("Cancel"),
               .positiveButtonVariant = ButtonVariant::danger});
    return replace;
}

// Works like confirmReplace(), with the name of the workspace that the folder's marker gives.
bool ExportDialog::confirmOverwriteOtherWorkspace(const std::string& otherName) {
    bool replace = false;
    CommonActionDialog::show(
        this, {.title = QStringLiteral("This Folder Belongs to \"%1\"").arg(q(otherName)),
               .message = QStringLiteral("Exporting here will replace all existing collections, requests, and "
                                         "environments. If this directory is linked to a git-based workspace, the "
                                         "data will be overwritten on next sync.\n\nChoose a different directory "
                                         "to avoid conflicts."),
               .positiveButtonText = QStringLiteral("Replace & Export"),
               .onPositivePressed = [&replace] { replace = true; },
               .negativeButtonText = QStringLiteral("Cancel"),
               .positiveButtonVariant = ButtonVariant::danger});
    return replace;
}

// The folder is marked as this workspace's, with what the export wrote, so that the next export
// for another workspace knows what it may clear.
void ExportDialog::completeFolderExport(const ExportGenerated& generated) {
    // onState() calls this only when the path is present, so reading it needs no test here.
    const std::string folder = *generated.presavedPath;
    const TolvoDirectoryMeta marker{.workspaceId = target_.workspaceId,
                                    .workspaceName = target_.name.toStdString(),
                                    .createdAt = services_.clock->now()};
    // Without a result an empty object is recorded.
    const Json result = generated.folderResult.value_or(Json::object());
    // The job gets copies and nothing of the dialog, so it can finish after the dialog has closed.
    // The completed page does not wait for it.
    runInBackground([folder, marker, result] {
        try {
            // The file list is recorded before the marker is written; if recording throws, the
            // marker is not written either.
            yaml_export_folder::recordExportedFiles(folder, result);
            marker.write(folder);
        } catch (const std::exception&) {
            // A folder without a fresh marker is only asked about again next time.
        }
    });
    const QString path = q(folder);
    // Skipping empty parts copes with a slash at the end: /exports/api/ shows "api". A bare root
    // has no parts, and the path itself is shown.
    const QStringList segments = QDir::fromNativeSeparators(path).split(u'/', Qt::SkipEmptyParts);
    markCompleted(path, segments.isEmpty() ? path : segments.last(), std::nullopt);
}

void showCollectionExportDialog(QWidget* context, std::int64_t collectionId, const QString& name,
                                std::int64_t workspaceId, ExportDialogServices services) {
    // The target is filled by position: kind, resource id, name, workspace id. The two ids have
    // the same type, so a swap would compile.
    ExportDialog::show(context, {ExportResourceType::collection, collectionId, name, workspaceId}, std::move(services));
}

void showEnvironmentExportDialog(QWidget* context, std::int64_t environmentId, const QString& name,
                                 std::int64_t workspaceId, ExportDialogServices services) {
    ExportDialog::show(context, {ExportResourceType::environment, environmentId, name, workspaceId},
                       std::move(services));
}

void showWorkspaceExportDialog(QWidget* context, std::int64_t workspaceId, const QString& name,
                               ExportDialogServices services) {
    // The workspace id stands in both places, as the exported resource and as the workspace it
    // belongs to.
    ExportDialog::show(context, {ExportResourceType::workspace, workspaceId, name, workspaceId}, std::move(services));
}

}  // namespace tolvo
