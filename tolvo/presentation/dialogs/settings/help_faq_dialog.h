#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/pointer_control.h"

class QLabel;
class QPushButton;

namespace tolvo {

class GlyphView;

// A question line: a tap or Enter toggles its row.
class FaqQuestion : public PointerControl {
public:
    FaqQuestion(const QString& question, std::function<void()> onToggle, QWidget* parent);
    void setExpanded(bool expanded);
    void toggle() { onToggle_(); }
    GlyphView* chevron() const { return chevron_; }

protected:
    void tapped(QMouseEvent*) override { onToggle_(); }
    bool activated() override {
        onToggle_();
        return true;
    }
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void()> onToggle_;
    GlyphView* chevron_;
};

// Where the help window's resource rows lead.
struct HelpFaqAddresses {
    QString documentation = QStringLiteral("https://tolvo.dev/docs");
    QString issues = QStringLiteral("https://github.com/tolvo-dev/tolvo/issues");
    QString supportEmail = QStringLiteral("support@tolvo.dev");
    // Opens a link outside the application; false when nothing could open it. None: the
    // platform's default handler.
    std::function<bool(const QUrl&)> open{};
};

// One question whose answer opens and closes in place.
class FaqRow : public Themed<QWidget> {
public:
    FaqRow(const QString& question, const QString& answer, bool divider, QWidget* parent);

    bool isExpanded() const { return expanded_; }
    bool hasDivider() const { return divider_ != nullptr; }
    FaqQuestion* question() const { return question_; }
    QLabel* answer() const { return answer_; }

private:
    void render();

    bool expanded_ = false;
    FaqQuestion* question_;
    QLabel* answer_;
    QWidget* divider_ = nullptr;
};

// "Help & FAQ": fixed questions and answers in three categories, the essential shortcuts and
// the links to the documentation, the issue tracker and support.
class HelpFaqDialog : public ContentDialog {
public:
    explicit HelpFaqDialog(HelpFaqAddresses addresses, QWidget* parent);
    static void showModal(QWidget* parent, HelpFaqAddresses addresses = {});

    // The rows of the FAQ card `category` (0 to 2), in order.
    std::vector<FaqRow*> faqRows(int category) const;
    // The essential shortcuts' labels in order, and the key labels of one ("Save" gives Ctrl, S).
    QStringList shortcutLabels() const;
    QStringList shortcutKeys(const QString& label) const;
    QPushButton* linkRow(const QString& title) const;

private:
    void openLink(const QUrl& url);

    HelpFaqAddresses addresses_;
    std::vector<std::vector<FaqRow*>> categories_;
};

}  // namespace tolvo
