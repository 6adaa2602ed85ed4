/*
 * Asks the user what to do with unsaved work before it is closed, and hands the answer back as a
 * value. The constructor picks title, object name, text, width and buttons from the kind, and each
 * button stores its action in the prompt before closing it. The static functions run one prompt to
 * its end with exec() and then read that stored action. A prompt closed without a button leaves
 * the action empty, which callers see as nullopt, or as false for the close-all question.
 */
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"

#include <QLabel>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

// Widths go in pairs of minimum and preferred size: 340 and 400 for the viewer question, 460 and
// 550 for the other two.
constexpr int kWideDialog = 550;
constexpr int kNarrowDialog = 400;
constexpr int kMaxHeight = 500;
constexpr int kWideMinimum = 460;
constexpr int kNarrowMinimum = 340;

QString titleOf(UnsavedChangesPrompt::Kind kind) {
    switch (kind) {
        case UnsavedChangesPrompt::Kind::editor:
            return QStringLiteral("Unsaved Changes");
        case UnsavedChangesPrompt::Kind::viewer:
            return QStringLiteral("Discard Changes?");
        case UnsavedChangesPrompt::Kind::closeAll:
            return QStringLiteral("Close Tabs with Unsaved Requests?");
    }
    // Reached just for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new kind lacks a title.
    return {};
}

}  // namespace

UnsavedChangesPrompt::UnsavedChangesPrompt(Kind kind, QWidget* parent, int count)
    : ContentDialog(titleOf(kind), parent) {
    setAccessibleName(windowTitle());
    setBarrierDismissible(false);
    QString text;
    switch (kind) {
        case Kind::editor:
            setObjectName(QStringLiteral("unsavedChangesDialog"));
            text = QStringLiteral("Your changes haven't been saved. What would you like to do now?");
            break;
        case Kind::viewer:
            setObjectName(QStringLiteral("discardChangesDialog"));
            text = QStringLiteral(
                "You have made local changes. As a viewer, these changes cannot be saved and will be lost if you "
                "close this tab.");
            break;
        case Kind::closeAll:
            setObjectName(QStringLiteral("closeAllConfirmationDialog"));
            // The one kind that uses `count`; the other two ignore it, so their callers leave it
            // at 0.
            text = UnsavedChangesDialog::closeAllMessage(count);
            break;
    }
    panel()->setMaximumHeight(kMaxHeight);
    // The wide questions read better on fewer lines (the window is at least 800 wide).
    if (kind == Kind::viewer)
        setPanelWidths(kNarrowMinimum, kNarrowDialog);
    else
        setPanelWidths(kWideMinimum, kWideDialog);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("dialogMessage"));
    label->setWordWrap(true);
    const TextStyle style = AppTextStyles::fluentBody(theme());
    label->setFont(style.font());
    // palette() gives a reference to the label's own const palette, so the colour is changed in a
    // copy and set back.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style.color);
    label->setPalette(p);
    setContent(label);
    switch (kind) {
        case Kind::editor:
            addChoice(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), ButtonVariant::secondary,
                      UnsavedChangesAction::cancel);
            addChoice(QStringLiteral("Don't Save"), QStringLiteral("dontSaveButton"), ButtonVariant::danger,
                      UnsavedChangesAction::closeWithoutSaving);
            addChoice(QStringLiteral("Save & Close"), QStringLiteral("saveAndCloseButton"), ButtonVariant::primary,
                      UnsavedChangesAction::saveAndClose, glyph::kSave);
            break;
        case Kind::viewer:
            addChoice(QStringLiteral("Keep Editing"), QStringLiteral("keepEditingButton"), ButtonVariant::secondary,
                      UnsavedChangesAction::cancel);
            addChoice(QStringLiteral("Discard & Close"), QStringLiteral("discardAndCloseButton"), ButtonVariant::danger,
                      UnsavedChangesAction::closeWithoutSaving);
            break;
        case Kind::closeAll:
            addChoice(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), ButtonVariant::secondary,
                      UnsavedChangesAction::cancel);
            addChoice(QStringLiteral("Close All"), QStringLiteral("closeAllButton"), ButtonVariant::danger,
                      UnsavedChangesAction::closeWithoutSaving);
            break;
    }
}

// The label doubles as the accessible name, while `objectName` stays a fixed identifier that does
// not follow the wording.
void UnsavedChangesPrompt::addChoice(const QString& label, const QString& objectName, ButtonVariant variant,
                                     UnsavedChangesAction action, std::optional<char32_t> icon) {
    ButtonProps props;
    props.text = label;
    props.variant = variant;
    props.icon = icon;
    props.onPressed = [this, action] {
        // Stored before closeWith(), because the show functions read the action once exec() has
        // returned.
        action_ = action;
        // Cancel closes with false and the other actions with true. The bool cannot tell Don't
        // Save from Save & Close, so callers go by action().
        closeWith(action != UnsavedChangesAction::cancel);
    };
    auto* button = new ButtonWidget(std::move(props), this);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    addAction(button);
}

std::optional<UnsavedChangesAction> UnsavedChangesDialog::show(QWidget* parent) {
    ModalDialog<UnsavedChangesPrompt> prompt(UnsavedChangesPrompt::Kind::editor, parent);
    prompt.exec();
    // The prompt is tested before it is read: if the dialog no longer exists after exec(), the
    // answer is nullopt, the same as for a prompt closed without a button.
    return prompt ? prompt->action() : std::nullopt;
}

std::optional<UnsavedChangesAction> UnsavedChangesDialog::showForViewer(QWidget* parent) {
    ModalDialog<UnsavedChangesPrompt> prompt(UnsavedChangesPrompt::Kind::viewer, parent);
    prompt.exec();
    return prompt ? prompt->action() : std::nullopt;
}

bool UnsavedChangesDialog::showCloseAllConfirmation(QWidget* parent, int count) {
    ModalDialog<UnsavedChangesPrompt> prompt(UnsavedChangesPrompt::Kind::closeAll, parent, count);
    prompt.exec();
    // Cancel, closing without a button and a prompt that is gone all give false, so tabs are
    // closed on an explicit choice alone.
    return prompt && prompt->action() == UnsavedChangesAction::closeWithoutSaving;
}

// arg() fills the lowest-numbered marker first, so the count must come before the word, and the
// word then replaces both %2 markers. With 3 the text reads "Some tabs contain 3 unsaved requests.
// Closing them will delete these requests. Continue?"
QString UnsavedChangesDialog::closeAllMessage(int count) {
    const QString word = count == 1 ? QStringLiteral("request") : QStringLiteral("requests");
    return QStringLiteral("Some tabs contain %1 unsaved %2. Closing them will delete these %2. Continue?")
        .arg(count)
        .arg(word);
}

}  // namespace tolvo
