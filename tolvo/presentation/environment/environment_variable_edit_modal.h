#pragma once

#include <QPointer>

#include <cstdint>
#include <optional>

#include "presentation/bloc/environments/environment_var_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

class ButtonWidget;
class CheckboxWidget;
class GlyphView;
class InfoBar;
class SegmentedControl;
class TextFieldWidget;
class TextLabel;

// The dialog in which a variable of an environment is created or edited, over the variables state
// holder of the environment's tab (the same instance). Users who may edit the workspace change
// everything; the others change only the variable's current value, which stays on this device
// ("Local Only").
class EnvironmentVariableEditModal : public ContentDialog {
public:
    EnvironmentVariableEditModal(EnvironmentVarBloc& bloc, CurrentWorkspaceBloc& workspace, std::int64_t environmentId,
                                 std::optional<EnvironmentVariableModel> variable, QWidget* parent);
    ~EnvironmentVariableEditModal() override;

    // Opens the dialog over `context` (a click outside does not close it); returns when it closed.
    static void show(QWidget* context, EnvironmentVarBloc& bloc, CurrentWorkspaceBloc& workspace,
                     std::int64_t environmentId, std::optional<EnvironmentVariableModel> variable = std::nullopt);

    bool isEditing() const { return variable_.has_value(); }
    bool canEdit() const;
    bool isLocalOnly() const { return isEditing() && !canEdit(); }
    bool isRunning() const;
    QString selectedType() const { return type_; }
    bool visibleFlag() const { return visible_; }
    std::optional<QString> errorMessage() const { return error_; }
    std::optional<QString> duplicateKeyMark() const { return keyMark_; }

    TextFieldWidget* keyField() const { return key_; }
    TextFieldWidget* initialValueField() const { return initial_; }
    TextFieldWidget* currentValueField() const { return current_; }

protected:
    void onThemeChanged() override;

private:
    QWidget* buildForm();
    QWidget* buildButtons();
    void render();
    void onState(const EnvironmentVarState& state);
    void resetForm();
    void save(bool createAndNew);
    void saveLocal();
    bool canSave() const;

    EnvironmentVarBloc& bloc_;
    CurrentWorkspaceBloc& workspace_;
    std::int64_t environmentId_;
    std::optional<EnvironmentVariableModel> variable_;
    QString type_ = QStringLiteral("default");
    bool visible_ = true;
    std::optional<QString> error_;
    std::optional<QString> keyMark_;
    bool createAndNew_ = false;

    QWidget* errorHost_ = nullptr;
    QPointer<InfoBar> errorBar_;
    TextFieldWidget* key_ = nullptr;
    GlyphView* keyMarkIcon_ = nullptr;
    SegmentedControl* typeControl_ = nullptr;
    TextFieldWidget* initial_ = nullptr;
    TextLabel* currentLabel_ = nullptr;
    TextFieldWidget* current_ = nullptr;
    CheckboxWidget* visibleBox_ = nullptr;
    QWidget* titleBar_ = nullptr;
    QWidget* titleHost_ = nullptr;
    ButtonWidget* reset_ = nullptr;
    ButtonWidget* createNew_ = nullptr;
    ButtonWidget* save_ = nullptr;
    ButtonWidget* saveLocal_ = nullptr;
    ButtonWidget* close_ = nullptr;
    bool lastRunning_ = false;
};

}  // namespace tolvo
