#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/timer.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/code_editor/code_editor_utils.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// One item of the toolbar's status display: a glyph and a caption with a tooltip.
class ToolbarStatusItem : public QWidget {
public:
    explicit ToolbarStatusItem(QWidget* parent = nullptr);
    void set(char32_t glyph, const QString& text, const QString& tooltip, const QColor& color, const TextStyle& style);
    QString text() const { return label_->text(); }
    char32_t glyph() const { return icon_->glyph(); }
    QColor color() const { return icon_->color(); }

private:
    GlyphView* icon_;
    TextLabel* label_;
};

// The strip above the text of a code editor: Beautify and copy all, then the language, the
// line and character counts (and words for "Text") and whether the content is valid.
class EditorToolbar : public Themed<QWidget> {
public:
    struct Actions {
        // Runs the editor's beautify and calls `done` once it has finished (maybe later).
        std::function<void(std::function<void()> done)> beautify{};
        std::function<void()> copyAll{};
    };

    EditorToolbar(QString language, Actions actions, TimerFactory& timers, QWidget* parent = nullptr);
    ~EditorToolbar() override;

    // The editor's last known text; the counts and the validity follow it (computed once per
    // distinct text, and without the validators above 50,000 characters).
    void setContent(const QString& content);

    const CodeStats& stats() const { return stats_; }
    std::optional<bool> validity() const { return validity_; }
    bool isBeautifying() const { return beautifying_; }
    ButtonWidget* beautifyButton() const { return beautify_; }
    GlyphButton* copyButton() const { return copy_; }
    ToolbarStatusItem* languageItem() const { return language_item_; }
    ToolbarStatusItem* linesItem() const { return lines_; }
    ToolbarStatusItem* charactersItem() const { return characters_; }
    ToolbarStatusItem* wordsItem() const { return words_; }
    GlyphView* validityMark() const { return validMark_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void onThemeChanged() override;

private:
    void startBeautify();
    void render();

    QString language_;
    Actions actions_;
    TimerFactory& timers_;
    std::unique_ptr<Timer> paintDelay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool beautifying_ = false;
    QString counted_;
    bool hasCounted_ = false;
    CodeStats stats_;
    std::optional<bool> validity_;
    ButtonWidget* beautify_ = nullptr;
    QWidget* divider_ = nullptr;
    GlyphButton* copy_;
    ToolbarStatusItem* language_item_;
    ToolbarStatusItem* lines_;
    ToolbarStatusItem* characters_;
    ToolbarStatusItem* words_;
    GlyphView* validMark_;
};

}  // namespace tolvo
