/*
 * Shows a collection's or folder's run in four stacked pages (loading, configuring, progress,
 * error) above one row of buttons. Clicks, edits, drops and shortcuts become events for a
 * RunnerBloc; each state it emits comes back through one subscription, which redraws the page and
 * buttons and then tells the caller about runs that began, ended or failed. The widgets hold no
 * request list or selection of their own to trust: those are read from the bloc's state, while the
 * concurrency number lives in its field. Saving a preset runs beside this through a second bloc
 * that exists only when the caller can save. The constructor builds the pages in the order the
 * page numbers rely on, subscribes, and only then asks for the requests.
 */
#include "presentation/runner/runner_dialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/runner/runner_glyphs.h"
#include "presentation/runner/runner_progress_view.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"

namespace tolvo {

namespace {

// Marks drags that come from the request table. The payload is the dragged row's number as decimal
// text, and a drop without this format is refused.
constexpr const char* kRowMime = "application/x-tolvo-runner-row";

// fromStdString() reads the bytes as UTF-8, so names and URLs with non-ASCII characters come
// through intact.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// 2 -> "2.0", 1.25 -> "1.25".
QString delayText(double seconds) {
    // Fifteen significant digits show a typed decimal such as 0.1 as it was entered, without the
    // binary rounding tail that more digits would bring out.
    QString out = QString::number(seconds, 'g', 15);
    // The 'g' format drops a trailing ".0", so it is put back for whole numbers. Exponent forms
    // are left alone: 0.00001 gives "1e-05", and "1e-05.0" could no longer be read as a number.
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e'))) out += QStringLiteral(".0");
    return out;
}

// The question before a preset is saved: its name and description, and what it will keep.
struct SavePresetQuestion {
    // Picks the wording of the title and the confirm button; which preset gets written is decided
    // in RunnerDialog::savePreset().
    bool updating = false;
    QString name{};
    QString description{};
    RunnerMode mode = RunnerMode::sequential;
    int selectedCount = 0;
};

// Asks for a name and description and saves nothing itself: the buttons and Enter just end it with
// a yes or no, and savePreset() reads the texts afterwards. An empty name is not held back here;
// the save bloc's warning count is what brings up the message about it.
class SavePresetDialog : public ContentDialog {
public:
    SavePresetDialog(const SavePresetQuestion& q, QWidget* parent)
        : ContentDialog(q.updating ? QStringLiteral("Update Preset") : QStringLiteral("Save Preset"), parent) {
        setObjectName(QStringLiteral("save_preset_dialog"));
        setAccessibleName(windowTitle());
        setBarrierDismissible(true);
        setPanelSize(QSize(400, 460));
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        const QColor muted = runnerColor(RunnerColorRole::inactive, dark);
        auto* body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* header = new QHBoxLayout();
        auto* tile = new GlyphView(glyph::kSave, 18, body);
        tile->setObjectName(QStringLiteral("save_preset_icon"));
        tile->setColor(accent);
        tile->setFixedSize(36, 36);
        // The colour is written with its alpha (HexArgb) because QColor::name() without a format
        // drops it, and the 12% tint would turn into the full accent colour.
        tile->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 8px;").arg(withOpacity(accent, 0.12).name(QColor::HexArgb)));
        header->addWidget(tile, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout();
        auto* subtitle = line(QStringLiteral("Save current configuration for quick access"),
                              QStringLiteral("save_preset_subtitle"), body);
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
        titles->addWidget(subtitle);
        header->addLayout(titles, 1);
        column->addLayout(header);
        column->addSpacing(6);
        column->addWidget(line(QStringLiteral("Name"), QStringLiteral("save_preset_name_label"), body));
        name_ = field(q.name, QStringLiteral("Enter preset name"), QStringLiteral("save_preset_name"),
                      QStringLiteral("Name"), body);
        column->addWidget(name_);
        column->addWidget(
            line(QStringLiteral("Description (optional)"), QStringLiteral("save_preset_description_label"), body));
        description_ = field(q.description, QStringLiteral("Add a description"),
                             QStringLiteral("save_preset_description"), QStringLiteral("Description"), body);
        column->addWidget(description_);
        column->addSpacing(6);
        auto* summary = new QFrame(body);
        summary->setObjectName(QStringLiteral("save_preset_summary"));
        // The selector names this one frame: QLabel derives from QFrame, so a rule for plain
        // QFrame would also draw a border around each line inside.
        summary->setStyleSheet(
            QStringLiteral("QFrame#save_preset_summary { border: 1px solid %1; border-radius: 6px; }")
                .arg(withOpacity(muted, 0.4).name(QColor::HexArgb)));
        auto* lines = new QVBoxLayout(summary);
        lines->setContentsMargins(10, 8, 10, 8);
        auto* head =
            line(QStringLiteral("This preset will save:"), QStringLiteral("save_preset_summary_title"), summary);
        head->setStyleSheet(QStringLiteral("font-weight: 600;"));
        lines->addWidget(head);
        // The figures are those from when the question opened. savePreset() reads the selection
        // again after the answer, so these lines inform but do not decide what is stored.
        for (const auto& [text, name] : std::vector<std::pair<QString, QString>>{
                 {QStringLiteral("Execution mode: ") +
                      (q.mode == RunnerMode::parallel ? QStringLiteral("Parallel") : QStringLiteral("Sequential")),
                  QStringLiteral("save_preset_summary_mode")},
                 {QStringLiteral("Selected requests: %1").arg(q.selectedCount),
                  QStringLiteral("save_preset_summary_selected")},
                 {QStringLiteral("Request order"), QStringLiteral("save_preset_summary_order")}}) {
            auto* l = line(QStringLiteral("\u2022 ") + text, name, summary);
            // The accessible name leaves out the bullet, so a screen reader speaks just the words.
            l->setAccessibleName(text);
            l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(muted.name()));
            lines->addWidget(l);
        }
        column->addWidget(summary);
        setContent(body);
        auto* cancel = new ButtonWidget({.text = QStringLiteral("Cancel"),
                                         .onPressed = [this] { closeWith(false); },
                                         .variant = ButtonVariant::secondary},
                                        this);
        cancel->setObjectName(QStringLiteral("save_preset_cancel"));
        cancel->setAccessibleName(cancel->props().text);
        addAction(cancel);
        // The caption is taken from the window title, which keeps button and title in step for
        // both "Save Preset" and "Update Preset".
        auto* confirm = new ButtonWidget(
            {.text = windowTitle(), .onPressed = [this] { closeWith(true); }, .icon = glyph::kSave}, this);
        confirm->setObjectName(QStringLiteral("save_preset_confirm"));
        confirm->setAccessibleName(confirm->props().text);
        addAction(confirm);
        connect(name_, &QLineEdit::returnPressed, this, [this] { closeWith(true); });
        name_->setFocus();
        // With the suggested name selected, the first key typed replaces it and Enter alone
        // accepts it.
        name_->selectAll();
    }

