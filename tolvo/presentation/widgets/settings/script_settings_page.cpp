/*
 * Builds the script preferences page in code and keeps it in step with a `ScriptSettings` store.
 * The constructor makes the cards and controls, registers a listener on the store and draws once.
 * A user's change runs from a control's slot to a store setter; the store's announcement then
 * leads to `render`, which reads every value back into the controls. `rendering_` is set during
 * that pass so that the slots ignore changes `render` makes itself. The controls must all exist
 * before the first `render`, and the destructor takes the listener off the store.
 */
#include "presentation/widgets/settings/script_settings_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

// `render` picks these texts in pairs by persistence mode: the caption stands beside the picker,
// the badge text in the box below it.
const QString kRuntimeOnlyCaption = QStringLiteral(
    "Values that scripts set are kept in memory and used by every later request and run until Tolvo closes.");
const QString kRuntimeOnlyBadge = QStringLiteral(
    "Nothing is written to your environments, collections, folders or requests: a value a script set is used in "
    "place of the stored one of the same name until Tolvo closes.");
const QString kPersistCaption = QStringLiteral(
    "Values that scripts set with lumo.environment, lumo.collection, lumo.folder or lumo.requestVars are saved there "
    "and used by every later request and run.");
const QString kPersistBadge = QStringLiteral(
    "lumo.environment.set writes the current value of the active environment's variable, and adds the variable when "
    "the environment has none of that name. Values set with lumo.variables or lumo.runtime are kept in memory until "
    "Tolvo closes.");

// `role` becomes a dynamic property that style sheets can select on. The accessible name is copied
// from the text once, so code that later calls `setText` must set the name again, as `render`
// does.
QLabel* roleLabel(const QString& text, const char* role, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(true);
    l->setAccessibleName(text);
    return l;
}

// Tints a badge box, its icon and border, in the colour of its kind.
void tintBadge(QFrame* box, bool warning, const QColor& accent, bool dark) {
    const QColor tint = warning ? pick(dark, 0xFFFFB900, 0xFFC27C00) : accent;
    box->setProperty("badgeKind", warning ? QStringLiteral("warning") : QStringLiteral("info"));
    // `arg` replaces every occurrence of a marker, so three values fill both colours. Alpha 26 of
    // 255 gives a fill of about 10%, and 90 a border of about 35%. The `QLabel` rule is needed
    // because `QLabel` derives from `QFrame`: the first rule would otherwise draw a border and a
    // fill around the text inside the box too.
    box->setStyleSheet(QStringLiteral("QFrame { background: rgba(%1, %2, %3, 26); border: 1px solid rgba(%1, %2, %3, "
                                      "90); border-radius: 6px; } QLabel { background: transparent; border: none; }")
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue()));
    // Looks the icon up by the object name that `badge` gives it. If the two names differ, the box
    // is still tinted but the icon keeps its old glyph and colour.
    if (auto* icon = box->findChild<GlyphView*>(QStringLiteral("scriptSettingsBadgeIcon"))) {
        icon->setGlyph(warning ? glyph::kWarning : glyph::kInfo);
        icon->setColor(tint);
    }
}

void setChecked(ToggleSwitch* toggle, bool on) {
    if (toggle->isChecked() != on) toggle->setChecked(on);
}

}  // namespace

// The case with both switches on is tested first, as either single test would match it too. With
// collection on and folder off the text gives Collection, Request before sending and Request,
// Collection after, and says that folder scripts are skipped. The main hierarchy switch plays no
// part here; `render` hides the text when that is off.
QString ScriptSettingsView::executionOrderDescription(bool collectionScripts, bool folderScripts) {
    if (collectionScripts && folderScripts)
        return QStringLiteral(
            "Scripts execute in order: Collection \u2192 Folder(s) \u2192 Request (pre-scripts) and Request \u2192 "
            "Folder(s) \u2192 Collection (post-scripts)");
    if (collectionScripts)
        return QStringLiteral(
            "Scripts execute in order: Collection \u2192 Request (pre-scripts) and Request \u2192 Collection "
            "(post-scripts). Folder scripts are skipped.");
    if (folderScripts)
        return QStringLiteral(
            "Scripts execute in order: Folder(s) \u2192 Request (pre-scripts) and Request \u2192 Folder(s) "
            "(post-scripts). Collection scripts are skipped.");
    return QStringLiteral("Only request-level scripts will run. Both collection and folder scripts are disabled.");
}

