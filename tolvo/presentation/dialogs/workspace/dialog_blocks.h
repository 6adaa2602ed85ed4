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
#include <vector>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/text_style.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar.h"

class QStackedWidget;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class TimerFactory;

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
// "No members found" for a search that leaves no member.
QWidget* noMembersFoundView(QWidget* parent);
// Asks before a member is removed from "organization" or "workspace"; `onRemove` runs on "Remove".
void confirmMemberRemoval(QWidget* parent, const std::string& userName, const QString& scope,
                          std::function<void()> onRemove);
// A save button that acts only while there are changes and no save is running.
void updateSaveButton(ButtonWidget* save, bool saving, bool changed, std::function<void()> onSave);
// Replaces the danger zone held by `host`.
DangerZoneSection* placeDangerZone(QWidget* host, DangerZoneProps props, const QString& objectName);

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
    void addCard(std::int64_t id, QWidget* card, QWidget* deleteButton);
    void endList();

    void showListView(bool list, bool withActions);
    void setSections(const std::vector<SectionEntry>& entries);
    // Takes the section page off the screen; a page given as `kept` is only hidden.
    void dropSection(QWidget* kept = nullptr);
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
    QStringList entryLabels_;
};

}  // namespace tolvo
