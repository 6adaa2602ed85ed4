/*
 * Shows the variables as a table of rows and sends the user's edits to the bloc as events. The
 * bloc answers with a new state, and render matches the row widgets to it by variable id, so a row
 * survives edits and moves of its variable. A drag starts in the row's event filter, reaches the
 * editor through two callbacks and ends as a reorder event. The rows_ map owns no order of its
 * own; order_ holds the sequence, and rows() joins the two.
 */
#include "presentation/variables_editor/variables_editor_view.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QColor errorRed(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}

QColor separator(bool dark) {
    return pick(dark, 0x14FFFFFF, 0x14000000);
}

}  // namespace

// ---- A row

VariableRowWidget::VariableRowWidget(VariablesEditorBloc& bloc, const Variable& variable, QWidget* parent)
    : Themed<QWidget>(parent), bloc_(bloc), id_(variable.id), shown_(variable) {
    setObjectName(QStringLiteral("variableRow"));
    setAccessibleName(q(variable.key.empty() ? std::string("Variable") : variable.key));
    setAttribute(Qt::WA_Hover);
    auto* line = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one because paintEvent draws the
    // separator on the row's last pixel line.
    line->setContentsMargins(0, 4, 0, 5);
    line->setSpacing(8);

    auto* controls = new QWidget(this);
    controls->setFixedWidth(72);
    auto* controlsLine = new QHBoxLayout(controls);
    controlsLine->setContentsMargins(4, 0, 0, 0);
    controlsLine->setSpacing(8);
    grip_ = new GlyphView(glyph::kGripper, 16, controls);
    grip_->setObjectName(QStringLiteral("variableGrip"));
    grip_->setAccessibleName(QStringLiteral("Drag to reorder"));
    grip_->setCursor(Qt::OpenHandCursor);
    // The grip's mouse events are handled in this row's eventFilter, which needs no subclass of
    // the glyph.
    grip_->installEventFilter(this);
    controlsLine->addWidget(grip_);
    enabled_ = new CheckboxWidget({.onChanged =
                                       [this](bool on) {
                                           // An update replaces the whole variable, so each edit
                                           // starts from a copy of shown_ and changes one field of
                                           // it.
                                           auto next = shown_;
                                           next.isEnabled = on;
                                           bloc_.add(UpdateVariable{next});
                                       },
                                   .value = variable.isEnabled,
                                   .size = CheckboxSize::small},
                                  controls);
    enabled_->setObjectName(QStringLiteral("variableEnabled"));
    enabled_->setAccessibleName(QStringLiteral("Enabled"));
    controlsLine->addWidget(enabled_);
    controlsLine->addStretch(1);
    line->addWidget(controls);

    // Made before the key field, which takes it as its suffix.
    keyError_ = new GlyphView(glyph::kErrorBadge, 16, this);
    keyError_->setObjectName(QStringLiteral("variableKeyError"));
    keyError_->hide();
    key_ = new TextFieldWidget({.onChanged =
                                    [this](const QString& text) {
                                        auto next = shown_;
                                        next.key = text.toStdString();
                                        // The new text is stored in shown_ before the event is
                                        // sent, so that a following edit of another field builds
                                        // on it and does not bring back the old key.
                                        shown_.key = next.key;
                                        bloc_.add(UpdateVariable{next});
                                    },
                                .placeholder = QStringLiteral("variable_name"),
                                .suffix = keyError_},
                               this);
    key_->setObjectName(QStringLiteral("variableKey"));
    key_->setAccessibleName(QStringLiteral("Key"));
    key_->setText(q(variable.key));
    line->addWidget(key_, 2);

    value_ = new TextFieldWidget({.onChanged =
                                      [this](const QString& text) {
                                          auto next = shown_;
                                          next.value = text.toStdString();
                                          // Stored first for the same reason as the key: a later
                                          // edit copies shown_ as a whole.
                                          shown_.value = next.value;
                                          bloc_.add(UpdateVariable{next});
                                      },
                                  .placeholder = QStringLiteral("value"),
                                  // A secret's value stays hidden until its eye is pressed.
                                  .obscureText = variable.isSecret,
                                  .showVisibilityToggle = variable.isSecret},
                                 this);
    value_->setObjectName(QStringLiteral("variableValue"));
    value_->setAccessibleName(QStringLiteral("Value"));
    value_->setText(q(variable.value));
    line->addWidget(value_, 3);

    auto* actions = new QWidget(this);
    actions->setFixedWidth(48);
    auto* actionsLine = new QHBoxLayout(actions);
    actionsLine->setContentsMargins(0, 0, 0, 0);
    delete_ = new GlyphButton(glyph::kDelete, 16, 6, actions);
    delete_->setObjectName(QStringLiteral("variableDelete"));
    delete_->setAccessibleName(QStringLiteral("Delete variable"));
    delete_->setToolTip(QStringLiteral("Delete variable"));
    // Deletes by id, not by position, since the row may have been moved after this connection was
    // made.
    QObject::connect(delete_, &QAbstractButton::clicked, this, [this] { bloc_.add(DeleteVariable{id_}); });
    actionsLine->addWidget(delete_, 0, Qt::AlignCenter);
    line->addWidget(actions);

    // A new row starts with its grip and delete button hidden but their room reserved.
    setHovered(false);
    // Sets the first colours. It uses the grip, the error glyph and the delete button, so it has
    // to come after all three are made.
    onThemeChanged();
}

