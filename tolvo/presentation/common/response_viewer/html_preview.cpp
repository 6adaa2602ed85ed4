/*
 * Turns a response body into an HTML page in the theme's colours and shows it in a web view. The
 * constructor puts up a loading notice and posts initialize(), which creates the view and calls
 * load(); later, setContent() calls load() again for a changed body. Small documents go to the
 * view as a string, while larger ones go into a store shared by all previews, under a random key,
 * from which the scheme handler answers the view's request. The limits on script, requests and
 * navigation are set on the default view and its profile, so a view from a caller's factory has
 * only what that factory gives it.
 */
#include "presentation/common/response_viewer/html_preview.h"

#include <QBuffer>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "core/event_loop.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {
namespace {

// A constant, not a static object: the scheme is registered while programs load, before other
// files' static objects may exist.
constexpr char kScheme[] = "tolvo-preview";

struct PreviewColors {
    const char* text;
    const char* background;
    const char* link;
    const char* code;
    const char* border;
    const char* header;
};

// The values are assigned by position, so both lists must keep the member order of PreviewColors:
// text, background, link, code, border, header.
PreviewColors colorsFor(bool dark) {
    if (dark) return {"#D4D4D4", "#1E1E1E", "#58A6FF", "#2D2D2D", "#3C3C3C", "#2D2D2D"};
    return {"#1E1E1E", "#FFFFFF", "#0969DA", "#F6F8FA", "#D0D7DE", "#F6F8FA"};
}

// Used for whole documents, which keep their own styling apart from text and background colour.
// The block goes right before the first "</head>", found in any letter case: in
// "<html><head></head>" that is index 12. Without that tag it goes in front of the whole text.
QString injectStyles(const QString& document, bool dark) {
    const PreviewColors c = colorsFor(dark);
    const QString style = QStringLiteral(
                              "<style id=\"preview-theme-styles\">body{color:%1 !important;background-color:%2 "
                              "!important;}</style>")
                              .arg(QLatin1String(c.text), QLatin1String(c.background));
    const int head = static_cast<int>(document.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive));
    if (head >= 0) return document.left(head) + style + document.mid(head);
    return style + document;
}

// The documents that large previews are served from, by key.
class PreviewDocuments {
public:
    // A local static is created on first use, under the language's own lock, so it does not depend
    // on the order in which files set up their static objects.
    static PreviewDocuments& instance() {
        static PreviewDocuments documents;
        return documents;
    }
    // The key must be new or no longer in use, because an insert replaces the document already
    // held under it.
    void put(const QString& key, QByteArray html) {
        QMutexLocker lock(&mutex_);
        documents_.insert(key, std::move(html));
    }
    // Returns a copy that shares its bytes by reference count. It is cheap even for large
    // documents, and it stays valid when remove() drops the entry right afterwards.
    std::optional<QByteArray> get(const QString& key) {
        QMutexLocker lock(&mutex_);
        const auto it = documents_.constFind(key);
        if (it == documents_.constEnd()) return std::nullopt;
        return *it;
    }
    void remove(const QString& key) {
        QMutexLocker lock(&mutex_);
        documents_.remove(key);
    }

private:
    // Guards documents_, so each access takes the lock first, and no reference into the map is
    // handed out.
    QMutex mutex_;
    QHash<QString, QByteArray> documents_;
};

class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // For "tolvo-preview:/abc" the path is "/abc", and mid(1) leaves the key "abc". An address
        // whose key is not stored, such as the base address, ends in UrlNotFound.
        const auto html = PreviewDocuments::instance().get(job->requestUrl().path().mid(1));
        if (!html) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The reply is read from the buffer after this method has returned, so the buffer lives on
        // the heap. As a child of the job it is freed together with it.
        auto* buffer = new QBuffer(job);
        buffer->setData(*html);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }
};

// Lets through only our own documents: no request leaves the machine.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        // "data" has to pass because setHtml() turns its string into a data: address. An image at
        // an https address in the body is blocked here.
        const bool allowed = scheme == QLatin1String(kScheme) || scheme == QLatin1String("data") ||
                             info.requestUrl().toString() == QLatin1String("about:blank");
        if (!allowed) info.block(true);
    }
};

