/*
 * Lets the user add or edit one environment variable and sends the result to the variables state
 * holder as an event. The constructor builds the controls once; later changes to the key, the
 * type, the holder's state or the workspace lead to render(), which works out what is editable,
 * visible and busy. save() checks the key and sends a create or update event, and onState() takes
 * the answer: it closes the dialog, empties it for the next variable or shows the error.
 * saveLocal() sends just the current value and closes without waiting.
 */
#include "presentation/environment/environment_variable_edit_modal.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"
#include "services/sync_keys/field_encryptor.h"

namespace tolvo {

namespace {

// The type the control shows and a save stores: "secret" in any case is a secret, anything
// else the default type.
QString storedType(const std::string& type) {
    // Surrounding blanks are dropped before the comparison: " SECRET " gives "secret", while
    // "secrets" gives "default".
    return QString::fromStdString(type).trimmed().toLower() == QStringLiteral("secret") ? QStringLiteral("secret")
                                                                                        : QStringLiteral("default");
}

// A value that could not be decrypted opens as an empty field, so the placeholder text cannot be
// saved back as if it were the value.
QString shownValue(const std::string& value) {
    return FieldEncryptor::isDecryptionPlaceholder(value) ? QString() : QString::fromStdString(value);
}

TextLabel* fieldLabel(const QString& text, const EnhancedThemeManager& theme, QWidget* parent) {
    auto* l = new TextLabel(text, parent);
    l->setStyle(AppTextStyles::fluentBodyStrong(theme));
    l->setAccessibleName(text);
    return l;
}

ButtonWidget* button(QWidget* parent, const QString& name, ButtonProps props) {
    auto* b = new ButtonWidget(std::move(props), parent);
    b->setObjectName(name);
    // The text is read back from the button because props has been moved from by this point.
    b->setAccessibleName(b->props().text);
    return b;
}

}  // namespace

// Both state holders are kept by reference, so they must outlive the dialog.
EnvironmentVariableEditModal::EnvironmentVariableEditModal(EnvironmentVarBloc& bloc, CurrentWorkspaceBloc& workspace,
                                                           std::int64_t environmentId,
                                                           std::optional<EnvironmentVariableModel> variable,
                                                           QWidget* parent)
    : ContentDialog(variable ? QStringLiteral("Edit Variable") : QStringLiteral("Add Variable"), parent),
      bloc_(bloc),
      workspace_(workspace),
      environmentId_(environmentId),
      variable_(std::move(variable)) {
    setObjectName(QStringLiteral("environmentVariableEditModal"));
    setAccessibleName(windowTitle());
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    // Must run before buildForm(), which reads type_ to pick the segment and to mask the value
    // fields. A variable without a visible flag counts as visible.
    if (variable_) {
        type_ = storedType(variable_->type);
        visible_ = variable_->visible.value_or(true);
    }

    auto* frame = new QWidget(this);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleHost_ = new QWidget(frame);
    auto* titleLayout = new QVBoxLayout(titleHost_);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleHost_);

