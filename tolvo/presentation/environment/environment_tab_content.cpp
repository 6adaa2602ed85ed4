/*
 * Builds the grid of one environment's variables and keeps it in step with three sources: the
 * variables state holder it creates, the workspace state that decides the user's rights, and
 * finished syncs. Control runs in a loop: a button, checkbox or drop adds an event to the holder,
 * its changed signal leads to onState(), and render() throws the old grid away and builds a new
 * one from the current state. The small widgets at the top paint cells, chips, grips and rows, and
 * report hovers and drops through callbacks. Because rows are so short-lived, whatever must
 * outlast a rebuild, such as the hovered index, lives in the tab itself.
 */
#include "presentation/environment/environment_tab_content.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

#include "core/required.h"
#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/environment/environment_variable_edit_modal.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "services/sync_keys/field_encryptor.h"

namespace tolvo {

namespace {

// Drawn from the bundled images like the named glyphs.
constexpr char32_t kGripperGlyph = 0xE76F;
constexpr char32_t kAddToGlyph = 0xECC8;
// Shared by the header and the variable rows, as GridRow fixes its own height to it.
constexpr int kRowHeight = 45;
// Stretch factors of the five columns, 12 parts in total: in a row 1200 pixels wide they give
// about 300, 200, 300, 300 and 100. Each row has its own layout, so the columns line up only while
// the header and the variable rows use the same factors.
constexpr std::array<int, 5> kFlex{3, 2, 3, 3, 1};
// Takes over from the stretch factor when a twelfth of the row is less than this, that is, in rows
// narrower than 864 pixels.
constexpr int kActionColumnMinWidth = 72;

// Translucent, so the line tints whatever lies under it. The card's border uses the same colour.
QColor dividerColor(bool dark) {
    return dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 24);
}
QColor dimmedColor(bool dark) {
    return dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x8A, 0x8A, 0x8A);
}

