/*
 * Shows key/value rows as a list of editable cells, with read-only lead rows above them, or an
 * empty-state page when there are neither. Edits, additions, removals and moves are reported
 * through the callbacks in props_, and the owner's list comes back through setRows, which reuses
 * the widgets by position. rows_ and cells_ run in parallel, as do leadRows_ and leadCells_, and
 * handlers find their row by the index they captured. While showing_ is set, changes made to the
 * widgets by the table itself are not reported as edits. Hover and drag state is kept by index
 * too, with negative numbers for lead rows.
 */
#include "presentation/request/key_value_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <utility>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {
namespace {

bool notBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Editable and lead rows both use these two widths for their outer columns, which keeps the key
// and value columns of the two kinds aligned.
constexpr int kControlsWidth = 72;
constexpr int kActionsWidth = 48;

// Hidden but keeping its place, so that the cells do not move under the pointer.
void keepPlace(QWidget* widget, bool shown) {
    auto policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->setVisible(shown);
}

// A read-only row's line, with a faint background when it asks for one.
class LeadRowWidget : public QWidget {
public:
    using QWidget::QWidget;
    // A default QColor is invalid, and then nothing is painted.
    QColor background;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!background.isValid()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

// A row that is no longer listed leaves the layout and the screen at once and is deleted on the
// next turn of the loop: its own press or a pointer event on it may still be under way.
void retire(QWidget* row) {
    // The fade of a row is its child and reports by index. Left running until the deferred
    // deletion, it could write its opacity into a new row made at the same index.
    for (auto* animation : row->findChildren<QAbstractAnimation*>()) animation->stop();
    row->hide();
    if (auto* parent = row->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(row);
    row->deleteLater();
}

}  // namespace

KeyValueTable::KeyValueTable(VariableInputServices services, Props props, QWidget* parent)
    : Themed<QWidget>(parent), services_(services), props_(std::move(props)) {
    setObjectName(props_.name + QStringLiteral("Table"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The header line exists only when there is a title or an add action; addHeaderWidget needs
    // it.
    if (!props_.title.isEmpty() || !props_.addLabel.isEmpty()) {
        auto* header = new QHBoxLayout();
        headerLine_ = header;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(8);
        title_ = new QLabel(props_.title, this);
        title_->setObjectName(props_.name + QStringLiteral("Title"));
        title_->setAccessibleName(props_.title);
        header->addWidget(title_);
        header->addStretch(1);
        if (!props_.addLabel.isEmpty()) {
            add_ = new ActionTextButton(
                props_.addLabel,
                [this] {
                    if (!props_.onAdd) return;
                    // The keys typed next go into the row it adds.
                    focusAfterGrowthFrom_ = rows_.size();
                    // The row count is noted before the call because the owner may call setRows
                    // from within it. With 3 rows, the first list of 4 or more then moves the
                    // focus to the last key cell.
                    props_.onAdd();
                },
                theme().accentColor().normal, this);
            add_->setObjectName(props_.name + QStringLiteral("Add"));
            add_->setAccessibleName(props_.addLabel);
            header->addWidget(add_);
        }
        column->addLayout(header);
    }
    pages_ = new QStackedWidget(this);
    empty_ = new EmptyStateView(props_.emptyIcon, props_.emptyTitle,
                                props_.emptyText.isEmpty() ? std::nullopt : std::optional<QString>(props_.emptyText),
                                pages_);
    // Where the page is short (the headers page lists the automatic headers below), the view is
    // cut at its margins rather than scrolled.
    empty_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    empty_->setObjectName(props_.name + QStringLiteral("EmptyState"));
    empty_->setAccessibleName(props_.emptyTitle);
    pages_->addWidget(empty_);
    scroll_ = new QScrollArea(pages_);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(props_.name + QStringLiteral("Rows"));
    scroll_->setAccessibleName(QStringLiteral("Rows"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll_);
    list->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(list);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    // The lead rows share one nested layout, which stays item 0 of layout_. Editable row i is
    // therefore item i + 1, and the stretch stays last and pushes the rows to the top.
    leadLayout_ = new QVBoxLayout();
    leadLayout_->setContentsMargins(0, 0, 0, 0);
    leadLayout_->setSpacing(4);
    layout_->addLayout(leadLayout_);
    layout_->addStretch(1);
    scroll_->setWidget(list);
    // The line belongs to the list but to no layout, so dragMoved can lay it over the gap between
    // two rows without moving them.
    dropLine_ = new QWidget(list);
    dropLine_->setObjectName(props_.name + QStringLiteral("DropLine"));
    dropLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropLine_->hide();
    pages_->addWidget(scroll_);
    column->addWidget(pages_, 1);
    // The empty list selects the page to show. Both calls need the widgets made above:
    // onThemeChanged styles the drop line without a check.
    setRows({});
    onThemeChanged();
}

bool KeyValueTable::showsEmptyState() const {
    return pages_->currentWidget() == empty_;
}

void KeyValueTable::addHeaderWidget(QWidget* widget) {
    // With a title, the stretch and an add action the line holds 3 items and the widget goes in at
    // 1; without the add action it holds 2 and the index is again 1.
    if (!headerLine_) return;
    // After the title and the widgets added before, ahead of the stretch and the add action.
    headerLine_->insertWidget(headerLine_->count() - (add_ ? 2 : 1), widget);
}

// The last row without a key and a value is the one new content goes into: it has no handle.
bool KeyValueTable::hasDragHandle(int index) const {
    if (!props_.onReorder || index < 0 || index >= static_cast<int>(rows_.size())) return false;
    const auto& row = rows_[static_cast<std::size_t>(index)];
    // With 3 rows, index 2 is the last and needs a key or a value to be draggable, while rows 0
    // and 1 are draggable even when blank.
    return index + 1 != static_cast<int>(rows_.size()) || !row.key.empty() || !row.value.empty();
}

// A lead cell is a TextLabel in a plain row and a TextFieldWidget otherwise, so a failed
// dynamic_cast settles the type for the static_cast. The row must be in range; it is not checked.
// The same holds for leadValueText.
QString KeyValueTable::leadKeyText(int row) const {
    const auto* w = leadCells_[static_cast<std::size_t>(row)].key;
    if (const auto* label = dynamic_cast<const TextLabel*>(w)) return label->text();
    return static_cast<const TextFieldWidget*>(w)->text();
}

QString KeyValueTable::leadValueText(int row) const {
    const auto* w = leadCells_[static_cast<std::size_t>(row)].value;
    if (const auto* label = dynamic_cast<const TextLabel*>(w)) return label->text();
    return static_cast<const TextFieldWidget*>(w)->text();
}

// Builds the widgets of one more row at the end and leaves their contents to showRow. The handlers
// capture the row's index for good, which works because cells are added and removed only at the
// end: when rows move, their data changes place and the widgets stay.
void KeyValueTable::addCells() {
    const int index = static_cast<int>(cells_.size());
    const QString n = QString::number(index);
    Cells cells;
    cells.row = new QWidget(layout_->parentWidget());
    auto* line = new QHBoxLayout(cells.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // eventFilter sees both the row and its handle: the row drives the hover, the handle the drag.
    cells.row->installEventFilter(this);
    auto* controls = new QWidget(cells.row);
    controls->setFixedWidth(kControlsWidth);
    auto* controlsLine = new QHBoxLayout(controls);
    controlsLine->setContentsMargins(4, 0, 0, 0);
    controlsLine->setSpacing(8);
    cells.grip = new GlyphView(glyph::kGripper, 16, controls);
    cells.grip->setObjectName(props_.name + QStringLiteral("Handle_") + n);
    cells.grip->setAccessibleName(QStringLiteral("Drag to reorder"));
    cells.grip->setToolTip(QStringLiteral("Drag to reorder"));
    cells.grip->setCursor(Qt::OpenHandCursor);
    cells.grip->installEventFilter(this);
    keepPlace(cells.grip, false);
    controlsLine->addWidget(cells.grip);
    cells.fade = new QVariantAnimation(cells.row);
    cells.fade->setDuration(200);
    // The opacity is written through cells_ and not to the local struct, which is only a template
    // copied into cells_ at the end of this method. The index check covers a row that has been
    // taken away.
    QObject::connect(cells.fade, &QVariantAnimation::valueChanged, this, [this, index](const QVariant& value) {
        if (index >= static_cast<int>(cells_.size())) return;
        cells_[static_cast<std::size_t>(index)].opacity = value.toDouble();
        paintGrip(index);
    });
    cells.active = new QCheckBox(controls);
    cells.active->setObjectName(props_.name + QStringLiteral("Active_") + n);
    cells.active->setAccessibleName(QStringLiteral("Enabled"));
    FocusRing::attach(cells.active, 3);
    controlsLine->addWidget(cells.active);
    controlsLine->addStretch(1);
    // Made before the key box because the box takes it as its suffix; it stays hidden until
    // showKeyMark gives it something to say.
    cells.keyMark = new GlyphView(glyph::kErrorBadge, 16, cells.row);
    cells.keyMark->setObjectName(props_.name + QStringLiteral("KeyMark_") + n);
    cells.keyMark->hide();
    cells.key = new EnvironmentVariableSuggestBox(
        services_,
        {.placeholder = props_.keyPlaceholder,
         .onChanged = [this, index](const QString& text) { edited(index, true, text); },
         .suffix = cells.keyMark},
        cells.row);
    cells.key->setObjectName(props_.name + QStringLiteral("Key_") + n);
    cells.key->lineEdit()->setAccessibleName(props_.keyPlaceholder);
    cells.value = new EnvironmentVariableSuggestBox(
        services_,
        {.placeholder = props_.valuePlaceholder,
         .onChanged = [this, index](const QString& text) { edited(index, false, text); }},
        cells.row);
    cells.value->setObjectName(props_.name + QStringLiteral("Value_") + n);
    // Only tables with this option watch the two inputs; elsewhere Tab follows the normal focus
    // chain.
    if (props_.tabAlongRows) {
        cells.key->lineEdit()->installEventFilter(this);
        cells.value->lineEdit()->installEventFilter(this);
    }
    cells.value->lineEdit()->setAccessibleName(props_.valuePlaceholder);
    auto* remove = new QToolButton(cells.row);
    remove->setText(QStringLiteral("✕"));
    remove->setObjectName(props_.name + QStringLiteral("Remove_") + n);
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    cells.remove = remove;
    styleRemoveButton(remove);
    line->addWidget(controls);
    line->addWidget(cells.key, 2);
    if (props_.withType) {
        cells.type = new QComboBox(cells.row);
        FocusRing::attach(cells.type);
        cells.type->setObjectName(props_.name + QStringLiteral("Type_") + n);
        cells.type->setAccessibleName(QStringLiteral("Type"));
        cells.type->addItems({QStringLiteral("Text"), QStringLiteral("File")});
        cells.type->setFixedWidth(90);
        // QComboBox emits activated only for a pick by the user, so the setCurrentIndex in showRow
        // does not come back here as an edit.
        QObject::connect(cells.type, &QComboBox::activated, this, [this, index](int picked) {
            if (showing_ || index >= static_cast<int>(rows_.size())) return;
            auto row = rows_[static_cast<std::size_t>(index)];
            row.type = picked == 1 ? "File" : "Text";
            row.value.clear();  // a text is no file path, nor the other way round
            changed(index, row, false);
        });
        line->addWidget(cells.type);
    }
    line->addWidget(cells.value, 3);
    if (props_.withType) {
        // Read-only: the part's media type comes with the request (an import) and goes with it.
        TextStyle grey = AppTextStyles::fluentBody(theme());
        grey.color = QColor(0xFF8A8A8A);  // readable on the light and the dark box
        cells.mediaType = new TextFieldWidget({.style = grey, .readOnly = true}, cells.row);
        cells.mediaType->setObjectName(props_.name + QStringLiteral("MediaType_") + n);
        cells.mediaType->setAccessibleName(QStringLiteral("Media type"));
        cells.mediaType->lineEdit()->setAccessibleName(QStringLiteral("Media type"));
        cells.mediaType->setToolTip(QStringLiteral("Media type of this part"));
        cells.mediaType->setFixedWidth(150);
        cells.mediaType->hide();
        QWidget::setTabOrder(cells.value->lineEdit(), cells.mediaType->lineEdit());  // read next after the value
        line->addWidget(cells.mediaType);
        auto* pick = new QToolButton(cells.row);
        pick->setText(QStringLiteral("…"));
        pick->setObjectName(props_.name + QStringLiteral("PickFile_") + n);
        pick->setAccessibleName(QStringLiteral("Choose file"));
        pick->setToolTip(QStringLiteral("Choose file"));
        pick->setAutoRaise(true);
        QObject::connect(pick, &QToolButton::clicked, this, [this, index] { pickFileFor(index); });
        cells.pickFile = pick;
        QSizePolicy keep = pick->sizePolicy();
        keep.setRetainSizeWhenHidden(true);  // the columns stay aligned across rows
        pick->setSizePolicy(keep);
        line->addWidget(pick);
    }
    auto* actions = new QWidget(cells.row);
    actions->setFixedWidth(kActionsWidth);
    auto* actionsLine = new QHBoxLayout(actions);
    actionsLine->setContentsMargins(0, 0, 0, 0);
    actionsLine->addWidget(cells.remove, 0, Qt::AlignCenter);
    line->addWidget(actions);
    // Unlike activated above, toggled also fires when showRow calls setChecked; the showing_ test
    // keeps that from being reported as a user's change.
    QObject::connect(cells.active, &QCheckBox::toggled, this, [this, index](bool on) {
        if (showing_ || index >= static_cast<int>(rows_.size())) return;
        auto row = rows_[static_cast<std::size_t>(index)];
        row.active = on;
        changed(index, row, false);
    });
    // Only asks the owner: the row and its cells stay until setRows brings a list without it.
    QObject::connect(remove, &QToolButton::clicked, this, [this, index] {
        if (index < static_cast<int>(rows_.size()) && props_.onRemove) props_.onRemove(index);
    });
    layout_->insertWidget(index + 1, cells.row);  // after the lead rows
    // Tab takes the row where it stands: after the row above it, not after the whole window.
    placeFocusChainAfter(index > 0 ? cells_.back().row : layout_->parentWidget(), cells.row);
    // The order matters on both sides: the focus chain above needs cells_.back() to be the
    // previous row, and paintGrip below looks the new row up in cells_.
    cells_.push_back(cells);
    paintGrip(index);
}

// Builds the widgets of one lead row. Whether it is plain decides the kind of its cells and cannot
// be changed afterwards, which is why setLeadRows rebuilds such rows; texts, check state and
// tooltip come from showLeadRow.
void KeyValueTable::addLeadCells(const KeyValueLeadRow& lead) {
    const QString n = QString::number(leadCells_.size());
    LeadCells cells;
    auto* row = new LeadRowWidget(layout_->parentWidget());
    cells.row = row;
    row->setObjectName(props_.name + QStringLiteral("LeadRow_") + n);
    row->installEventFilter(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, lead.plain ? 6 : 0, 0, lead.plain ? 6 : 0);
    line->setSpacing(6);
    auto* controls = new QWidget(row);
    controls->setFixedWidth(kControlsWidth);
    // The left margin set below is 28: the margin of 4, the 16 wide handle and the spacing of 8
    // that an editable row has before its check box.
    auto* controlsLine = new QHBoxLayout(controls);
    // No handle: the box stands where the other rows have theirs.
    controlsLine->setContentsMargins(4 + 16 + 8, 0, 0, 0);
    cells.active = new QCheckBox(controls);
    cells.active->setObjectName(props_.name + QStringLiteral("LeadActive_") + n);
    cells.active->setAccessibleName(QStringLiteral("Enabled"));
    cells.active->setEnabled(false);  // shown as it goes; changed where it comes from
    controlsLine->addWidget(cells.active);
    controlsLine->addStretch(1);
    line->addWidget(controls);
    const auto cell = [&](const QString& name, const QString& placeholder) -> QWidget* {
        QWidget* w = nullptr;
        if (lead.plain) {
            auto* text = new TextLabel({}, row);
            w = text;
        } else {
            TextStyle grey = AppTextStyles::fluentBody(theme());
            grey.color = QColor(0xFF8A8A8A);  // readable on the light and the dark box
            w = new TextFieldWidget({.style = grey, .placeholder = placeholder, .readOnly = true}, row);
        }
        w->setObjectName(props_.name + name + n);
        w->setAccessibleName(placeholder);
        return w;
    };
    cells.key = cell(QStringLiteral("LeadKey_"), props_.keyPlaceholder);
    cells.value = cell(QStringLiteral("LeadValue_"), props_.valuePlaceholder);
    // Plain texts start where the text of an editable cell does.
    const auto place = [&](QWidget* w, int stretch) {
        if (!lead.plain) return line->addWidget(w, stretch);
        auto* inset = new QWidget(row);
        auto* insetLine = new QHBoxLayout(inset);
        insetLine->setContentsMargins(10, 0, 10, 0);
        w->setParent(inset);
        insetLine->addWidget(w);
        line->addWidget(inset, stretch);
    };
    place(cells.key, 2);
    place(cells.value, 3);
    auto* actions = new QWidget(row);
    actions->setFixedWidth(kActionsWidth);
    auto* actionsLine = new QHBoxLayout(actions);
    actionsLine->setContentsMargins(0, 0, 0, 0);
    cells.icon = new GlyphView(lead.icon ? lead.icon : glyph::kInfo, 16, actions);
    cells.icon->setObjectName(props_.name + QStringLiteral("LeadIcon_") + n);
    actionsLine->addWidget(cells.icon, 0, Qt::AlignCenter);
    line->addWidget(actions);
    leadLayout_->addWidget(row);
    leadCells_.push_back(cells);
}

// Reuses the widgets as far as the rows keep their kind. If the plain flags go from no, no, yes to
// no, yes, yes, row 0 is kept while rows 1 and 2 are retired and built again.
void KeyValueTable::setLeadRows(std::vector<KeyValueLeadRow> rows) {
    // A row that changes between plain and field cells is made anew.
    while (!leadCells_.empty() && leadCells_.size() > rows.size()) {
        retire(leadCells_.back().row);
        leadCells_.pop_back();
    }
    // Compares with the old leadRows_, so the new rows may be stored only after this loop. The
    // loop above has already cut the cells to at most rows.size(), which keeps rows[i] in range.
    for (std::size_t i = 0; i < leadCells_.size(); ++i) {
        if (leadRows_[i].plain == rows[i].plain) continue;
        while (leadCells_.size() > i) {
            retire(leadCells_.back().row);
            leadCells_.pop_back();
        }
        break;
    }
    leadRows_ = std::move(rows);
    while (leadCells_.size() < leadRows_.size()) addLeadCells(leadRows_[leadCells_.size()]);
    showing_ = true;
    for (int i = 0; i < static_cast<int>(leadCells_.size()); ++i) showLeadRow(i);
    showing_ = false;
    // A lead row i is hovered as -i - 1, so -3 means lead row 2; when only two lead rows are left,
    // that hover is dropped.
    if (hovered_ && *hovered_ < 0 && -*hovered_ - 1 >= static_cast<int>(leadRows_.size())) hovered_.reset();
    showPage();
}

void KeyValueTable::showLeadRow(int index) {
    const auto& cells = leadCells_[static_cast<std::size_t>(index)];
    const auto& lead = leadRows_[static_cast<std::size_t>(index)];
    const auto setText = [](QWidget* w, const std::string& text) {
        const QString q = QString::fromStdString(text);
        if (auto* label = dynamic_cast<TextLabel*>(w)) {
            label->setText(q);
            label->setToolTip(q);
        } else if (auto* field = static_cast<TextFieldWidget*>(w); field->text() != q) {
            field->setText(q);
            // Puts the caret at the start so that a text longer than the cell shows its beginning.
            field->lineEdit()->setCursorPosition(0);
        }
    };
    setText(cells.key, lead.key);
    setText(cells.value, lead.value);
    cells.row->setAccessibleName(QString::fromStdString(lead.key));
    cells.active->setChecked(lead.active);
    cells.icon->setGlyph(lead.icon ? lead.icon : glyph::kInfo);
    cells.icon->setToolTip(lead.tooltip);
    cells.icon->setAccessibleName(lead.tooltip);
    // An icon shown only on hover keeps its space while hidden, so the value column does not
    // change width.
    keepPlace(cells.icon, !lead.iconOnHover || hovered_ == -index - 1);
    styleLeadRow(index);
}

void KeyValueTable::styleLeadRow(int index) {
    const auto& cells = leadCells_[static_cast<std::size_t>(index)];
    const auto& lead = leadRows_[static_cast<std::size_t>(index)];
    const auto& t = theme();
    const bool dark = isDarkTheme();
    const QColor grey = pick(dark, 0xFF9E9E9E, 0xFF6E6E6E);
    QColor faint = t.accentColor().normal;
    faint.setAlphaF(dark ? 0.14 : 0.08);
    // Only plain rows get the tint; the invalid colour of the others makes paintEvent draw
    // nothing.
    static_cast<LeadRowWidget*>(cells.row)->background = lead.plain ? faint : QColor();
    cells.row->update();
    cells.icon->setColor(lead.plain ? t.accentColor().normal : grey);
    for (QWidget* w : {cells.key, cells.value}) {
        // Text fields fail this cast and keep the grey they were created with.
        if (auto* label = dynamic_cast<TextLabel*>(w)) {
            TextStyle style = AppTextStyles::fluentBody(t);
            style.color = grey;
            label->setStyle(style);
        }
    }
}

// Marks belong to rows by position, and rows beyond the end of the list have none. The list is
// kept because setRows and onThemeChanged show the marks again.
void KeyValueTable::setKeyMarks(std::vector<KeyMark> marks) {
    keyMarks_ = std::move(marks);
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) showKeyMark(i);
}

void KeyValueTable::showKeyMark(int index) {
    const auto at = static_cast<std::size_t>(index);
    const KeyMark mark = at < keyMarks_.size() ? keyMarks_[at] : KeyMark{};
    GlyphView* view = cells_[at].keyMark;
    const bool dark = isDarkTheme();
    using Kind = KeyMark::Kind;
    switch (mark.kind) {
        case Kind::none:
            break;
        case Kind::error:
            view->setGlyph(glyph::kErrorBadge);
            view->setColor(pick(dark, 0xFFFF6B6B, 0xFFD13438));
            view->setAccessibleName(QStringLiteral("Key error"));
            break;
        case Kind::warning:
            view->setGlyph(glyph::kWarning);
            view->setColor(pick(dark, 0xFFFFB74D, 0xFFC25E00));
            view->setAccessibleName(QStringLiteral("Key warning"));
            break;
        case Kind::note:
            view->setGlyph(glyph::kInfo);
            view->setColor(theme().accentColor().normal);
            view->setAccessibleName(QStringLiteral("Key note"));
            break;
    }
    view->setToolTip(mark.text);
    // A mark needs both a kind and a text; one without a text stays hidden, since the tooltip is
    // where its message is read.
    view->setVisible(mark.kind != Kind::none && !mark.text.isEmpty());
}

// Gives 0 and up for an editable row or its handle, -1 and down for a lead row, and cells_.size()
// for any other object. With 3 editable rows, 1 is the second of them, -1 the first lead row and 3
// means not found.
int KeyValueTable::rowIndexOf(const QObject* widget) const {
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        const auto& c = cells_[static_cast<std::size_t>(i)];
        if (c.row == widget || c.grip == widget) return i;
    }
    for (int i = 0; i < static_cast<int>(leadCells_.size()); ++i)
        if (leadCells_[static_cast<std::size_t>(i)].row == widget) return -i - 1;
    return static_cast<int>(cells_.size());  // none
}

// Leaving clears the hover only if this row still holds it, so a late leave of row 1 does not undo
// the entry into row 2. setRows also reaches this through showRow to bring the handle up to date,
// so it must cope with being called when nothing changed.
void KeyValueTable::setHovered(int index, bool hovered) {
    if (hovered) {
        hovered_ = index;
    } else if (hovered_ == index) {
        hovered_.reset();
    }
    if (index < 0) {
        const int lead = -index - 1;
        if (lead < static_cast<int>(leadCells_.size()))
            keepPlace(leadCells_[static_cast<std::size_t>(lead)].icon,
                      !leadRows_[static_cast<std::size_t>(lead)].iconOnHover || hovered_ == index);
        return;
    }
    if (index >= static_cast<int>(cells_.size())) return;
    // The handle fades in while the pointer is over its row, and out when it leaves.
    auto& cells = cells_[static_cast<std::size_t>(index)];
    const bool draggable = hasDragHandle(index);
    keepPlace(cells.grip, draggable);
    const double target = draggable && (hovered_ == index || dragging_ == index) ? 1.0 : 0.0;
    const bool running = cells.fade->state() == QAbstractAnimation::Running;
    // A running fade is judged by where it is heading, a stopped one by where it stands. If the
    // pointer leaves while a fade in is at 0.4, the end value 1 differs from the target 0, and a
    // new fade runs from 0.4 down to 0 without a jump.
    if (running ? cells.fade->endValue().toDouble() == target : cells.opacity == target) return;
    cells.fade->stop();
    cells.fade->setStartValue(cells.opacity);
    cells.fade->setEndValue(target);
    cells.fade->start();
}

// The fade lives in the alpha of the handle's colour; the visibility set by keepPlace says only
// whether the row has a handle at all.
void KeyValueTable::paintGrip(int index) {
    auto& cells = cells_[static_cast<std::size_t>(index)];
    QColor color = pick(isDarkTheme(), 0xFFB0B0B0, 0xFF707070);
    color.setAlphaF(static_cast<float>(cells.opacity));
    cells.grip->setColor(color);
}

// Takes a y in the list's coordinates and returns the gap a row would be dropped into, counting
// the rows whose centre lies above it. With centres at 15, 49 and 83, a y of 60 gives 2, between
// the second and third rows; a y below them all gives 3, the end.
std::optional<int> KeyValueTable::dropIndexAt(int y) const {
    if (cells_.empty() || y < cells_.front().row->y()) return std::nullopt;  // onto the lead rows
    int index = 0;
    for (const auto& c : cells_)
        if (c.row->geometry().center().y() < y) ++index;
    return index;
}

void KeyValueTable::dragMoved(QPoint global) {
    auto* list = layout_->parentWidget();
    const auto index = dropIndexAt(list->mapFromGlobal(global).y());
    if (!index) {
        dropLine_->hide();
        return;
    }
    // The rows are 4 apart and the line is 2 high, so starting 2 above a row puts it inside the
    // gap. Above the first row of a table without lead rows that would be -2, hence the clamp to
    // 0; past the last row the line sits just under it.
    const int lineY = *index < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(*index)].row->y() - 2
                                                               : cells_.back().row->geometry().bottom() + 1;
    dropLine_->setGeometry(0, std::max(0, lineY), list->width(), 2);
    dropLine_->raise();
    dropLine_->show();
}

// Runs only with a drag under way, as dragging_ is read without a check.
void KeyValueTable::dragEnded(QPoint global) {
    dropLine_->hide();
    const int from = *dragging_;
    // Cleared before setHovered, which holds the handle opaque for as long as its row counts as
    // dragged.
    dragging_.reset();
    setHovered(from, false);
    const auto to = dropIndexAt(layout_->parentWidget()->mapFromGlobal(global).y());
    // The target is a gap counted with the dragged row still in place, so both from and from + 1
    // leave it where it is: row 1 dropped in gap 1 or 2 does not move. onReorder gets this number
    // unadjusted; row 1 dropped between rows 2 and 3 is reported as 1 and 3.
    if (!to || *to == from || *to == from + 1 || !props_.onReorder) return;
    // The rows that come back are shown whole, also in a cell that holds the keyboard: its text
    // moved with its row, nobody is typing into it.
    rowsMoved_ = true;
    props_.onReorder(from, *to);
}

// Moves the focus on from a cell that Tab was pressed in; false leaves it to the usual order.
bool KeyValueTable::tabbed(QObject* watched) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (watched == cells_[i].key->lineEdit()) {
            cells_[i].value->lineEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched == cells_[i].value->lineEdit()) {
            // From the last value Tab is left to Qt, so the focus can get out of the table; from
            // the other values it goes straight to the next key, passing over the buttons between
            // them.
            if (i + 1 >= cells_.size()) return false;
            cells_[i + 1].key->lineEdit()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

// Handles Tab in the inputs first, then hover on rows and dragging by the handle. Objects that are
// neither a row nor a handle go on to the base class, among them the inputs whose Tab was not
// taken.
bool KeyValueTable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && props_.tabAlongRows) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier) && tabbed(watched)) return true;
    }
    const int index = rowIndexOf(watched);
    if (index == static_cast<int>(cells_.size())) return Themed<QWidget>::eventFilter(watched, event);
    // The test for a negative index comes first, since lead rows have no entry in cells_.
    const bool isGrip = index >= 0 && cells_[static_cast<std::size_t>(index)].grip == watched;
    switch (event->type()) {
        case QEvent::Enter:
            if (!isGrip) setHovered(index, true);
            break;
        case QEvent::Leave:
            // During a drag the pointer leaves the row all the time; ignoring that keeps the
            // handle visible until dragEnded settles the hover.
            if (!isGrip && !dragging_) setHovered(index, false);
            break;
        case QEvent::MouseButtonPress:
            if (isGrip && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && hasDragHandle(index)) {
                dragging_ = index;
                cells_[static_cast<std::size_t>(index)].grip->setCursor(Qt::ClosedHandCursor);
                return true;
            }
            break;
        // Qt sends the moves and the release of a held button to the widget that was pressed, so
        // the handle goes on getting them when the pointer is over other rows.
        case QEvent::MouseMove:
            if (isGrip && dragging_ == index) {
                dragMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (isGrip && dragging_ == index) {
                cells_[static_cast<std::size_t>(index)].grip->setCursor(Qt::OpenHandCursor);
                dragEnded(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        default:
            break;
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

// The path lands in the row that asked for it, wherever it moved while the dialog was open; a
// row removed meanwhile gets nothing.
void KeyValueTable::pickFileFor(int index) {
    // One dialog at a time: picking_ is set while pickFile runs, and further requests are ignored
    // until it returns.
    if (picking_ || !props_.pickFile || index >= static_cast<int>(rows_.size())) return;
    // Remembers the row by its id because its index may stand for another row by the time the
    // dialog closes.
    const std::string id = rows_[static_cast<std::size_t>(index)].id;
    picking_ = true;
    QPointer<KeyValueTable> self(this);
    const auto path = props_.pickFile(this);
    // The table can be destroyed while the dialog is open, so this test has to come before any
    // member is touched again.
    if (!self) return;
    picking_ = false;
    if (!path) return;
    const auto found = std::ranges::find(rows_, id, &KeyValueRow::id);
    if (found == rows_.end()) return;
    KeyValueRow row = *found;
    row.value = path->toStdString();
    const int at = static_cast<int>(found - rows_.begin());
    // The cell is filled under showing_ so that its own change signal is not taken for typing; the
    // change is then reported once, by changed.
    showing_ = true;
    cells_[static_cast<std::size_t>(at)].value->setText(*path);
    showing_ = false;
    changed(at, row, false);
}

// Receives the text of a key or value cell, puts it in a copy of the row and passes that on; isKey
// goes along because the growth rule may depend on which cell was edited.
void KeyValueTable::edited(int index, bool isKey, const QString& text) {
    if (showing_ || index >= static_cast<int>(rows_.size())) return;
    auto row = rows_[static_cast<std::size_t>(index)];
    (isKey ? row.key : row.value) = text.toStdString();
    changed(index, row, isKey);
}

// Stores the edit, reports it, then sees whether the table needs another row. The callers pass a
// copy of the row and not a reference into rows_: onChanged may lead to setRows, which replaces
// rows_ while row is still needed by growIfLast.
void KeyValueTable::changed(int index, const KeyValueRow& row, bool keyEdited) {
    rows_[static_cast<std::size_t>(index)] = row;
    if (props_.onChanged) props_.onChanged(index, row);
    growIfLast(index, row, keyEdited);
}

// The last row got content: an empty row follows it, asked for once however fast the keys come.
void KeyValueTable::growIfLast(int index, const KeyValueRow& row, bool keyEdited) {
    if (!props_.onAdd || index + 1 != static_cast<int>(rows_.size())) return;
    // With growth by key, only an edit of the key counts and a single space is enough. Otherwise
    // an edit of any cell counts, provided the key or the value then holds something other than
    // white space.
    const bool content =
        props_.growth == KeyValueGrowth::key ? keyEdited && !row.key.empty() : notBlank(row.key) || notBlank(row.value);
    // growthAskedAt_ holds the row count at the last request. With 2 rows, typing "ab" into the
    // last key asks at "a" and not at "b"; once setRows brings 3 rows the number is cleared and
    // the new last row can ask again.
    if (!content || growthAskedAt_ == rows_.size()) return;
    // Noted before the call: if onAdd runs setRows at once, that call must find the number to
    // clear it.
    growthAskedAt_ = rows_.size();
    props_.onAdd();
}

// Takes the owner's list as the new truth, adds or retires cells at the end to match its length
// and shows every row again. Unless replaceTyping is set, the text of the cell with the keyboard
// focus is left alone.
void KeyValueTable::setRows(std::vector<KeyValueRow> rows, bool replaceTyping) {
    // The exchange stands on the left of || so that it always runs; the other way round, a true
    // replaceTyping would skip it and leave rowsMoved_ set for a later list.
    replaceTyping = std::exchange(rowsMoved_, false) || replaceTyping;
    if (growthAskedAt_ && *growthAskedAt_ != rows.size()) growthAskedAt_.reset();
    // Read before rows_ is replaced, as the old length is lost afterwards.
    const bool grew = rows.size() > rows_.size();
    rows_ = std::move(rows);
    while (cells_.size() < rows_.size()) addCells();
    while (cells_.size() > rows_.size()) {
        retire(cells_.back().row);
        cells_.pop_back();
    }
    // A drag whose row went meanwhile ends with nothing moved.
    if (dragging_ && *dragging_ >= static_cast<int>(rows_.size())) {
        dragging_.reset();
        dropLine_->hide();
    }
    if (hovered_ && *hovered_ >= static_cast<int>(rows_.size())) hovered_.reset();
    showPage();
    showing_ = true;
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) showRow(i, replaceTyping);
    showing_ = false;
    // Shows the stored marks again, so that cells just added get theirs; the argument is a copy,
    // which makes passing the member itself harmless.
    setKeyMarks(keyMarks_);
    // Only a list that grew under the user's hands scrolls to its end; one that replaces the
    // contents leaves the scroll position alone.
    if (grew && !replaceTyping) revealLastRow();
    // The wait set by the add action ends only with a longer list, so an update that comes first
    // with the same number of rows does not use it up.
    if (focusAfterGrowthFrom_ && rows_.size() > *focusAfterGrowthFrom_) {
        focusAfterGrowthFrom_.reset();
        // A cell added to the shown table is shown on the next loop turn; only then can it take the focus.
        QTimer::singleShot(0, this, [this, row = QPointer<QWidget>(cells_.back().key->lineEdit())] {
            if (row) row->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Lead rows count as content, so a table with lead rows and no editable ones shows the list.
void KeyValueTable::showPage() {
    const bool empty = rows_.empty() && leadRows_.empty();
    pages_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : scroll_);
}

void KeyValueTable::showRow(int index, bool replaceTyping) {
    const auto& cells = cells_[static_cast<std::size_t>(index)];
    const KeyValueRow& row = rows_[static_cast<std::size_t>(index)];
    const auto setIfDifferent = [replaceTyping](EnvironmentVariableSuggestBox* box, const std::string& text) {
        const QString q = QString::fromStdString(text);
        if (box->lineEdit()->text() == q) return;
        // The list may lag behind the keys, and writing an older text into the cell being typed in
        // would lose characters and move the caret. Equal texts were already skipped above, which
        // also leaves the caret in place.
        if (box->lineEdit()->hasFocus() && !replaceTyping) return;
        box->setText(q);
    };
    setIfDifferent(cells.key, row.key);
    setIfDifferent(cells.value, row.value);
    cells.active->setChecked(row.active);
    if (cells.type) {
        // Any type other than "File" is shown as "Text", and only file rows show the button that
        // picks a path.
        cells.type->setCurrentIndex(row.type == "File" ? 1 : 0);
        cells.pickFile->setVisible(row.type == "File");
        const QString mediaType = QString::fromStdString(row.mediaType);
        if (cells.mediaType->text() != mediaType) cells.mediaType->setText(mediaType);
        // The column takes room only in a table where some part has a type; there the rows stay aligned.
        const bool column =
            std::any_of(rows_.begin(), rows_.end(), [](const KeyValueRow& r) { return !r.mediaType.empty(); });
        QSizePolicy keep = cells.mediaType->sizePolicy();
        keep.setRetainSizeWhenHidden(column);
        cells.mediaType->setSizePolicy(keep);
        cells.mediaType->setVisible(!row.mediaType.empty());
    }
    // Run even when the hover is the same, because new contents can change whether the row has a
    // handle: a blank last row gains one when it gets a key or when another row follows it.
    setHovered(index, hovered_ == index);
}

// A row added at the end comes into view once the list has its new height.
void KeyValueTable::revealLastRow() {
    QTimer::singleShot(0, this, [this] {
        if (cells_.empty()) return;
        // Brings the layout and the size of the list up to date first; otherwise the scroll bar's
        // maximum could still be the one from before the row was added.
        layout_->activate();
        scroll_->widget()->adjustSize();
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    });
}

void KeyValueTable::styleRemoveButton(QAbstractButton* button) const {
    const QColor text = pick(isDarkTheme(), 0xFFE0E0E0, 0xFF444444);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 6px; }").arg(text.name()));
}

// Colours worked out from the theme are set again here for the cells that exist; cells made later
// take the current theme when they are built. The title is optional, so it is tested before use.
void KeyValueTable::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const auto& t = theme();
    for (const auto& c : cells_) styleRemoveButton(c.remove);
    for (int i = 0; i < static_cast<int>(leadCells_.size()); ++i) styleLeadRow(i);
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
        paintGrip(i);
        showKeyMark(i);
    }
    dropLine_->setStyleSheet(QStringLiteral("background: %1;").arg(t.accentColor().normal.name()));
    if (title_) {
        const TextStyle style = AppTextStyles::fluentBodyStrong(t);
        title_->setFont(style.font());
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, style.color);
        title_->setPalette(p);
    }
}

}  // namespace tolvo
