#pragma once

#include <QLabel>
#include <QScrollArea>

#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// A centred notice that scrolls when the space is too short for it: an icon (in a tinted
// circle for the views' placeholders), a title and a message.
class CenteredNotice : public Themed<QScrollArea> {
    Q_OBJECT

public:
    enum class Look {
        plain,    // large grey icon, title style
        circle,   // accent icon in an accent-tinted circle, semibold title
        failure,  // error-red icon, semibold title, a message that can be selected and copied
    };
    CenteredNotice(char32_t icon, QString title, QString message, Look look, QWidget* parent = nullptr);
    void setTexts(QString title, QString message);
    QString title() const { return title_->text(); }
    QString message() const { return message_->text(); }
    QColor circleColor() const;

protected:
    void onThemeChanged() override { render(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    Look look_;
    QWidget* content_;
    QWidget* circle_;
    GlyphView* icon_;
    TextLabel* title_;
    QLabel* message_;
};

// "No Response": the body of a response that carries no data.
class ResponseEmptyState : public CenteredNotice {
public:
    ResponseEmptyState(QString title, QString message, char32_t icon, QWidget* parent = nullptr)
        : CenteredNotice(icon, std::move(title), std::move(message), Look::plain, parent) {
        setObjectName(QStringLiteral("responseEmptyState"));
    }
};

// What went wrong with a send that got no status (a time-out, a refused certificate, an answer
// cut off): in the body's place, as there is none.
class ResponseFailureNotice : public CenteredNotice {
public:
    explicit ResponseFailureNotice(QWidget* parent = nullptr);
};

// "Ready to Send": the panel before any response.
class EnhancedResponseEmptyState : public CenteredNotice {
public:
    explicit EnhancedResponseEmptyState(QWidget* parent = nullptr);
};

}  // namespace tolvo
