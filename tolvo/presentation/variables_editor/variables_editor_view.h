#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "presentation/theme/themed.h"
#include "presentation/variables_editor/variables_editor_bloc.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class CheckboxWidget;
class GlyphButton;
class GlyphView;
class TextFieldWidget;
class TextLabel;

struct VariablesEditorProps {
    std::vector<Variable> initial{};
    VariablesEditorBloc::OnChanged onChanged{};  // the whole list after each accepted change
    QString title{};
    QString emptyMessage{};
    std::function<std::int64_t()> userId{};  // required: the orders of new rows
};

// One variable of the editor: grip, enabled box, key, value and delete.
class VariableRowWidget : public Themed<QWidget> {
public:
    VariableRowWidget(VariablesEditorBloc& bloc, const Variable& variable, QWidget* parent);

    const std::string& id() const { return id_; }
    // The row's variable changed in the state: texts are set only where they differ, so a
    // caret in the field being typed in stays where it is.
    void show(const Variable& variable, const std::vector<std::string>& duplicateKeys);
    void setHovered(bool hovered);

    CheckboxWidget* enabledBox() const { return enabled_; }
    TextFieldWidget* keyField() const { return key_; }
    TextFieldWidget* valueField() const { return value_; }
    GlyphButton* deleteButton() const { return delete_; }
    GlyphView* grip() const { return grip_; }
    GlyphView* keyError() const { return keyError_; }

    std::function<void(VariableRowWidget*, QPoint globalPos)> onDragMoved;
    std::function<void(VariableRowWidget*, QPoint globalPos)> onDragEnded;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    VariablesEditorBloc& bloc_;
    std::string id_;
    Variable shown_;
    GlyphView* grip_;
    CheckboxWidget* enabled_;
    TextFieldWidget* key_;
    GlyphView* keyError_;
    TextFieldWidget* value_;
    GlyphButton* delete_;
    bool dragging_ = false;
};

// The key and value table in which the variables of a collection, folder or request are edited.
// It keeps its own working copy, made once from `initial`; a host that wants it to show a list
// changed elsewhere makes a new editor. Changes reach the host through `onChanged`, held back
// while two variables share a key.
class VariablesEditorView : public Themed<QWidget> {
public:
    explicit VariablesEditorView(VariablesEditorProps props, QWidget* parent = nullptr);

    VariablesEditorBloc& bloc() { return *bloc_; }
    ButtonWidget* addButton() const { return add_; }
    QWidget* emptyState() const { return empty_; }
    TextLabel* emptyText() const { return emptyText_; }
    // The rows in list order.
    std::vector<VariableRowWidget*> rows() const;
    VariableRowWidget* row(std::size_t index) const;
    QScrollArea* scrollArea() const { return scroll_; }
    // The variables of a stored variables text: none for "", "[]" and anything that is not a
    // list of them (unreadable stored variables show as an empty editor).
    static std::vector<Variable> listFromStoredText(const std::string& text);
    // Where a row dropped at this vertical position (rows' coordinates) would go, counted as a
    // drag reports it: the places before the dragged row was taken out.
    int dropIndexAt(int y) const;

protected:
    void onThemeChanged() override;

private:
    void render(const VariablesLoaded& state);

    VariablesEditorProps props_;
    VariablesEditorBloc* bloc_;
    TextLabel* title_;
    ButtonWidget* add_;
    QWidget* empty_;
    GlyphView* emptyGlyph_;
    TextLabel* emptyText_;
    TextLabel* emptyHint_;
    QScrollArea* scroll_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    QWidget* dropLine_;
    std::map<std::string, QPointer<VariableRowWidget>> rows_;
    std::vector<std::string> order_;
    std::size_t shownCount_ = 0;
    Subscription subscription_;
};

}  // namespace tolvo
