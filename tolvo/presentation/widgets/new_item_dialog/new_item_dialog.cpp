/*
 * Runs the "Create New..." dialog: four option rows and a close button share one cursor,
 * focusedIndex_, that the dialog moves itself. The rows and the button refuse Qt's focus, so keys
 * arrive in event(), which moves the cursor or activates what it rests on; a mouse click reaches
 * the same runOption() through the row's tap handler. rebuild() carries the enabled flags and the
 * cursor to the rows and the title bar, and runs again after a workspace change, a cursor move or
 * a focus change. The creating methods check their own needs, call the hooks in deps_ and close
 * the dialog with accept().
 */
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/event_loop.h"
#include "model/workspace/workspace_role.h"
#include "presentation/home/home_page.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

constexpr char32_t kRequestGlyph = glyph::kPage;
constexpr char32_t kFolderGlyph = glyph::kFolder;

// The fixed height of a row and its size hint both use this, so the two cannot disagree.
constexpr int kOptionHeight = 56;

QColor mutedGrey(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
}
QColor disabledGrey(bool dark) {
    return pick(dark, 0xFF6E6E6E, 0xFFA19F9D);
}

// Strips spaces, tabs and line ends from both ends and keeps inner blanks. For "  Dev " first is 2
// and last is 4, so 4 - 2 + 1 = 3 characters are taken.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // For empty or all-blank text first is npos, and substr would throw std::out_of_range with it
    // as the start.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The environment list's duplicate test: names equal once trimmed (case counts); an empty name
// is never taken.
bool nameTaken(const std::vector<EnvironmentModel>& existing, const std::string& name) {
    const std::string wanted = trimmed(name);
    if (wanted.empty()) return false;
    return std::any_of(existing.begin(), existing.end(),
                       [&](const EnvironmentModel& e) { return trimmed(e.name) == wanted; });
}

