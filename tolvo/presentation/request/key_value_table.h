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
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace tolvo {

class ActionTextButton;
class EmptyStateView;
class GlyphView;
class TextFieldWidget;

// One row as a key-value table shows it.
struct KeyValueRow {
    std::string id;
    std::string key;
    std::string value;
    bool active = true;
    std::string type = "Text";  // form-data rows: "Text" or "File"
    // Form-data rows: the part's own media type (an import's), shown read-only; empty: none.
    std::string mediaType{};
    bool operator==(const KeyValueRow&) const = default;
};

// A read-only row shown above the editable ones (an automatic header, a param that the
// authentication adds). It cannot be edited, moved or removed in the table.
struct KeyValueLeadRow {
    std::string id;
    std::string key;
    std::string value;
    bool active = true;
    char32_t icon = 0;  // in place of the remove button
    QString tooltip{};
    bool iconOnHover = false;  // the icon shows only while the pointer is over the row
    // Plain one-line grey text on a faint accent background instead of read-only fields.
    bool plain = false;
    bool operator==(const KeyValueLeadRow&) const = default;
};

// A mark in a row's key cell, with the tooltip that says why it is there.
struct KeyMark {
    enum class Kind {
        none,
        error,    // red: the row stops something (saving, sending)
        warning,  // amber: the row is not sent as written
        note,     // accent: worth knowing, nothing is wrong
    };
    Kind kind = Kind::none;
    QString text{};
    bool operator==(const KeyMark&) const = default;
};

// What makes the last row ask for a new empty row below it.
enum class KeyValueGrowth {
    keyOrValue,  // any change of the last row while its key or its value is not blank
    key,         // a key typed into the last row
};

// A table of key-value rows (params, headers, form rows): a drag handle and an enabled box, a
// key and a value cell with variable suggestions, and a remove button per row, below any
// read-only lead rows. It shows exactly the rows it is given (an empty-state view when there are
// none) and reports edits and drops; its add action and the first content of the last row ask
// for a new empty row. A cell's text changes only when it differs from the row.
class KeyValueTable : public Themed<QWidget> {
public:
    struct Props {
        QString name;  // object names of the cells: "<name>Key_<row>" and so on
        QString keyPlaceholder = QStringLiteral("Key");
        QString valuePlaceholder = QStringLiteral("Value");
        // The header line: a title on the left and the add action on the right (none without
        // a label: the host places its own).
        QString title{};
        QString addLabel{};
        // The empty-state view.
        char32_t emptyIcon = 0;
        QString emptyTitle{};
        QString emptyText{};
        KeyValueGrowth growth = KeyValueGrowth::keyOrValue;
        std::function<void()> onAdd{};
        std::function<void(int index, const KeyValueRow& row)> onChanged{};
        std::function<void(int index)> onRemove{};
        // A row dragged by its handle and dropped: its position and the target position counted
        // before the row is taken out (0 to the number of rows). Drops where the row already
        // stands, and drops onto the lead rows, are not reported. None: the rows have no handles.
        std::function<void(int from, int to)> onReorder{};
        // Tab in a key cell goes to the value cell of its row, in a value cell to the key cell of
        // the next row (the usual order without one, and with Shift).
        bool tabAlongRows = false;
        // Form-data rows: a "Text"/"File" column, for a file row a button that picks the file
        // (the path chosen, none when cancelled), and the part's media type where it has one.
        bool withType = false;
        std::function<std::optional<QString>(QWidget* context)> pickFile{};
    };

    KeyValueTable(VariableInputServices services, Props props, QWidget* parent = nullptr);

    // `replaceTyping`: the rows come from outside the editors (a sync, an undo), so even the
    // cell being typed in takes them; otherwise a focused cell keeps its text, as its own
    // edit may still be on its way to the state.
    void setRows(std::vector<KeyValueRow> rows, bool replaceTyping = false);
    const std::vector<KeyValueRow>& rows() const { return rows_; }
    void setLeadRows(std::vector<KeyValueLeadRow> rows);
    const std::vector<KeyValueLeadRow>& leadRows() const { return leadRows_; }
    // A mark with a tooltip in the key cell of each row. Rows beyond the list are not marked.
    void setKeyMarks(std::vector<KeyMark> marks);
    // Widgets placed in the header line between the title and the add action.
    void addHeaderWidget(QWidget* widget);

    int shownRows() const { return static_cast<int>(cells_.size()); }
    bool showsEmptyState() const;
    EmptyStateView* emptyState() const { return empty_; }
    ActionTextButton* addButton() const { return add_; }
    QLabel* titleLabel() const { return title_; }
    EnvironmentVariableSuggestBox* keyBox(int row) const { return cells_[static_cast<std::size_t>(row)].key; }
    EnvironmentVariableSuggestBox* valueBox(int row) const { return cells_[static_cast<std::size_t>(row)].value; }
    QCheckBox* activeBox(int row) const { return cells_[static_cast<std::size_t>(row)].active; }
    QAbstractButton* removeButton(int row) const { return cells_[static_cast<std::size_t>(row)].remove; }
    QComboBox* typeBox(int row) const { return cells_[static_cast<std::size_t>(row)].type; }
    QAbstractButton* pickFileButton(int row) const { return cells_[static_cast<std::size_t>(row)].pickFile; }
    // The read-only field that shows a form-data part's media type (hidden when it has none).
    TextFieldWidget* mediaTypeField(int row) const { return cells_[static_cast<std::size_t>(row)].mediaType; }
    // The drag handle of a row, faded in while the pointer is over the row.
    GlyphView* dragHandle(int row) const { return cells_[static_cast<std::size_t>(row)].grip; }
    // Whether a row can be dragged: every row but a trailing empty one, when the host reorders.
    bool hasDragHandle(int row) const;
    GlyphView* keyMark(int row) const { return cells_[static_cast<std::size_t>(row)].keyMark; }
    QWidget* leadRow(int row) const { return leadCells_[static_cast<std::size_t>(row)].row; }
    QCheckBox* leadActiveBox(int row) const { return leadCells_[static_cast<std::size_t>(row)].active; }
    // The texts a lead row shows for its key and its value.
    QString leadKeyText(int row) const;
    QString leadValueText(int row) const;
    GlyphView* leadIcon(int row) const { return leadCells_[static_cast<std::size_t>(row)].icon; }

protected:
    void onThemeChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cells {
        QWidget* row = nullptr;
        GlyphView* grip = nullptr;
        QVariantAnimation* fade = nullptr;  // the handle's opacity
        double opacity = 0;
        GlyphView* keyMark = nullptr;
        QCheckBox* active = nullptr;
        EnvironmentVariableSuggestBox* key = nullptr;
        EnvironmentVariableSuggestBox* value = nullptr;
        QAbstractButton* remove = nullptr;
        QComboBox* type = nullptr;
        QAbstractButton* pickFile = nullptr;
        TextFieldWidget* mediaType = nullptr;
    };
    struct LeadCells {
        QWidget* row = nullptr;
        QCheckBox* active = nullptr;
        QWidget* key = nullptr;  // a TextLabel (plain) or a read-only TextFieldWidget
        QWidget* value = nullptr;
        GlyphView* icon = nullptr;
    };
    void addCells();
    void addLeadCells(const KeyValueLeadRow& row);
    void showLeadRow(int index);
    void styleLeadRow(int index);
    void showPage();
    void setHovered(int index, bool hovered);
    int rowIndexOf(const QObject* widget) const;
    std::optional<int> dropIndexAt(int y) const;
    void dragMoved(QPoint global);
    void dragEnded(QPoint global);
    bool tabbed(QObject* watched);
    void paintGrip(int index);
    void pickFileFor(int index);
    void edited(int index, bool isKey, const QString& text);
    void changed(int index, const KeyValueRow& row, bool keyEdited);
    void growIfLast(int index, const KeyValueRow& row, bool keyEdited);
    void showRow(int index, bool replaceTyping);
    void revealLastRow();
    void styleRemoveButton(QAbstractButton* button) const;
    void showKeyMark(int index);

    VariableInputServices services_;
    Props props_;
    QLabel* title_ = nullptr;
    ActionTextButton* add_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    std::vector<KeyValueRow> rows_;
    std::vector<Cells> cells_;
    std::vector<KeyValueLeadRow> leadRows_;
    std::vector<LeadCells> leadCells_;
    std::vector<KeyMark> keyMarks_;
    QVBoxLayout* leadLayout_ = nullptr;
    QHBoxLayout* headerLine_ = nullptr;
    QWidget* dropLine_ = nullptr;
    std::optional<int> hovered_;
    std::optional<int> dragging_;  // the row whose handle is held
    bool rowsMoved_ = false;       // a drop asked for a move: the next rows replace what cells hold
    // The row count at which a new row was asked for: edits typed before it arrives ask no more.
    std::optional<std::size_t> growthAskedAt_;
    // The row count when the add action was pressed: the row that comes takes the focus.
    std::optional<std::size_t> focusAfterGrowthFrom_;
    bool showing_ = false;
    bool picking_ = false;  // one file dialog at a time
};

}  // namespace tolvo