    auto* scroll = new QScrollArea(frame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("variableFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // a form that fits shows none
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(buildForm());
    column->addWidget(scroll, 1);
    // The form and the buttons have to exist before the first render(), which dereferences the
    // controls of both without checking them.
    column->addWidget(buildButtons());
    setContent(frame);

    connect(&bloc_, &BlocBase::changed, this, [this] { onState(bloc_.state()); });
    // A change of workspace state can alter the user's rights while the dialog is open; render()
    // then switches between full editing, local only and view only.
    connect(&workspace_, &BlocBase::changed, this, [this] { render(); });
    render();
    // The key takes the focus once the dialog is on screen, with the caret after its text.
    QTimer::singleShot(0, this, [this] {
        key_->lineEdit()->setFocus();
        // Nested so that the caret is placed one event-loop turn after the focus call, once the
        // focus change has been handled.
        QTimer::singleShot(0, this, [this] { key_->lineEdit()->setCursorPosition(key_->text().size()); });
    });
}

EnvironmentVariableEditModal::~EnvironmentVariableEditModal() = default;

void EnvironmentVariableEditModal::show(QWidget* context, EnvironmentVarBloc& bloc, CurrentWorkspaceBloc& workspace,
                                        std::int64_t environmentId, std::optional<EnvironmentVariableModel> variable) {
    // The dialog lives on the stack and exec() runs a nested event loop, so the dialog is gone
    // when this function returns.
    ModalDialog<EnvironmentVariableEditModal> dialog(bloc, workspace, environmentId, std::move(variable), context);
    dialog.exec();
}

bool EnvironmentVariableEditModal::canEdit() const {
    // Asked anew on each call rather than stored, so the next render() follows a changed role.
    return PermissionHelper::canCreate(workspace_.state());
}

bool EnvironmentVariableEditModal::isRunning() const {
    // The holder is shared with the tab, so an operation started outside this dialog locks the
    // form as well.
    return std::holds_alternative<VariableOperationInProgress>(bloc_.state());
}

bool EnvironmentVariableEditModal::canSave() const {
    // The key is trimmed as in save(), so a key of three spaces cannot be saved. The two values
    // may stay empty.
    return !key_->text().trimmed().isEmpty();
}

// Creates the controls a single time. render() changes their properties instead of replacing them,
// so typed text and the caret survive a redraw.
QWidget* EnvironmentVariableEditModal::buildForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("variableForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);

    errorHost_ = new QWidget(form);
    auto* errorLayout = new QVBoxLayout(errorHost_);
    errorLayout->setContentsMargins(0, 0, 0, 8);
    // While hidden, the host and its bottom margin of 8 take no room in the form.
    errorHost_->hide();
    column->addWidget(errorHost_);

    column->addWidget(fieldLabel(QStringLiteral("Key *"), theme(), form));
    // Made before the key field because it is handed over as that field's suffix. It stays hidden
    // until save() finds a duplicate.
    keyMarkIcon_ = new GlyphView(glyph::kErrorBadge, 16);
    keyMarkIcon_->setObjectName(QStringLiteral("variableKeyError"));
    keyMarkIcon_->setColor(QColor(0xD1, 0x34, 0x38));
    keyMarkIcon_->hide();
    key_ = new TextFieldWidget({.onChanged =
                                    [this](const QString&) {
                                        // The duplicate mark belongs to the key that was refused,
                                        // so the first edit drops it. The render() below runs for
                                        // each edit, because an empty key disables the save
                                        // buttons.
                                        if (keyMark_) {
                                            keyMark_.reset();
                                            keyMarkIcon_->hide();
                                        }
                                        render();
                                    },
                                .placeholder = QStringLiteral("Enter variable key (e.g., API_KEY)"),
                                .suffix = keyMarkIcon_},
                               form);
    key_->setObjectName(QStringLiteral("variableKeyField"));
    key_->setAccessibleName(QStringLiteral("Key"));
    key_->lineEdit()->setObjectName(QStringLiteral("variableKeyInput"));
    key_->lineEdit()->setAccessibleName(QStringLiteral("Key"));
    if (variable_) key_->setText(QString::fromStdString(variable_->variableKey));
    column->addWidget(key_);

    column->addSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("Type"), theme(), form));
    // The order and the values are relied on elsewhere: render() selects index 1 for "secret" and
    // 0 otherwise, and storedType() returns these same two strings.
    typeControl_ = new SegmentedWidget<QString>(
        type_,
        {{QStringLiteral("default"), QStringLiteral("Default"), std::nullopt},
         {QStringLiteral("secret"), QStringLiteral("Secret"), glyph::kLock}},
        [this](QString value) {
            // The render() that follows masks or unmasks both value fields to fit the new type.
            type_ = std::move(value);
            render();
        },
        SegmentedSize::medium, false, form);
    typeControl_->setObjectName(QStringLiteral("variableTypeControl"));
    typeControl_->setAccessibleName(QStringLiteral("Type"));
    column->addWidget(typeControl_, 0, Qt::AlignLeft);

