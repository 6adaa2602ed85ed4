#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/timer.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

class QHBoxLayout;

namespace tolvo {

// Text of any size goes into a line edit whole: the toolkit's own limit of 32,767 characters
// would cut a pasted command or value without a word.
void takeTextOfAnySize(QLineEdit& edit);

// A box of several lines that will show `incoming` lays it out in bounded time: the toolkit's
// word wrap takes time that grows with the square of a run without a break (a minified body of
// megabytes held the window for minutes), so while the text holds such a run the box breaks its
// lines anywhere. Call before the text goes in.
void wrapForText(QPlainTextEdit& box, const QString& incoming);

// The multi-line box of the kit: a paste of any size is laid out as wrapForText says.
class TextBox : public QPlainTextEdit {
public:
    explicit TextBox(QWidget* parent = nullptr);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

struct TextFieldProps {
    std::optional<TextStyle> style{};  // none: fluentBody
    std::function<void(const QString&)> onChanged{};
    std::optional<QString> placeholder{};
    bool readOnly = false;
    QWidget* prefix = nullptr;
    QWidget* suffix = nullptr;
    bool obscureText = false;
    int maxLines = 1;
    bool showVisibilityToggle = false;  // the eye shows while the text is one to hide (`obscureText`)
    std::function<std::optional<QString>(const QString&)> validator{};
    Qt::InputMethodHints keyboardType = Qt::ImhNone;
    std::function<void(const QString&)> onSubmitted{};
    std::optional<int> maxLength{};
};

// The form text box: placeholder, prefix and suffix, validation, and an optional eye
// button that reveals hidden text. The text lives in the editor the box holds.
class TextFieldWidget : public Themed<QWidget> {
    Q_OBJECT

public:
    explicit TextFieldWidget(TextFieldProps props, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return line_; }        // single-line boxes
    QPlainTextEdit* textEdit() const { return multi_; }  // multi-line boxes
    GlyphButton* visibilityToggle() const { return eye_; }
    bool obscureText() const { return obscure_; }
    // A rebuild with another `obscureText` takes the new value; the user's choice survives otherwise.
    void setObscureTextProp(bool obscure);
    // Runs the validator; the error, if any, shows under the box.
    bool validate();
    // Takes the validation message away (a form that starts over).
    void clearError();
    std::optional<QString> errorText() const { return error_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void applyObscure();
    void restyle();
    QWidget* editor() const;

    TextFieldProps props_;
    bool obscure_;
    bool obscureProp_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    GlyphButton* eye_ = nullptr;
    QHBoxLayout* row_ = nullptr;  // the editor and its prefix, suffix or eye: the box around them
    TextLabel* errorLabel_ = nullptr;
    std::optional<QString> error_;
};

// The one character a key press types into a code box (no Ctrl, Alt or Meta), if any. A code box
// takes it in place of the digit it holds, so a code typed over a wrong one replaces it digit by
// digit instead of reading as a paste of two.
std::optional<QChar> typedCodeCharacter(const QKeyEvent& event);

// Six one-digit boxes for verification codes.
class OtpInputField : public Themed<QWidget> {
public:
    static constexpr int kLength = 6;
    OtpInputField(std::function<void(const QString&)> onChanged, std::function<void(const QString&)> onCompleted,
                  bool isDisabled = false, QWidget* parent = nullptr);

    QString code() const;
    QLineEdit* box(int index) const { return boxes_[index]; }
    int focusedBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void onEdited(int index, const QString& text);
    void spread(int index, const QString& digits);
    void setBoxText(int index, const QString& text);
    void focusBox(int index);
    void report();
    void restyle();

    std::function<void(const QString&)> onChanged_, onCompleted_;
    std::array<QLineEdit*, kLength> boxes_{};
    std::array<QString, kLength> accepted_;  // each box's text after the last accepted edit
    bool updating_ = false;
    bool overtyping_ = false;
};

// The inline editor that replaces a name while it is changed: Enter or leaving the field
// commits, Escape cancels; losing the focus because the application went to the
// background commits nothing and the edit resumes on return.
class EditableTextView : public Themed<QLineEdit> {
public:
    struct Props {
        QString initialText;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmit;
        std::function<void()> onCancel;
        QPointer<QWidget> returnFocus;
        std::optional<QString> errorText;
    };
    explicit EditableTextView(Props props, QWidget* parent = nullptr);
    bool isFinished() const { return finished_; }
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Reads the application's lifecycle state; tests replace it.
    void setLifecycleReader(std::function<Qt::ApplicationState()> reader) { lifecycle_ = std::move(reader); }

protected:
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    void finish(bool commit);
    void restoreReturnFocus();
    void restyle();

    Props props_;
    bool finished_ = false;
    bool hasSelectedAll_ = false;
    std::function<Qt::ApplicationState()> lifecycle_;
};

// A labelled read-only value with a copy button; "Copied" shows for 2 seconds.
class CopyableField : public Themed<QWidget> {
    Q_OBJECT

public:
    struct Props {
        QString label;
        QString value;
        std::optional<TextStyle> valueStyle;
        QString placeholder;
        int maxLines = 1;
    };
    explicit CopyableField(Props props, TimerFactory& timers = TimerFactory::system(), QWidget* parent = nullptr);

    bool isCopied() const { return copied_; }
    GlyphButton* copyButton() const { return copy_; }
    // The shown text: the value, or the placeholder while the value is empty.
    QString shownText() const;
    QColor shownColor() const;
    void copy();

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    void restyle();

    Props props_;
    TimerFactory& timers_;
    std::unique_ptr<Timer> resetTimer_;
    bool copied_ = false;
    QWidget* box_;
    TextLabel* singleLine_ = nullptr;
    QLabel* multiLine_ = nullptr;
    TextLabel* label_;
    GlyphButton* copy_;
};

enum class PasswordStrength { empty, weak, medium, strong };

struct PasswordValidation {
    bool hasMinLength = false, hasUppercase = false, hasLowercase = false, hasNumber = false;
    bool operator==(const PasswordValidation&) const = default;
    static PasswordValidation of(const QString& password);
    int rulesMet() const;
};

PasswordStrength passwordStrength(const QString& password);

class AnimatedFractionallySizedBox;

// Strength bar, label and rule checklist under a new password.
class PasswordStrengthIndicator : public Themed<QWidget> {
public:
    explicit PasswordStrengthIndicator(const QString& password = {}, QWidget* parent = nullptr);
    void setPassword(const QString& password);
    PasswordStrength strength() const { return passwordStrength(password_); }
    QString label() const;
    QColor strengthColor() const;
    double barFill() const;
    AnimatedFractionallySizedBox* bar() const { return bar_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    QString password_;
    AnimatedFractionallySizedBox* bar_;
};

}  // namespace tolvo
