/*
 * Shows the stored reports of a collection in a modal dialog with a title bar above a single body
 * area. Every state change of the bloc leads to render(), which puts one of four pages into the
 * body: loading, error, empty, or the list beside the chosen report. The list page is kept between
 * renders; its tiles are rebuilt each time, but the detail only when its inputs differ. Clicks do
 * not alter the widgets directly: they add events to the bloc, and the resulting state redraws the
 * page.
 */
#include "presentation/mcp/agent_readiness_report_dialog.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/mcp/readiness_report_detail_view.h"
#include "presentation/mcp/readiness_widgets.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

using namespace readiness_ui;
using Utils = ReadinessScoreUtils;

// Empties a layout for refilling. It reaches widgets placed directly in the layout, not those of
// nested layouts; the layouts cleared here hold only widgets and stretches.
void clearLayout(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            // Deletion is deferred because the click that led here may still be running inside one
            // of these widgets. Hiding takes the widget off the screen at once and lets tile() and
            // detail() tell it from its replacement.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the item, and deleting the item does not delete its widget.
        delete item;
    }
}

// A page whose content sits in its middle, 360 wide.
QWidget* centred(QWidget* parent, const QString& objectName, QVBoxLayout*& column) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    auto* outer = columnOf(page, 0);
    // Equal stretches on both sides of the row, and on both sides of inner within it, keep the
    // content in the middle at any page size.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* inner = new QWidget(page);
    inner->setFixedWidth(360);
    // Handed back to the caller to fill. Widgets created with the page as parent move under inner
    // when they are added to this column.
    column = columnOf(inner, 10);
    row->addWidget(inner);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return page;
}

// The shield in a tinted disc.
class ShieldBadge : public Themed<QWidget> {
public:
    explicit ShieldBadge(QWidget* parent) : Themed<QWidget>(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme().accentColor().normal;
        tint.setAlphaF(0.15F);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(rect());
        // The glyph is centred in the 64 pixel badge: 18 + 28 + 18. It uses the full accent
        // colour, the disc behind it only 15 percent.
        paintGlyph(p, QRectF(18, 18, 28, 28), glyph::kShield, theme().accentColor().normal);
    }
};

// One report in the list: its grade and score, its age, and while pointed at or chosen a
// delete button.
class ReportListTile : public PointerControl {
public:
    ReportListTile(const db::AgentReadinessReport& report, bool selected, const Clock& clock,
                   std::function<void()> onSelect, std::function<void()> onDelete, QWidget* parent)
        : PointerControl(parent),
          selected_(selected),
          onSelect_(std::move(onSelect)),
          background_(this),
          border_(this) {
        setObjectName(QStringLiteral("readinessReportTile%1").arg(report.id));
        const double percent = Utils::percent(report.overallScore, report.maxScore);
        const auto score = QStringLiteral("%1/%2").arg(report.overallScore).arg(report.maxScore);
        // Worked out once per tile; the age is renewed when the list is rebuilt.
        const auto age = readiness::formatTimestamp(report.createdAt, clock.now());
        // A screen reader gets score and age as one name, for instance "42/60, " followed by the
        // age.
        setAccessibleName(score + QStringLiteral(", ") + age);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* column = columnOf(this, 4);
        column->setContentsMargins(10, 8, 8, 8);
        auto* top = new QWidget(this);
        auto* line = rowOf(top, 8);
        auto* grade =
            new StatusPill(Utils::gradeLetter(percent), Utils::pillVariantForScore(percent), std::nullopt, false, top);
        grade->setObjectName(QStringLiteral("readinessTileGrade"));
        grade->setAccessibleName(Utils::gradeLetter(percent));
        line->addWidget(grade);
        line->addWidget(new Text(score, bodyStrong(), top, QStringLiteral("readinessTileScore")), 1);
        delete_ = new GlyphButton(glyph::kDelete, 14, 4, top);
        delete_->setObjectName(QStringLiteral("readinessTileDelete"));
        delete_->setAccessibleName(QStringLiteral("Delete report"));
        delete_->setToolTip(QStringLiteral("Delete report"));
        QObject::connect(delete_, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
        line->addWidget(delete_);
        column->addWidget(top);
        column->addWidget(new Text(age, caption(), this, QStringLiteral("readinessTileAge")));
        // Has to follow the creation of delete_, which restyle() dereferences. Passing true also
        // gives the button its first colour.
        restyle(true);
    }
    QAbstractButton* deleteButton() const { return delete_; }

protected:
    void hoverChanged() override { restyle(false); }
    void onThemeChanged() override { restyle(true); }
    // A tap takes the same path as activation, so both end in onSelect_.
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        if (onSelect_) onSelect_();
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A fully transparent border gets no pen at all, so an unselected tile is drawn as its
        // background alone.
        p.setPen(border_.current().alpha() ? QPen(border_.current(), 1) : QPen(Qt::NoPen));
        p.setBrush(background_.current());
        // A one pixel line is centred on its path, so the half pixel inset puts it on whole pixels
        // and keeps it inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (hasFocus()) paintFocusFrame(p, rect());
    }

private:
    // Derives all colours and the delete button's visibility from selection, hover and theme. The
    // animators only receive targets here; paintEvent() reads their current values.
    void restyle(bool themeChanged) {
        const bool dark = isDarkTheme();
        const auto accent = theme().accentColor();
        QColor hover = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8);
        // Selection wins over hover, so pointing at the chosen tile does not change its
        // background.
        background_.setTarget(selected_     ? AppColors::getTreeItemSelectedColor(dark, accent)
                              : isHovered() ? hover
                                            : QColor(Qt::transparent));
        QColor edge = accent.normal;
        edge.setAlphaF(0.35F);
        border_.setTarget(selected_ ? edge : QColor(Qt::transparent));
        delete_->setVisible(selected_ || isHovered());
        // The button's colour depends on the theme alone, so hover changes leave it untouched.
        if (themeChanged) delete_->setColor(Utils::red(dark));
    }

    // Set once in the constructor: a change of selection reaches the list as new tiles, not as an
    // update of existing ones.
    bool selected_;
    std::function<void()> onSelect_;
    GlyphButton* delete_;
    ColorAnimator background_;
    ColorAnimator border_;
};

}  // namespace