    column->addSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("Initial Value"), theme(), form));
    // No change handler is needed: nothing in render() depends on the value texts, and save()
    // reads them from the fields.
    initial_ = new TextFieldWidget({.onChanged = {},
                                    .placeholder = QStringLiteral("Enter initial value"),
                                    .obscureText = type_ == QStringLiteral("secret"),
                                    .showVisibilityToggle = true},
                                   form);
    initial_->setObjectName(QStringLiteral("variableInitialValueField"));
    initial_->setAccessibleName(QStringLiteral("Initial Value"));
    initial_->lineEdit()->setAccessibleName(QStringLiteral("Initial Value"));
    if (variable_) initial_->setText(shownValue(variable_->initialValue));
    column->addWidget(initial_);

    column->addSpacing(6);
    currentLabel_ = fieldLabel(QStringLiteral("Current Value"), theme(), form);
    column->addWidget(currentLabel_);
    current_ = new TextFieldWidget({.onChanged = {},
                                    .placeholder = QStringLiteral("Enter Current Value"),
                                    .obscureText = type_ == QStringLiteral("secret"),
                                    .showVisibilityToggle = true},
                                   form);
    current_->setObjectName(QStringLiteral("variableCurrentValueField"));
    current_->setAccessibleName(QStringLiteral("Current Value"));
    current_->lineEdit()->setAccessibleName(QStringLiteral("Current Value"));
    if (variable_) current_->setText(shownValue(variable_->currentValue));
    column->addWidget(current_);

    column->addSpacing(6);
    // Starts with empty properties; the first render() supplies the label, the value and the
    // handler.
    visibleBox_ = new CheckboxWidget({}, form);
    visibleBox_->setObjectName(QStringLiteral("variableVisibleCheckbox"));
    visibleBox_->setAccessibleName(QStringLiteral("Visible in variable list"));
    column->addWidget(visibleBox_, 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

// All five buttons are created whatever the mode, and render() chooses which to show. The mode can
// change while the dialog is open, so a button left out here could not appear later.
QWidget* EnvironmentVariableEditModal::buildButtons() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("variableButtons"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 12, 20, 16);
    layout->setSpacing(8);
    layout->addStretch(1);
    reset_ = button(
        row, QStringLiteral("variableReset"),
        {.text = QStringLiteral("Reset"), .onPressed = [this] { resetForm(); }, .variant = ButtonVariant::secondary});
    createNew_ = button(row, QStringLiteral("variableCreateAndNew"),
                        {.text = QStringLiteral("Create & New"),
                         .onPressed = [this] { save(true); },
                         .variant = ButtonVariant::secondary});
    save_ = button(row, QStringLiteral("variableSave"),
                   {.text = isEditing() ? QStringLiteral("Save") : QStringLiteral("Create"),
                    .onPressed = [this] { save(false); },
                    .variant = ButtonVariant::primary,
                    .icon = isEditing() ? glyph::kSave : glyph::kAdd});
    saveLocal_ = button(row, QStringLiteral("variableSaveLocal"),
                        {.text = QStringLiteral("Save (Local)"),
                         .onPressed = [this] { saveLocal(); },
                         .variant = ButtonVariant::primary,
                         .icon = glyph::kSave});
    close_ = button(
        row, QStringLiteral("variableClose"),
        {.text = QStringLiteral("Close"), .onPressed = [this] { reject(); }, .variant = ButtonVariant::secondary});
    for (auto* b : {reset_, createNew_, save_, saveLocal_, close_}) layout->addWidget(b);
    return row;
}

// Brings all controls in line with the current state. It can be called at any time after
// construction and as often as needed, since it computes everything afresh and keeps just
// lastRunning_ for the next call.
void EnvironmentVariableEditModal::render() {
    const bool edit = canEdit();
    const bool running = isRunning();
    const bool localOnly = isLocalOnly();
    const bool secret = type_ == QStringLiteral("secret");

    // The title bar: its badge by mode, and no close button while an operation runs.
    if (!titleBar_ || running != lastRunning_ ||
        titleBar_->property("mode").toInt() != (edit        ? 0
                                                : localOnly ? 1
                                                            : 2)) {
        // The bar is replaced only when the running flag or the mode differs from what it was
        // built for; otherwise each typed letter would recreate it. The mode is kept on the bar as
        // a property: 0 for editing, 1 for local only, 2 for view only.
        delete titleBar_;
        ViewOnlyBadge* badge = nullptr;
        if (localOnly)
            badge = new ViewOnlyBadge(QStringLiteral("Local Only"));
        else if (!edit)
            badge = new ViewOnlyBadge();
        if (badge) badge->setObjectName(QStringLiteral("variableModeBadge"));
        std::function<void()> onClose;
        if (!running) onClose = [this] { reject(); };
        auto* bar = new DialogTitleBar(windowTitle(), std::move(onClose), badge, titleHost_);
        bar->setObjectName(QStringLiteral("variableTitleBar"));
        bar->setProperty("mode", edit ? 0 : localOnly ? 1 : 2);
        titleHost_->layout()->addWidget(bar);
        titleBar_ = bar;
    }
    lastRunning_ = running;

    key_->lineEdit()->setReadOnly(!edit || running);
    initial_->lineEdit()->setReadOnly(!edit || running);
    // The one text field open to local-only users. With edit false, localOnly true and nothing
    // running, the expression is false || (true && false), so the field accepts input while key
    // and initial value stay read-only.
    current_->lineEdit()->setReadOnly(running || (!edit && !localOnly));
    // Set from type_ so that the control also follows resetForm(), which changes the type without
    // a click.
    typeControl_->setSelectedIndex(type_ == QStringLiteral("secret") ? 1 : 0);
    typeControl_->setEnabled(edit && !running);
    // The setter is called just on a real change, so a redraw during typing leaves a field alone
    // whose masking already fits.
    if (initial_->obscureText() != secret) initial_->setObscureTextProp(secret);
    if (current_->obscureText() != secret) current_->setObscureTextProp(secret);
    currentLabel_->setText(localOnly ? QStringLiteral("Current Value (Local Only)") : QStringLiteral("Current Value"));
    currentLabel_->setAccessibleName(currentLabel_->text());
    // The properties are replaced as a whole, so the handler has to be passed again each time.
    visibleBox_->setProps({.onChanged =
                               [this](bool value) {
                                   visible_ = value;
                                   render();
                               },
                           .value = visible_,
                           .label = QStringLiteral("Visible in variable list"),
                           .isDisabled = !edit || running});

    keyMarkIcon_->setVisible(keyMark_.has_value());
    keyMarkIcon_->setToolTip(keyMark_.value_or(QString()));

    // The bar is held by a QPointer, which turns null on deletion, so deleting it again in the
    // next render() does nothing.
    delete errorBar_;
    errorHost_->setVisible(error_.has_value());
    if (error_) {
        errorBar_ = new InfoBar(*error_, InfoBarSeverity::error, std::nullopt, errorHost_);
        errorBar_->setObjectName(QStringLiteral("variableErrorBar"));
        errorBar_->setAccessibleName(*error_);
        errorHost_->layout()->addWidget(errorBar_);
    }

    // What each user sees: an editor adding a variable gets Reset, Create & New and Create; an
    // editor changing one gets Reset and Save; a user without edit rights gets Save (Local) for an
    // existing variable and Close otherwise.
    reset_->setVisible(edit);
    createNew_->setVisible(edit && !isEditing());
    save_->setVisible(edit);
    saveLocal_->setVisible(localOnly);
    close_->setVisible(!edit && !isEditing());
    // Starts from the button's present properties so that its text, icon and handler are kept and
    // just the two flags change.
    auto props = [&](ButtonWidget* b, bool loading, bool disabled) {
        auto p = b->props();
        p.isLoading = loading;
        p.isDisabled = disabled;
        b->setProps(std::move(p));
    };
    props(reset_, false, running);
    // createAndNew_ tells which button shows the spinner. After Create & New it is true, so this
    // button loads while Create is merely disabled.
    props(createNew_, running && createAndNew_, running || !canSave());
    props(save_, running && !createAndNew_, running || !canSave());
}