bool isActivation(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

NewItemDialog::NewItemDialog(NewItemDialogDependencies deps, QWidget* parent)
    : ContentDialog(QStringLiteral("Create New..."), parent), deps_(std::move(deps)) {
    // Tested on deps_, as the parameter has already been moved from. Later methods use the
    // workspace, the clock and openTab without testing them again, so this check is what they rely
    // on.
    if (deps_.workspace == nullptr || !deps_.openTab || deps_.clock == nullptr)
        throw std::invalid_argument("The new-item dialog needs the current workspace, a clock and a way to open tabs");
    setObjectName(QStringLiteral("newItemDialog"));
    setAccessibleName(QStringLiteral("Create New..."));
    setBarrierDismissible(true);
    useOwnTitleBar();
    // The dialog itself has to be able to hold the keyboard, because its rows and close button
    // take no focus.
    setFocusPolicy(Qt::StrongFocus);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new NewItemTitleBar([this] { reject(); }, body);
    column->addWidget(titleBar_);

    auto* list = new QWidget(body);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    // The position in this table is the option's index everywhere else: enabledOptions() and the
    // switch in runOption() must keep the same order, and kOptionCount the same size.
    const struct {
        char32_t icon;
        const char* title;
        const char* description;
        const char* name;
    } shapes[kOptionCount] = {
        {kRequestGlyph, "New Request", "Create a new API request tab", "newRequestOption"},
        {glyph::kAdd, "New Collection", "Create a new collection", "newCollectionOption"},
        {kFolderGlyph, "New Folder", "Create a folder in the selected collection", "newFolderOption"},
        {glyph::kGlobe, "New Environment", "Create a new environment", "newEnvironmentOption"},
    };
    for (const auto& shape : shapes) {
        auto* row = new NewItemOption(shape.icon, QString::fromLatin1(shape.title),
                                      QString::fromLatin1(shape.description), list);
        row->setObjectName(QString::fromLatin1(shape.name));
        rows->addWidget(row);
        options_.push_back(row);
    }
    column->addWidget(list);
    setContent(body);

    // A role or workspace change while the dialog is open updates the options at once. With `this`
    // as the context object, Qt drops the connection when the dialog is destroyed.
    workspaceConnection_ = connect(deps_.workspace, &BlocBase::changed, this, [this] { rebuild(); });
    // Needs titleBar_ and all the rows in place. Rows start disabled and without a tap handler, so
    // this first call is what makes them usable.
    rebuild();
}

void NewItemDialog::showModal(QWidget* parent, NewItemDialogDependencies deps) {
    // The result of exec() is not needed: the chosen option has done its work by the time the
    // dialog closes.
    ModalDialog<NewItemDialog> dialog(std::move(deps), parent);
    dialog.exec();
}

std::optional<std::int64_t> NewItemDialog::workspaceId() const {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    if (loaded == nullptr) return std::nullopt;
    return loaded->workspace.id;
}

bool NewItemDialog::mayCreate() const {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    if (loaded == nullptr) return false;
    const auto& role = loaded->workspace.myRole;
    // Only the viewer role is refused. A workspace without a role goes through the same
    // conversion, as nullopt.
    return workspaceRoleFromString(role ? std::optional<std::string_view>(*role) : std::nullopt) !=
           WorkspaceRole::viewer;
}

std::optional<std::int64_t> NewItemDialog::folderParent() const {
    return deps_.folderParent ? deps_.folderParent() : std::nullopt;
}

// Without the tree's or the environments' hooks nothing of theirs can be made here.
std::array<bool, NewItemDialog::kOptionCount> NewItemDialog::enabledOptions() const {
    const bool create = mayCreate();
    const bool tree = static_cast<bool>(deps_.addNode);
    const bool environments = static_cast<bool>(deps_.addEnvironment);
    // A new request needs neither a role nor a hook, so a viewer gets {true, false, false, false}.
    // A folder also needs a parent node, which is asked for afresh on each call and so can change
    // without a workspace change.
    return {true, create && tree, create && tree && folderParent().has_value(), create && environments};
}

void NewItemDialog::runOption(int index) {
    switch (index) {
        case 0:
            return newRequest();
        case 1:
            return newCollection();
        case 2:
            return newFolder();
        case 3:
            return newEnvironment();
        default:
            return;
    }
}

bool NewItemDialog::isOptionEnabled(int index) const {
    // kCloseButtonIndex is a valid cursor position but lies one past the array, so it has to be
    // turned away before the lookup.
    if (index < 0 || index >= kOptionCount) return false;
    return enabledOptions()[static_cast<std::size_t>(index)];
}

std::vector<int> NewItemDialog::navigableIndices() const {
    std::vector<int> indices;
    const auto enabled = enabledOptions();
    for (int i = 0; i < kOptionCount; ++i)
        if (enabled[static_cast<std::size_t>(i)]) indices.push_back(i);
    // Added unconditionally, so the list is never empty and callers may use front(), back() and a
    // modulo by its size. With only the folder option disabled the result is 0, 1, 3, 4.
    indices.push_back(kCloseButtonIndex);
    return indices;
}

void NewItemDialog::rebuild() {
    const auto enabled = enabledOptions();
    // A cursor on an option that has just been disabled goes to the first enabled one. The range
    // test comes first because the close button has no entry in the array, and it leaves a cursor
    // resting there alone.
    if (focusedIndex_ < kOptionCount && !enabled[static_cast<std::size_t>(focusedIndex_)])
        focusedIndex_ = navigableIndices().front();
    // hasFocus() is read here and handed to the rows, which cannot tell by themselves whether the
    // dialog holds the keyboard; that is why focus changes call rebuild() too.
    for (int i = 0; i < kOptionCount; ++i)
        options_[static_cast<std::size_t>(i)]->setState(
            enabled[static_cast<std::size_t>(i)], focusedIndex_ == i, [this, i] { runOption(i); }, hasFocus());
    titleBar_->setCloseFocused(focusedIndex_ == kCloseButtonIndex);
}

void NewItemDialog::moveFocus(int step) {
    const auto navigable = navigableIndices();
    const auto it = std::find(navigable.begin(), navigable.end(), focusedIndex_);
    const int count = static_cast<int>(navigable.size());
    // The cursor's option can drop out between two rebuilds, for example when the tree no longer
    // gives a folder parent. The move then starts from an end: the first entry going forward, the
    // last going back.
    if (it == navigable.end()) {
        focusedIndex_ = step > 0 ? navigable.front() : navigable.back();
    } else {
        const int at = static_cast<int>(it - navigable.begin());
        // In C++ the remainder of a negative number is negative, so count is added before the
        // second modulo. With 0, 1, 3, 4 navigable and the cursor on 0, a step of -1 gives ((0 -
        // 1) % 4 + 4) % 4 = 3, the close button.
        focusedIndex_ = navigable[static_cast<std::size_t>(((at + step) % count + count) % count)];
    }
    rebuild();
}

void NewItemDialog::activateFocused() {
    if (focusedIndex_ == kCloseButtonIndex) {
        reject();
        return;
    }
    // Asks again instead of trusting the last rebuild, since the hooks may answer differently by
    // now.
    if (isOptionEnabled(focusedIndex_)) runOption(focusedIndex_);
}

bool NewItemDialog::event(QEvent* event) {
    // Tab and the arrows move the dialog's own cursor, before Qt's focus traversal sees them.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        switch (key->key()) {
            case Qt::Key_Down:
                moveFocus(1);
                return true;
            case Qt::Key_Up:
                moveFocus(-1);
                return true;
            case Qt::Key_Tab:
                moveFocus(shift ? -1 : 1);
                return true;
            // Qt usually reports Shift+Tab as Key_Backtab, so it needs its own case beside Tab
            // with the Shift modifier.
            case Qt::Key_Backtab:
                moveFocus(-1);
                return true;
            case Qt::Key_Escape:
                reject();
                return true;
            default:
                if (isActivation(key->key())) {
                    activateFocused();
                    // The key counts as handled even when the option turned out to be disabled, so
                    // it goes no further to the base class.
                    return true;
                }
        }
    }
    // Everything else must reach the base, which also dispatches to the show and focus handlers
    // below.
    return ContentDialog::event(event);
}

