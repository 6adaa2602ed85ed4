#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "presentation/bloc/sync/pending_changes_bloc.h"
#include "presentation/bloc/sync/sync_bloc.h"
#include "presentation/sync/sync_texts.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

class CheckboxWidget;
class GlyphButton;

// Gives a control its object name and, as its accessible name, its visible label.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

// The colour of a status tone in the current theme.
QColor toneColor(StatusTone tone, const EnhancedThemeManager& theme);

// A small framed action: an icon (a glyph or a named image), a gap of 4 and a label. Disabled it
// is drawn at 40 % and does nothing; the destructive kind is red.
class CompactActionButton : public PointerControl {
public:
    struct Props {
        QString label;
        std::optional<char32_t> glyph;
        QString image;  // when there is no glyph
        std::function<void()> onTap;
        bool enabled = true;
        bool destructive = false;
    };
    explicit CompactActionButton(Props props, QWidget* parent = nullptr);
    void setEnabledAction(bool enabled);
    bool isActionEnabled() const { return props_.enabled && props_.onTap; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return isActionEnabled(); }
    void tapped(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Props props_;
};

// One pending change: in selection mode a check box first, then the entity badge, the name, the
// operation pill, and (when a discard action is given) a close button shown while hovered.
class PendingChangeRow : public PointerControl {
public:
    struct Props {
        PendingChangeItem item;
        bool selectionMode = false;
        bool selected = false;
        std::function<void()> onToggle;
        std::function<void()> onDiscard;
    };
    explicit PendingChangeRow(Props props, QWidget* parent = nullptr);
    const PendingChangeItem& item() const { return props_.item; }
    CheckboxWidget* checkbox() const { return checkbox_; }
    GlyphButton* discardButton() const { return discard_; }

    static QString operationText(const std::string& operation);

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override;
    void hoverChanged() override;
    void onThemeChanged() override;

private:
    void restyle();

    Props props_;
    CheckboxWidget* checkbox_ = nullptr;
    QWidget* badge_ = nullptr;
    TextLabel* name_ = nullptr;
    QWidget* pill_ = nullptr;
    GlyphButton* discard_ = nullptr;
};

// One choice of the automatic-sync row: filled with the accent colour when selected.
class ChipButton : public PointerControl {
public:
    ChipButton(QString label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { onTap_(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString label_;
    bool selected_;
    std::function<void()> onTap_;
};

// A text action in the accent colour, lighter while hovered; dimmed and inert when disabled.
class TextAction : public PointerControl {
public:
    TextAction(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    void setAction(QString text, bool enabled);
    QString text() const { return text_; }
    bool isActionEnabled() const { return enabled_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return enabled_; }
    void tapped(QMouseEvent*) override {
        if (enabled_) onTap_();
    }

private:
    QString text_;
    std::function<void()> onTap_;
    bool enabled_ = true;
    std::optional<char32_t> trailing_;

public:
    // A trailing glyph after the text (the "View all" link's chevron).
    void setTrailingGlyph(char32_t code) { trailing_ = code; }
};

// The ring of the status card: spinning around the icon while a sync runs, else a circle with a
// faint fill.
class StatusRing : public Themed<QWidget> {
public:
    explicit StatusRing(QWidget* parent = nullptr);
    void setContent(char32_t icon, QColor color, bool spinning);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char32_t icon_ = 0;
    QColor color_;
    bool spinning_ = false;
    QVariantAnimation spin_;
};

// How sync stands, in one title and one detail line; "Retry" in the failed state, else the age of
// the last sync; a progress bar while a sync runs. Redraws on every state of both holders.
class SyncStatusCard : public Themed<QWidget> {
public:
    SyncStatusCard(SyncBloc& sync, PendingChangesBloc* pending, const Clock& clock, QWidget* parent = nullptr);

    const StatusCardContent& content() const { return content_; }
    CompactActionButton* retryButton() const { return retry_; }
    TextLabel* lastSyncBadge() const { return lastSync_; }
    // Determinate progress in 0..1, or none while indeterminate or not syncing.
    std::optional<double> progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    void refresh();

    SyncBloc& sync_;
    PendingChangesBloc* pending_;
    const Clock& clock_;
    StatusCardContent content_;
    StatusRing* ring_;
    TextLabel* title_;
    QWidget* detail_;
    CompactActionButton* retry_;
    QWidget* lastSyncBox_;
    TextLabel* lastSync_;
    QWidget* bar_;
    std::optional<double> progress_;
    QVariantAnimation indeterminate_;
};

}  // namespace tolvo