// One line of text in a cell, cut with an ellipsis; optionally in italics.
class CellText : public Themed<QWidget> {
public:
    CellText(QString text, bool dimmed, bool italic, bool strong, QWidget* parent)
        : Themed<QWidget>(parent), text_(std::move(text)), dimmed_(dimmed), italic_(italic), strong_(strong) {
        // Screen readers get the full text even when the painted one is cut.
        setAccessibleName(text_);
        // Lets a column shrink below the width of its text; without a small minimum, long values
        // could not give way to the ellipsis.
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QString text() const { return text_; }
    bool isItalic() const { return italic_; }
    // The whole text: its cell is left-aligned, so it gives what fits and the rest is elided.
    QSize sizeHint() const override { return QSize(QFontMetrics(cellFont()).horizontalAdvance(text_) + 2, 20); }

protected:
    // Used for both measuring and painting, so that the width asked for in sizeHint() fits the
    // glyphs drawn, bold or italic included.
    QFont cellFont() const {
        const auto style = strong_ ? AppTextStyles::fluentBodyStrong(theme()) : AppTextStyles::fluentBody(theme());
        QFont font = style.font(this->font());
        font.setItalic(italic_);
        return font;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        auto style = strong_ ? AppTextStyles::fluentBodyStrong(theme()) : AppTextStyles::fluentBody(theme());
        if (dimmed_) style.color = dimmedColor(isDarkTheme());
        const QFont font = cellFont();
        p.setFont(font);
        p.setPen(style.color);
        // Elided at paint time against the present width, so a resized column shows more or less
        // of the text without any stored state.
        const auto shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    bool dimmed_, italic_, strong_;
};

// The stored type text on a tinted chip: amber for "secret", green for anything else.
class TypeChip : public Themed<QWidget> {
public:
    TypeChip(QString type, QWidget* parent) : Themed<QWidget>(parent), type_(std::move(type)) {
        setAccessibleName(type_);
        // Keeps the chip at its size hint; otherwise the cell's layout could stretch the tinted
        // background beyond the text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QColor color() const {
        // The comparison is exact and case-sensitive, as it is in displayedValue(), so a chip is
        // amber for the same type whose values are masked.
        if (type_ == QStringLiteral("secret"))
            return isDarkTheme() ? QColor(0xFF, 0xB9, 0x00) : QColor(0xB3, 0x6B, 0x00);
        return isDarkTheme() ? QColor(0x6C, 0xCB, 0x5F) : QColor(0x10, 0x7C, 0x10);
    }
    QSize sizeHint() const override {
        const auto style = AppTextStyles::fluentCaption(theme());
        // The 14 extra pixels leave 7 on each side of the centred text: a type measuring 30.6
        // pixels is cut to 30 and gives a chip 44 wide.
        return QSize(static_cast<int>(style.measure(type_).width()) + 14, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        auto tint = color();
        // Only this copy is made faint for the background; the text below asks color() again and
        // so stays fully opaque.
        tint.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        AppTextStyles::fluentCaption(theme(), color()).paint(p, QRectF(rect()), type_, Qt::AlignCenter, false);
    }

private:
    QString type_;
};

// The drag grip of a row: pressed, then released over another row, it moves its row there.
class GripHandle : public Themed<QWidget> {
public:
    GripHandle(bool enabled, std::function<void(QPoint)> onDrop, QWidget* parent)
        : Themed<QWidget>(parent), enabled_(enabled), onDrop_(std::move(onDrop)) {
        setFixedSize(18, 24);
        setAccessibleName(QStringLiteral("Drag to reorder"));
        if (enabled_) setCursor(Qt::OpenHandCursor);
    }
    void setOpaque(bool opaque) {
        opaque_ = opaque;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opaque_ ? 1.0 : 0.35);
        const auto pix = glyphPixmap(kGripperGlyph, 16, dimmedColor(isDarkTheme()), devicePixelRatioF());
        // Centres the 16-pixel glyph in the fixed 18 by 24 grip: (18 - 16) / 2 = 1 across and (24
        // - 16) / 2 = 4 down.
        p.drawPixmap(QPointF(1, 4), pix);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // An ignored press goes on to the parent widget. An accepted one makes Qt send the later
        // release to this grip, even when the pointer is over another row by then, and the whole
        // drag rests on that.
        if (!enabled_ || e->button() != Qt::LeftButton) return e->ignore();
        pressed_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release counts only after a press that this grip accepted, so a disabled grip, whose
        // presses are ignored, reports no drop.
        if (!pressed_) return e->ignore();
        pressed_ = false;
        setCursor(Qt::OpenHandCursor);
        // Sent in global coordinates, since the receiver has to compare the point with other rows.
        // The grip's own state is put back before this call because a drop can lead to a rebuild
        // of the grid.
        if (onDrop_) onDrop_(mapToGlobal(e->position().toPoint()));
    }

private:
    bool enabled_;
    bool opaque_ = false;
    bool pressed_ = false;
    std::function<void(QPoint)> onDrop_;
};

// A row of the grid: the cells of one variable with thin dividers between them.
class GridRow : public Themed<QWidget> {
public:
    GridRow(bool header, bool divider, QWidget* parent) : Themed<QWidget>(parent), header_(header), divider_(divider) {
        setFixedHeight(kRowHeight);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Needed for the HoverEnter and HoverLeave events that event() passes to onHover.
        setAttribute(Qt::WA_Hover, true);
    }
    // Appends a cell on the right, so callers must add the columns in order. The cast holds
    // because the constructor installs a QHBoxLayout. The returned cell has an empty layout of its
    // own, to which the caller adds the content.
    QWidget* addCell(int flex, int leftInset, bool lastCell) {
        auto* cell = new QWidget(this);
        auto* l = new QHBoxLayout(cell);
        l->setContentsMargins(leftInset, 0, 6, 0);
        l->setSpacing(6);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        static_cast<QHBoxLayout*>(layout())->addWidget(cell, flex);
        // The action column keeps room for its title whole in a narrow window, in every row alike.
        if (lastCell) cell->setMinimumWidth(kActionColumnMinWidth);
        // Cells kept here get a divider at their right edge; the last one is left out because the
        // row ends there.
        if (!lastCell) cells_.push_back(cell);
        return cell;
    }
    std::function<void(bool)> onHover;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto line = dividerColor(isDarkTheme());
        if (header_) p.fillRect(rect(), isDarkTheme() ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 6));
        // The line takes the last pixel column inside the cell: a cell at x 0 that is 300 wide has
        // it at x 299. The cell's right margin of 6 keeps its content off the line.
        for (auto* c : cells_) p.fillRect(QRect(c->geometry().right(), 0, 1, height()), line);
        if (divider_) p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
    bool event(QEvent* e) override {
        // The callback only observes: the event still goes to the base class, which does its usual
        // hover handling.
        if (onHover && e->type() == QEvent::HoverEnter) onHover(true);
        if (onHover && e->type() == QEvent::HoverLeave) onHover(false);
        return Themed<QWidget>::event(e);
    }

private:
    bool header_;
    bool divider_;
    std::vector<QWidget*> cells_;
};

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The order of the tests matters: a secret that is empty or holds a decryption placeholder shows
// the dash, not bullets, so users can tell that there is no value to use. The bullets are a fixed
// eight and so do not give away the secret's length.
QString EnvironmentTabContent::displayedValue(const EnvironmentVariableModel& variable, const std::string& value) {
    if (value.empty() || FieldEncryptor::isDecryptionPlaceholder(value)) return QStringLiteral("—");
    if (variable.type == "secret") return QStringLiteral("••••••••");
    return q(value);
}

// Checks the two pointers it is about to dereference, then creates the variables holder,
// subscribes to syncs, builds the fixed frame and connects the signals. The grid itself is left to
// render(), reached through the closing onThemeChanged().
EnvironmentTabContent::EnvironmentTabContent(std::int64_t environmentId, EnvironmentTabDependencies deps,
                                             QWidget* parent)
    : Themed<QWidget>(parent), environmentId_(environmentId), deps_(std::move(deps)) {
    requireDependency(deps_.environments, "EnvironmentTabContent", "the environment list state holder");
    requireDependency(deps_.workspace, "EnvironmentTabContent", "the current workspace state holder");
    setObjectName(QStringLiteral("environmentTabContent"));
    setAccessibleName(QStringLiteral("Environment Variables"));

    // The workspace id is read once, here, and is 0 when no workspace is current.
    bloc_ = std::make_unique<EnvironmentVarBloc>(EnvironmentVarBlocDependencies{
        .environmentId = environmentId_,
        .workspaceId = deps_.environments->currentWorkspaceId().value_or(0),
        .offline = deps_.offline,
        .environments = deps_.repository,
        .sync = deps_.syncRepository,
        .events = deps_.events,
        .timers = deps_.timers,
    });
    // Asks for a load only if the holder starts out in the loading state; if it already has
    // another state, that one is shown as it is.
    if (std::holds_alternative<EnvironmentVarLoadInProgress>(bloc_->state()))
        bloc_->add(LoadVariablesOfEnvironment{environmentId_});
    if (deps_.sync) {
        // A sync that changed anything in the workspace this sync serves reloads the grid.
        syncStates_ = deps_.sync->listen([this](const EnvironmentSyncState& state) {
            const auto* synced = std::get_if<EnvironmentSyncedState>(&state);
            // Passes over other sync states, a result for a workspace other than the one the sync
            // holder now serves, and a sync without changes, which would rebuild the grid for
            // nothing.
            if (!synced || synced->workspaceId != deps_.sync->currentWorkspaceId() || !synced->hasChanges()) return;
            // Comes before the load, so that the load does not find the variables cached before
            // the sync.
            deps_.repository->clearVariableCache(environmentId_);
            bloc_->add(LoadVariablesOfEnvironment{environmentId_});
        });
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("environmentTabScroll"));
    // Makes the page follow the width of the viewport, so the columns share the visible space.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls, which the area scrolls into view
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("environmentTabPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    auto* icon = new GlyphView(glyph::kGlobe, 20, page);
    icon->setObjectName(QStringLiteral("environmentTabIcon"));
    icon->setColor(theme().accentColor().normal);
    title->addWidget(icon);
    auto* heading = new TextLabel(QStringLiteral("Environment Variables"), page);
    heading->setObjectName(QStringLiteral("environmentTabTitle"));
    heading->setAccessibleName(heading->text());
    heading->setStyle(AppTextStyles::fluentSubtitle(theme()));
    title->addWidget(heading, 1);
    badge_ = new ViewOnlyBadge(QStringLiteral("Local Only"), page);
    badge_->setObjectName(QStringLiteral("environmentTabLocalOnly"));
    title->addWidget(badge_);
    // Passing no variable to the editor means adding one. Whether the button is enabled is set in
    // render(), as it depends on the user's role.
    addButton_ = new ButtonWidget({.text = QStringLiteral("Add Variable"),
                                   .onPressed = [this] { openEditor(std::nullopt); },
                                   .variant = ButtonVariant::primary,
                                   .size = ButtonSize::small,
                                   .icon = kAddToGlyph},
                                  page);
    addButton_->setObjectName(QStringLiteral("environmentAddVariable"));
    addButton_->setAccessibleName(QStringLiteral("Add Variable"));
    title->addWidget(addButton_);
    column->addLayout(title);

    card_ = new QWidget(page);
    card_->setObjectName(QStringLiteral("environmentVariablesCard"));
    // Has the card paint the stylesheet border that onThemeChanged() sets.
    card_->setAttribute(Qt::WA_StyledBackground, true);
    cardLayout_ = new QVBoxLayout(card_);
    // One pixel on each side, the width of the border, so the grid does not cover it.
    cardLayout_->setContentsMargins(1, 1, 1, 1);
    cardLayout_->setSpacing(0);
    column->addWidget(card_);
    // Takes up the spare height, so a short grid stays at the top and is not stretched.
    column->addStretch(1);
    scroll_->setWidget(page);

    // Connected once the badge, button and card exist, since render() uses them. A state reached
    // earlier still shows, because render() reads the holder's current state and not a signal's
    // argument.
    connect(bloc_.get(), &BlocBase::changed, this, [this] { onState(bloc_->state()); });
    // A change of role or workspace can turn editing on or off without any change to the
    // variables.
    connect(deps_.workspace, &BlocBase::changed, this, [this] { render(); });
    // Called by hand for the first border and the first grid; without it the card would stay empty
    // until something changed.
    onThemeChanged();
}

EnvironmentTabContent::~EnvironmentTabContent() {
    // The subscription goes first, because its callback uses bloc_ and must not run once the
    // holder is being closed.
    syncStates_ = {};
    bloc_->close();
}

// One permission, that of creating, governs adding, reordering, deleting and visibility alike. It
// is worked out from the workspace state at each call, so nothing stored can go stale.
bool EnvironmentTabContent::canEdit() const {
    return PermissionHelper::canCreate(deps_.workspace->state());
}

// The pointers are good only until the next render(), which deletes the widgets.
std::vector<QWidget*> EnvironmentTabContent::rows() const {
    return rows_;
}

// Suggestions are refreshed only after a successful operation, and only if this environment is the
// active one. Both kinds of error show a message, and the grid is rendered in any case.
void EnvironmentTabContent::onState(const EnvironmentVarState& state) {
    if (std::holds_alternative<VariableOperationSuccess>(state) && deps_.suggestions &&
        deps_.environments->activeEnvironmentId() == environmentId_)
        deps_.suggestions->add(LoadEnvironmentVariables{environmentId_});
    if (const auto* error = std::get_if<VariableOperationError>(&state)) showErrorToast(q(error->message));
    if (const auto* failure = std::get_if<EnvironmentVarLoadFailure>(&state)) showErrorToast(q(failure->message));
    render();
}

void EnvironmentTabContent::showErrorToast(const QString& message) {
    auto* bar = displayInfoBar(this,
                               {.title = message,
                                .severity = InfoBarSeverity::error,
                                .content = std::nullopt,
                                .closable = true,
                                .closeGlyph = glyph::kClose},
                               std::chrono::seconds(3), deps_.timers ? *deps_.timers : TimerFactory::system());
    // There may be no bar to name, so the result is tested first.
    if (bar) bar->setObjectName(QStringLiteral("environmentTabError"));
}

// Safe to call at any time after construction: it takes nothing from the previous grid but the
// name of the focused control.
void EnvironmentTabContent::render() {
    const bool edit = canEdit();
    badge_->setVisible(!edit);
    auto props = addButton_->props();
    props.isDisabled = !edit;
    addButton_->setProps(props);
    addButton_->setToolTip(edit ? QStringLiteral("Add a new environment variable")
                                : QStringLiteral("Viewers cannot add environment variables"));

    // The grid is built anew: the keyboard goes back to the control it was on, by name (to "Add
    // Variable" when that control went with its row).
    QWidget* focus = QApplication::focusWidget();
    // The name must be read before the delete below, which destroys the control. On the first call
    // there is no grid yet, so the name is empty.
    const QString focused = cardBody_ && cardBody_->isAncestorOf(focus) ? focus->objectName() : QString();
    // Deletes the rows along with their parent, so the raw pointers in rows_ are dropped in the
    // next step.
    delete cardBody_;
    rows_.clear();
    cardBody_ = new QWidget(card_);
    cardBody_->setObjectName(QStringLiteral("environmentVariablesGrid"));
    auto* body = new QVBoxLayout(cardBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    cardLayout_->addWidget(cardBody_);

    const auto& state = bloc_->state();
    if (std::holds_alternative<EnvironmentVarLoadInProgress>(state)) {
        auto* skeleton = new EnvironmentTabSkeleton(cardBody_);
        skeleton->setObjectName(QStringLiteral("environmentTabSkeleton"));
        body->addWidget(skeleton);
        return;
    }
    const auto* variables = variablesOf(state);
    if (!variables) {
        // The state carries no list, for example nothing to show after a failure, so the grid
        // collapses to nothing.
        cardBody_->setFixedHeight(0);
        return;
    }
    body->addWidget(buildHeaderRow(cardBody_));
    if (variables->empty()) {
        body->addWidget(buildEmptyState(cardBody_));
        if (!focused.isEmpty() && addButton_->isEnabled()) addButton_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Ids of variables whose deletion is under way; their rows are faded and take no mouse input.
    const auto deleting = deletingIdsOf(state);
    for (std::size_t i = 0; i < variables->size(); ++i) {
        const auto& v = (*variables)[i];
        // The last row gets no bottom divider, as the card's border already closes the grid there.
        auto* row = buildRow(v, static_cast<int>(i), deleting.contains(v.id), i + 1 == variables->size(), cardBody_);
        rows_.push_back(row);
        body->addWidget(row);
    }
    if (focused.isEmpty()) return;
    // Works because names are made from the variable's key: focus on "variableEdit_HOST" finds the
    // same button after HOST has moved to another row, while a renamed key is not found and focus
    // goes to the add button.
    auto* again = cardBody_->findChild<QWidget*>(focused);
    if (again && again->focusPolicy() != Qt::NoFocus)
        again->setFocus(Qt::OtherFocusReason);
    else if (addButton_->isEnabled())
        addButton_->setFocus(Qt::OtherFocusReason);
}

QWidget* EnvironmentTabContent::buildHeaderRow(QWidget* parent) {
    auto* row = new GridRow(true, true, parent);
    row->setObjectName(QStringLiteral("environmentGridHeader"));
    const std::array<QString, 5> titles{QStringLiteral("Variable"), QStringLiteral("Type"),
                                        QStringLiteral("Initial Value"), QStringLiteral("Current Value"),
                                        QStringLiteral("Action")};
    for (int i = 0; i < 5; ++i) {
        // The first title starts at 30 to line up with what follows the grip in the rows below:
        // inset 6, grip 18 and spacing 6.
        auto* cell = row->addCell(kFlex[i], i == 0 ? 30 : 6, i == 4);
        auto* text = new CellText(titles[i], false, false, true, cell);
        text->setObjectName(QStringLiteral("environmentGridTitle_") + titles[i]);
        cell->layout()->addWidget(text);
    }
    return row;
}

// Grip and hover callbacks hold the row's position, which stays right because a new list means new
// rows. Callbacks that change a variable hold its id instead, which does not depend on order.
QWidget* EnvironmentTabContent::buildRow(const EnvironmentVariableModel& v, int index, bool deleting, bool last,
                                         QWidget* parent) {
    const bool edit = canEdit();
    const auto key = q(v.variableKey);
    auto* row = new GridRow(false, !last, parent);
    row->setObjectName(QStringLiteral("variableRow_") + key);
    row->setAccessibleName(key);

    auto* variableCell = row->addCell(kFlex[0], 6, false);
    auto* grip = new GripHandle(
        edit && !deleting,
        [this, index](QPoint global) {
            // Looks through the rows on screen at the moment of the drop. A release on the dragged
            // row itself or outside every row changes nothing.
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const auto local = rows_[i]->mapFromGlobal(global);
                if (!rows_[i]->rect().contains(local) || static_cast<int>(i) == index) continue;
                // The list reports the drop position counted before the dragged row is taken out.
                const int target = static_cast<int>(i);
                // With row 1 released over row 3, the target lies further down and 4 is passed;
                // with row 3 released over row 1, it is 1.
                dropRow(index, target > index ? target + 1 : target);
                return;
            }
        },
        variableCell);
    grip->setObjectName(QStringLiteral("variableGrip_") + key);
    // A rebuild under a resting pointer keeps the grip of the hovered row bright.
    grip->setOpaque(hoveredIndex_ == index);
    variableCell->layout()->addWidget(grip);
    row->onHover = [this, index, grip](bool inside) {
        hoveredIndex_ = inside ? std::optional(index) : std::nullopt;
        grip->setOpaque(inside);
    };
    if (v.visible.has_value()) {
        // Variables without a visibility setting get no checkbox. For viewers it is disabled and
        // has no callback, but still shows the value.
        auto* box = new CheckboxWidget({.onChanged = edit ? std::function<void(bool)>([this, id = v.id](bool visible) {
                                            bloc_->add(UpdateVariableVisibility{id, environmentId_, visible});
                                        })
                                                          : std::function<void(bool)>(),
                                        .value = *v.visible,
                                        .size = CheckboxSize::small,
                                        .isDisabled = !edit},
                                       variableCell);
        box->setObjectName(QStringLiteral("variableVisible_") + key);
        box->setAccessibleName(QStringLiteral("Visible ") + key);
        variableCell->layout()->addWidget(box);
    }
    auto* keyText = new CellText(key.isEmpty() ? QStringLiteral("—") : key, key.isEmpty(), false, false, variableCell);
    keyText->setObjectName(QStringLiteral("variableKey_") + key);
    variableCell->layout()->addWidget(keyText);

    auto* typeCell = row->addCell(kFlex[1], 6, false);
    auto* chip = new TypeChip(q(v.type), typeCell);
    chip->setObjectName(QStringLiteral("variableType_") + key);
    typeCell->layout()->addWidget(chip);

    const auto initialShown = displayedValue(v, v.initialValue);
    auto* initialCell = row->addCell(kFlex[2], 6, false);
    // The dash from displayedValue() doubles as the sign of a missing value, which is dimmed.
    auto* initial = new CellText(initialShown, initialShown == QStringLiteral("—"), false, false, initialCell);
    initial->setObjectName(QStringLiteral("variableInitial_") + key);
    initialCell->layout()->addWidget(initial);

    const auto currentShown = displayedValue(v, v.currentValue);
    // A current value that is set appears in italics, which tells it from the initial one; a
    // missing one is an upright, dimmed dash.
    const bool currentSet = currentShown != QStringLiteral("—");
    auto* currentCell = row->addCell(kFlex[3], 6, false);
    auto* current = new CellText(currentShown, !currentSet, currentSet, false, currentCell);
    current->setObjectName(QStringLiteral("variableCurrent_") + key);
    currentCell->layout()->addWidget(current);

    auto* actionCell = row->addCell(kFlex[4], 6, true);
    // Made for viewers too, unlike the delete button; the editor is handed the workspace state as
    // well.
    auto* editButton = new GlyphButton(glyph::kEdit, 14, 4, actionCell);
    editButton->setObjectName(QStringLiteral("variableEdit_") + key);
    editButton->setAccessibleName(QStringLiteral("Edit ") + key);
    editButton->setToolTip(QStringLiteral("Edit ") + key);
    editButton->setColor(theme().accentColor().normal);
    // Copies the variable, because v refers to an element of the state's list, which may be
    // replaced before the click.
    connect(editButton, &QAbstractButton::clicked, this, [this, v] { openEditor(v); });
    actionCell->layout()->addWidget(editButton);
    if (edit) {
        // The ring takes the place of the delete button, so a second deletion cannot be started
        // from the row.
        if (deleting) {
            auto* ring = new ProgressRing(16, actionCell);
            ring->setObjectName(QStringLiteral("variableDeleting_") + key);
            ring->setAccessibleName(QStringLiteral("Deleting ") + key);
            actionCell->layout()->addWidget(ring);
        } else {
            auto* del = new GlyphButton(glyph::kDelete, 14, 4, actionCell);
            del->setObjectName(QStringLiteral("variableDelete_") + key);
            del->setAccessibleName(QStringLiteral("Delete ") + key);
            del->setToolTip(QStringLiteral("Delete ") + key);
            del->setColor(QColor(0xD1, 0x34, 0x38));
            connect(del, &QAbstractButton::clicked, this, [this, id = v.id] {
                bloc_->add(DeleteVariableServerFirst{id, environmentId_});
            });
            actionCell->layout()->addWidget(del);
        }
    }
    if (deleting) {
        // An effect on the row also covers its child widgets, so the whole row fades at once. The
        // row takes ownership of it.
        auto* faded = new QGraphicsOpacityEffect(row);
        faded->setOpacity(0.5);
        row->setGraphicsEffect(faded);
        row->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    return row;
}

QWidget* EnvironmentTabContent::buildEmptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("environmentVariablesEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 28, 16, 28);
    column->setSpacing(6);
    auto* icon = new GlyphView(glyph::kGlobe, 24, box);
    icon->setColor(QColor(0x9D, 0x9D, 0x9D));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("No variables defined"), box);
    title->setObjectName(QStringLiteral("environmentVariablesEmptyTitle"));
    title->setAccessibleName(title->text());
    title->setStyle(AppTextStyles::fluentBody(theme()));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto hintColor = AppTextStyles::fluentCaption(theme()).color;
    hintColor.setAlphaF(0.7);
    // Quotes the caption of the add button, so the two texts must change together.
    auto* hint = new TextLabel(QStringLiteral("Use \"Add Variable\" button above to create one"), box);
    hint->setObjectName(QStringLiteral("environmentVariablesEmptyHint"));
    hint->setAccessibleName(hint->text());
    hint->setStyle(AppTextStyles::fluentCaption(theme(), hintColor));
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    return box;
}

// newIndex counts positions before the dragged row is taken out, so moving down ends one lower:
// dropRow(1, 4) leaves the row at 3, while dropRow(3, 1) leaves it at 1. The hovered index is set
// before the event, so the rebuild that follows brightens the grip where the row lands.
void EnvironmentTabContent::dropRow(int oldIndex, int newIndex) {
    hoveredIndex_ = newIndex > oldIndex ? newIndex - 1 : newIndex;
    bloc_->add(ReorderEnvironmentVariables{oldIndex, newIndex});
}

void EnvironmentTabContent::openEditor(std::optional<EnvironmentVariableModel> variable) {
    // The modal works on this tab's own holder, so what it saves comes back through onState() like
    // any other change.
    EnvironmentVariableEditModal::show(this, *bloc_, *deps_.workspace, environmentId_, std::move(variable));
}

void EnvironmentTabContent::onThemeChanged() {
    // The format with alpha is needed, as the plain name would drop it and give a solid line: the
    // light divider, alpha 24, becomes #18000000.
    const auto border = dividerColor(isDarkTheme()).name(QColor::HexArgb);
    // The selector names the card, so the border does not spread to the widgets inside it; it must
    // match the object name set in the constructor.
    card_->setStyleSheet(
        QStringLiteral("#environmentVariablesCard { border: 1px solid %1; border-radius: 8px; }").arg(border));
    // Rows take some colours when they are built, such as the accent of the edit button, so a new
    // theme needs new rows.
    render();
}

}  // namespace tolvo
