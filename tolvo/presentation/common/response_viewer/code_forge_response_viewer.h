#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/event_loop.h"
#include "presentation/common/response_viewer/response_body_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "presentation/widgets/code_editor/find_state.h"

class QsciLexer;

namespace tolvo {

class BackgroundDocument;
class FindBar;
class EditorPositions;

// The read-only, highlighted view of one response body: formatted by its type and length
// (large bodies on a worker, placeholder meanwhile), with its own find bar (Ctrl+F). Bodies
// over 500,000 characters are shown as plain text without folding. A body longer than one chunk
// shows its first chunk at once while the whole of it is put into a document of its own on a
// worker, which then takes the first one's place, so the loop never stalls on it.
class CodeForgeResponseViewer : public Themed<QWidget>, private FindTarget {
public:
    struct Inputs {
        QString content;
        QString contentType = QStringLiteral("Text");
        bool isVisible = true;
        bool wordWrap = false;
        bool isLargeContent = false;        // no folding, no guide lines
        bool highlightingDisabled = false;  // plain text and the large-response banner
    };
    // Characters shown before the whole body is ready: many screens full, yet little for the
    // loop to put into the shown document (its cost grows with the length).
    static constexpr int kChunk = 64 * 1024;

    CodeForgeResponseViewer(EnhancedThemeManager* theme, QString temporaryDirectory, QWidget* parent = nullptr);
    ~CodeForgeResponseViewer() override;

    void setInputs(Inputs inputs);
    // Where the whole of a long body is built: on the shared thread pool unless told otherwise.
    void setWorkStarter(std::function<void(std::function<void()>)> start) { startWork_ = std::move(start); }
    const Inputs& inputs() const { return inputs_; }

    CodeEditorControl* control() const { return control_; }
    FindState& findState() { return find_; }
    FindBar* findBar() const { return findBar_; }
    bool isProcessing() const { return bloc_.state().processing; }
    // Whether the formatted text has fully reached the control.
    bool isLoaded() const { return !formatAsked_ && loadedGeneration_ == bloc_.state().generation && !loading_; }
    const QString& formattedContent() const { return bloc_.state().formatted; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* banner() const { return banner_; }
    QString lexerName() const;
    ResponseBodyBloc& bloc() { return bloc_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void onThemeChanged() override { applyTheme(); }

private:
    QString findText() const override { return bloc_.state().formatted; }
    int findCaret() const override;
    void revealMatch(int start, int length) override;
    void replaceRanges(const std::vector<std::pair<int, int>>&, const QStringList&) override {}

    void render(const ResponseBodyState& state);
    void setControlContent(int generation);
    void showWholeBody(int generation, BackgroundDocument& document, bool filled);
    void finishLoading();
    void prepareDocument();
    void applyLexer();
    void applyTheme();
    void paintMatches();

    EnhancedThemeManager* theme_;
    Inputs inputs_;
    ResponseBodyBloc bloc_;
    Subscription subscription_;
    QWidget* placeholder_;
    QWidget* banner_;
    QWidget* frame_;
    CodeEditorControl* control_;
    std::unique_ptr<EditorPositions> positions_;
    QsciLexer* lexer_ = nullptr;
    QString lexerFor_;
    FindState find_;
    FindBar* findBar_;
    int matchOther_ = -1;
    int matchCurrent_ = -1;
    int loadedGeneration_ = -1;
    bool loading_ = false;
    bool formatAsked_ = false;  // new content waits for the formatter to take it up
    std::function<void(std::function<void()>)> startWork_ = startOnThreadPool;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