// Builds the frame, then starts the load. The dialog keeps a reference to the clock, so the clock
// must outlive it; the bloc is a child of the dialog and goes with it.
AgentReadinessReportDialog::AgentReadinessReportDialog(std::int64_t collectionId, const QString& collectionName,
                                                       std::shared_ptr<AgentReadinessRepository> repository,
                                                       const Clock& clock, QWidget* parent)
    : ContentDialog(QStringLiteral("Agent readiness \u2014 ") + collectionName, parent), clock_(clock) {
    setObjectName(QStringLiteral("agentReadinessReportDialog"));
    setAccessibleName(windowTitle());
    setBarrierDismissible(true);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    bloc_ = new AgentReadinessReportBloc(std::move(repository), this);

    // The title bar and the page fill the panel from its top to its bottom edge.
    auto* frame = new QWidget(this);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = columnOf(frame, 0);
    auto* title = new DialogTitleBar(
        windowTitle(), [this] { closeWith(false); }, nullptr, frame);
    title->setObjectName(QStringLiteral("readinessTitleBar"));
    column->addWidget(title);
    body_ = new QWidget(frame);
    body_->setObjectName(QStringLiteral("readinessBody"));
    body_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Gives the body the layout that showOnly() later fetches through body_->layout().
    columnOf(body_, 0);
    column->addWidget(body_, 1);
    setContent(frame);

    // Connected before the load event is added, so that none of its states is missed. The direct
    // render() shows the initial state, which has loading set, so the progress ring is there from
    // the start.
    connect(bloc_, &BlocBase::changed, this, [this] { render(); });
    render();
    bloc_->add(LoadReadinessReports{.collectionId = collectionId});
}

void AgentReadinessReportDialog::show(QWidget* context, std::int64_t collectionId, const QString& collectionName,
                                      std::shared_ptr<AgentReadinessRepository> repository, const Clock& clock) {
    // The dialog lives on the stack, and exec() blocks until it closes, so it is destroyed before
    // this function returns. Without a context it opens without a parent.
    ModalDialog<AgentReadinessReportDialog> dialog(collectionId, collectionName, std::move(repository), clock,
                                                   context ? context->window() : nullptr);
    dialog.exec();
}

