#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

#include "presentation/theme/themed.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

class InfoBar;
class ViewOnlyBadge;

// Runs dialogs modally. Tests install a driver that gets each dialog shown (not modal)
// and answers it by clicking, typing or closing; a dialog the driver leaves open is closed
// without an answer.
class ModalDialogs {
public:
    using Driver = std::function<void(QDialog&)>;
    static void setDriver(Driver driver);
    static int exec(QDialog& dialog);
};

// The toolkit's content dialog in the kit's look: a title, content and a row of buttons in a
// panel at most 400 pixels wide, centred over its dimmed window. A press on the dimmed part
// closes it without an answer only when it is barrier-dismissible.
class ContentDialog : public Themed<QDialog> {
public:
    ContentDialog(const QString& title, QWidget* parent);
    void setContent(QWidget* content);
    void addAction(QWidget* button);
    void closeWith(bool answer);
    std::optional<bool> answer() const { return answer_; }
    void setBarrierDismissible(bool dismissible) { barrierDismissible_ = dismissible; }
    QWidget* panel() const { return panel_; }
    bool barrierDismissible() const { return barrierDismissible_; }
    // Larger dialogs: the panel takes `size`, less where the window is smaller.
    void setPanelSize(const QSize& size);
    // A panel as tall as its content but with its own width range (at the first zoom) in place of
    // the kit's; narrower where the window is.
    void setPanelWidths(int minimum, int maximum);
    // For dialogs that draw their own title bar and action row: no title line, no padding.
    void useOwnTitleBar();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void onThemeChanged() override;

private:
    void fitPanel();

    QWidget* panel_;
    QWidget* body_;
    QWidget* actions_;
    bool coversWindow_ = false;
    std::optional<QSize> panelSize_;
    std::optional<std::pair<int, int>> panelWidths_;
    std::optional<bool> answer_;
    bool barrierDismissible_ = false;
};

struct ActionDialogArgs {
    QString title{};
    QString message{};
    QString positiveButtonText{};
    std::function<void()> onPositivePressed{};
    QString negativeButtonText = QStringLiteral("Cancel");
    std::function<void()> onNegativePressed{};
    ButtonVariant positiveButtonVariant = ButtonVariant::primary;
    QWidget* customContent = nullptr;  // shown instead of the message; the dialog takes it
    bool barrierDismissible = true;
};

class CommonActionDialog {
public:
    // Returns when the dialog has closed; the chosen button's action starts after that.
    static void show(QWidget* parent, ActionDialogArgs args);
};

// An action that reports its end through `done(succeeded)`.
using AsyncAction = std::function<void(std::function<void(bool succeeded)> done)>;

class CommonDeletionDialog {
public:
    // True when the user confirmed (and, with `onConfirmAsync`, after it succeeded), false
    // for Cancel, nothing when the dialog was closed another way.
    static std::optional<bool> show(QWidget* parent, const QString& title, const QString& content,
                                    const QString& deleteText = QStringLiteral("Delete"),
                                    AsyncAction onConfirmAsync = {});
};

// A deletion dialog that stays open while it runs the deletion.
class AsyncDeletionDialog : public ContentDialog {
public:
    AsyncDeletionDialog(const QString& title, const QString& content, const QString& deleteText,
                        AsyncAction onConfirmAsync, QWidget* parent);
    bool isDeleting() const { return isDeleting_; }
    ButtonWidget* cancelButton() const { return cancel_; }
    ButtonWidget* deleteButton() const { return delete_; }

private:
    void handleDelete();
    void refreshButtons();

    QString deleteText_;
    AsyncAction onConfirmAsync_;
    bool isDeleting_ = false;
    ButtonWidget* cancel_;
    ButtonWidget* delete_;
};

struct TypeToConfirmArgs {
    QString itemName;
    QString title;
    QString warningMessage;
    QString confirmWord = QStringLiteral("delete");
    bool caseSensitive = false;
};

class TypeToConfirmDeletionDialog : public ContentDialog {
public:
    TypeToConfirmDeletionDialog(TypeToConfirmArgs args, QWidget* parent);
    // True only when the user confirmed; every other way of closing gives false.
    static bool show(QWidget* parent, TypeToConfirmArgs args);

    bool isConfirmed() const { return isConfirmed_; }
    QLineEdit* input() const { return input_; }
    ButtonWidget* deleteButton() const { return delete_; }

protected:
    void onThemeChanged() override;

private:
    void onTextChanged();
    void styleInput();

    TypeToConfirmArgs args_;
    bool isConfirmed_ = false;
    QLineEdit* input_;
    ButtonWidget* delete_;
};

// The header bar of the application's larger dialogs.
class DialogTitleBar : public Themed<QWidget> {
    Q_OBJECT

public:
    DialogTitleBar(const QString& title, std::function<void()> onClose = {}, ViewOnlyBadge* badge = nullptr,
                   QWidget* parent = nullptr);
    QWidget* closeButton() const { return close_; }
    QColor gradientColor(int index) const;  // the four gradient stops, top-left to bottom-right

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    TextLabel* title_;
    QWidget* close_ = nullptr;
};

struct DangerZoneProps {
    QString title;
    QString description;
    QString actionLabel;
    bool canPerformAction = false;
    bool isLoading = false;
    std::function<void()> onAction;
    QString permissionMessage;
};

// The red block that offers an irreversible action on a settings page.
class DangerZoneSection : public Themed<QWidget> {
public:
    explicit DangerZoneSection(DangerZoneProps props, QWidget* parent = nullptr);
    ButtonWidget* actionButton() const { return button_; }
    InfoBar* permissionBar() const { return permission_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    DangerZoneProps props_;
    GlyphView* warning_;
    TextLabel* title_;
    QLabel* description_;
    ButtonWidget* button_ = nullptr;
    InfoBar* permission_ = nullptr;
};

}  // namespace tolvo