    // Trimmed, so "  Smoke " is returned as "Smoke" and a name of nothing but spaces as an empty
    // string.
    QString name() const { return name_->text().trimmed(); }
    QString description() const { return description_->text().trimmed(); }

private:
    // Makes a wrapping label whose accessible name equals its text; the second argument is the
    // object name, not something shown.
    static QLabel* line(const QString& text, const QString& name, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setAccessibleName(text);
        l->setWordWrap(true);
        return l;
    }
    // Here the first text is the starting value, and the accessible name is passed separately
    // because the caption above is a label of its own, not tied to the field.
    static QLineEdit* field(const QString& text, const QString& placeholder, const QString& name,
                            const QString& accessible, QWidget* parent) {
        auto* f = new QLineEdit(text, parent);
        f->setObjectName(name);
        f->setAccessibleName(accessible);
        f->setPlaceholderText(placeholder);
        f->setMinimumHeight(30);
        return f;
    }

    // Both fields belong to the Qt widget tree, so name() and description() may be called for as
    // long as the dialog object exists, also after it has closed.
    QLineEdit* name_;
    QLineEdit* description_;
};

}  // namespace

// The request table's rows, drawn from the configuring state; a drop asks the state holder to
// move the row, and nothing changes here until the next state arrives.
class RunnerRequestModel : public QAbstractTableModel {
public:
    // The second number is the gap the row was dropped into, counted while the dragged row is
    // still in its old place. With three rows, dragging the first below the last reports (0, 3),
    // so it can equal the row count.
    std::function<void(int oldIndex, int newIndex)> onMove;

    // Copies the rows and ticks, so the model does not depend on the state object living on. The
    // reset makes attached views forget their current row and selection; renderConfiguring() puts
    // the current row back.
    void show(const RunnerConfiguring& s) {
        beginResetModel();
        rows_ = s.requests;
        selected_ = s.selectedRequestIds;
        endResetModel();
    }
    // The row must exist: at() throws for one outside the list, and -1 from an invalid index
    // becomes a huge number in the cast. Callers pass rows of valid indexes.
    std::int64_t idAt(int row) const { return rows_.at(static_cast<std::size_t>(row)).id; }

    // A table has no rows below a cell, so a valid parent yields 0; otherwise Qt would see the
    // whole list again under each cell.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    // Column 0 carries just the tick, columns 1 to 3 the method, name and URL. The tool tip
    // repeats the cell's text because long names and URLs are cut off with an ellipsis in the
    // table.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto& r = rows_.at(static_cast<std::size_t>(index.row()));
        if (index.column() == 0 && role == Qt::CheckStateRole)
            return selected_.contains(r.id) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
                case 1:
                    return text(r.method);
                case 2:
                    return text(r.name);
                case 3:
                    return text(r.url);
                default:
                    return {};
            }
        }
        // Every cell answers with the request's name, so the tick cell, which has no text, is also
        // announced by what it selects.
        if (role == Qt::AccessibleTextRole) return text(r.name);
        if (role == Qt::FontRole && index.column() == 1) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::ForegroundRole && index.column() == 1)
            return AppColors::getHttpMethodColor(text(r.method), isDark);
        return {};
    }
    // The tick column gets an empty title; without an answer of its own here, Qt's base model
    // would number it.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
            case 1:
                return QStringLiteral("Method");
            case 2:
                return QStringLiteral("Name");
            case 3:
                return QStringLiteral("URL");
            default:
                return QString();
        }
    }
    // Dropping is allowed on the empty root and not on rows, which makes Qt turn a drop over a row
    // into one above or below it. The ticks are not user-checkable for Qt either: the dialog
    // toggles them through the bloc on a click or Space.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {QString::fromLatin1(kRowMime)}; }
    // The indexes are the cells of one selected row, since the table selects single whole rows, so
    // the first one is enough. Dragging the third row stores "2".
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        if (indexes.isEmpty()) return nullptr;
        auto* mime = new QMimeData();
        mime->setData(QString::fromLatin1(kRowMime), QByteArray::number(indexes.first().row()));
        return mime;
    }
    // Returns false even for a drop it has used: after true the view would take the move as done
    // and go on to clear or remove the dragged cells, while the new order has yet to come from the
    // bloc.
    bool dropMimeData(const QMimeData* mime, Qt::DropAction, int row, int, const QModelIndex& parent) override {
        if (!mime->hasFormat(QString::fromLatin1(kRowMime))) return false;
        const int from = mime->data(QString::fromLatin1(kRowMime)).toInt();
        // Qt gives row -1 when the drop lands in no gap between rows. Below the last row there is
        // no parent either, and the request goes to the end: with four rows, to is 4.
        const int to = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
        if (onMove) onMove(from, to);
        return false;  // the state holder moves it
    }

    // Must be set before show(), because the reset there makes the view ask for the method colours
    // again.
    bool isDark = false;