// Replaces whatever the body shows with the given page, which the caller has already built as a
// child of body_.
void AgentReadinessReportDialog::showOnly(QWidget* page) {
    clearLayout(body_->layout());
    // These point into the page just scheduled for deletion. Clearing them makes
    // renderMasterDetail() build a new page next time, and dropping the inputs makes it build a
    // new detail as well.
    masterDetail_ = list_ = detailPane_ = nullptr;
    detailInputs_.reset();
    page_ = page;
    body_->layout()->addWidget(page);
}

void AgentReadinessReportDialog::render() {
    const auto& state = bloc_->state();
    // Tested first, because a reload keeps the earlier reports in the state while it runs.
    if (state.loading) {
        QVBoxLayout* column = nullptr;
        auto* page = centred(body_, QStringLiteral("readinessLoading"), column);
        column->addWidget(new ProgressRing(32, page), 0, Qt::AlignHCenter);
        showOnly(page);
        return;
    }
    // Has to come before the test for an empty list: a failed first load also leaves no reports,
    // and would otherwise read as "No readiness reports yet".
    if (state.error) {
        QVBoxLayout* column = nullptr;
        auto* page = centred(body_, QStringLiteral("readinessError"), column);
        column->addWidget(new Glyph(glyph::kErrorBadge, 40, fixedColor(Utils::red), page), 0, Qt::AlignHCenter);
        auto* heading =
            new Text(QStringLiteral("Could not load reports"), subtitle(), page, QStringLiteral("readinessErrorTitle"));
        heading->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
        auto* detail =
            new Paragraph(QString::fromStdString(*state.error), caption(), page, QStringLiteral("readinessErrorText"));
        detail->setAlignment(Qt::AlignCenter);
        column->addWidget(detail);
        // The event carries no collection id, since the bloc remembers the last one it was asked
        // to load.
        auto* retry = makeButton(
            QStringLiteral("Retry"), ButtonVariant::secondary, ButtonSize::medium,
            [this] { bloc_->add(RetryReadinessReports{}); }, glyph::kRefresh, page);
        retry->setObjectName(QStringLiteral("readinessRetry"));
        retry->setAccessibleName(QStringLiteral("Retry"));
        column->addWidget(retry, 0, Qt::AlignHCenter);
        showOnly(page);
        return;
    }
    // Also reached after the last report in the list has been deleted.
    if (state.reports.empty()) {
        QVBoxLayout* column = nullptr;
        auto* page = centred(body_, QStringLiteral("readinessEmpty"), column);
        column->addWidget(new ShieldBadge(page), 0, Qt::AlignHCenter);
        auto* heading = new Text(QStringLiteral("No readiness reports yet"), subtitle(), page,
                                 QStringLiteral("readinessEmptyTitle"));
        heading->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
        auto* hint = new Paragraph(
            QStringLiteral("Use the audit_agent_readiness MCP tool from Claude Code to generate a report for this "
                           "collection."),
            [](const EnhancedThemeManager& t, bool) {
                return AppTextStyles::fluentBody(t, AppTextStyles::secondaryText(t).color);
            },
            page, QStringLiteral("readinessEmptyText"));
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        showOnly(page);
        return;
    }
    renderMasterDetail(state);
}

namespace {

// The narrow list's background, a shade apart from the dialog.
class ListPanel : public Themed<QWidget> {
public:
    explicit ListPanel(QWidget* parent) : Themed<QWidget>(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), isDarkTheme() ? QColor(0x27, 0x27, 0x27) : QColor(0xF6, 0xF6, 0xF6));
    }
};

// The one pixel line between the list and the detail pane; the row layout gives it its height.
class Divider : public Themed<QWidget> {
public:
    explicit Divider(QWidget* parent) : Themed<QWidget>(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), isDarkTheme() ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE5, 0xE5, 0xE5));
    }
};

}  // namespace