void VariableRowWidget::show(const Variable& variable, const std::vector<std::string>& duplicateKeys) {
    // Replaced before the fields are touched, so that an edit callback copies the variable of the
    // new state.
    shown_ = variable;
    setAccessibleName(q(variable.key.empty() ? std::string("Variable") : variable.key));
    if (key_->text() != q(variable.key)) key_->setText(q(variable.key));
    if (value_->text() != q(variable.value)) value_->setText(q(variable.value));
    // The box is changed through a copy of its props, which keeps its callback and size and
    // replaces the value alone.
    auto props = enabled_->props();
    if (props.value != variable.isEnabled) {
        props.value = variable.isEnabled;
        enabled_->setProps(props);
    }
    // Only a clash holds back saving; an invalid name is shown but saved like any other.
    const bool duplicate =
        !variable.key.empty() && std::ranges::find(duplicateKeys, variable.key) != duplicateKeys.end();
    // The clash is tested first, so a key that is both repeated and invalid shows the duplicate
    // message, the one that explains why saving is held back. An empty key gets neither message.
    if (duplicate) {
        keyError_->setToolTip(QStringLiteral("Duplicate key '%1' — resolve to enable saving").arg(q(variable.key)));
    } else if (!variable.key.empty() && !Variable::isValidKey(variable.key)) {
        keyError_->setToolTip(QStringLiteral("Invalid variable name"));
    } else {
        keyError_->setToolTip(QString());
    }
    // The tooltip doubles as the flag: the glyph shows exactly when there is a message to read.
    keyError_->setVisible(!keyError_->toolTip().isEmpty());
}

void VariableRowWidget::setHovered(bool hovered) {
    // Hidden but keeping its place, so that the fields do not move under the pointer.
    const auto keepPlace = [](QWidget* w, bool shown) {
        auto policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->setVisible(shown);
    };
    // The grip stays visible during a drag even after the pointer has left the row. Hiding it
    // would take away the widget that receives the drag's mouse events.
    keepPlace(grip_, hovered || dragging_);
    keepPlace(delete_, hovered);
}

void VariableRowWidget::enterEvent(QEnterEvent* event) {
    setHovered(true);
    Themed<QWidget>::enterEvent(event);
}

void VariableRowWidget::leaveEvent(QEvent* event) {
    setHovered(false);
    Themed<QWidget>::leaveEvent(event);
}

void VariableRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), separator(isDarkTheme()));
}