private:
    std::vector<RunnerRequestItem> rows_;
    std::set<std::int64_t> selected_;
};

// The title is worked out from args in the base initialiser, before args_ takes its contents; from
// the body on, args is moved from and args_ is the one to read.
RunnerDialog::RunnerDialog(RunnerDialogArgs args, RunnerDialogServices services, QWidget* parent)
    : ContentDialog(titleFor(args), parent), args_(std::move(args)), services_(std::move(services)) {
    setObjectName(QStringLiteral("runner_dialog"));
    setAccessibleName(titleFor(args_));
    setPanelSize(QSize(800, 600));
    setBarrierDismissible(true);
    presetName_ = args_.preset ? args_.preset->name : QStringLiteral("Runner 1");
    // Stays null for a quick run or when the caller gave no way to save. Code that uses save_ has
    // to test it first, and renderActions() shows the save button disabled while it is null.
    if (args_.onSavePreset && args_.mode != RunnerDialogMode::quickRun)
        save_ = std::make_unique<PresetSaveBloc>(args_.onSavePreset, *services_.timers, args_.onPresetSaved);
    // Each dialog has its own bloc and execution service, but the queue is the shared one, so runs
    // from different dialogs go through the same line.
    bloc_ = std::make_unique<RunnerBloc>(
        RunnerBlocOptions{.service = std::make_shared<RunnerExecutionService>(
                              RunnerExecutorOptions{.database = services_.database,
                                                    .cli = services_.cli,
                                                    .clock = services_.clock,
                                                    .snapshotTimers = services_.snapshotTimers,
                                                    .scriptVariables = services_.scriptVariables}),
                          .queue = services_.queue,
                          .clock = services_.clock});

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order in which pages are added below fixes their numbers: 0 loading, 1 configuring, 2
    // progress, 3 error. render() and view() use these numbers directly, so a new page goes at the
    // end or changes both.
    pages_ = new QStackedWidget(content);
    pages_->setObjectName(QStringLiteral("runner_pages"));
    layout->addWidget(pages_, 1);

    auto* loading = new QLabel(QStringLiteral("Loading requests..."), pages_);
    loading->setObjectName(QStringLiteral("runner_loading"));
    loading->setAccessibleName(loading->text());
    loading->setAlignment(Qt::AlignCenter);
    loading->setMinimumHeight(300);
    pages_->addWidget(loading);

    auto* configuring = new QWidget(pages_);
    configuring->setObjectName(QStringLiteral("runner_configuring"));
    configuring->setMinimumHeight(400);
    auto* config = new QVBoxLayout(configuring);
    config->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout();
    // The lambda borrows constructor locals by reference and is used just here; the click handler
    // inside lives on, so it captures no more than this and the mode.
    auto card = [&](const QString& title, const QString& subtitle, RunnerMode mode) {
        auto* b = new QPushButton(title + QStringLiteral("\n") + subtitle, configuring);
        b->setObjectName(mode == RunnerMode::parallel ? QStringLiteral("runner_mode_parallel")
                                                      : QStringLiteral("runner_mode_sequential"));
        b->setAccessibleName(title);
        b->setCheckable(true);
        b->setMinimumHeight(52);
        connect(b, &QPushButton::clicked, this, [this, mode] {
            const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
            if (s && s->config.mode != mode) bloc_->add(UpdateRunnerConfig{s->config.copyWith({.mode = mode})});
            // A checkable button flips itself on each click, so pressing the card already chosen
            // would leave it unchecked with no new state to correct that. Drawing again restores
            // the check from the state.
            render();
        });
        modes->addWidget(b);
        return b;
    };
    sequential_ = card(QStringLiteral("Sequential"), QStringLiteral("One by one"), RunnerMode::sequential);
    parallel_ = card(QStringLiteral("Parallel"), QStringLiteral("All at once"), RunnerMode::parallel);
    config->addLayout(modes);

    auto* settings = new QHBoxLayout();
    delayRow_ = new QWidget(configuring);
    auto* delayLayout = new QHBoxLayout(delayRow_);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    auto* delayLabel = new QLabel(QStringLiteral("Delay:"), delayRow_);
    delayLabel->setObjectName(QStringLiteral("runner_delay_label"));
    delayLabel->setAccessibleName(delayLabel->text());
    delay_ = new QLineEdit(delayRow_);
    delay_->setObjectName(QStringLiteral("runner_delay"));
    delay_->setAccessibleName(QStringLiteral("Delay"));
    delay_->setFixedWidth(64);
    // Filled before the handler below is connected, so the starting text sends no event; the
    // preset's delay reaches the bloc with the load event instead.
    delay_->setText(args_.preset ? delayText(args_.preset->config.delaySeconds) : QStringLiteral("0.0"));
    auto* sec = new QLabel(QStringLiteral("sec"), delayRow_);
    sec->setObjectName(QStringLiteral("runner_delay_unit"));
    sec->setAccessibleName(sec->text());
    delayLayout->addWidget(delayLabel);
    delayLayout->addWidget(delay_);
    delayLayout->addWidget(sec);
    // The label, its field and the unit stay together at the row's start, however wide the row.
    delayLayout->addStretch(1);
    connect(delay_, &QLineEdit::textChanged, this, [this](const QString& value) {
        const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
        if (!s) return;
        bool ok = false;
        const double seconds = value.trimmed().toDouble(&ok);
        bloc_->add(UpdateRunnerConfig{s->config.copyWith({.delaySeconds = ok ? seconds : 0.0})});
    });
    concurrencyRow_ = new QWidget(configuring);
    auto* concurrencyLayout = new QHBoxLayout(concurrencyRow_);
    concurrencyLayout->setContentsMargins(0, 0, 0, 0);
    auto* concurrencyLabel = new QLabel(QStringLiteral("Concurrency:"), concurrencyRow_);
    concurrencyLabel->setObjectName(QStringLiteral("runner_concurrency_label"));
    concurrencyLabel->setAccessibleName(concurrencyLabel->text());
    concurrency_ = new QLineEdit(concurrencyRow_);
    concurrency_->setObjectName(QStringLiteral("runner_concurrency"));
    concurrency_->setAccessibleName(QStringLiteral("Concurrency"));
    concurrency_->setFixedWidth(52);
    // Limits what can be typed to 1 to 100, but a field can still be left empty while editing;
    // parallelLimit() covers that case.
    concurrency_->setValidator(new QIntValidator(1, 100, concurrency_));
    // No change handler follows, because the limit is not part of RunnerConfig: parallelLimit()
    // reads this field when a run starts and when a preset is saved.
    concurrency_->setText(QString::number(args_.preset ? args_.preset->parallelLimit : 5));
    concurrencyLayout->addWidget(concurrencyLabel);
    concurrencyLayout->addWidget(concurrency_);
    concurrencyLayout->addStretch(1);
    // The fields keep their place at the top of the row when a message beside them wraps.
    settings->addWidget(delayRow_, 0, Qt::AlignTop);
    settings->addWidget(concurrencyRow_, 0, Qt::AlignTop);
    problem_ = new QLabel(configuring);
    problem_->setObjectName(QStringLiteral("runner_config_problem"));
    problem_->setAccessibleName(QStringLiteral("Configuration problem"));
    problem_->setWordWrap(true);
    // At least as tall as the delay field, so a one-line message is centred on the same height as
    // the input beside it.
    problem_->setMinimumHeight(delay_->sizeHint().height());
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    settings->addWidget(problem_, 1, Qt::AlignTop);
    config->addLayout(settings);
    // Scripts of the collection and its folders log in or set variables for the requests after
    // them: all at once, there is no before, and a parallel run leaves them out.
    parallelScripts_ = new QLabel(QString::fromUtf8(kParallelScriptsNote), configuring);
    parallelScripts_->setObjectName(QStringLiteral("runner_parallel_scripts_note"));
    parallelScripts_->setAccessibleName(parallelScripts_->text());
    parallelScripts_->setWordWrap(true);
    config->addWidget(parallelScripts_);

    selectAll_ = new QCheckBox(QStringLiteral("Select all"), configuring);
    selectAll_->setObjectName(QStringLiteral("runner_select_all"));
    selectAll_->setAccessibleName(selectAll_->text());
    // The clicked signal comes from the user and not from setCheckState(), so drawing the box does
    // not send events. The choice follows the state, not the box: with 2 of 5 selected a click
    // selects all five, with 5 of 5 it clears them.
    connect(selectAll_, &QCheckBox::clicked, this, [this] {
        const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
        if (!s) return;
        if (s->selectedCount() == static_cast<int>(s->requests.size()))
            bloc_->add(DeselectAllRequests{});
        else
            bloc_->add(SelectAllRequests{});
        // Qt has already stepped the box on by itself, possibly to the half-checked look; this
        // brings it back to what the state says.
        render();
    });
    config->addWidget(selectAll_);

    model_ = new RunnerRequestModel();
    // setModel() does not take ownership, so the dialog is made the parent and deletes the model
    // along with its other children.
    model_->setParent(this);
    model_->onMove = [this](int from, int to) { bloc_->add(ReorderRequests{from, to}); };
    table_ = new QTableView(configuring);
    table_->setObjectName(QStringLiteral("runner_request_table"));
    table_->setAccessibleName(QStringLiteral("Requests"));
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setDragEnabled(true);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setDragDropMode(QAbstractItemView::InternalMove);
    table_->setDefaultDropAction(Qt::MoveAction);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setWordWrap(false);
    // One stop in the Tab order: the arrows move between the rows, Space ticks the current one.
    table_->setTabKeyNavigation(false);
    // The filter sees Space before the table does, which would otherwise use the key for its own
    // row selection.
    table_->installEventFilter(this);
    FocusRing::attach(table_);
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    table_->setColumnWidth(0, 32);
    table_->setColumnWidth(1, 72);
    // A click in any column toggles the request, not just one on the tick, because the handler
    // uses the row alone.
    connect(table_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { bloc_->add(ToggleRequestSelection{model_->idAt(index.row())}); });
    config->addWidget(table_, 1);
    empty_ = new QLabel(args_.isCollection ? QStringLiteral("No requests found in this collection")
                                           : QStringLiteral("No requests found in this folder"),
                        configuring);
    empty_->setObjectName(QStringLiteral("runner_empty"));
    empty_->setAccessibleName(empty_->text());
    empty_->setAlignment(Qt::AlignCenter);
    config->addWidget(empty_, 1);
    auto* footerRow = new QHBoxLayout();
    footer_ = new QLabel(configuring);
    footer_->setObjectName(QStringLiteral("runner_footer"));
    footer_->setAccessibleName(QStringLiteral("Selection"));
    footerRow->addWidget(footer_);
    saved_ = new QLabel(QStringLiteral("\u2713 Saved"), configuring);
    saved_->setObjectName(QStringLiteral("runner_saved"));
    saved_->setAccessibleName(QStringLiteral("Saved"));
    saved_->hide();
    footerRow->addWidget(saved_);
    footerRow->addStretch(1);
    config->addLayout(footerRow);
    pages_->addWidget(configuring);

    // One view serves both the running and the completed state, so the results stay in place when
    // a run ends.
    progress_ = new RunnerProgressView(*services_.clock, pages_);
    pages_->addWidget(progress_);

    error_ = new QLabel(pages_);
    error_->setObjectName(QStringLiteral("runner_error"));
    error_->setAccessibleName(QStringLiteral("Error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setMinimumHeight(200);
    pages_->addWidget(error_);

    // The button row sits outside the stacked pages, so it is there on each of them;
    // renderActions() fills it to suit the state.
    actions_ = new QWidget(content);
    actions_->setObjectName(QStringLiteral("runner_actions"));
    auto* actionLayout = new QHBoxLayout(actions_);
    actionLayout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(actions_);
    setContent(content);

    // The bloc hands out just its current state, so the last one shown is kept in shown_ to tell a
    // change of phase from a mere progress update. Drawing comes before the callbacks, so the
    // caller's code finds the dialog already up to date.
    subscription_ = bloc_->listen([this](const RunnerState&) {
        const RunnerState previous = shown_;
        shown_ = bloc_->state();
        render();
        afterStateChange(previous);
    });
    if (save_) connect(save_.get(), &BlocBase::changed, this, [this] { renderSave(); });
    // Puts up the loading page and a Close button before any state has arrived. The load request
    // follows last, when the subscription is in place to receive its result.
    render();
    bloc_->add(loadEvent(args_.preset ? std::optional(args_.preset->config) : std::nullopt));
}

RunnerDialog::~RunnerDialog() {
    // The subscription ends first, so states raised while the blocs are torn down no longer reach
    // render(). The blocs go next, while the child widgets still exist.
    subscription_ = {};
    save_.reset();
    bloc_.reset();  // cancels a run still in progress
}

// Depends on its argument alone, since the constructor calls it before any member of the dialog
// exists.
QString RunnerDialog::titleFor(const RunnerDialogArgs& args) {
    switch (args.mode) {
        case RunnerDialogMode::create:
            return QStringLiteral("Create Runner");
        case RunnerDialogMode::edit:
            return QStringLiteral("Edit Runner");
        case RunnerDialogMode::quickRun:
            return QStringLiteral("Run ") + args.nodeName;
    }
    return {};
}

// Blocks in a modal event loop until the dialog has closed.
void RunnerDialog::show(QWidget* context, RunnerDialogArgs args, RunnerDialogServices services) {
    ModalDialog<RunnerDialog> dialog(std::move(args), std::move(services), context);
    dialog.exec();
}

// Used for the first load and for going back after a run. The selection stays unset when the
// configuration names no requests, which is not the same as passing an empty set. Order comes from
// the preset alone: saved ids 7, 3 become the set {3, 7}, which has lost their sequence.
LoadRunnerRequests RunnerDialog::loadEvent(const std::optional<RunnerConfig>& config) const {
    LoadRunnerRequests e{.nodeId = args_.nodeId, .workspaceId = args_.workspaceId, .config = config};
    if (config && config->hasSelectedRequests())
        e.selectedRequestIds =
            std::set<std::int64_t>(config->selectedRequestIds.begin(), config->selectedRequestIds.end());
    if (args_.preset && !args_.preset->requestOrder.empty()) e.requestOrder = args_.preset->requestOrder;
    return e;
}

// Reads the field as it stands: "12" gives 12, while an empty text, "0" or anything unreadable
// falls back to 5, the value a new runner starts with.
int RunnerDialog::parallelLimit() const {
    bool ok = false;
    const int n = concurrency_->text().toInt(&ok);
    return ok && n > 0 ? n : 5;
}

QString RunnerDialog::view() const {
    switch (pages_->currentIndex()) {
        case 1:
            return QStringLiteral("configuring");
        case 2:
            return QStringLiteral("progress");
        case 3:
            return QStringLiteral("error");
        default:
            return QStringLiteral("loading");
    }
}

// Draws everything from the current state and adds no events, so it may be called at any time and
// repeatedly, as the click handlers do to undo what Qt changed on its own.
void RunnerDialog::render() {
    const RunnerState& state = bloc_->state();
    const bool dark = isDarkTheme();
    if (const auto* s = std::get_if<RunnerConfiguring>(&state)) {
        pages_->setCurrentIndex(1);
        renderConfiguring(*s);
    } else if (const auto* s = std::get_if<RunnerRunning>(&state)) {
        pages_->setCurrentIndex(2);
        progress_->render(s->progress, s->config, false, false);
    } else if (const auto* s = std::get_if<RunnerCompleted>(&state)) {
        pages_->setCurrentIndex(2);
        // A cancelled run arrives as a completed state too; the status in its progress is what
        // tells the two apart, and it is passed on as the last flag.
        progress_->render(s->progress, s->config, true, s->progress.status == RunnerStatus::cancelled);
    } else if (const auto* s = std::get_if<RunnerError>(&state)) {
        pages_->setCurrentIndex(3);
        error_->setText(QStringLiteral("\u26A0\n") + text(s->message));
        error_->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14px;").arg(runnerColor(RunnerColorRole::error, dark).name()));
    } else {
        pages_->setCurrentIndex(0);
    }
    // A press beside the dialog during a run must not end it unasked.
    setBarrierDismissible(!std::holds_alternative<RunnerRunning>(state));
    renderActions();
}

// Brings the configuring page in line with the state. The delay and concurrency texts are not
// touched, since rewriting them would disturb someone who is typing.
void RunnerDialog::renderConfiguring(const RunnerConfiguring& s) {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    const bool parallel = s.config.mode == RunnerMode::parallel;
    for (auto* card : {sequential_, parallel_}) {
        // True for the card that matches the mode. In sequential mode parallel is false, so the
        // sequential card gives false == false, selected, and the parallel card true == false, not
        // selected.
        const bool selected = (card == parallel_) == parallel;
        card->setChecked(selected);
        // The chosen card's border has alpha 115 of 255, about 45%, and its fill alpha 20, about
        // 8%.
        card->setStyleSheet(
            selected ? QStringLiteral("QPushButton { border: 1px solid %1; background: %2; border-radius: 8px; "
                                      "font-weight: 600; padding: 6px; text-align: left; }")
                           .arg(QColor(accent.red(), accent.green(), accent.blue(), 115).name(QColor::HexArgb),
                                QColor(accent.red(), accent.green(), accent.blue(), 20).name(QColor::HexArgb))
                     : QStringLiteral("QPushButton { border: 1px solid %1; background: transparent; border-radius: "
                                      "8px; padding: 6px; text-align: left; }")
                           .arg(runnerColor(RunnerColorRole::inactive, dark).name()));
    }
    // The row that does not apply is hidden and keeps its text, so switching modes back and forth
    // loses nothing that was typed.
    delayRow_->setVisible(!parallel);
    concurrencyRow_->setVisible(parallel);
    parallelScripts_->setVisible(parallel);
    // The same check blocks Run and Save in renderActions(), so this message explains why they are
    // disabled.
    const auto problem = s.configProblem();
    problem_->setVisible(problem.has_value());
    problem_->setText(problem ? text(*problem) : QString());
    problem_->setStyleSheet(QStringLiteral("color: %1;").arg(runnerColor(RunnerColorRole::error, dark).name()));

    model_->isDark = dark;
    // The rows are drawn anew: the keyboard's row stays where it was.
    const int currentRow = table_->currentIndex().row();
    // The reset inside clears the table's current index, which is why the row is read before this
    // call and set again after it.
    model_->show(s);
    // The method column fits the longest method in bold at the current zoom.
    QFont bold = table_->font();
    bold.setBold(true);
    // The text width plus 20 pixels for padding, but never under 72: a width of 45 would give 65
    // and stays at 72, while 60 gives 80.
    table_->setColumnWidth(1, std::max(72, QFontMetrics(bold).horizontalAdvance(QStringLiteral("OPTIONS")) + 20));
    // Skipped when no row was current (-1) or when the new list is too short. It is the row number
    // that is kept, not the request, so after a move the same position stays current.
    if (currentRow >= 0 && currentRow < model_->rowCount()) table_->setCurrentIndex(model_->index(currentRow, 0));
    const bool none = s.requests.empty();
    table_->setVisible(!none);
    selectAll_->setVisible(!none);
    empty_->setVisible(none);
    const int total = static_cast<int>(s.requests.size());
    // Zero is tested first, so an empty list, where 0 also equals the total, shows an unchecked
    // box.
    selectAll_->setCheckState(s.selectedCount() == 0       ? Qt::Unchecked
                              : s.selectedCount() == total ? Qt::Checked
                                                           : Qt::PartiallyChecked);
    footer_->setText(none ? QStringLiteral("Add requests to this ") +
                                (args_.isCollection ? QStringLiteral("collection") : QStringLiteral("folder")) +
                                QStringLiteral(" to run them")
                          : QStringLiteral("%1 of %2 requests selected").arg(s.selectedCount()).arg(total));
}

// Rebuilds the button row from nothing for the current state. It reads where the keyboard is
// before removing anything, because hiding a focused button moves the focus elsewhere.
void RunnerDialog::renderActions() {
    auto* layout = static_cast<QHBoxLayout*>(actions_->layout());
    // The buttons are made anew for the state: the keyboard on one of them (or on nothing, once a
    // run took it away) goes to the new main one.
    QWidget* focus = QApplication::focusWidget();
    // With no focused widget at all, the keyboard is claimed just when this window is the active
    // one, so a state change in the background does not pull it from another window.
    const bool keysOnActions = focus ? actions_->isAncestorOf(focus) : isActiveWindow();
    // takeAt() hands over the layout item but not the widget in it, so both have to be disposed
    // of.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            // This may be running inside the click handler of the very button being replaced, so
            // deletion waits for the event loop. Hiding it at once keeps it from showing beside
            // the new ones until then.
            w->deleteLater();
        }
        delete item;
    }
    ButtonWidget* main = nullptr;
    layout->addStretch(1);
    auto add = [&](ButtonProps props, const QString& name) {
        auto* b = new ButtonWidget(std::move(props), actions_);
        b->setObjectName(name);
        b->setAccessibleName(b->props().text);
        layout->addWidget(b);
        // The last button added counts as the main one and receives the focus, so each branch
        // below adds its main button last.
        main = b;
    };
    const RunnerState& state = bloc_->state();
    if (const auto* s = std::get_if<RunnerConfiguring>(&state)) {
        if (args_.mode != RunnerDialogMode::quickRun) {
            // Saving needs requests and a valid configuration but not a selection, so a preset
            // with nothing ticked can be stored while Run stays disabled.
            add({.text = args_.mode == RunnerDialogMode::edit ? QStringLiteral("Update") : QStringLiteral("Save"),
                 .onPressed = [this] { savePreset(); },
                 .variant = ButtonVariant::secondary,
                 .icon = glyph::kSave,
                 .isLoading = save_ && save_->state().saving,
                 .isDisabled = s->requests.empty() || !save_ || s->configProblem().has_value() ||
                               (save_ && save_->state().saving)},
                QStringLiteral("runner_save"));
        }
        add({.text = QStringLiteral("Run"),
             .onPressed = [this] { startRun(); },
             .icon = runner_glyph::kPlay,
             .isDisabled = !s->canStart()},
            QStringLiteral("runner_run"));
    } else if (std::holds_alternative<RunnerRunning>(state)) {
        add({.text = QStringLiteral("Cancel"),
             // Asked after the click has been handled: the run may end while the question is
             // open, and the render that follows replaces this button.
             .onPressed =
                 [this] {
                     // Queued with the dialog as context: if the dialog is destroyed before the
                     // call is delivered, Qt drops it.
                     QMetaObject::invokeMethod(
                         this, [this] { confirmCancel(); }, Qt::QueuedConnection);
                 },
             .variant = ButtonVariant::danger},
            QStringLiteral("runner_cancel"));
    } else if (std::holds_alternative<RunnerCompleted>(state)) {
        add({.text = QStringLiteral("Back"), .onPressed = [this] { goBack(); }, .variant = ButtonVariant::secondary},
            QStringLiteral("runner_back"));
        add({.text = QStringLiteral("Run Again"), .onPressed = [this] { runAgain(); }, .icon = runner_glyph::kRefresh},
            QStringLiteral("runner_run_again"));
    } else {
        // Covers loading and error alike: neither has a run to stop, so the dialog can close
        // without a question.
        add({.text = QStringLiteral("Close"),
             .onPressed = [this] { closeWith(false); },
             .variant = ButtonVariant::secondary},
            QStringLiteral("runner_close"));
    }
    // A disabled or hidden button cannot hold the keyboard, so in that case the focus is left
    // alone.
    if (keysOnActions && main && isVisible() && main->isEnabled()) main->setFocus(Qt::OtherFocusReason);
}

