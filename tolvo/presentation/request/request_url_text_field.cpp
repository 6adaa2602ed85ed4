#include "presentation/request/request_url_text_field.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <utility>

#include "core/event_loop.h"
#include "core/validation/url_param_utils.h"
#include "presentation/common/environment_variable_suggest_box.h"
#include "services/import/curl_request_translator.h"

namespace tolvo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString shownText(const RequestData& request) {
    return q(UrlParamUtils::constructUrlWithParams(request.url, request.params));
}

}  // namespace

RequestUrlTextField::RequestUrlTextField(Services services, RequestTabBloc& bloc, QWidget* parent)
    : Themed<QWidget>(parent), services_(std::move(services)), bloc_(bloc) {
    setObjectName(QStringLiteral("requestUrlTextField"));
    setAccessibleName(QStringLiteral("URL"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new EnvironmentVariableSuggestBox(services_.inputs,
                                             {.placeholder = QStringLiteral("Enter URL or paste cURL"),
                                              .onChanged = [this](const QString& text) { edited(text); }},
                                             this);
    box_->setObjectName(QStringLiteral("requestUrlField"));
    box_->lineEdit()->setAccessibleName(QStringLiteral("URL"));
    QObject::connect(box_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Ctrl+Return is the window's send shortcut, which sends on its own: the field sending too
        // would send the request twice.
        if (returnModifiers_ & Qt::ControlModifier) return;
        if (services_.onSubmit) services_.onSubmit();
    });
    box_->lineEdit()->installEventFilter(this);
    layout->addWidget(box_);
}

void RequestUrlTextField::render(const RequestTabState& state, bool reload) {
    rendering_ = true;
    // The undo of a paste that a typed address caused: the field keeps that address, which the
    // draft takes next.
    const bool keepTypedUrl = undoingCurlPaste_ && !state.curlPasteSnapshot;
    if (keepTypedUrl) undoingCurlPaste_ = false;
    // The field keeps its own text while it is the one typing; params and outside changes
    // rebuild it. A state whose draft has the text of the one before changed nothing here: it
    // may have been made before keys the draft has not taken yet. A pending cURL paste keeps the
    // pasted command.
    const QString text = shownText(state.draft);
    const bool draftMoved = text != drafted_;
    drafted_ = text;
    if (!keepTypedUrl && !curlPaste_.pending() &&
        (reload || (draftMoved && (state.isParamUpdate || !state.isUrlFieldUpdate)))) {
        if (box_->lineEdit()->text() != text) box_->setText(text);
        synced_ = text;
    }
    rendering_ = false;
}

void RequestUrlTextField::focusAndSelectAll() {
    box_->lineEdit()->setFocus(Qt::ShortcutFocusReason);
    box_->lineEdit()->selectAll();
}

void RequestUrlTextField::whenInDraft(std::function<void()> next) {
    if (curlPaste_.pending()) focusLost();
    if (!converting_) return next();
    afterConverting_.push_back(std::move(next));
}

void RequestUrlTextField::edited(const QString& text) {
    if (rendering_) return;
    // A pasted cURL command waits in the field until the user leaves it.
    const auto& state = bloc_.state();
    if (services_.parseCurl && curlPaste_.takeChange(text, synced_, shownText(state.draft))) return;
    if (state.curlPasteSnapshot && replacesWithAddress(text, synced_)) {
        undoingCurlPaste_ = true;
        bloc_.add(UndoCurlPaste{});
    }
    sendText(text);
}

void RequestUrlTextField::sendText(const QString& text) {
    const std::string previous = synced_.toStdString();
    synced_ = text;
    auto parts = UrlParamUtils::split(text.toStdString());
    bloc_.add(UpdateUrlSilent{std::move(parts.base), std::move(parts.params), previous});
}

bool RequestUrlTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_->lineEdit()) {
        if (event->type() == QEvent::FocusOut) {
            focusLost();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) returnModifiers_ = key->modifiers();
            if (key->key() == Qt::Key_Escape && !box_->suggestionsVisible().value()) {
                // Escape with no list open leaves the field, which converts a pasted command.
                box_->lineEdit()->clearFocus();
                return true;
            }
        }
    }
    return Themed<QWidget>::eventFilter(watched, event);
}

void RequestUrlTextField::focusLost() {
    const auto leaving = curlPaste_.leave();
    if (!leaving) return;
    if (leaving->convert) return convertCurl(leaving->text, leaving->revert);
    // Edited after the paste: the text is an address like any other.
    sendText(leaving->text);
}

void RequestUrlTextField::setTextQuietly(const QString& text) {
    const bool wasRendering = rendering_;
    rendering_ = true;
    box_->setText(text);
    box_->lineEdit()->setCursorPosition(static_cast<int>(text.size()));
    rendering_ = wasRendering;
    synced_ = text;
}

void RequestUrlTextField::convertCurl(const QString& text, const QString& revert) {
    const int generation = curlPaste_.nextGeneration();
    converting_ = true;
    const auto fail = [this, revert](const std::string& message) {
        converting_ = false;
        afterConverting_.clear();
        setTextQuietly(revert);
        bloc_.add(ShowCurlPasteError{message});
    };
    services_.parseCurl(text.toStdString())
        .then(this,
              [this, generation, fail](const Json& parsed) {
                  if (!curlPaste_.isLatest(generation)) return;
                  auto request = curlPasteRequest(parsed);
                  if (!request) return fail(request.error());
                  bloc_.add(ApplyCurlToRequest{*request});
                  const auto cookies = parsed.find("cookies");
                  if (cookies != parsed.end() && cookies->is_string() && !cookies->get<std::string>().empty() &&
                      services_.cookies)
                      startOnThreadPool([repository = services_.cookies, text = cookies->get<std::string>(),
                                         url = request->url, workspace = bloc_.workspaceId()] {
                          CurlCookiePersister::persist(text, *repository, url, workspace);
                      });
                  // The command's query shows as the rows the tab takes from it.
                  setTextQuietly(shownText(UrlParamUtils::withQueryAsParams(*request)));
                  // What waited (a Send) runs once the tab has taken the request: after the
                  // event just queued for it.
                  converting_ = false;
                  postToEventLoop(
                      [self = QPointer<RequestUrlTextField>(this), waiting = std::exchange(afterConverting_, {})] {
                          if (!self) return;
                          for (const auto& next : waiting) next();
                      });
              })
        .onError(this, [this, generation, fail](std::exception_ptr failure) {
            if (curlPaste_.isLatest(generation)) fail(curlParseFailureMessage(failure));
        });
}

}  // namespace tolvo