// The cursor's ring shows while the dialog holds the keyboard.
void NewItemDialog::focusInEvent(QFocusEvent* event) {
    ContentDialog::focusInEvent(event);
    rebuild();
}

void NewItemDialog::focusOutEvent(QFocusEvent* event) {
    ContentDialog::focusOutEvent(event);
    rebuild();
}

void NewItemDialog::showEvent(QShowEvent* event) {
    ContentDialog::showEvent(event);
    // Takes the focus once control is back in the event loop, after the showing is done. The
    // context object cancels the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void NewItemDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    // The rows read the theme's colours while painting, so a repaint is enough.
    for (auto* option : options_) option->update();
}

void NewItemDialog::showSectionLater(ActivityBarSection section) {
    auto show = deps_.showSection ? deps_.showSection
                                  : std::function<void(ActivityBarSection)>(&MyWindowsHomePage::navigateToSection);
    // The task captures a copy of the function and the section, not the dialog, which may be gone
    // when it runs.
    postToEventLoop([show, section] { show(section); });
}

void NewItemDialog::newRequest() {
    const auto workspace = workspaceId();
    if (!workspace) return;
    // An unsaved request has no stored node to name as its source, so the clock's time in
    // microseconds serves as the id: 2 seconds past the epoch gives 2000000.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(deps_.clock->now().time_since_epoch()).count();
    // Unsaved like the "+" tab's request: closing it asks, and "Save & Close" puts it in a collection.
    deps_.openTab(*workspace, "Untitled Request", TabType::orphanedRequest, micros, true);
    accept();
}

void NewItemDialog::newCollection() {
    const auto workspace = workspaceId();
    if (!workspace || !deps_.addNode) return;
    // The callback below may run after the dialog is gone, so it captures copies of the hooks and
    // of the workspace id and never `this`.
    auto openTab = deps_.openTab;
    auto selectNode = deps_.selectNode;
    deps_.addNode(*workspace, "New Collection", NodeType::collection, std::nullopt,
                  [openTab, selectNode, ws = *workspace](std::int64_t nodeId) {
                      openTab(ws, "New Collection", TabType::collection, nodeId, false);
                      if (selectNode) selectNode(ws, nodeId, NodeType::collection);
                  });
    // Closes without waiting for the new node's id; the tab and the selection follow when the
    // callback runs.
    accept();
    showSectionLater(ActivityBarSection::collection);
}

void NewItemDialog::newFolder() {
    const auto workspace = workspaceId();
    // Asked again at the moment of creation, since the tree's selection may have moved since the
    // row was enabled. Without a parent nothing is made and the dialog stays open.
    const auto parent = folderParent();
    if (!workspace || !parent || !deps_.addNode) return;
    auto selectNode = deps_.selectNode;
    deps_.addNode(*workspace, "New Folder", NodeType::folder, *parent, [selectNode, ws = *workspace](std::int64_t id) {
        // Unlike a collection, a new folder opens no tab and is only selected.
        if (selectNode) selectNode(ws, id, NodeType::folder);
    });
    accept();
    showSectionLater(ActivityBarSection::collection);
}

std::string NewItemDialog::newEnvironmentName(const std::vector<EnvironmentModel>& existing) {
    const std::string base = "New Environment";
    if (!nameTaken(existing, base)) return base;
    // Takes the first gap: with "New Environment" and "New Environment 3" present the answer is
    // "New Environment 2". The loop ends because k existing names can block at most k candidates,
    // so n never passes k + 1.
    for (int n = 2;; ++n) {
        const std::string candidate = base + " " + std::to_string(n);
        if (!nameTaken(existing, candidate)) return candidate;
    }
}

void NewItemDialog::newEnvironment() {
    const auto workspace = workspaceId();
    if (!workspace || !deps_.addEnvironment) return;
    const auto existing = deps_.environments ? deps_.environments() : std::nullopt;
    deps_.addEnvironment(*workspace, newEnvironmentName(existing.value_or(std::vector<EnvironmentModel>{})));
    accept();
    showSectionLater(ActivityBarSection::environment);
}