// Searches the layout, so replaced buttons still waiting for deletion are not found. The stretch
// at the front has no widget, which the cast turns into a null that is skipped. The caption must
// match exactly, and null means there is no such button in this state.
ButtonWidget* RunnerDialog::action(const QString& caption) const {
    auto* layout = actions_->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = dynamic_cast<ButtonWidget*>(layout->itemAt(i)->widget()); b && b->props().text == caption)
            return b;
    return nullptr;
}

QStringList RunnerDialog::actionCaptions() const {
    QStringList out;
    auto* layout = actions_->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = dynamic_cast<ButtonWidget*>(layout->itemAt(i)->widget())) out << b->props().text;
    return out;
}

// Checks the state again because Ctrl+R comes here without passing the button, which may be
// disabled.
void RunnerDialog::startRun() {
    const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
    if (!s || !s->canStart()) return;
    // No configuration is sent along here, in contrast to runAgain(), where the configuring state
    // is gone and the one from the finished run has to be passed.
    bloc_->add(StartRunner{.nodeId = args_.nodeId, .workspaceId = args_.workspaceId, .parallelLimit = parallelLimit()});
    if (args_.onRunStarted) args_.onRunStarted();
}

// Repeats the finished run with its own configuration. The limit comes from the concurrency field
// on the hidden page, which still holds its last text.
void RunnerDialog::runAgain() {
    const auto* s = std::get_if<RunnerCompleted>(&bloc_->state());
    if (!s) return;
    bloc_->add(StartRunner{.config = s->config,
                           .nodeId = args_.nodeId,
                           .workspaceId = args_.workspaceId,
                           .parallelLimit = parallelLimit()});
}

