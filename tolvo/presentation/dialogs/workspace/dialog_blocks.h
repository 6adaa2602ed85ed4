#pragma once

#include <QColor>
#include <QLabel>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/text_style.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"

class QFrame;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class OverlayActionsMenu;
class TextFieldWidget;
class TimerFactory;
struct PopupActionItem;

// Pieces that the workspace and organization management dialogs draw alike.

template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Glyphs of the account dialogs, by their code points in the Windows icon font.
namespace glyph {
inline constexpr char32_t kMail = 0xE715;
inline constexpr char32_t kAddFriend = 0xE8FA;
inline constexpr char32_t kBlocked = 0xECE4;
}  // namespace glyph

// The status colours of the account dialogs in the dark or the light theme.
namespace StatusColors {
QColor success(bool dark);  // green
QColor warning(bool dark);  // amber
QColor error(bool dark);    // red
QColor neutral(bool dark);  // grey
QColor info(bool dark);     // blue: shared, pending
QColor purple(bool dark);
}  // namespace StatusColors

// The upper-cased first character of the name, else of the e-mail, else "?".
QString initialOf(const std::string& name, const std::string& email);

// A round avatar with one letter in the role colour.
class MemberAvatar : public Themed<QWidget> {
public:
    MemberAvatar(QString letter, QString role, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString letter_;
    QString role_;
};

// A small chip: a glyph and a caption in one colour over a tint of it.
class BadgeChip : public Themed<QWidget> {
public:
    BadgeChip(char32_t icon, QString text, QColor color, QWidget* parent);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextStyle style() const;
    char32_t icon_;
    QString text_;
    QColor color_;
};

// A bordered box of label-value rows, 44 high each; the box takes the value widgets.
QWidget* detailBox(QWidget* parent, const std::vector<std::tuple<char32_t, QString, QWidget*>>& rows);
QLabel* detailValueLabel(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt,
                         int weight = 400);
// A block heading with an optional control at its right end.
QWidget* sectionHeadingRow(const QString& text, QWidget* parent, QWidget* trailing = nullptr);

// A scrolling page filling `owner`; returns the column of the page inside it.
QVBoxLayout* scrollingColumn(QWidget* owner, const QMargins& margins, int spacing);
// A scrolling list that takes the rest of `column`; returns the host of its rows.
QWidget* scrollingList(QVBoxLayout* column, int spacing);
// The rounded tile of a card or a page head: one glyph in `color` over `fill`.
QWidget* glyphTile(char32_t icon, int size, int glyphSize, int radius, const QColor& color, const QColor& fill,
                   QWidget* parent);
// The delete button (danger red) and the chevron at the right end of a list card.
QWidget* cardDeleteButton(const QString& objectName, std::function<void()> onDelete, QWidget* parent);
QWidget* cardChevron(QWidget* parent);
// Ends the row of a list card: the delete button named `deleteName` when `deletable`, then the
// chevron. Returns the delete button, if any.
QWidget* addCardEnd(QHBoxLayout* line, QWidget* card, bool deletable, const QString& deleteName,
                    std::function<void()> onDelete);
// "No members found" for a search that leaves no member.
QWidget* noMembersFoundView(QWidget* parent);
// The head of a section page: its title and, beside it, `badges` (none: the title alone).
QWidget* sectionTitleRow(const QString& title, QWidget* badges, QWidget* parent);
// A number and a word in `color`, semibold, on a rounded tint of it.
QLabel* countChip(const QString& text, const QColor& color, QWidget* parent);

// The search row over a section's list: the field, `action` when given, and a square slot at the
// right end for the refresh control (see placeRefreshControl).
struct SearchRowProps {
    QString placeholder;  // also the field's accessible name
    QString objectName;   // of the field
    bool searchGlyph = true;
    std::function<void(const QString&)> onChanged;
    int slotSize = 28;
    std::function<QWidget*(QWidget* row)> action{};  // builds the control between field and slot
};
struct SearchRow {
    QWidget* row;
    TextFieldWidget* field;
    QWidget* refreshSlot;
};
SearchRow searchRow(QWidget* parent, SearchRowProps props);
// Fills `slot` with a small ring while a reload runs, else with an accent refresh glyph that runs
// `onRefresh`; returns what it placed.
QWidget* placeRefreshControl(QWidget* slot, bool refreshing, int padding, const QString& ringName,
                             const QString& buttonName, std::function<void()> onRefresh);

// The display name of a member: the name, or the e-mail when the name is empty.
QString memberShownName(const std::string& name, const std::string& email);
// Whether a member's name or e-mail holds `needle` (lower case); an empty needle holds for all.
bool memberMatches(const QString& needle, const std::string& name, const std::string& email);
// The bordered frame of a member card named `objectName`, its row of parts laid out inside it.
QFrame* memberCardFrame(const QString& objectName, const QString& shown, QWidget* parent);
// The right end of a member card: a ring while an action on the member runs, else the menu of
// `items` when there are any.
struct MemberCardEnd {
    QWidget* ring = nullptr;
    OverlayActionsMenu* menu = nullptr;
};
MemberCardEnd addMemberCardEnd(QFrame* card, std::int64_t userId, bool busy, std::vector<PopupActionItem> items);

// Asks before a member is removed from "organization" or "workspace"; `onRemove` runs on "Remove".
void confirmMemberRemoval(QWidget* parent, const std::string& userName, const QString& scope,
                          std::function<void()> onRemove);
// A save button that acts only while there are changes and no save is running.
void updateSaveButton(ButtonWidget* save, bool saving, bool changed, std::function<void()> onSave);
// Replaces the danger zone held by `host`.
DangerZoneSection* placeDangerZone(QWidget* host, DangerZoneProps props, const QString& objectName);

// What the state of a details holder gives the page on show: the item and its members from the
// states that hold both, what a load carries over from before it, else `selected` alone.
template <class Item, class Members>
struct ShownDetails {
    std::optional<Item> item;
    Members members;         // none until something was loaded
    bool firstLoad = false;  // a load with nothing loaded before it
};

// `itemOf` gives a state's item (an optional one in `Loading`); `Holding` are the states that hold
// an item with its members.
template <class Loading, class... Holding, class State, class Item, class ItemOf>
ShownDetails<Item, decltype(Loading::members)> readShownDetails(const State& state, const std::optional<Item>& selected,
                                                                ItemOf itemOf) {
    ShownDetails<Item, decltype(Loading::members)> out{selected, std::nullopt, false};
    const auto take = [&](const auto* s) {
        if (!s) return false;
        out.item = itemOf(*s);
        out.members = s->members;
        return true;
    };
    if ((take(std::get_if<Holding>(&state)) || ...)) return out;
    if (const auto* s = std::get_if<Loading>(&state)) {
        const auto& held = itemOf(*s);
        out.firstLoad = !held;
        if (held) out.item = held;
        out.members = s->members;
    }
    return out;
}

// The frame of the management dialogs: a title bar, a list page of cards under a status line,
// and a details page with a side panel of sections; "Refresh" and "Create" under the list.
class ManagementDialog : public ContentDialog {
public:
    struct Names {
        QString title;        // the dialog's own title, also its accessible name
        QString objectName;   // of the dialog
        QString backName;     // of the "Back" button
        QString refreshName;  // of the "Refresh" button
        QString createName;   // of the "Create" button
        QString cardPrefix;   // object names of the cards begin with it
    };
    struct Actions {
        std::function<void()> back;
        std::function<void()> refresh;
        std::function<void()> create;
    };
    struct SectionEntry {
        char32_t icon;
        QString label;
        bool selected;
        std::function<void()> onTap;
    };