// --- NewItemTitleBar

NewItemTitleBar::NewItemTitleBar(std::function<void()> onClose, QWidget* parent)
    : DialogTitleBar(QStringLiteral("Create New..."), std::move(onClose), nullptr, parent) {
    setObjectName(QStringLiteral("newItemTitleBar"));
    closeButton()->setObjectName(QStringLiteral("closeButton"));
    closeButton()->setAccessibleName(QStringLiteral("Close"));
    closeButton()->setToolTip(QStringLiteral("Close"));
    // The dialog keeps the keyboard; its cursor stands in for the button's focus.
    closeButton()->setFocusPolicy(Qt::NoFocus);
    // Colours the button from the start; setCloseFocused(false) would not, as it returns early
    // when nothing changes.
    onThemeChanged();
}

void NewItemTitleBar::setCloseFocused(bool focused) {
    // rebuild() calls this every time, so an unchanged state skips setting the palette again.
    if (closeFocused_ == focused) return;
    closeFocused_ = focused;
    onThemeChanged();
}

void NewItemTitleBar::onThemeChanged() {
    DialogTitleBar::onThemeChanged();
    auto* close = static_cast<GlyphButton*>(closeButton());
    if (close == nullptr) return;
    const bool dark = isDarkTheme();
    const TextStyle body = AppTextStyles::fluentBody(theme());
    close->setColor(closeFocused_ ? body.color : mutedGrey(dark));
    // The palette colours below are set in both states, but the background is filled only while
    // the cursor rests on the button.
    close->setAutoFillBackground(closeFocused_);
    QPalette palette = close->palette();
    palette.setColor(QPalette::Button, withOpacity(body.color, dark ? 0.10 : 0.06));
    palette.setColor(QPalette::Window, withOpacity(body.color, dark ? 0.10 : 0.06));
    close->setPalette(palette);
    close->setBackgroundRole(QPalette::Window);
}

// --- NewItemOption

NewItemOption::NewItemOption(char32_t icon, QString title, QString description, QWidget* parent)
    : PointerControl(parent), icon_(icon), title_(std::move(title)), description_(std::move(description)) {
    setAccessibleName(title_);
    setAccessibleDescription(description_);
    setFixedHeight(kOptionHeight);
    // A click on a row must not take the keyboard from the dialog, or the cursor's ring would
    // vanish.
    setFocusPolicy(Qt::NoFocus);
}

void NewItemOption::setState(bool enabled, bool focused, std::function<void()> onTap, bool keys) {
    enabled_ = enabled;
    focused_ = focused;
    keys_ = keys;
    onTap_ = std::move(onTap);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize NewItemOption::sizeHint() const {
    return {360, kOptionHeight};
}

void NewItemOption::tapped(QMouseEvent*) {
    // enabled_ is the row's own flag and Qt's enabled state is left alone, so a greyed row still
    // receives clicks and they have to be dropped here.
    if (enabled_ && onTap_) onTap_();
}

void NewItemOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    const TextStyle body = AppTextStyles::fluentBody(theme());
    // Painted before the icon and the texts, which would otherwise lie under the tint.
    if (showsHighlight()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(body.color, dark ? 0.08 : 0.05));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (showsRing()) {
        constexpr qreal kRing = 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme().accentColor().normal, kRing));
        // A pen is centred on its path, so the rectangle is drawn in by half the 2 pixel width;
        // without that the outer half of the ring would be clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2), 6, 6);
    }
    const QColor iconColor = enabled_ ? QColor(theme().accentColor().normal) : disabledGrey(dark);
    paintGlyph(painter, QRectF(14, (height() - 20) / 2.0, 20, 20), icon_, iconColor);
    const TextStyle label = body.withWeight(500).withColor(enabled_ ? body.color : disabledGrey(dark));
    const TextStyle caption = AppTextStyles::fluentCaption(theme(), mutedGrey(dark));
    // The icon spans 14 to 34, which leaves a gap of 14 before the text. At the hinted width of
    // 360 the texts get 360 - 48 - 12 = 300 pixels.
    const double left = 48;
    const double labelHeight = label.lineHeight();
    const double captionHeight = caption.lineHeight();
    // Centres the two lines and the 2 pixel gap as one block. With line heights of 20 and 16 in a
    // row of 56, top is (56 - 20 - 2 - 16) / 2 = 9 and the caption starts at 31.
    const double top = (height() - labelHeight - 2 - captionHeight) / 2.0;
    label.paint(painter, QRectF(left, top, width() - left - 12, labelHeight), title_);
    caption.paint(painter, QRectF(left, top + labelHeight + 2, width() - left - 12, captionHeight), description_);
}

}  // namespace tolvo
