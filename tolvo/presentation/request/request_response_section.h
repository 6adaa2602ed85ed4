#pragma once

#include <QStackedWidget>

#include "presentation/common/response_viewer/optimized_response_viewer.h"
#include "presentation/request/request_execution_bloc.h"
#include "presentation/theme/themed.h"

class QLabel;
class QScrollArea;

namespace tolvo {

class GlyphView;

// The lower pane of a request tab: while a send runs, its phase; when it failed, why (with the
// tests and console lines it had); otherwise the response panel. It also writes a response to a
// file for send-and-download.
class RequestResponseSection : public Themed<QStackedWidget> {
public:
    RequestResponseSection(ResponsePanelServices services, ResponsePanelCallbacks callbacks, QWidget* parent = nullptr);

    void showLoading(const RequestExecutionLoading& loading);
    // The loading view with a text of its own ("Loading response...").
    void showLoadingText(const QString& text);
    void showFailure(const RequestExecutionFailure& failure);
    void showPanel();
    // The panel with a response (or its invitation), not the loading view or a failure.
    bool showsPanel() const { return currentWidget() == panel_ && !panel_->showsReplacement(); }
    // Why the send failed, in the panel under its header row.
    bool showsFailure() const;
    // A received response written to the file the user picks: its bytes as received, named
    // "response." with the extension of its content type.
    void download(const ResponseWithMetrics& response);

    OptimizedResponseViewer* panel() const { return panel_; }
    QLabel* loadingText() const { return loadingText_; }
    QLabel* failureText() const { return failureText_; }
    QScrollArea* failureDetails() const { return failureDetails_; }

    // The file extension a saved response gets from its content type.
    static QString responseFileExtension(const std::string& contentType);

protected:
    void onThemeChanged() override;

private:
    ResponsePanelServices services_;
    QWidget* loadingPage_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QWidget* failurePage_ = nullptr;
    QWidget* failureHead_ = nullptr;
    GlyphView* failureIcon_ = nullptr;
    QLabel* failureText_ = nullptr;
    QScrollArea* failureDetails_ = nullptr;
    OptimizedResponseViewer* panel_ = nullptr;
};

}  // namespace tolvo