void EnvironmentVariableEditModal::onState(const EnvironmentVarState& state) {
    if (std::holds_alternative<VariableOperationSuccess>(state)) {
        // Create & New keeps the dialog open with an empty form for the next variable; any other
        // success closes it, and there is nothing left to redraw.
        if (createAndNew_) {
            resetForm();
        } else {
            accept();
            return;
        }
    } else if (const auto* error = std::get_if<VariableOperationError>(&state)) {
        // The typed texts stay in place so that the user can try again. The message remains until
        // a save passes the duplicate check or the form is reset.
        error_ = QString::fromStdString(error->message);
    }
    render();
}

// Empties the form in edit mode too, rather than going back to the stored values. variable_ stays
// set, so a later save still updates the same variable.
void EnvironmentVariableEditModal::resetForm() {
    key_->setText({});
    initial_->setText({});
    current_->setText({});
    type_ = QStringLiteral("default");
    visible_ = true;
    error_.reset();
    createAndNew_ = false;
    render();
    // Deferred by one event-loop turn so that the focus moves after the button press that led here
    // has been handled.
    QTimer::singleShot(0, this, [this] { key_->lineEdit()->setFocus(); });
}

void EnvironmentVariableEditModal::save(bool createAndNew) {
    const auto key = key_->text().trimmed().toStdString();
    const auto initial = initial_->text().trimmed().toStdString();
    const auto current = current_->text().trimmed().toStdString();
    const auto* list = variablesOf(bloc_.state());
    // If the holder's state carries no list, the check runs over an empty one.
    const VariableList variables = list ? *list : VariableList{};
    // The variable's own id is passed along so that saving it under an unchanged key is not taken
    // for a duplicate.
    if (isDuplicateVariableKey(variables, key, variable_ ? std::optional(variable_->id) : std::nullopt)) {
        keyMark_ = QString::fromLatin1(kDuplicateVariableKeyMessage);
        render();
        return;
    }
    error_.reset();
    keyMark_.reset();
    // Set before the event goes out, because onState() and render() read it to decide what a
    // success means and which button is busy.
    createAndNew_ = createAndNew;
    const auto type = type_.toStdString();
    if (variable_)
        bloc_.add(UpdateVariableServerFirst{variable_->id, environmentId_, key, initial, current, type, visible_});
    else
        bloc_.add(CreateVariableServerFirst{environmentId_, key, initial, current, type, visible_});
    // Removes the old error bar and key mark from view, even if the holder has not changed its
    // state yet.
    render();
}

void EnvironmentVariableEditModal::saveLocal() {
    // The event needs the variable's id, so there is nothing to send when adding.
    if (!variable_) return;
    bloc_.add(UpdateVariableLocalOnly{variable_->id, environmentId_, current_->text().trimmed().toStdString()});
    // Closes at once instead of waiting for onState(), so this dialog shows no result of the local
    // save.
    accept();
}

void EnvironmentVariableEditModal::onThemeChanged() {
    ContentDialog::onThemeChanged();
    render();
}

}  // namespace tolvo