// The store is held by reference and used again in the destructor, so it must outlive the page.
ScriptSettingsView::ScriptSettingsView(ScriptSettings& settings, QWidget* parent)
    : Themed<QWidget>(parent), settings_(settings) {
    setObjectName(QStringLiteral("scriptSettingsPage"));
    setAccessibleName(QStringLiteral("Script Settings"));
    // Comes before the listener is registered, so an announcement made during initialisation
    // cannot run `render` on controls that are still null.
    if (!settings_.isInitialized()) settings_.initialize();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("scriptSettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the viewport, so the word-wrapped labels wrap to it.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* icon = new GlyphView(glyph::kCode, 20, body);
    icon->setColor(theme().accentColor().normal);
    header->addWidget(icon);
    header->addWidget(roleLabel(QStringLiteral("Script Settings"), "header", body), 1);
    column->addLayout(header);

    // Script Hierarchy.
    auto* hierarchyCard = section(QStringLiteral("Script Hierarchy"), column);
    // `section` always gives its card a `QVBoxLayout`, which this cast and the similar ones below
    // rely on. Another layout type there would still compile here but make the casts invalid.
    auto* hierarchyColumn = static_cast<QVBoxLayout*>(hierarchyCard->layout());
    hierarchy_ = toggleRow(hierarchyColumn, QStringLiteral("scriptHierarchySwitch"),
                           QStringLiteral("Run Collection & Folder Scripts"),
                           QStringLiteral("Execute scripts from parent collections and folders when sending requests"),
                           &ScriptSettings::setEnableHierarchicalScripts);
    // Gathers the two level switches and the order badge in one widget, so `render` can hide them
    // in one call. The warning added after it stays outside, because it is shown exactly when this
    // group is hidden.
    levels_ = new QWidget(hierarchyCard);
    levels_->setObjectName(QStringLiteral("scriptLevelRows"));
    auto* levelsColumn = new QVBoxLayout(levels_);
    levelsColumn->setContentsMargins(0, 0, 0, 0);
    collection_ = toggleRow(
        levelsColumn, QStringLiteral("scriptCollectionSwitch"), QStringLiteral("Run Collection Scripts"),
        QStringLiteral("Execute collection-level pre/post scripts"), &ScriptSettings::setRunCollectionScripts, 20);
    folder_ =
        toggleRow(levelsColumn, QStringLiteral("scriptFolderSwitch"), QStringLiteral("Run Folder Scripts"),
                  QStringLiteral("Execute folder-level pre/post scripts"), &ScriptSettings::setRunFolderScripts, 20);
    // `badge` writes its text label to `order_`, which is null until then, so the object name can
    // only be set afterwards. The text stays empty until the first `render`.
    levelsColumn->addWidget(badge(false, {}, &order_, levels_));
    order_->setObjectName(QStringLiteral("scriptExecutionOrder"));
    hierarchyColumn->addWidget(levels_);
    hierarchyWarning_ = badge(true,
                              QStringLiteral("Only request-level scripts will run. Collection and folder "
                                             "scripts are skipped."),
                              nullptr, hierarchyCard);
    hierarchyWarning_->setObjectName(QStringLiteral("scriptHierarchyWarning"));
    hierarchyColumn->addWidget(hierarchyWarning_);

    // Variable Persistence.
    auto* persistenceCard = section(QStringLiteral("Variable Persistence"), column);
    auto* persistenceColumn = static_cast<QVBoxLayout*>(persistenceCard->layout());
    auto* modeRow = new QHBoxLayout();
    auto* modeText = new QVBoxLayout();
    modeText->addWidget(roleLabel(QStringLiteral("Persistence Mode"), "title", persistenceCard));
    modeCaption_ = roleLabel({}, "caption", persistenceCard);
    modeCaption_->setObjectName(QStringLiteral("scriptPersistenceCaption"));
    modeText->addWidget(modeCaption_);
    modeRow->addLayout(modeText, 1);
    mode_ = new QComboBox(persistenceCard);
    FocusRing::attach(mode_);
    mode_->setObjectName(QStringLiteral("scriptPersistenceMode"));
    mode_->setAccessibleName(QStringLiteral("Persistence Mode"));
    // The positions carry meaning: the slot below and `render` both take index 1 as persist and 0
    // as runtime only. Adding the items before connecting matters too. The first item added to an
    // empty combo box becomes current and emits a change, and with `rendering_` still false the
    // slot would write runtime only to the store.
    mode_->addItem(QStringLiteral("Runtime Only"));
    mode_->addItem(QStringLiteral("Persist to Database"));
    QObject::connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The signal also fires when `render` sets the index. A negative index means no selection,
        // so there is no mode to store.
        if (rendering_ || index < 0) return;
        settings_.setVariablePersistenceMode(index == 1 ? VariablePersistenceMode::persist
                                                        : VariablePersistenceMode::runtimeOnly);
    });
    modeRow->addWidget(mode_, 0, Qt::AlignVCenter);
    persistenceColumn->addLayout(modeRow);
    modeBadge_ = badge(false, {}, &modeBadgeText_, persistenceCard);
    modeBadge_->setObjectName(QStringLiteral("scriptPersistenceBadge"));
    persistenceColumn->addWidget(modeBadge_);

    // Script Execution.
    auto* executionCard = section(QStringLiteral("Script Execution"), column);
    auto* executionColumn = static_cast<QVBoxLayout*>(executionCard->layout());
    auto* timeoutRow = new QHBoxLayout();
    auto* timeoutText = new QVBoxLayout();
    timeoutText->addWidget(roleLabel(QStringLiteral("Script Timeout"), "title", executionCard));
    auto* timeoutCaption =
        roleLabel(QStringLiteral("Maximum time allowed for script execution"), "caption", executionCard);
    timeoutText->addWidget(timeoutCaption);
    timeoutRow->addLayout(timeoutText, 1);
    // Left empty here; `render` fills it, since the list depends on the stored value.
    timeout_ = new QComboBox(executionCard);
    FocusRing::attach(timeout_);
    timeout_->setObjectName(QStringLiteral("scriptTimeout"));
    timeout_->setAccessibleName(QStringLiteral("Script Timeout"));
    QObject::connect(timeout_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // This guard matters most while `render` rebuilds the list: clearing it reports -1 and the
        // first item added reports 0, which would otherwise be saved as the user's choice of
        // time-out.
        if (rendering_ || index < 0) return;
        // Reads the seconds from the item's data and not from its label, which is only meant for
        // display.
        settings_.setScriptTimeoutSeconds(timeout_->itemData(index).toDouble());
    });
    timeoutRow->addWidget(timeout_, 0, Qt::AlignVCenter);
    executionColumn->addLayout(timeoutRow);
    executionColumn->addWidget(
        badge(false, QStringLiteral("Scripts exceeding this timeout will be terminated and marked as failed"), nullptr,
              executionCard));
    fail_ = toggleRow(executionColumn, QStringLiteral("scriptFailOnErrorSwitch"),
                      QStringLiteral("Fail Request on Script Error"),
                      QStringLiteral("When enabled, script errors will abort the entire request. When disabled, "
                                     "errors are logged but the request continues."),
                      &ScriptSettings::setFailRequestOnScriptError);

    // Console.
    auto* consoleCard = section(QStringLiteral("Console"), column);
    console_ = toggleRow(static_cast<QVBoxLayout*>(consoleCard->layout()), QStringLiteral("scriptConsoleSwitch"),
                         QStringLiteral("Enable Console Logging"),
                         QStringLiteral("Show script console output (lumo.log, etc.)"),
                         &ScriptSettings::setEnableConsoleLogging);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // Registered last, when every control that `render` touches exists. The direct call after it
    // draws the first state without waiting for an announcement.
    listener_ = settings_.addListener([this] { render(); });
    render();
}