// Loads the requests again and returns to configuring. The settings of the run just finished win
// over the preset's, so changes made before the run are not lost.
void RunnerDialog::goBack() {
    std::optional<RunnerConfig> config;
    if (const auto* s = std::get_if<RunnerCompleted>(&bloc_->state()))
        config = s->config;
    else if (args_.preset)
        config = args_.preset->config;
    bloc_->add(loadEvent(config));
}

void RunnerDialog::confirmCancel() {
    // The question can outlast the dialog; the guarded pointer turns null then, and the answer
    // does nothing.
    QPointer<RunnerDialog> self(this);
    CommonActionDialog::show(this, {.title = QStringLiteral("Cancel the run?"),
                                    .message = QStringLiteral("This will stop execution and discard any in-flight "
                                                              "requests. Completed results will still be shown."),
                                    .positiveButtonText = QStringLiteral("Cancel run"),
                                    .onPositivePressed =
                                        [self] {
                                            if (self) self->bloc_->add(CancelRunner{});
                                        },
                                    .negativeButtonText = QStringLiteral("Keep running"),
                                    .positiveButtonVariant = ButtonVariant::danger});
}

// Closes at once unless a run is going on; in that case it asks, and the closing is done from the
// answer's callback, not when this method returns.
void RunnerDialog::requestClose() {
    if (!std::holds_alternative<RunnerRunning>(bloc_->state())) return closeWith(false);
    QPointer<RunnerDialog> self(this);
    CommonActionDialog::show(
        this, {.title = QStringLiteral("Stop the run?"),
               .message = QStringLiteral("A run is in progress. Closing this dialog will stop it and discard any "
                                         "in-flight requests. Are you sure?"),
               .positiveButtonText = QStringLiteral("Stop and close"),
               .onPositivePressed =
                   [self] {
                       if (!self) return;
                       // The run is cancelled before the dialog closes, while the bloc is still
                       // sure to be there to take the event.
                       self->bloc_->add(CancelRunner{});
                       self->closeWith(false);
                   },
               .negativeButtonText = QStringLiteral("Keep running"),
               .positiveButtonVariant = ButtonVariant::danger});
}