    // Opened on one item, the dialog has no way back to the list.
    ManagementDialog(Names names, bool openedOnOne, TimerFactory& timers, Actions actions, QWidget* parent);

    QString statusText() const { return status_; }
    bool showsOfflineBanner() const { return offline_; }
    QStringList cardNames() const;
    QWidget* card(std::int64_t id) const;
    QWidget* deleteButton(std::int64_t id) const;
    ButtonWidget* refreshButton() const { return refresh_; }
    ButtonWidget* createButton() const { return create_; }
    ButtonWidget* backButton() const { return back_; }
    QStringList sectionEntries() const { return entryLabels_; }
    QWidget* sectionWidget() const { return sectionWidget_; }

protected:
    bool openedOnOne() const { return openedOnOne_; }
    void showTitle(const QString& text);
    void notice(const QString& text, InfoBarSeverity severity);

    // The list page, built again on every change: begin, then the parts, then end.
    void beginList(bool refreshing);
    void addListLoading(const QString& text);
    void addEmptyList(QWidget* empty);
    // The offline banner, or the time of the last update ("Not synced" when none).
    void addListStatus(bool offline, const std::optional<std::string>& updated);
    // The status line of a list state: a `Loaded` list that is stale or from the cache is offline
    // unless work is in progress (`Refreshing` or one of `Busy`); `Loaded` and `Refreshing` know
    // the time of their last update.
    template <class Loaded, class Refreshing, class... Busy, class State>
    void addListStatusOf(const State& state, const Clock& clock) {
        const auto* loaded = std::get_if<Loaded>(&state);
        const auto* refreshing = std::get_if<Refreshing>(&state);
        const bool inProgress = refreshing || (std::holds_alternative<Busy>(state) || ...);
        std::optional<std::string> updated;
        if (loaded) updated = loaded->lastUpdatedText(clock);
        if (refreshing) updated = refreshing->lastUpdatedText(clock);
        addListStatus(loaded && (loaded->isStale || loaded->isFromCache) && !inProgress, updated);
    }
    void addCard(std::int64_t id, QWidget* card, QWidget* deleteButton);
    void endList();