ScriptSettingsView::~ScriptSettingsView() {
    // The listener holds `this`; left registered, the next announcement would call `render` on a
    // destroyed page.
    settings_.removeListener(listener_);
}

// Appends a title and an empty card to `parentColumn` and returns the card for the caller to fill.
// The column must already belong to a widget, since `parentWidget` supplies the parent of both and
// would otherwise be null.
QWidget* ScriptSettingsView::section(const QString& title, QVBoxLayout* parentColumn) {
    auto* owner = parentColumn->parentWidget();
    parentColumn->addSpacing(8);
    parentColumn->addWidget(roleLabel(title, "title", owner));
    auto* card = new QFrame(owner);
    card->setProperty("card", true);
    card->setObjectName(QStringLiteral("scriptSettingsSection"));
    card->setAccessibleName(title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    parentColumn->addWidget(card);
    return card;
}

// Builds one row for an on/off preference and ties its switch to `setter`. The new switch does not
// show the stored value until `render` runs, so a new row needs a matching line there. `indent` is
// the left margin in pixels; the level rows use 20 to sit visibly under the main switch.
ToggleSwitch* ScriptSettingsView::toggleRow(QVBoxLayout* column, const QString& id, const QString& title,
                                            const QString& caption, void (ScriptSettings::*setter)(bool), int indent) {
    auto* owner = column->parentWidget();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 0, 0);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    text->addWidget(roleLabel(title, "title", owner));
    text->addWidget(roleLabel(caption, "caption", owner));
    row->addLayout(text, 1);
    auto* toggle = new ToggleSwitch(owner);
    toggle->setObjectName(id);
    toggle->setAccessibleName(title);
    // The store and its setter are bound here, outside the slot: the slot then keeps one callable
    // and no pointer to a member function of its own.
    std::function<void(bool)> set = std::bind_front(setter, &settings_);
    QObject::connect(toggle, &QAbstractButton::toggled, this, [this, set = std::move(set)](bool on) {
        // `toggled` fires for changes made by code too, hence the test. After a click the store
        // holds the new value, so the `render` that its announcement starts finds the switch
        // already right and leaves it alone.
        if (!rendering_) set(on);
    });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return toggle;
}