void RunnerDialog::reject() {
    // QDialog also comes here when the window is closed by its frame, so that path gets the same
    // question. Once closing_ is set the decision has been made, and asking again while the state
    // still says running would keep the dialog open.
    if (std::holds_alternative<RunnerRunning>(bloc_->state()) && !closing_) return requestClose();
    ContentDialog::reject();
}

// Space toggles the current row and is consumed here. With a modifier held, or with no current
// row, it goes on to the table as usual.
bool RunnerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table_->currentIndex();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && current.isValid()) {
            bloc_->add(ToggleRequestSelection{model_->idAt(current.row())});
            return true;
        }
    }
    return ContentDialog::eventFilter(watched, event);
}

// Receives the keys that the focused child did not use itself. Escape takes the same way out as
// closing, so it asks first during a run.
void RunnerDialog::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Escape) return requestClose();
    if (ctrl && event->key() == Qt::Key_R) {
        // After a run the shortcut repeats it; in other states it goes to startRun(), which does
        // nothing unless the page is configuring and can start.
        if (std::holds_alternative<RunnerCompleted>(bloc_->state()))
            runAgain();
        else
            startRun();
        return;
    }
    if (ctrl && event->key() == Qt::Key_S) {
        const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
        // The shortcut is swallowed even when nothing can be saved; savePreset() makes the
        // remaining checks.
        if (s && !s->requests.empty() && args_.mode != RunnerDialogMode::quickRun) savePreset();
        return;
    }
    ContentDialog::keyPressEvent(event);
}