// Runs the drag from the grip's mouse events: press starts it, moves report the pointer, release
// ends it. Qt keeps sending moves and the release to the pressed widget even when the pointer is
// outside it, so the drag can cross other rows. Handled events return true and go no further; the
// rest take the base class's path.
bool VariableRowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grip_) {
        if (event->type() == QEvent::MouseButtonPress) {
            dragging_ = true;
            grip_->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragging_) {
            // Global coordinates are passed on because the grip's own mean nothing to the editor,
            // which maps them to the box that holds the rows.
            if (onDragMoved) onDragMoved(this, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragging_) {
            // Cleared before the callback, because the editor's handler calls setHovered(false),
            // and that leaves the grip visible while dragging_ is set.
            dragging_ = false;
            grip_->setCursor(Qt::OpenHandCursor);
            if (onDragEnded) onDragEnded(this, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

void VariableRowWidget::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    grip_->setColor(pick(dark, 0xFF9E9E9E, 0xFF757575));
    keyError_->setColor(errorRed(dark));
    delete_->setColor(errorRed(dark));
    update();
}

// ---- The editor

VariablesEditorView::VariablesEditorView(VariablesEditorProps props, QWidget* parent)
    : Themed<QWidget>(parent), props_(std::move(props)) {
    setObjectName(QStringLiteral("variablesEditor"));
    setAccessibleName(props_.title);
    // The bloc is a child of this view and so lives as long as it. The rows hold a reference to
    // it.
    bloc_ = new VariablesEditorBloc(props_.initial, props_.onChanged, props_.userId, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    title_ = new TextLabel(props_.title, this);
    title_->setObjectName(QStringLiteral("variablesTitle"));
    header->addWidget(title_, 1);
    add_ = new ButtonWidget({.text = QStringLiteral("Add Variable"),
                             .onPressed = [this] { bloc_->add(AddVariable{}); },
                             .variant = ButtonVariant::primary,
                             .size = ButtonSize::small,
                             .icon = glyph::kAdd},
                            this);
    add_->setObjectName(QStringLiteral("addVariable"));
    add_->setAccessibleName(QStringLiteral("Add Variable"));
    header->addWidget(add_);
    column->addLayout(header);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("variablesEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    emptyGlyph_ = new GlyphView(glyph::kBracesVariable, 40, empty_);
    emptyColumn->addWidget(emptyGlyph_, 0, Qt::AlignHCenter);
    emptyText_ = new TextLabel(props_.emptyMessage, empty_);
    emptyText_->setObjectName(QStringLiteral("variablesEmptyMessage"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyHint_ = new TextLabel(QStringLiteral("Click 'Add Variable' to get started"), empty_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setObjectName(QStringLiteral("variablesRows"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget(scroll_);
    rowsBox_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The stretch goes in before there are rows. Render inserts rows by position in front of it,
    // so it stays last and pushes a short list to the top.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rowsBox_);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    // A child of the rows' box but not part of its layout, so it can lie over the rows without
    // moving them.
    dropLine_ = new QWidget(rowsBox_);
    dropLine_->setObjectName(QStringLiteral("variablesDropLine"));
    dropLine_->hide();

    // Render touches the empty state, the scroll area and the rows' layout, so listening begins
    // once these exist. The starting state is then drawn by an explicit call.
    subscription_ = bloc_->listen([this](const VariablesLoaded& state) { render(state); });
    render(bloc_->state());
    onThemeChanged();
}

std::vector<Variable> VariablesEditorView::listFromStoredText(const std::string& text) {
    if (text.empty() || text == "[]") return {};
    // A parse failure is swallowed here, so the caller cannot tell unreadable text from an empty
    // list.
    try {
        return Variable::listFromText(text);
    } catch (const std::exception&) {
        return {};
    }
}

// Walks order_ and looks each id up in rows_. Ids without a live widget are skipped, so the result
// can be shorter than order_.
std::vector<VariableRowWidget*> VariablesEditorView::rows() const {
    std::vector<VariableRowWidget*> out;
    for (const auto& id : order_)
        if (const auto it = rows_.find(id); it != rows_.end() && it->second) out.push_back(it->second);
    return out;
}

VariableRowWidget* VariablesEditorView::row(std::size_t index) const {
    const auto all = rows();
    return index < all.size() ? all[index] : nullptr;
}

// Counts the rows whose centre lies above y, the dragged one included. With three rows 40 pixels
// high the centres are at 19, 59 and 99, so y = 70 gives 2. If row 0 is the one dragged, the bloc
// turns that 2 into final place 1.
int VariablesEditorView::dropIndexAt(int y) const {
    int index = 0;
    for (auto* r : rows())
        if (r->geometry().center().y() < y) ++index;
    return index;
}

// Brings the row widgets in line with a state: it removes rows whose id is gone, makes missing
// ones, refreshes and places each in list order, then switches between the table and the empty
// message. Widgets are reused by id because making them anew would lose the focus and caret of the
// field being typed in.
void VariablesEditorView::render(const VariablesLoaded& state) {
    const auto& list = state.variables.variables();
    const auto duplicates = state.duplicateKeys();
    // Rows of variables that are gone go; the others follow their variable; new ones are made.
    std::map<std::string, const Variable*> byId;
    for (const auto& v : list) byId[v.id] = &v;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!byId.contains(it->first)) {
            // Deleting the widget also takes it out of its layout. The erase that follows returns
            // the next valid iterator, which is why the loop header does not advance.
            delete it->second.data();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // Rebuilt from scratch with the list, so rows() follows the new order once the loop is done.
    order_.clear();
    int position = 0;
    for (const auto& v : list) {
        // Looking up a new id creates an empty pointer, so the one test below covers both a new
        // variable and a row whose widget has been destroyed.
        auto& row = rows_[v.id];
        if (!row) {
            row = new VariableRowWidget(*bloc_, v, rowsBox_);
            // The callbacks are set once, when the row is made, so they work out positions from
            // rows() at the time of the drag and capture no index.
            row->onDragMoved = [this](VariableRowWidget*, QPoint global) {
                const int y = rowsBox_->mapFromGlobal(global).y();
                const int index = dropIndexAt(y);
                const auto all = rows();
                // The line goes to the top of the row that would follow the dropped one, or to the
                // bottom of the last row when the drop is past the end.
                const int lineY = index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)]->y()
                                  : all.empty()                        ? 0
                                                                       : all.back()->geometry().bottom();
                // Two pixels high and moved up by one to straddle the border: with rows 40 high,
                // index 1 gives y = 40 and a line over pixels 39 and 40. At index 0 the result
                // would be -1, so it is held at 0.
                dropLine_->setGeometry(0, std::max(0, lineY - 1), rowsBox_->width(), 2);
                dropLine_->raise();
                dropLine_->show();
            };
            row->onDragEnded = [this](VariableRowWidget* dragged, QPoint global) {
                dropLine_->hide();
                const auto all = rows();
                const auto from = std::ranges::find(all, dragged) - all.begin();
                // Both from and to count the list with the dragged row still in it. Row 1
                // therefore stays put for to = 1, dropped above its own centre, and for to = 2,
                // dropped below it.
                const int to = dropIndexAt(rowsBox_->mapFromGlobal(global).y());
                dragged->setHovered(false);
                // Dropped where it was: nothing moved.
                if (to == from || to == from + 1) return;
                bloc_->add(ReorderVariables{static_cast<int>(from), to});
            };
        }
        // This show fills in the row's content and is not QWidget's. Each row gets the duplicates
        // on each render, because editing one key can set or clear the mark on another row.
        row->show(v, duplicates);
        // Inserting a widget that is already in the layout moves it, so this one call serves new,
        // kept and reordered rows alike.
        rowsLayout_->insertWidget(position++, row);
        order_.push_back(v.id);
    }
    empty_->setVisible(list.empty());
    scroll_->setVisible(!list.empty());
    // A new row: bring the end of the list into view.
    if (list.size() > shownCount_ && shownCount_ > 0) {
        // Put off to the next turn of the event loop, because the scroll bar's maximum does not
        // yet include the new row. The first fill and the first row added to an empty list do not
        // scroll.
        QTimer::singleShot(0, this, [this] {
            auto* bar = scroll_->verticalScrollBar();
            auto* slide = new QPropertyAnimation(bar, "value", this);
            slide->setDuration(200);
            slide->setEasingCurve(QEasingCurve::InOutCubic);
            slide->setEndValue(bar->maximum());
            // No start value is set, so the slide begins wherever the bar stands. The animation
            // deletes itself when it ends.
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    // Updated last, since the test above compares the new size with the one of the previous
    // render.
    shownCount_ = list.size();
}

// Restyles the editor's own labels, glyph and drop line; the rows recolour themselves in their own
// override.
void VariablesEditorView::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const auto& t = theme();
    title_->setStyle(AppTextStyles::fluentBodyStrong(t));
    emptyText_->setStyle(AppTextStyles::fluentBody(t));
    emptyHint_->setStyle(AppTextStyles::secondaryText(t));
    emptyGlyph_->setColor(t.accentColor().normal);
    dropLine_->setStyleSheet(QStringLiteral("background: %1;").arg(t.accentColor().normal.name()));
}

}  // namespace tolvo
