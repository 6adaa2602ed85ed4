#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineView;

namespace tolvo {

// The document the preview loads for a response body: a bare fragment inside a styled page of
// the theme's colours, a whole document with a small style block for its text and background.
QString htmlPreviewDocument(const QString& html, bool isDark);

// Registers the URL scheme through which large previews are served. Must run before the
// QApplication is created (in main and in the test mains).
void registerHtmlPreviewScheme();

// Renders a response body (HTML or XML) in an embedded web view that runs no script, loads
// nothing from the network, opens no links and has no base address of the response's origin.
// A document over 2 MB is served through a URL scheme of our own instead of being handed over
// as a string.
class HtmlPreviewWidget : public QWidget {
public:
    static constexpr qsizetype kInlineDocumentLimit = 2 * 1024 * 1024;
    // Creates the web view; may throw when the view cannot be set up.
    using ViewFactory = std::function<QWebEngineView*(QWidget* parent)>;

    HtmlPreviewWidget(QString html, bool isDark, QWidget* parent = nullptr, ViewFactory factory = {});
    ~HtmlPreviewWidget() override;

    // A new body: loaded again when it differs and the view is ready. A dark flag alone does
    // not reload.
    void setContent(const QString& html, bool isDark);

    bool isInitialized() const { return initialized_; }
    std::optional<QString> errorMessage() const { return error_; }
    QWebEngineView* view() const { return view_; }
    int loads() const { return loads_; }
    // Whether the last document went through the scheme handler rather than as a string.
    bool servedThroughScheme() const { return servedThroughScheme_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void initialize(ViewFactory factory);
    void load();
    void showError(const QString& message);

    QString html_;
    bool dark_;
    bool initialized_ = false;
    std::optional<QString> error_;
    QWebEngineView* view_ = nullptr;
    QWidget* status_ = nullptr;
    int loads_ = 0;
    bool servedThroughScheme_ = false;
    QString documentKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