// Asks for the name, then builds the preset from the state as it is after the answer and gives it
// to the save bloc. The outcome shows up later through renderSave(), not here.
void RunnerDialog::savePreset() {
    const auto* s = std::get_if<RunnerConfiguring>(&bloc_->state());
    if (!s || s->requests.empty() || !save_ || s->configProblem()) return;
    // Both are needed for the update wording, because the preset's own name is read next.
    const bool editing = args_.mode == RunnerDialogMode::edit && args_.preset;
    // Editing offers the name the preset had when the dialog opened, however often it was saved.
    if (editing) presetName_ = args_.preset->name;
    // The question runs its own event loop, so states keep changing underneath. The pointer s must
    // not be used after exec(), as the state it points into may have been replaced.
    ModalDialog<SavePresetDialog> dialog(
        SavePresetQuestion{.updating = editing,
                           .name = presetName_,
                           .description = args_.preset ? args_.preset->description : QString(),
                           .mode = s->config.mode,
                           .selectedCount = s->selectedCount()},
        this);
    dialog.exec();
    // The runner went while the question was open (its collection removed): so did the question.
    if (!dialog) return;
    // Kept even when the answer is no, so a new runner's next question offers the name typed last.
    // In edit mode the line above the question sets it back.
    presetName_ = dialog->name();
    // Anything but a clear yes ends here, including a dialog closed without an answer.
    if (dialog->answer() != true) return;
    // The configuration may have moved on while the question was open.
    s = std::get_if<RunnerConfiguring>(&bloc_->state());
    // If the dialog has left the configuring page in the meantime, there is no request list to
    // store and the save is dropped.
    if (!s) return;
    // Starts from the preset the dialog was opened with, so fields not set below keep their
    // values.
    RunnerDialogPreset preset = args_.preset.value_or(RunnerDialogPreset{});
    // Outside edit mode the id of a given preset is not carried over, so the result does not pass
    // for that existing one.
    if (args_.mode != RunnerDialogMode::edit) preset.id = 0;
    preset.name = dialog->name();
    preset.description = dialog->description();
    preset.config = s->config;
    // Rebuilt by walking the rows, which gives the ids in display order: rows 5, 2, 9 with 2 and 9
    // ticked store 2, 9.
    preset.config.selectedRequestIds.clear();
    for (const auto& r : s->requests)
        if (s->isSelected(r.id)) preset.config.selectedRequestIds.push_back(r.id);
    // The order lists every request, ticked or not, so unticked ones also return to their places
    // on the next load.
    preset.requestOrder.clear();
    for (const auto& r : s->requests) preset.requestOrder.push_back(r.id);
    preset.parallelLimit = parallelLimit();
    save_->add(SaveRunnerPreset{std::move(preset)});
}

