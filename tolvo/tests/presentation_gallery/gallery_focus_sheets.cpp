// What the keyboard's focus looks like on the controls that show it with the kit's ring, each
// photographed while it holds the focus (a sign-in provider button and the sync chips among
// them), and the script snippet picker.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "core/timer.h"
#include "gallery.h"
#include "presentation/auth/auth_frame.h"
#include "presentation/common/response_viewer/response_view_tab.h"
#include "presentation/export_dialogs/curl_syntax_highlighter.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/sync/sync_widgets.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo::gallery {
namespace {

// The host stylesheet, the slider and the Scripts panel all read this one manager, so a picture
// cannot mix dark and light colours between a control and the window around it.
EnhancedThemeManager& galleryTheme() {
    return themeManagerOf(nullptr);
}

// `control`, shown in a window of its own with the focus given as Tab gives it (to `target`, a
// part of it, when the control passes it on), photographed.
QLabel* focusedPicture(QWidget* control, QSize size, QWidget* target = nullptr) {
    // The host has no parent, so nothing else deletes it; the control becomes its child below and
    // goes with it. A control passed in here must therefore not be owned or deleted by the caller.
    auto* host = new QWidget;
    // With this attribute show() still polishes and lays out the widgets and makes them count as
    // visible, but no window appears on the desktop.
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->setAutoFillBackground(true);
    const bool dark = galleryTheme().isDark();
    // A stylesheet set on the host also applies to its descendants, so the control is styled as
    // soon as it is reparented below.
    host->setStyleSheet(themedControlsCss(dark, galleryTheme().accentColor().normal.name()));
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(8, 8, 8, 8);
    control->setParent(host);
    row->addWidget(control);
    host->resize(size);
    // The host is shown before the focus is given: a widget in a hidden window is only remembered
    // as the one to focus later and gets no focus event, so no ring would appear.
    host->show();
    // The gallery's windows are never shown on a screen: the host is made the active window so
    // that the focus, and what shows it, reaches the control.
    QApplication::setActiveWindow(host);
    // The activation gave the first control the focus as a window's return does; Tab gives it.
    if (QWidget* first = host->focusWidget()) first->clearFocus();
    (target ? target : control)->setFocus(Qt::TabFocusReason);
    // Runs the event loop for a moment so that whatever the focus change has queued, such as
    // layout and repaints, is done before the grab.
    pump(60);
    auto* picture = new QLabel;
    // The grab has to happen inside this call. The next call activates another host and takes the
    // focus away, but the pixmap is a finished copy and keeps the ring.
    picture->setPixmap(host->grab());
    // The host outlives this function and is deleted when the gallery ends. The pointer is
    // captured by value because the local variable is gone by then.
    atGalleryEnd([host] { delete host; });
    return picture;
}

// The ring is attached while the box still has no parent; focusedPicture puts the box into its
// host afterwards.
QComboBox* methodBox() {
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    FocusRing::attach(box);
    return box;
}

// Three rows of two cells, enough to show that the focus belongs to the table as a whole. The
// array has to keep the 3 by 2 shape the model and both loops are written for.
QTableView* requestTable() {
    auto* model = new QStandardItemModel(3, 2);
    const char* rows[][2] = {{"GET", "List pets"}, {"POST", "Add a pet"}, {"DELETE", "Remove a pet"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) model->setItem(r, c, new QStandardItem(QString::fromLatin1(rows[r][c])));
    auto* table = new QTableView;
    // setModel does not take ownership, so the model is made a child of the table and is deleted
    // with it.
    model->setParent(table);
    table->setModel(model);
    // With tab navigation off, Tab leaves the table instead of walking through its cells, which is
    // what makes it a single stop.
    table->setTabKeyNavigation(false);
    FocusRing::attach(table);
    return table;
}

HollowDotSlider* fontSlider() {
    HollowDotSlider::Props props;
    props.activeColor = galleryTheme().accentColor().normal;
    // The inactive track and the fill are chosen for dark or light here, while the active colour
    // follows the accent of the theme.
    props.inactiveColor = galleryTheme().isDark() ? QColor(0x50, 0x50, 0x50) : QColor(0xD1, 0xD1, 0xD1);
    props.fillColor = galleryTheme().isDark() ? QColor(0x2B, 0x2B, 0x2B) : QColor(Qt::white);
    // QString::number drops a needless fraction: 14.0 is labelled "14px" and 13.5 is labelled
    // "13.5px".
    props.labelBuilder = [](double v) { return QString::number(v) + QStringLiteral("px"); };
    return new HollowDotSlider(std::move(props));
}

CheckboxWidget* bareCheckbox() {
    CheckboxProps props;
    props.value = true;
    props.onChanged = [](bool) {};
    return new CheckboxWidget(std::move(props));
}

// The text box inside this field is the part that takes the focus, so the caller passes lineEdit()
// as the target instead of the field itself.
TextFieldWidget* passwordField() {
    TextFieldProps props;
    props.placeholder = QStringLiteral("Password");
    props.obscureText = true;
    props.showVisibilityToggle = true;
    auto* field = new TextFieldWidget(std::move(props));
    // Some text is needed to show the obscured form; with an empty field the placeholder would be
    // seen instead.
    field->setText(QStringLiteral("secret"));
    return field;
}

// Both calls hand the same 4 to set, so the two pictures of the tab differ only in whether it is
// selected.
ResponseViewTab* responseTab(bool selected) {
    auto* tab = new ResponseViewTab(
        QStringLiteral("Headers"), [] {}, nullptr);
    tab->set(4, selected);
    return tab;
}

CurlSyntaxText* curlText() {
    auto* text = new CurlSyntaxText;
    // The escapes in the literal produce a backslash followed by a line break, so the command is
    // shown on two lines as one would type it in a shell.
    text->setCommand(QStringLiteral("curl -X GET 'https://api.example.com/pets' \\\n  -H 'Accept: application/json'"));
    return text;
}

// Offered: a button without an action is disabled and takes no focus.
SocialLoginButton* googleButton() {
    auto* button = new SocialLoginButton(OAuthProvider::google);
    button->setState([] {}, false);
    return button;
}

// Nothing is built until the returned function is called. It leaves its reference parameter alone,
// unlike the snippet picker's sheet, which points it at the dialog.
Sheet focusRingsSheet() {
    return {QStringLiteral("focus_rings"), [](QWidget*&) {
                auto* segments = new SegmentedWidget<QString>(
                    QStringLiteral("default"),
                    {{QStringLiteral("default"), QStringLiteral("Default"), std::nullopt},
                     {QStringLiteral("secret"), QStringLiteral("Secret"), std::nullopt}},
                    [](QString) {}, SegmentedSize::medium, false);
                // The focus goes to the first child widget found in the control. If there were
                // none, value(0) would give null and focusedPicture would fall back to the control
                // itself.
                auto* segmentHost = focusedPicture(segments, {220, 56}, segments->findChildren<QWidget*>().value(0));
                // The entries of a braced list are evaluated from left to right, so the pictures
                // are taken one after another, each host taking over the active window from the
                // one before. The segment's picture is already made by then.
                return page(
                    QStringLiteral("Focus shown by the kit's ring"),
                    {{QStringLiteral("Drop-down"), focusedPicture(methodBox(), {160, 48})},
                     {QStringLiteral("Table, one stop: the arrows move between its rows"),
                      focusedPicture(requestTable(), {360, 140})},
                     {QStringLiteral("Slider: the arrows move it a step"), focusedPicture(fontSlider(), {300, 70})},
                     {QStringLiteral("Selected segment: the frame in the caption's colour"), segmentHost},
                     {QStringLiteral("Sign-in: Continue with Google"), focusedPicture(googleButton(), {340, 60})},
                     {QStringLiteral("Sync: an interval chip"),
                      focusedPicture(new ChipButton(QStringLiteral("4 min"), false, [] {}), {90, 46})},
                     {QStringLiteral("Sync: the chosen interval, ringed in white"),
                      focusedPicture(new ChipButton(QStringLiteral("Manual"), true, [] {}), {90, 46})},
                     {QStringLiteral("Check box without a label"), focusedPicture(bareCheckbox(), {60, 44})},
                     {QStringLiteral("Password: the bar along the box"),
                      [] {
                          // The field is needed twice, as the control to place and as the owner of
                          // the line edit to focus, so a function called on the spot gives it a
                          // name.
                          auto* field = passwordField();
                          return focusedPicture(field, {320, 56}, field->lineEdit());
                      }()},
                     {QStringLiteral("Response panel: a view tab, and the chosen one"),
                      focusedPicture(responseTab(false), {140, 52})},
                     {QStringLiteral(" "), focusedPicture(responseTab(true), {140, 52})},
                     {QStringLiteral("cURL export: the command"), focusedPicture(curlText(), {420, 90})}},
                    520);
            }};
}

// The Scripts panel of a request with the keys on its "Insert code snippet" button, and a secret's
// "Show" button of the authorization form.
Sheet panelButtonsSheet() {
    return {QStringLiteral("focus_panel_buttons"), [](QWidget*&) {
                // The panel gets the shared theme and the system timers, and its one callback
                // ignores the change, so the picture needs no request behind it.
                auto* scripts = new ScriptsTabView({.theme = &galleryTheme(), .timers = &TimerFactory::system()},
                                                   {.onSkipParentScriptsChanged = [](bool) {}});
                // The whole panel is photographed, but the focus goes to the button inside it.
                auto* scriptsPicture = focusedPicture(scripts, {640, 160}, scripts->snippetButton());
                auto* toggle = new QToolButton;
                toggle->setText(QStringLiteral("Show"));
                // An auto-raised tool button draws no frame while it is at rest, so the ring is
                // the visible sign of the focus here.
                toggle->setAutoRaise(true);
                FocusRing::attach(toggle);
                return page(QStringLiteral("Buttons without a frame show the kit's ring"),
                            {{QStringLiteral("Scripts: Insert code snippet"), scriptsPicture},
                             {QStringLiteral("Authorization: a secret's Show"), focusedPicture(toggle, {120, 48})}},
                            680);
            }};
}

// The returned function runs after this call has ended, so it keeps its own copies of search and
// select. The name is not needed there and is moved into the sheet.
Sheet snippetPickerSheet(QString name, QString search, bool select) {
    return {std::move(name), [search, select](QWidget*& grab) {
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(900, 640);
                window->show();
                // The dialog is a child of the window, so it is deleted together with the window
                // that is returned.
                auto* dialog = new ScriptSnippetPickerDialog(ScriptKind::preRequest, window);
                dialog->show();
                pump(60);
                // The text is set only after the dialog has been shown and has had time to settle.
                // An empty search leaves the box untouched, as a user finds it on opening.
                if (!search.isEmpty()) dialog->search()->setText(search);
                if (select) {
                    // The entry is found by part of its text, not by its position, so reordering
                    // the snippets does not change which one is selected. The first match wins,
                    // and without a match the selection stays as it was.
                    const auto found = dialog->list()->findItems(QStringLiteral("Add Header"), Qt::MatchContains);
                    if (!found.isEmpty()) dialog->list()->setCurrentItem(found.front());
                }
                // Lets the filtered list or the new selection be laid out and painted before the
                // dialog is handed over.
                pump(60);
                grab = dialog;
                return window;
            }};
}

std::vector<Sheet> focusSheets() {
    return {
        focusRingsSheet(), panelButtonsSheet(), snippetPickerSheet(QStringLiteral("snippet_picker"), QString(), false),
        snippetPickerSheet(QStringLiteral("snippet_picker_selected"), QString(), true),
        snippetPickerSheet(QStringLiteral("snippet_picker_no_match"), QStringLiteral("no snippet says this"), false)};
}

TOLVO_GALLERY_SHEETS(focusSheets);

}  // namespace
}  // namespace tolvo::gallery
