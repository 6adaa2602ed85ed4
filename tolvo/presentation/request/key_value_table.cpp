#include "presentation/request/key_value_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

#include "presentation/theme/colors.h"

namespace tolvo {

KeyValueTable::KeyValueTable(VariableInputServices services, Props props, QWidget* parent)
    : Themed<QWidget>(parent), services_(services), props_(std::move(props)), layout_(new QVBoxLayout(this)) {
    setObjectName(props_.name + QStringLiteral("Table"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    layout_->addStretch(1);
    setRows({});
}

void KeyValueTable::addCells() {
    const int index = static_cast<int>(cells_.size());
    const QString n = QString::number(index);
    Cells cells;
    cells.row = new QWidget(this);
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
    QSizePolicy keepRemove = remove->sizePolicy();
    keepRemove.setRetainSizeWhenHidden(true);
    remove->setSizePolicy(keepRemove);
    line->addWidget(cells.active);
    line->addWidget(cells.key, 2);
    if (props_.withType) {
        cells.type = new QComboBox(cells.row);
        cells.type->setObjectName(props_.name + QStringLiteral("Type_") + n);
        cells.type->setAccessibleName(QStringLiteral("Type"));
        cells.type->addItems({QStringLiteral("Text"), QStringLiteral("File")});
        cells.type->setFixedWidth(90);
        QObject::connect(cells.type, &QComboBox::activated, this, [this, index](int picked) {
            if (showing_ || index >= static_cast<int>(rows_.size()) || !props_.onChanged) return;
            auto row = rows_[static_cast<std::size_t>(index)];
            row.type = picked == 1 ? "File" : "Text";
            row.value.clear();  // a text is no file path, nor the other way round
            rows_[static_cast<std::size_t>(index)] = row;
            props_.onChanged(index, row);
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
        if (showing_ || index >= static_cast<int>(rows_.size()) || !props_.onChanged) return;
        auto row = rows_[static_cast<std::size_t>(index)];
        row.active = on;
        props_.onChanged(index, row);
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
    found->value = path->toStdString();
    const int at = static_cast<int>(found - rows_.begin());
    showing_ = true;
    cells_[static_cast<std::size_t>(at)].value->setText(*path);
    showing_ = false;
    if (props_.onChanged) props_.onChanged(at, *found);
}

void KeyValueTable::edited(int index, bool isKey, const QString& text) {
    if (showing_) return;
    const bool isNewRow = index >= static_cast<int>(rows_.size());
    if (isNewRow) {
        // The empty last row: the row is made first, the text follows once it exists.
        if (!typedIntoNewRow_) {
            typedIntoNewRow_ = std::pair{index, KeyValueRow{}};
            if (props_.onAdd) props_.onAdd();
        }
        auto& typed = typedIntoNewRow_->second;
        (isKey ? typed.key : typed.value) = text.toStdString();
        return;
    }
    auto row = rows_[static_cast<std::size_t>(index)];
    (isKey ? row.key : row.value) = text.toStdString();
    rows_[static_cast<std::size_t>(index)] = row;
    if (props_.onChanged) props_.onChanged(index, row);
}

void KeyValueTable::setRows(std::vector<KeyValueRow> rows, bool replaceTyping) {
    if (typedIntoNewRow_ && typedIntoNewRow_->first < static_cast<int>(rows.size())) {
        const auto [index, typed] = *typedIntoNewRow_;
        typedIntoNewRow_.reset();
        auto& row = rows[static_cast<std::size_t>(index)];
        row.key = typed.key;
        row.value = typed.value;
        if (props_.onChanged) props_.onChanged(index, row);
    }
    rows_ = std::move(rows);
    const std::size_t wanted = rows_.size() + 1;
    while (cells_.size() < wanted) addCells();
    while (cells_.size() > wanted) {
        delete cells_.back().row;
        cells_.pop_back();
    }
    showing_ = true;
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) showRow(i, replaceTyping);
    showing_ = false;
}

void KeyValueTable::showRow(int index, bool replaceTyping) {
    const auto& cells = cells_[static_cast<std::size_t>(index)];
    const bool real = index < static_cast<int>(rows_.size());
    const bool typing = !real && typedIntoNewRow_ && typedIntoNewRow_->first == index;
    KeyValueRow row = real ? rows_[static_cast<std::size_t>(index)] : KeyValueRow{};
    if (typing) row = typedIntoNewRow_->second;
    const auto setIfDifferent = [replaceTyping](EnvironmentVariableSuggestBox* box, const std::string& text) {
        const QString q = QString::fromStdString(text);
        if (box->lineEdit()->text() == q) return;
        if (box->lineEdit()->hasFocus() && !replaceTyping) return;
        box->setText(q);
    };
    setIfDifferent(cells.key, row.key);
    setIfDifferent(cells.value, row.value);
    cells.active->setChecked(real ? row.active : true);
    cells.active->setEnabled(real);
    cells.remove->setVisible(real);
    if (cells.type) {
        cells.type->setCurrentIndex(row.type == "File" ? 1 : 0);
        cells.type->setEnabled(real);
        cells.pickFile->setVisible(real && row.type == "File");
    }
}

void KeyValueTable::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    const bool dark = isDarkTheme();
    const QColor text = pick(dark, 0xFFE0E0E0, 0xFF444444);
    for (const auto& c : cells_)
        c.remove->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 6px; }").arg(text.name()));
}

}  // namespace tolvo
