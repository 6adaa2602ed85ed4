#include "presentation/request/key_value_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"

namespace tolvo {
namespace {

bool notBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

KeyValueTable::KeyValueTable(VariableInputServices services, Props props, QWidget* parent)
    : Themed<QWidget>(parent), services_(services), props_(std::move(props)) {
    setObjectName(props_.name + QStringLiteral("Table"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!props_.title.isEmpty() || !props_.addLabel.isEmpty()) {
        auto* header = new QHBoxLayout();
        header->setContentsMargins(0, 0, 0, 0);
        title_ = new QLabel(props_.title, this);
        title_->setObjectName(props_.name + QStringLiteral("Title"));
        title_->setAccessibleName(props_.title);
        header->addWidget(title_, 1);
        if (!props_.addLabel.isEmpty()) {
            add_ = new ActionTextButton(
                props_.addLabel,
                [this] {
                    if (props_.onAdd) props_.onAdd();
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
    layout_->addStretch(1);
    scroll_->setWidget(list);
    pages_->addWidget(scroll_);
    column->addWidget(pages_, 1);
    setRows({});
    onThemeChanged();
}

bool KeyValueTable::showsEmptyState() const {
    return pages_->currentWidget() == empty_;
}

void KeyValueTable::addCells() {
    const int index = static_cast<int>(cells_.size());
    const QString n = QString::number(index);
    Cells cells;
    cells.row = new QWidget(layout_->parentWidget());
    auto* line = new QHBoxLayout(cells.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    cells.active = new QCheckBox(cells.row);
    cells.active->setObjectName(props_.name + QStringLiteral("Active_") + n);
    cells.active->setAccessibleName(QStringLiteral("Enabled"));
    cells.key = new EnvironmentVariableSuggestBox(
        services_,
        {.placeholder = props_.keyPlaceholder,
         .onChanged = [this, index](const QString& text) { edited(index, true, text); }},
        cells.row);
    cells.key->setObjectName(props_.name + QStringLiteral("Key_") + n);
    cells.key->lineEdit()->setAccessibleName(props_.keyPlaceholder);
    cells.value = new EnvironmentVariableSuggestBox(
        services_,
        {.placeholder = props_.valuePlaceholder,
         .onChanged = [this, index](const QString& text) { edited(index, false, text); }},
        cells.row);
    cells.value->setObjectName(props_.name + QStringLiteral("Value_") + n);
    cells.value->lineEdit()->setAccessibleName(props_.valuePlaceholder);
    auto* remove = new QToolButton(cells.row);
    remove->setText(QStringLiteral("✕"));
    remove->setObjectName(props_.name + QStringLiteral("Remove_") + n);
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    cells.remove = remove;
    styleRemoveButton(remove);
    line->addWidget(cells.active);
    line->addWidget(cells.key, 2);
    if (props_.withType) {
        cells.type = new QComboBox(cells.row);
        cells.type->setObjectName(props_.name + QStringLiteral("Type_") + n);
        cells.type->setAccessibleName(QStringLiteral("Type"));
        cells.type->addItems({QStringLiteral("Text"), QStringLiteral("File")});
        cells.type->setFixedWidth(90);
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
    line->addWidget(cells.remove);
    QObject::connect(cells.active, &QCheckBox::toggled, this, [this, index](bool on) {
        if (showing_ || index >= static_cast<int>(rows_.size())) return;
        auto row = rows_[static_cast<std::size_t>(index)];
        row.active = on;
        changed(index, row, false);
    });
    QObject::connect(remove, &QToolButton::clicked, this, [this, index] {
        if (index < static_cast<int>(rows_.size()) && props_.onRemove) props_.onRemove(index);
    });
    layout_->insertWidget(index, cells.row);
    cells_.push_back(cells);
}

// The path lands in the row that asked for it, wherever it moved while the dialog was open; a
// row removed meanwhile gets nothing.
void KeyValueTable::pickFileFor(int index) {
    if (picking_ || !props_.pickFile || index >= static_cast<int>(rows_.size())) return;
    const std::string id = rows_[static_cast<std::size_t>(index)].id;
    picking_ = true;
    QPointer<KeyValueTable> self(this);
    const auto path = props_.pickFile(this);
    if (!self) return;
    picking_ = false;
    if (!path) return;
    const auto found = std::ranges::find(rows_, id, &KeyValueRow::id);
    if (found == rows_.end()) return;
    KeyValueRow row = *found;
    row.value = path->toStdString();
    const int at = static_cast<int>(found - rows_.begin());
    showing_ = true;
    cells_[static_cast<std::size_t>(at)].value->setText(*path);
    showing_ = false;
    changed(at, row, false);
}

void KeyValueTable::edited(int index, bool isKey, const QString& text) {
    if (showing_ || index >= static_cast<int>(rows_.size())) return;
    auto row = rows_[static_cast<std::size_t>(index)];
    (isKey ? row.key : row.value) = text.toStdString();
    changed(index, row, isKey);
}

void KeyValueTable::changed(int index, const KeyValueRow& row, bool keyEdited) {
    rows_[static_cast<std::size_t>(index)] = row;
    if (props_.onChanged) props_.onChanged(index, row);
    growIfLast(index, row, keyEdited);
}

// The last row got content: an empty row follows it, asked for once however fast the keys come.
void KeyValueTable::growIfLast(int index, const KeyValueRow& row, bool keyEdited) {
    if (!props_.onAdd || index + 1 != static_cast<int>(rows_.size())) return;
    const bool content =
        props_.growth == KeyValueGrowth::key ? keyEdited && !row.key.empty() : notBlank(row.key) || notBlank(row.value);
    if (!content || growthAskedAt_ == rows_.size()) return;
    growthAskedAt_ = rows_.size();
    props_.onAdd();
}

void KeyValueTable::setRows(std::vector<KeyValueRow> rows, bool replaceTyping) {
    if (growthAskedAt_ && *growthAskedAt_ != rows.size()) growthAskedAt_.reset();
    const bool grew = rows.size() > rows_.size();
    rows_ = std::move(rows);
    while (cells_.size() < rows_.size()) addCells();
    while (cells_.size() > rows_.size()) {
        delete cells_.back().row;
        cells_.pop_back();
    }
    pages_->setCurrentWidget(rows_.empty() ? static_cast<QWidget*>(empty_) : scroll_);
    showing_ = true;
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) showRow(i, replaceTyping);
    showing_ = false;
    if (grew && !replaceTyping) revealLastRow();
}

void KeyValueTable::showRow(int index, bool replaceTyping) {
    const auto& cells = cells_[static_cast<std::size_t>(index)];
    const KeyValueRow& row = rows_[static_cast<std::size_t>(index)];
    const auto setIfDifferent = [replaceTyping](EnvironmentVariableSuggestBox* box, const std::string& text) {
        const QString q = QString::fromStdString(text);
        if (box->lineEdit()->text() == q) return;
        if (box->lineEdit()->hasFocus() && !replaceTyping) return;
        box->setText(q);
    };
    setIfDifferent(cells.key, row.key);
    setIfDifferent(cells.value, row.value);
    cells.active->setChecked(row.active);
    if (cells.type) {
        cells.type->setCurrentIndex(row.type == "File" ? 1 : 0);
        cells.pickFile->setVisible(row.type == "File");
    }
}

// A row added at the end comes into view once the list has its new height.
void KeyValueTable::revealLastRow() {
    QTimer::singleShot(0, this, [this] {
        if (cells_.empty()) return;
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

void KeyValueTable::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const auto& t = theme();
    for (const auto& c : cells_) styleRemoveButton(c.remove);
    if (title_) {
        const TextStyle style = AppTextStyles::fluentBodyStrong(t);
        title_->setFont(style.font());
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, style.color);
        title_->setPalette(p);
    }
}

}  // namespace tolvo