// Loads our document and refuses every navigation away from it and every new window.
class PreviewPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // Link clicks, form submissions, reloads and moves through the history arrive with other types
    // and are refused at once. What remains may put only our scheme or data: into the main frame;
    // subframes pass here, and their requests still meet the interceptor.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type != NavigationTypeTyped && type != NavigationTypeOther) return false;
        return !isMainFrame || url.scheme() == QLatin1String(kScheme) || url.scheme() == QLatin1String("data");
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// One profile serves all default views. It is created on first use and never deleted, so it
// outlives the pages built on it, as a page's profile must. The interceptor and the handler are
// its children.
QWebEngineProfile* previewProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile();  // off the record: nothing is written to disk
        p->setUrlRequestInterceptor(new OfflineInterceptor(p));
        p->installUrlSchemeHandler(QByteArray(kScheme), new PreviewSchemeHandler(p));
        p->setHttpCacheType(QWebEngineProfile::NoCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return p;
    }();
    return profile;
}

QWebEngineView* defaultView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    // The profile can only be chosen when a page is constructed, so the page is made here and
    // given to the view, instead of using the page the view would create itself. The settings are
    // in place before anything loads.
    auto* page = new PreviewPage(previewProfile(), view);
    QWebEngineSettings* s = page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // With the engine's own error page off, a failed load is left to the loadFinished handler in
    // initialize().
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

}  // namespace

// The choice rests on finding "<!doctype" or "<html" anywhere in the text, in any letter case.
// "<p>Hi</p>" is therefore wrapped in a full page, while "<HTML>..." only gets the theme block.
QString htmlPreviewDocument(const QString& html, bool isDark) {
    const QString lower = html.toLower();
    if (lower.contains(QLatin1String("<!doctype")) || lower.contains(QLatin1String("<html")))
        return injectStyles(html, isDark);
    const PreviewColors c = colorsFor(isDark);
    const QString style =
        QStringLiteral(
            "*{box-sizing:border-box;}"
            "body{font-family:-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Oxygen, Ubuntu, Cantarell, "
            "sans-serif;font-size:14px;line-height:1.5;color:%1;background-color:%2;margin:0;padding:16px;}"
            "img{max-width:100%;height:auto;}"
            "a{color:%3;}"
            "pre,code{background-color:%4;padding:2px 4px;border-radius:4px;font-family:Consolas, Monaco, 'Courier "
            "New', monospace;}"
            "pre{padding:16px;overflow-x:auto;}"
            "table{border-collapse:collapse;width:100%;}"
            "th,td{border:1px solid %5;padding:8px;text-align:left;}"
            "th{background-color:%6;}")
            .arg(QLatin1String(c.text), QLatin1String(c.background), QLatin1String(c.link), QLatin1String(c.code),
                 QLatin1String(c.border), QLatin1String(c.header));
    // The body is joined with + and not filled in through arg(), so a "%1" inside it stays as it
    // is. It goes in as markup, without escaping.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" "
               "content=\"width=device-width, initial-scale=1.0\">\n<style>") +
           style + QStringLiteral("</style>\n</head>\n<body>\n") + html + QStringLiteral("\n</body>\n</html>");
}

