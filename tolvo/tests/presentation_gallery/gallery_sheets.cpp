/*
 * Builds the gallery's pages of controls and dialogs. Each factory returns a Sheet, a name paired
 * with a lambda, and widgets come into being only when that lambda runs. Most lambdas make their
 * controls through the small helpers, line them up with row() and hand captioned entries to
 * page(), which stacks them in a themed window. The two dialog sheets skip page(): they return a
 * bare window and point the grab reference at the dialog inside it. Theme state is shared through
 * one manager and read while a sheet is being built. controlSheets() gathers the factories for the
 * macro that closes the code.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "gallery.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo::gallery {
namespace {

// Asks for the shared manager on each call instead of keeping a copy, so fonts and colours follow
// the theme in force when a sheet's lambda runs.
EnhancedThemeManager& theme() {
    return EnhancedThemeManager::instance();
}
// Needed for widgets that take the brightness as a plain constructor argument, such as RoleBadge
// and MethodLabel. They are given the value of that moment, so the theme has to be set before the
// sheet is built.
bool dark() {
    return theme().isDark();
}

// Several controls side by side.
QWidget* row(std::vector<QWidget*> items) {
    // Starts without a parent. Adding the items to the layout makes them children of this box, and
    // page() later adopts the box itself, so deleting the page's window frees the whole tree.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    // A layout brings margins of its own by default; with zero the controls start at the same left
    // edge as the caption above them.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* item : items) layout->addWidget(item);
    // The stretch takes up the spare width on the right. Without it the controls would be spread
    // or widened over the whole page.
    layout->addStretch(1);
    return box;
}

// The optional arguments are positional: to reach the loading flag a caller has to spell out size,
// icon and the disabled flag first, and the two neighbouring bools are easy to swap.
ButtonWidget* button(const QString& text, ButtonVariant variant, ButtonSize size = ButtonSize::medium,
                     std::optional<char32_t> icon = std::nullopt, bool disabled = false, bool loading = false) {
    ButtonProps props;
    props.text = text;
    props.variant = variant;
    props.size = size;
    props.icon = icon;
    props.isDisabled = disabled;
    props.isLoading = loading;
    // A callable that does nothing, so the button has a handler but a press changes nothing in the
    // gallery.
    props.onPressed = [] {};
    return new ButtonWidget(std::move(props));
}

// Value and indeterminate are separate flags. The "Some" sample passes false and true, a box that
// is not checked yet shows the mixed state.
CheckboxWidget* checkbox(const QString& label, bool value, bool indeterminate = false, bool disabled = false) {
    CheckboxProps props;
    props.label = label;
    props.value = value;
    props.isIndeterminate = indeterminate;
    props.isDisabled = disabled;
    props.onChanged = [](bool) {};
    return new CheckboxWidget(std::move(props));
}

// Nothing ties the radios of a row together: each gets its own flag, so the caller has to mark
// exactly one of a set as selected.
RadioButtonWidget* radio(const QString& label, bool selected) {
    RadioButtonProps props;
    props.label = label;
    props.isSelected = selected;
    props.onChanged = [](bool) {};
    return new RadioButtonWidget(std::move(props));
}

// One flag, obscure, drives both the hidden text and the eye toggle, so an obscured field here
// comes with its toggle. The error state is likewise produced by the helper itself and needs no
// input from a user.
TextFieldWidget* textField(const QString& text, const QString& placeholder, bool obscure = false,
                           bool withError = false, int lines = 1) {
    TextFieldProps props;
    props.placeholder = placeholder;
    props.obscureText = obscure;
    props.showVisibilityToggle = obscure;
    props.maxLines = lines;
    // The validator ignores the text it is given and returns the message for any input, so the
    // error appears even if a caller passes some text along with withError.
    if (withError)
        props.validator = [](const QString&) { return std::optional<QString>(QStringLiteral("Name is required")); };
    auto* field = new TextFieldWidget(std::move(props));
    field->setText(text);
    // Validation is started by hand, since nobody types into the sheet. It comes after setText()
    // so that it judges the text the field finally holds.
    if (withError) field->validate();
    // One width for all fields keeps rows even and stops the page's column from stretching a lone
    // field across the window.
    field->setFixedWidth(320);
    return field;
}

// The pattern the other page sheets follow: the lambda leaves its reference parameter unnamed and
// untouched and returns the page. Controls are created inside the lambda, so a second call gives a
// fresh set and no widget is shared between two pages.
Sheet buttonsSheet() {
    return {
        QStringLiteral("buttons"), [](QWidget*&) {
            // The last two buttons of the second row show the flag order: "Disabled" ends in true,
            // "Loading" in false, true. The disabled link differs from the link before it by an
            // empty handler in place of a callable.
            return page(
                QStringLiteral("Buttons"),
                {{QStringLiteral("ButtonWidget: primary, secondary, danger (medium)"),
                  row({button(QStringLiteral("Save"), ButtonVariant::primary, ButtonSize::medium, glyph::kSave),
                       button(QStringLiteral("Cancel"), ButtonVariant::secondary),
                       button(QStringLiteral("Delete"), ButtonVariant::danger, ButtonSize::medium, glyph::kDelete)})},
                 {QStringLiteral("ButtonWidget: small, large, disabled, loading"),
                  row({button(QStringLiteral("Small"), ButtonVariant::secondary, ButtonSize::small),
                       button(QStringLiteral("Large"), ButtonVariant::primary, ButtonSize::large),
                       button(QStringLiteral("Disabled"), ButtonVariant::primary, ButtonSize::medium, std::nullopt,
                              true),
                       button(QStringLiteral("Loading"), ButtonVariant::primary, ButtonSize::medium, std::nullopt,
                              false, true)})},
                 {QStringLiteral("ActionTextButton, LinkText"),
                  row({new ActionTextButton(
                           QStringLiteral("Retry"), [] {}, theme().accentColor().normal),
                       new LinkText(
                           QStringLiteral("Forgot password?"), [] {}, true),
                       new LinkText(QStringLiteral("Disabled link"), {})})}});
        }};
}

// Selected values are fixed samples that do not follow any setting, so the sheet shows the same
// choices on every build.
Sheet selectionSheet() {
    return {QStringLiteral("selection"), [](QWidget*&) {
                // The leading 1 matches the key of the Dark entry, not a position or the running
                // theme. Keys and the value must stay in step if entries are added or renumbered.
                auto* segments = new SegmentedWidget<int>(1,
                                                          {{0, QStringLiteral("Light"), glyph::kSun},
                                                           {1, QStringLiteral("Dark"), glyph::kMoon},
                                                           {2, QStringLiteral("System"), std::nullopt}},
                                                          [](int) {});
                // The dropdown holds plain strings, so its last argument, which turns a value into
                // a label, returns the string unchanged. The value "Lax" is also one of the listed
                // options.
                return page(
                    QStringLiteral("Selection controls"),
                    {{QStringLiteral("CheckboxWidget: off, on, indeterminate, disabled"),
                      row({checkbox(QStringLiteral("Secure"), false), checkbox(QStringLiteral("HttpOnly"), true),
                           checkbox(QStringLiteral("Some"), false, true),
                           checkbox(QStringLiteral("Disabled"), true, false, true)})},
                     {QStringLiteral("RadioButtonWidget"),
                      row({radio(QStringLiteral("JSON"), true), radio(QStringLiteral("Netscape"), false)})},
                     {QStringLiteral("SegmentedWidget"), row({segments})},
                     {QStringLiteral("CustomDropdown"),
                      row({new CustomDropdown<QString>(
                          QStringLiteral("Lax"), {QStringLiteral("Strict"), QStringLiteral("Lax")}, [](QString) {},
                          [](const QString& s) { return s; })})}});
            }};
}

// Mixes entries built with row() and entries that are a single widget or a small column of their
// own, since page() takes any QWidget as an entry.
Sheet badgesSheet() {
    return {
        QStringLiteral("badges"), [](QWidget*&) {
            return page(
                QStringLiteral("Badges, labels and banners"),
                {{QStringLiteral("StatusPill"),
                  row({new StatusPill(QStringLiteral("Connected"), StatusPillVariant::success, glyph::kCheckMark),
                       new StatusPill(QStringLiteral("Syncing"), StatusPillVariant::info, std::nullopt, true),
                       new StatusPill(QStringLiteral("Stale"), StatusPillVariant::warning),
                       new StatusPill(QStringLiteral("Failed"), StatusPillVariant::error)})},
                 {QStringLiteral("RoleBadge, ViewOnlyBadge, ThemeIndicator"),
                  row({new RoleBadge(QStringLiteral("Admin"), dark()), new RoleBadge(QStringLiteral("Viewer"), dark()),
                       new ViewOnlyBadge(), new ThemeIndicator()})},
                 {QStringLiteral("MethodLabel"),
                  row({new MethodLabel(QStringLiteral("GET"), dark()), new MethodLabel(QStringLiteral("POST"), dark()),
                       new MethodLabel(QStringLiteral("DELETE"), dark()),
                       new MethodLabel(QStringLiteral("PATCH"), dark())})},
                 {QStringLiteral("AuthErrorBanner"), new AuthErrorBanner(AuthOperation::login)},
                 {QStringLiteral("InfoBar: info, success, warning, error"),
                  [] {
                      // This lambda is called on the spot, which lets several statements run in
                      // the middle of the entry list. The bars are stacked in a column instead of
                      // a row, so each gets the page's full width.
                      auto* box = new QWidget;
                      auto* column = new QVBoxLayout(box);
                      column->setContentsMargins(0, 0, 0, 0);
                      column->addWidget(new InfoBar(QStringLiteral("Heads up"), InfoBarSeverity::info,
                                                    QStringLiteral("A new version is available")));
                      // Kept in a variable because the close handler has to be attached before the
                      // bar goes into the column; the other bars need no further setup and are
                      // created in place.
                      auto* closable = new InfoBar(QStringLiteral("Copied \u2014 5 cookies copied to clipboard"),
                                                   InfoBarSeverity::success);
                      closable->setOnClose([] {}, glyph::kClear);
                      column->addWidget(closable);
                      column->addWidget(new InfoBar(QStringLiteral("Offline"), InfoBarSeverity::warning));
                      column->addWidget(new InfoBar(QStringLiteral("Invalid code"), InfoBarSeverity::error));
                      return box;
                  }()},
                 {QStringLiteral("EmptyStateView"), [] {
                      auto* empty = new EmptyStateView(glyph::kInfo, QStringLiteral("No headers"),
                                                       QStringLiteral("Add a header to send it with the request"));
                      // The page adds its entries without a stretch factor, so the view's height
                      // would otherwise depend on its own size hint. The fixed 200 px gives it
                      // room around its content.
                      empty->setFixedHeight(200);
                      return static_cast<QWidget*>(empty);
                  }()}});
        }};
}

// Creates first the widgets that need a fixed width, then lists them by pointer. Each pointer may
// appear in one entry only, because a widget has a single parent.
Sheet inputsSheet() {
    return {QStringLiteral("inputs"), [](QWidget*&) {
                auto* otp = new OtpInputField([](const QString&) {}, [](const QString&) {});
                auto* copyable = new CopyableField(
                    {QStringLiteral("Client ID"), QStringLiteral("tolvo-desktop-1234"), {}, QString(), 1});
                // A vertical layout stretches its widgets to the column's width. The fixed 320 px
                // prevents that and matches the fields made by textField().
                copyable->setFixedWidth(320);
                // The indicator gets its sample password directly and is not linked to any of the
                // fields on the page.
                auto* strength = new PasswordStrengthIndicator(QStringLiteral("Passw0rd"));
                strength->setFixedWidth(320);
                EditableTextView::Props editable;
                editable.initialText = QStringLiteral("My collection");
                auto* edit = new EditableTextView(editable);
                edit->setFixedWidth(200);
                // The three-line field receives two lines of text, so one of its lines stays
                // empty. Its two false arguments are only there to reach the line count.
                return page(
                    QStringLiteral("Text inputs"),
                    {{QStringLiteral("TextFieldWidget: text, placeholder"),
                      row({textField(QStringLiteral("api.example.com"), QStringLiteral("Domain")),
                           textField(QString(), QStringLiteral("Search by domain name..."))})},
                     {QStringLiteral("TextFieldWidget: obscured with eye, with error"),
                      row({textField(QStringLiteral("secret"), QStringLiteral("Password"), true),
                           textField(QString(), QStringLiteral("Name"), false, true)})},
                     {QStringLiteral("TextFieldWidget: three lines"),
                      textField(QStringLiteral("line one\nline two"), QStringLiteral("Value"), false, false, 3)},
                     {QStringLiteral("OtpInputField"), otp},
                     {QStringLiteral("EditableTextView"), edit},
                     {QStringLiteral("CopyableField"), copyable},
                     {QStringLiteral("PasswordStrengthIndicator"), strength}});
            }};
}

Sheet skeletonsSheet() {
    return {
        QStringLiteral("skeletons"), [](QWidget*&) {
            // Returns the widget it resized, so the calls can be nested inside the list given to
            // row(). The fixed sizes take the row's layout out of play: a skeleton is neither
            // stretched nor squeezed.
            const auto sized = [](QWidget* w, int width, int height) {
                w->setFixedSize(width, height);
                return w;
            };
            // This page passes its own width. With 24 px of margin on each side, 760 leaves 712
            // for content: three skeletons of 200 with two gaps of 12 need 624, and two of 320
            // with one gap need 652.
            return page(
                QStringLiteral("Skeleton placeholders"),
                {{QStringLiteral("TabBarSkeleton, RequestTabSkeleton"),
                  row({sized(new TabBarSkeleton(), 320, 40), sized(new RequestTabSkeleton(), 320, 120)})},
                 {QStringLiteral("CollectionTreeviewSkeleton, EnvironmentListSkeleton, HistoryViewSkeleton"),
                  row({sized(new CollectionTreeviewSkeleton(), 200, 220),
                       sized(new EnvironmentListSkeleton(), 200, 220), sized(new HistoryViewSkeleton(), 200, 220)})},
                 {QStringLiteral("EnvironmentTabSkeleton, ResponseLoadingSkeleton"),
                  row({sized(new EnvironmentTabSkeleton(), 320, 160),
                       sized(new ResponseLoadingSkeleton(), 320, 160)})}},
                760);
        }};
}

// Puts together widgets that need more setup than one constructor call, each with a fixed width so
// that the column does not stretch it.
Sheet layoutSheet() {
    return {QStringLiteral("layout"), [](QWidget*&) {
                HollowDotSlider::Props slider;
                slider.activeColor = theme().accentColor().normal;
                // Both numbers carry FF in the top byte, so the colours are opaque. The divider
                // further down uses the same pair and should be changed along with it.
                slider.inactiveColor = pick(dark(), 0xFF505050, 0xFFE1DFDD);
                slider.fillColor = pick(dark(), 0xFF2D2D2D, 0xFFFFFFFF);
                // Turns the slider's number into its label, without trailing zeros: 14.0 becomes
                // "14px" and 13.5 becomes "13.5px".
                slider.labelBuilder = [](double v) { return QStringLiteral("%1px").arg(v); };
                auto* dots = new HollowDotSlider(slider);
                dots->setFixedWidth(320);
                auto* loading = new FluentLoadingIndicator();
                loading->setFixedWidth(320);
                auto* drop = new FileDropZone([](const std::vector<PickedFile>&) {});
                drop->setFixedWidth(320);
                // Groups the three items under one parent, because an entry of page() holds a
                // single widget.
                auto* nav = new QWidget;
                auto* navColumn = new QVBoxLayout(nav);
                navColumn->setContentsMargins(0, 0, 0, 0);
                // Selected and hovered are passed in as properties, so the hovered look can be
                // shown with no mouse pointer over the item.
                const auto item = [](char32_t icon, const QString& label, bool selected, bool hovered) {
                    SidebarNavigationItem::Props props;
                    props.icon = icon;
                    props.label = label;
                    props.selected = selected;
                    props.hovered = hovered;
                    return new SidebarNavigationItem(std::move(props), theme());
                };
                navColumn->addWidget(item(glyph::kSun, QStringLiteral("Appearance"), true, false));
                navColumn->addWidget(item(glyph::kInfo, QStringLiteral("About"), false, true));
                navColumn->addWidget(item(glyph::kView, QStringLiteral("Privacy"), false, false));
                // The width is set once on the container; the column then stretches each item to
                // it, which keeps the three equally wide.
                nav->setFixedWidth(220);
                auto* divider = new DividerWidget(pick(dark(), 0xFF505050, 0xFFE1DFDD));
                // Both dimensions are fixed because the divider sits in a row beside the menu
                // trigger, whose height would otherwise decide how much space it gets.
                divider->setFixedSize(320, 1);
                // Nothing here opens the menu, so only its trigger is seen. The Delete entry
                // differs from Edit by the extra true at its end.
                auto* menu = new OverlayActionsMenu({{glyph::kEdit, QStringLiteral("Edit"), [] {}},
                                                     {glyph::kDelete, QStringLiteral("Delete"), [] {}, true}},
                                                    dark());
                return page(QStringLiteral("Layout, menus and pickers"),
                            {{QStringLiteral("SidebarNavigationItem: selected, hovered, plain"), nav},
                             {QStringLiteral("HollowDotSlider"), dots},
                             {QStringLiteral("FluentLoadingIndicator"), loading},
                             {QStringLiteral("FileDropZone"), drop},
                             {QStringLiteral("DividerWidget, OverlayActionsMenu trigger"), row({divider, menu})}});
            }};
}

// The sheet is named "dialog_parts", unlike the function, and shows pieces of a dialog directly on
// a page, with no dialog around them.
Sheet titleBarSheet() {
    return {QStringLiteral("dialog_parts"), [](QWidget*&) {
                auto* bar = new DialogTitleBar(
                    QStringLiteral("Workspace settings"), [] {}, new ViewOnlyBadge());
                bar->setFixedWidth(560);
                DangerZoneProps props;
                props.title = QStringLiteral("Delete workspace");
                props.description = QStringLiteral("Deletes the workspace with all its collections for everyone.");
                props.actionLabel = QStringLiteral("Delete Workspace");
                // Set explicitly so that the section is shown with its action permitted; the
                // action itself is an empty callable.
                props.canPerformAction = true;
                props.onAction = [] {};
                auto* zone = new DangerZoneSection(props);
                zone->setFixedWidth(560);
                return page(QStringLiteral("Dialog parts"),
                            {{QStringLiteral("DialogTitleBar"), bar}, {QStringLiteral("DangerZoneSection"), zone}});
            }};
}

// A content dialog over a window, the way it shows when opened.
Sheet confirmationSheet() {
    // Two widgets leave this lambda: the window as the return value and the dialog through grab.
    // The window must stay alive as long as the dialog is used, since it was passed to the dialog
    // as its parent.
    return {QStringLiteral("content_dialog"), [](QWidget*& grab) {
                auto* window = new QWidget;
                window->resize(640, 420);
                auto* dialog = new ContentDialog(QStringLiteral("Delete Cookie"), window);
                auto* text = new QLabel(QStringLiteral("Are you sure you want to delete \"sid\"?"));
                // A plain QLabel knows nothing of the app's text styles, so the body font has to
                // be set by hand.
                text->setFont(AppTextStyles::fluentBody(theme()).font());
                dialog->setContent(text);
                dialog->addAction(button(QStringLiteral("Cancel"), ButtonVariant::secondary));
                dialog->addAction(button(QStringLiteral("Delete"), ButtonVariant::primary));
                // show() returns at once. A modal exec() would wait for an answer that nobody
                // gives, and the lambda would never reach its return.
                dialog->show();
                grab = dialog;
                return window;
            }};
}

// Works like the confirmation sheet, but the dialog builds its own content from the three strings,
// and the window is 100 px taller.
Sheet typeToConfirmSheet() {
    return {QStringLiteral("type_to_confirm_dialog"), [](QWidget*& grab) {
                auto* window = new QWidget;
                window->resize(640, 520);
                auto* dialog = new TypeToConfirmDeletionDialog(
                    {QStringLiteral("Team API"), QStringLiteral("Delete Workspace"),
                     QStringLiteral("All collections and environments of this workspace will be deleted.")},
                    window);
                // The qualified name passes over a show() that the dialog class may declare itself
                // and calls the plain one inherited through QDialog, which returns without waiting
                // for a result.
                dialog->QDialog::show();
                grab = dialog;
                return window;
            }};
}

}  // namespace

// Stacks a heading and then a caption and widget per entry. The window takes over the entries'
// widgets and is returned without a parent, so it belongs to the caller. Callers may leave out the
// width, whose default is not repeated at this definition.
QWidget* page(const QString& title, const std::vector<std::pair<QString, QWidget*>>& entries, int width) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(6);
    auto* heading = new QLabel(title);
    heading->setFont(AppTextStyles::fluentSubtitle(theme()).font());
    column->addWidget(heading);
    for (const auto& [caption, widget] : entries) {
        // Adds to the column's own spacing of 6, so a caption stands closer to the widget it names
        // than to the entry above.
        column->addSpacing(10);
        auto* label = new QLabel(caption);
        label->setFont(AppTextStyles::fluentCaption(theme()).font());
        // Starts from the label's own palette and changes just the text role, so the remaining
        // colours stay as they were.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, pick(dark(), 0xFF9D9D9D, 0xFF5C5C5C));
        label->setPalette(p);
        column->addWidget(label);
        column->addWidget(widget);
    }
    // Spare height collects below the last entry instead of being shared out among the widgets.
    column->addStretch(1);
    // The width is pinned before adjustSize(), which then can only settle the height. The page
    // keeps the width asked for, however wide its content would like to be.
    window->setFixedWidth(width);
    window->adjustSize();
    return window;
}

// Calling this is cheap, as it creates names and lambdas but no widgets. A new factory has to be
// listed here, or nothing in the gallery refers to it.
static std::vector<Sheet> controlSheets() {
    return {buttonsSheet(), selectionSheet(), badgesSheet(),       inputsSheet(),       skeletonsSheet(),
            layoutSheet(),  titleBarSheet(),  confirmationSheet(), typeToConfirmSheet()};
}

// Receives the function itself, not its result, so the list need not be built at this point.
TOLVO_GALLERY_SHEETS(controlSheets);

}  // namespace tolvo::gallery