// Called on each change of the save bloc. Warnings and failures are counters, and comparing them
// with the last values shows a notice once per new event; a second failure with the same text is
// still reported.
void RunnerDialog::renderSave() {
    const PresetSaveState now = save_->state();
    // Stores the new state and returns the earlier one in a single step, so the next call compares
    // with this one.
    const PresetSaveState before = std::exchange(shownSave_, now);
    saved_->setVisible(now.saved);
    saved_->setStyleSheet(
        QStringLiteral("color: %1;").arg(runnerColor(RunnerColorRole::success, isDarkTheme()).name()));
    if (now.warnings > before.warnings)
        displayInfoBar(this,
                       {.title = QStringLiteral("Please enter a preset name"), .severity = InfoBarSeverity::warning},
                       std::chrono::seconds(3), *services_.timers);
    if (now.failures > before.failures)
        displayInfoBar(this,
                       {.title = QStringLiteral("Failed to save preset: ") + text(now.failure),
                        .severity = InfoBarSeverity::error},
                       std::chrono::seconds(4), *services_.timers);
    // The buttons are rebuilt just when saving begins or ends, since making them anew replaces the
    // widgets and may move the focus.
    if (now.saving != before.saving) renderActions();
}

// Reacts to entering a phase and not to staying in it: running to running, as with each progress
// snapshot, returns early, while running to completed reports once.
void RunnerDialog::afterStateChange(const RunnerState& previous) {
    const RunnerState& now = bloc_->state();
    const bool completed =
        std::holds_alternative<RunnerCompleted>(now) && !std::holds_alternative<RunnerCompleted>(previous);
    const bool failed = std::holds_alternative<RunnerError>(now) && !std::holds_alternative<RunnerError>(previous);
    // A run can also end by going straight back to configuring, without results; that counts as
    // finished but not as completed.
    const bool backFromRun =
        std::holds_alternative<RunnerConfiguring>(now) && std::holds_alternative<RunnerRunning>(previous);
    if (!completed && !failed && !backFromRun) return;
    // Cancelled runs that reach the completed state are reported here too, so the receiver has to
    // look at the status in the progress.
    if (completed && args_.onRunCompleted) args_.onRunCompleted(std::get<RunnerCompleted>(now).progress);
    if (args_.preset && args_.onRunFinished) args_.onRunFinished();
}

}  // namespace tolvo