// Updates the list page in place, creating it first if another page is showing. Keeping the scroll
// area means that selecting or deleting a report does not replace the whole page.
void AgentReadinessReportDialog::renderMasterDetail(const ReadinessReportState& state) {
    if (!masterDetail_) {
        auto* page = new QWidget(body_);
        page->setObjectName(QStringLiteral("readinessMasterDetail"));
        // showOnly() sets masterDetail_ to null, so the assignment has to come after it.
        showOnly(page);
        masterDetail_ = page;
        auto* row = rowOf(page, 0);
        auto* scroll = new QScrollArea(page);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setObjectName(QStringLiteral("readinessReportList"));
        scroll->setAccessibleName(QStringLiteral("Reports"));
        scroll->setFixedWidth(240);
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the panel grow with the viewport, so the tiles take its full width and the stretch
        // below them has room to act.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_ = new ListPanel(scroll);
        columnOf(list_, 4)->setContentsMargins(8, 8, 8, 8);
        scroll->setWidget(list_);
        row->addWidget(scroll);
        row->addWidget(new Divider(page));
        detailPane_ = new QWidget(page);
        detailPane_->setObjectName(QStringLiteral("readinessDetailPane"));
        columnOf(detailPane_, 0);
        row->addWidget(detailPane_, 1);
    }
    auto* listLayout = list_->layout();
    clearLayout(listLayout);
    for (const auto& report : state.reports) {
        // The handlers keep the id and a copy of the report, because the loop variable refers into
        // the bloc's state, which later events replace.
        const auto id = report.id;
        listLayout->addWidget(new ReportListTile(
            report, state.selectedId == id, clock_, [this, id] { bloc_->add(SelectReadinessReport{.reportId = id}); },
            [this, report] { confirmDelete(report); }, list_));
    }
    // addStretch() is not part of QLayout, hence the cast to the type that columnOf() made. The
    // stretch holds a short list at the top; clearLayout() removes it with the tiles, so stretches
    // do not pile up.
    static_cast<QVBoxLayout*>(listLayout)->addStretch(1);

    const auto* selected = state.selected();
    std::optional<
        std::tuple<db::AgentReadinessReport, std::vector<ReadinessTrendPoint>, std::optional<db::AgentReadinessReport>>>
        inputs;
    // The three values the detail is built from. Deleting even an unselected report changes the
    // trend points, so it rebuilds the detail; choosing the report already shown gives equal
    // inputs.
    if (selected) inputs.emplace(*selected, state.trendPoints(), state.previousOfSelected());
    // The count matters on a fresh page with nothing selected: both sides are then empty and
    // compare equal, yet the placeholder text still has to be added.
    if (inputs == detailInputs_ && detailPane_->layout()->count() > 0) return;
    detailInputs_ = inputs;
    clearLayout(detailPane_->layout());
    if (!selected) {
        auto* none = new Text(
            QStringLiteral("Select a report to view details"),
            [](const EnhancedThemeManager& t, bool) {
                return AppTextStyles::fluentBody(t, AppTextStyles::secondaryText(t).color);
            },
            detailPane_, QStringLiteral("readinessNoSelection"));
        none->setAlignment(Qt::AlignCenter);
        detailPane_->layout()->addWidget(none);
        return;
    }
    // inputs is filled exactly when selected is not null, so it can be dereferenced here.
    detail_ = new ReadinessReportDetailView(*selected, std::get<1>(*inputs), std::get<2>(*inputs), clock_, detailPane_);
    detailPane_->layout()->addWidget(detail_);
}

// Asks first, naming the report by its age. The tile does not vanish on the answer: it goes when
// the bloc has completed the deletion and emits the shorter list.
void AgentReadinessReportDialog::confirmDelete(const db::AgentReadinessReport& report) {
    const auto answer = CommonDeletionDialog::show(this, QStringLiteral("Delete readiness report"),
                                                   QStringLiteral("This report from ") +
                                                       readiness::formatTimestamp(report.createdAt, clock_.now()) +
                                                       QStringLiteral(" will be permanently deleted."));
    if (answer == true) bloc_->add(DeleteReadinessReport{.reportId = report.id});
}

QWidget* AgentReadinessReportDialog::tile(std::int64_t reportId) const {
    // The list exists only while the list page is showing.
    if (!list_) return nullptr;
    for (auto* t : list_->findChildren<QWidget*>(QStringLiteral("readinessReportTile%1").arg(reportId))) {
        // Tiles from an earlier render stay children of the list under the same object name until
        // their deferred deletion runs, so the hidden ones are skipped.
        if (!t->isHidden()) return t;
    }
    return nullptr;
}

ReadinessReportDetailView* AgentReadinessReportDialog::detail() const {
    // A replaced detail is hidden at once but destroyed later. The pointer turns null by itself on
    // destruction, and the hidden test covers the time until then.
    return detail_ && !detail_->isHidden() ? detail_.data() : nullptr;
}

}  // namespace tolvo