// `label` is optional and receives the text label; a caller needs it only if the words change
// later, and passes null for a fixed text. The box is not placed in any layout here, so the caller
// must add it.
QFrame* ScriptSettingsView::badge(bool warning, const QString& text, QLabel** label, QWidget* parent) {
    auto* box = new QFrame(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    auto* icon = new GlyphView(glyph::kInfo, 14, box);
    icon->setObjectName(QStringLiteral("scriptSettingsBadgeIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* words = roleLabel(text, "caption", box);
    row->addWidget(words, 1);
    if (label) *label = words;
    // Has to follow the creation and naming of the icon, because `tintBadge` searches the box for
    // it and sets the final glyph and colour.
    tintBadge(box, warning, theme().accentColor().normal, isDarkTheme());
    return box;
}

// Copies the whole state of the store into the controls, whichever value changed. The flag is
// raised first and lowered on the last line; an early return added in between would leave it set,
// and the slots would then ignore the user.
void ScriptSettingsView::render() {
    rendering_ = true;
    const bool hierarchical = settings_.enableHierarchicalScripts();
    setChecked(hierarchy_, hierarchical);
    // The level switches and the order text are updated even while their group is hidden, so they
    // are right as soon as it is shown again.
    setChecked(collection_, settings_.runCollectionScripts());
    setChecked(folder_, settings_.runFolderScripts());
    levels_->setVisible(hierarchical);
    hierarchyWarning_->setVisible(!hierarchical);
    order_->setText(executionOrderDescription(settings_.runCollectionScripts(), settings_.runFolderScripts()));
    // Changing the text does not change the accessible name that `roleLabel` set, so a screen
    // reader would still get the old, empty one. The mode caption and badge text below need the
    // same step.
    order_->setAccessibleName(order_->text());

    const bool persist = settings_.variablePersistenceMode() == VariablePersistenceMode::persist;
    mode_->setCurrentIndex(persist ? 1 : 0);
    modeCaption_->setText(persist ? kPersistCaption : kRuntimeOnlyCaption);
    modeBadgeText_->setText(persist ? kPersistBadge : kRuntimeOnlyBadge);
    modeCaption_->setAccessibleName(modeCaption_->text());
    modeBadgeText_->setAccessibleName(modeBadgeText_->text());
    // Persist mode turns the badge into a warning, runtime only into plain information. The colour
    // is worked out anew on each pass because the kind can change.
    tintBadge(modeBadge_, persist, theme().accentColor().normal, isDarkTheme());

    // A stored time-out that is none of the offered ones is shown as it is, in its place.
    const int seconds = static_cast<int>(settings_.scriptTimeoutSeconds());
    // A local copy, so adding an odd value leaves the store's own list as it is.
    std::vector<int> options = ScriptSettings::timeoutOptions();
    // If the choices were 30 and 60 and the store held 45, the list would become 30, 45, 60. The
    // cast above drops fractions, so 45.5 is shown as 45; the store keeps its value, as nothing is
    // written back during rendering.
    if (std::ranges::find(options, seconds) == options.end()) {
        options.push_back(seconds);
        std::ranges::sort(options);
    }
    // The items are rebuilt only if they differ from the wanted list, first by count and then one
    // by one. Picking a normal choice thus leaves the items in place while the combo box is still
    // handling the selection. When an odd 45 gives way to 60, the counts differ and the rebuild
    // drops the 45.
    bool sameOptions = timeout_->count() == static_cast<int>(options.size());
    for (int i = 0; sameOptions && i < timeout_->count(); ++i)
        sameOptions = timeout_->itemData(i).toDouble() == options[static_cast<std::size_t>(i)];
    if (!sameOptions) timeout_->clear();
    // Runs over an empty list when the items can stay, so nothing is added twice.
    for (int option : sameOptions ? std::vector<int>{} : options) {
        // The store's labels round to whole minutes; an odd stored value is named exactly.
        const std::string label =
            option < 60 || option % 60 == 0 ? ScriptSettings::formatTimeout(option) : std::to_string(option) + " sec";
        timeout_->addItem(QString::fromStdString(label), static_cast<double>(option));
    }
    // The search cannot fail, as `seconds` was added above if it was missing. The items follow the
    // order of `options`, so the position found is also the combo box index. This runs even when
    // the items were kept, since the stored choice may have moved.
    timeout_->setCurrentIndex(static_cast<int>(std::ranges::find(options, seconds) - options.begin()));

    setChecked(fail_, settings_.failRequestOnScriptError());
    setChecked(console_, settings_.enableConsoleLogging());
    // Lowered only after the last control is set, so none of the changes above reach the store.
    rendering_ = false;
}

}  // namespace tolvo
