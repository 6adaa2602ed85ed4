#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "presentation/widgets/dialogs.h"

namespace tolvo {

enum class UnsavedChangesAction { saveAndClose, closeWithoutSaving, cancel };

// One of the questions asked before unsaved content is closed. It is modal and stays open on a
// click outside it; closing it another way (Escape) answers nothing.
class UnsavedChangesPrompt : public ContentDialog {
public:
    enum class Kind {
        editor,    // "Unsaved Changes": Cancel, Don't Save or Save & Close
        viewer,    // "Discard Changes?": Keep Editing or Discard & Close (a viewer cannot save)
        closeAll,  // "Close Tabs with Unsaved Requests?": Cancel or Close All
    };

    // `count` is the number of unsaved tabs that Close All would lose.
    UnsavedChangesPrompt(Kind kind, QWidget* parent, int count = 0);
    std::optional<UnsavedChangesAction> action() const { return action_; }

private:
    void addChoice(const QString& label, const QString& objectName, ButtonVariant variant, UnsavedChangesAction action,
                   std::optional<char32_t> icon = std::nullopt);

    std::optional<UnsavedChangesAction> action_;
};

class UnsavedChangesDialog {
public:
    UnsavedChangesDialog() = delete;

    static std::optional<UnsavedChangesAction> show(QWidget* parent);
    // Answers `closeWithoutSaving` or `cancel`, or nothing.
    static std::optional<UnsavedChangesAction> showForViewer(QWidget* parent);
    // True only for "Close All".
    static bool showCloseAllConfirmation(QWidget* parent, int count);

    static QString closeAllMessage(int count);
};

}  // namespace tolvo