    void showListView(bool list, bool withActions);
    void setSections(const std::vector<SectionEntry>& entries);
    // Takes the section page off the screen; a page given as `kept` is only hidden.
    void dropSection(QWidget* kept = nullptr);
    // Whether the page on show stays as the page of `section` for the item `itemId`: only when it
    // already is that page, nothing forces a new one, no first load runs and `takeNewData` (which
    // hands the page what changed) says it may. Otherwise the page goes (`kept` is only hidden)
    // and the next one is that of `section` and `itemId`.
    bool keepSection(bool force, int section, std::int64_t itemId, bool firstLoad,
                     const std::function<bool()>& takeNewData, QWidget* kept = nullptr);
    void placeSection(QWidget* page);
    void placeCentredText(const QString& text);
    void placeRing();
    QWidget* sectionHost() const { return sectionHost_; }
    QWidget* listHost() const { return listContent_; }

    QWidget* sectionWidget_ = nullptr;

private:
    Names names_;
    bool openedOnOne_;
    TimerFactory& timers_;
    Actions actions_;
    QString status_;
    bool offline_ = false;
    QWidget* titleHost_;
    DialogTitleBar* titleBar_ = nullptr;
    QStackedWidget* views_;
    QWidget* listPage_;
    QWidget* listContent_;
    QWidget* detailsPage_;
    QWidget* sidePanel_;
    QWidget* sectionHost_;
    QWidget* actionRow_;
    ButtonWidget* refresh_;
    ButtonWidget* create_;
    ButtonWidget* back_ = nullptr;
    std::map<std::int64_t, QWidget*> cards_;
    std::map<std::int64_t, QWidget*> deleteButtons_;
    // The item whose card (or delete button, `second`) held the keyboard as the list was built
    // again: the new card of the same item takes it back.
    std::optional<std::pair<std::int64_t, bool>> focusedEntry_;
    int restoreTurn_ = 0;
    QStringList entryLabels_;
    std::pair<int, std::int64_t> sectionKey_{0, -1};
};

}  // namespace tolvo
