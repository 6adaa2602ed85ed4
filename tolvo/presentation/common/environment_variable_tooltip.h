#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

#include "core/timer.h"
#include "presentation/common/bloc/request_url_option_model.h"
#include "presentation/common/suggest_dropdown.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

class QLabel;

namespace tolvo {

// The hover card of one variable: a bar in the reference's colour, the name with its scope, and
// its value ("Current" and "Initial" for an environment variable), secrets masked behind an eye.
class EnvironmentVariableTooltipContent : public Themed<QWidget> {
public:
    EnvironmentVariableTooltipContent(RequestUrlOptionModel option, bool resolved, QWidget* parent = nullptr);

    const RequestUrlOptionModel& option() const { return option_; }
    bool isResolved() const { return resolved_; }
    QColor barColor() const;
    // The shown text of the value row ("Current" or "Value") and of the "Initial" row (if any).
    QString valueText() const;
    std::optional<QString> initialText() const;
    QString valueLabel() const;
    GlyphButton* valueEye() const { return valueEye_; }
    GlyphButton* initialEye() const { return initialEye_; }
    QLabel* hiddenNote() const { return hidden_; }

    static bool isEnvironmentScope(const QString& scope);

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override { render(); }

private:
    void render();
    static QString shown(const std::optional<QString>& value, bool secret, bool revealed);

    RequestUrlOptionModel option_;
    bool resolved_;
    bool valueRevealed_ = false;
    bool initialRevealed_ = false;
    GlyphView* icon_;
    TextLabel* name_;
    TextLabel* scope_;
    TextLabel* valueLabel_;
    TextLabel* value_;
    GlyphButton* valueEye_ = nullptr;
    TextLabel* initialLabel_ = nullptr;
    TextLabel* initial_ = nullptr;
    GlyphButton* initialEye_ = nullptr;
    QLabel* hidden_ = nullptr;  // what a scoped variable hides of the environment, when it does
};

// Decides when the hover card of a variable-aware input shows and goes: 300 ms after the
// pointer came to rest over a reference that has an option, gone 100 ms after it left both the
// reference and the card, at once while the suggestion list is shown (the suppress flag) or
// when the input changes.
class EnvironmentVariableTooltipController : public QObject {
    Q_OBJECT
public:
    EnvironmentVariableTooltipController(QWidget* host, TimerFactory& timers,
                                         std::optional<QSet<QString>> resolvedNames, ChangeFlag* suppress,
                                         VariableOptions options);
    ~EnvironmentVariableTooltipController() override;

    void updateState(std::optional<QSet<QString>> resolvedNames, VariableOptions options);
    // The pointer rests over character `offset` of `text`, at `globalPosition`.
    void onHover(const QString& text, int offset, const QPoint& globalPosition);
    void onHoverEnd();
    void hideTooltip();

    EnvironmentVariableTooltipContent* card() const { return card_; }
    std::optional<QString> shownName() const { return shownName_; }

    // The trimmed name of the reference whose braces span `offset`, if any.
    static std::optional<QString> variableAt(const QString& text, int offset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const QString& name, const QPoint& globalPosition);
    // A new card for `option` at `at` (window coordinates).
    void placeCard(const RequestUrlOptionModel& option, bool resolved, QPoint at);
    void startDismissTimer();

    QPointer<QWidget> host_;
    TimerFactory& timers_;
    std::optional<QSet<QString>> resolved_;
    QPointer<ChangeFlag> suppress_;
    VariableOptions options_;
    QPointer<EnvironmentVariableTooltipContent> card_;
    std::optional<QString> shownName_;
    std::unique_ptr<Timer> showTimer_;
    std::unique_ptr<Timer> dismissTimer_;
    bool overCard_ = false;
    bool overVariable_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
