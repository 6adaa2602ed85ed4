#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/future.h"
#include "model/json_read.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/common/variable_sources.h"
#include "presentation/request/curl_paste.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/theme/themed.h"

namespace tolvo {

class EnvironmentVariableSuggestBox;

// The one-line URL input of a request tab. The text and the tab's param rows are one value: an
// edit of the text goes to the draft as its base URL and rows, and a change of the rows (or of
// the draft from outside) rewrites the text. A pasted cURL command waits in the field until the
// user leaves it and is then converted. It keeps no request data of its own.
class RequestUrlTextField : public Themed<QWidget> {
public:
    struct Services {
        VariableInputServices inputs{};
        // `tolvo-cli parse-curl` for a pasted command; none: pastes are URLs.
        std::function<Future<Json>(std::string command)> parseCurl{};
        std::shared_ptr<ICookieRepository> cookies{};  // a pasted command's cookies go to the jar
        std::function<void()> onSubmit{};              // Enter
    };

    RequestUrlTextField(Services services, RequestTabBloc& bloc, QWidget* parent = nullptr);

    EnvironmentVariableSuggestBox* box() const { return box_; }
    // Shows the draft's URL with its params, unless the field itself is the one typing.
    void render(const RequestTabState& state, bool reload);
    // The focus action: the whole text selected.
    void focusAndSelectAll();
    // Runs `next` once the field's text is in the draft: at once, or once a pasted cURL command
    // still in the field or being translated has become the request. A command that cannot be
    // translated runs nothing: its error shows instead.
    void whenInDraft(std::function<void()> next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(const QString& text);
    void focusLost();
    void sendText(const QString& text);
    void convertCurl(const QString& text, const QString& revert);
    // Puts `text` into the field without reporting it.
    void setTextQuietly(const QString& text);

    Services services_;
    RequestTabBloc& bloc_;
    EnvironmentVariableSuggestBox* box_ = nullptr;
    QString synced_;   // the text the field and the draft last agreed on
    QString drafted_;  // the draft's text at the last render
    CurlPasteTracker curlPaste_;
    bool converting_ = false;                             // a pasted command is being translated
    std::vector<std::function<void()>> afterConverting_;  // what waits for it
    bool undoingCurlPaste_ = false;  // the undo's state must not overwrite the address that caused it
    bool rendering_ = false;
    // The modifiers held with the last Return in the field.
    Qt::KeyboardModifiers returnModifiers_;
};

}  // namespace tolvo