void registerHtmlPreviewScheme() {
    QWebEngineUrlScheme scheme{QByteArray(kScheme)};
    // Path syntax means an address without a host: everything after "tolvo-preview:" is the path,
    // from which the handler reads the key.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

HtmlPreviewWidget::HtmlPreviewWidget(QString html, bool isDark, QWidget* parent, ViewFactory factory)
    : QWidget(parent), html_(std::move(html)), dark_(isDark) {
    setObjectName(QStringLiteral("htmlPreview"));
    setAccessibleName(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the border that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    status_ = new QWidget(this);
    auto* column = new QVBoxLayout(status_);
    column->setAlignment(Qt::AlignCenter);
    auto* ring = new ProgressRing(32, status_);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto* text = new TextLabel(QStringLiteral("Loading preview..."), status_);
    text->setObjectName(QStringLiteral("previewStatus"));
    text->setStyle(AppTextStyles::fluentCaption(themeManagerOf(this), pick(dark_, 0xFF9D9D9D, 0xFF6A6A6A)));
    column->addWidget(text, 0, Qt::AlignHCenter);
    layout->addWidget(status_);
    // The view is set up right after this returns, so that the loading state can show first.
    postToEventLoop(
        [this, alive = alive_, factory = std::move(factory)]() mutable {
            // The flag is shared with the destructor, which clears it, so a widget deleted before
            // the posted call runs is not touched.
            if (*alive) initialize(std::move(factory));
        },
        this);
}

HtmlPreviewWidget::~HtmlPreviewWidget() {
    *alive_ = false;
    // The store outlives the widget and would otherwise hold the last large document until the
    // program ends.
    if (!documentKey_.isEmpty()) PreviewDocuments::instance().remove(documentKey_);
}

// A factory that throws and one that returns null end in the same handler. view_ is reset before
// showError(), which would otherwise use it, and initialized_ stays false, so a later setContent()
// only stores its text.
void HtmlPreviewWidget::initialize(ViewFactory factory) {
    try {
        view_ = factory ? factory(this) : defaultView(this);
        if (!view_) throw std::runtime_error("no web view");
        view_->page()->setBackgroundColor(dark_ ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    } catch (const std::exception& e) {
        delete view_;
        view_ = nullptr;
        showError(QStringLiteral("Failed to initialize WebView: ") + QString::fromUtf8(e.what()));
        return;
    }
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // Only the first failure is shown, so a second error box is never added by this handler.
        if (!ok && error_ == std::nullopt && view_ && view_->url().scheme() == QLatin1String(kScheme))
            showError(QStringLiteral("Failed to load HTML: the document could not be loaded"));
    });
    // Must be set before load(), which returns at once while it is false.
    initialized_ = true;
    status_->hide();
    layout()->addWidget(view_);
    load();
}

// The flag is stored even when the text is the same, so the next load and the painted frame use
// it. Before the view is ready the new text is only kept, and initialize() then loads the latest.
void HtmlPreviewWidget::setContent(const QString& html, bool isDark) {
    dark_ = isDark;
    if (html == html_) return;
    html_ = html;
    if (initialized_) load();
}

void HtmlPreviewWidget::load() {
    if (!initialized_ || !view_) return;
    const QString document = htmlPreviewDocument(html_, dark_);
    const QByteArray bytes = document.toUtf8();
    ++loads_;
    // The base address is our own empty document, never the response's origin.
    const QUrl base(QStringLiteral("tolvo-preview:/base/"));
    // The size is that of the finished page in UTF-8, styles included: 2,097,152 bytes still go as
    // a string, one more goes through the scheme.
    if (bytes.size() <= kInlineDocumentLimit) {
        servedThroughScheme_ = false;
        view_->setHtml(document, base);
        return;
    }
    // The widget keeps at most one document in the store. A fresh key also gives each large load
    // an address of its own. The bytes must be stored before load() asks for them.
    if (!documentKey_.isEmpty()) PreviewDocuments::instance().remove(documentKey_);
    documentKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PreviewDocuments::instance().put(documentKey_, bytes);
    servedThroughScheme_ = true;
    view_->load(QUrl(QStringLiteral("tolvo-preview:/") + documentKey_));
}

void HtmlPreviewWidget::showError(const QString& message) {
    error_ = message;
    status_->hide();
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("previewError"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    auto* icon = new GlyphView(glyph::kErrorBadge, 48, box);
    icon->setColor(pick(dark_, 0xFFFF6B6B, 0xFFD13438));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("Preview Error"), box);
    title->setStyle(AppTextStyles::fluentBodyStrong(themeManagerOf(this)).withWeight(700));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(message, box);
    text->setObjectName(QStringLiteral("previewErrorMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (view_) view_->hide();
    layout()->addWidget(box);
}

void HtmlPreviewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

// The half-pixel inset centres the one-pixel pen on whole pixels: at a width of 200 the outline
// runs from 0.5 to 199.5, so the straight edges are not smeared over two.
void HtmlPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pick(dark_, 0xFF3C3C3C, 0xFFD6D6D6), 1));
    p.setBrush(dark_ ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace tolvo
