#pragma once

// Small pieces the request tab's screens share.

#include <QComboBox>
#include <QLabel>
#include <type_traits>
#include <vector>

#include "model/request_rows.h"
#include "presentation/request/key_value_table.h"

namespace tolvo {

inline QLabel* namedLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAccessibleName(text);
    return l;
}

// Shows `text` in the box: its entry when it has one, else as the edit text.
inline void setComboText(QComboBox* box, const QString& text) {
    if (box->currentText() == text) return;
    const int index = box->findText(text);
    if (index >= 0) {
        box->setCurrentIndex(index);
    } else {
        box->setEditText(text);
    }
}

// The rows of a request as a key-value table shows them.
template <class Row>
std::vector<KeyValueRow> keyValueRowsOf(const std::vector<Row>& list) {
    std::vector<KeyValueRow> out;
    out.reserve(list.size());
    for (const auto& r : list) {
        KeyValueRow row{r.id, r.key, r.value, r.active};
        if constexpr (std::is_same_v<Row, BodyFormData>) {
            row.type = r.type;
            row.mediaType = r.contentType;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// A request row with the table's cells in it.
template <class Row>
Row withKeyValueCells(Row row, const KeyValueRow& cells) {
    row.key = cells.key;
    row.value = cells.value;
    row.active = cells.active;
    if constexpr (std::is_same_v<Row, BodyFormData>) row.type = cells.type;
    return row;
}

}  // namespace tolvo
