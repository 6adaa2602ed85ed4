#pragma once

#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/common/environment_variable_suggest_box.h"
#include "presentation/theme/themed.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;

namespace tolvo {

// One row as a key-value table shows it.
struct KeyValueRow {
    std::string id;
    std::string key;
    std::string value;
    bool active = true;
    std::string type = "Text";  // form-data rows: "Text" or "File"
    bool operator==(const KeyValueRow&) const = default;
};

// A table of key-value rows (params, headers, form rows): an enabled box, a key and a value
// cell with variable suggestions, and a remove button per row, then one empty row that becomes a
// real row when something is typed into it. It shows the rows it is given and reports edits;
// a cell's text changes only when it differs from the row.
class KeyValueTable : public Themed<QWidget> {
public:
    struct Props {
        QString name;  // object names of the cells: "<name>Key_<row>" and so on
        QString keyPlaceholder = QStringLiteral("Key");
        QString valuePlaceholder = QStringLiteral("Value");
        std::function<void()> onAdd{};
        std::function<void(int index, const KeyValueRow& row)> onChanged{};
        std::function<void(int index)> onRemove{};
        // Form-data rows: a "Text"/"File" column, and for a file row a button that picks the
        // file (the path chosen, none when cancelled).
        bool withType = false;
        std::function<std::optional<QString>(QWidget* context)> pickFile{};
    };

    KeyValueTable(VariableInputServices services, Props props, QWidget* parent = nullptr);

    // `replaceTyping`: the rows come from outside the editors (a sync, an undo), so even the
    // cell being typed in takes them; otherwise a focused cell keeps its text, as its own
    // edit may still be on its way to the state.
    void setRows(std::vector<KeyValueRow> rows, bool replaceTyping = false);
    const std::vector<KeyValueRow>& rows() const { return rows_; }

    // Rows on screen, the empty last one included.
    int shownRows() const { return static_cast<int>(cells_.size()); }
    EnvironmentVariableSuggestBox* keyBox(int row) const { return cells_[static_cast<std::size_t>(row)].key; }
    EnvironmentVariableSuggestBox* valueBox(int row) const { return cells_[static_cast<std::size_t>(row)].value; }
    QCheckBox* activeBox(int row) const { return cells_[static_cast<std::size_t>(row)].active; }
    QAbstractButton* removeButton(int row) const { return cells_[static_cast<std::size_t>(row)].remove; }
    QComboBox* typeBox(int row) const { return cells_[static_cast<std::size_t>(row)].type; }
    QAbstractButton* pickFileButton(int row) const { return cells_[static_cast<std::size_t>(row)].pickFile; }

protected:
    void onThemeChanged() override;

private:
    struct Cells {
        QWidget* row = nullptr;
        QCheckBox* active = nullptr;
        EnvironmentVariableSuggestBox* key = nullptr;
        EnvironmentVariableSuggestBox* value = nullptr;
        QAbstractButton* remove = nullptr;
        QComboBox* type = nullptr;
        QAbstractButton* pickFile = nullptr;
    };
    void addCells();
    void pickFileFor(int index);
    void edited(int index, bool isKey, const QString& text);
    void showRow(int index, bool replaceTyping);

    VariableInputServices services_;
    Props props_;
    QVBoxLayout* layout_;
    std::vector<KeyValueRow> rows_;
    std::vector<Cells> cells_;
    // Text typed into the empty last row, applied once the row exists.
    std::optional<std::pair<int, KeyValueRow>> typedIntoNewRow_;
    bool showing_ = false;
    bool picking_ = false;  // one file dialog at a time
};

}  // namespace tolvo
