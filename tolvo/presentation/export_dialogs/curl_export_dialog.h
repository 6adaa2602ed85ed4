#pragma once

// The cURL export dialog: the command of one request under options the user toggles, shown
// highlighted, copied to the clipboard or saved as a text file. The command comes from its own
// CurlBloc; the hierarchy's variables are loaded once after opening.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/future.h"
#include "core/timer.h"
#include "presentation/bloc/export/curl_bloc.h"
#include "presentation/widgets/dialogs.h"

class QLabel;
class QStackedWidget;

namespace tolvo {

class ButtonWidget;
class WrappingCheckRow;
class CurlSyntaxText;

// The variables of a request's hierarchy (environment, collection, folders, request; later
// ones win), whether an environment is active, and what the send takes from the tree and the jar.
struct CurlHierarchyVariables {
    CurlGenerator::Variables values;
    bool environmentActive = false;
    CurlRequestContext context{};
    // Whether the request's own settings follow redirects: where "Follow redirects (-L)" starts.
    std::optional<bool> followRedirects{};
    // Whether they verify the server's certificate: "Ignore SSL errors (-k)" starts from the opposite.
    std::optional<bool> verifySsl{};
    // Whether they ask for compressed answers: where "Enable compression (--compressed)" starts.
    std::optional<bool> compression{};
};

struct CurlExportServices {
    // The variables, the inherited auth and the jar's cookies of a request node (the cookies for
    // the request's URL as the send makes it); none, or a future of none (no workspace open): the
    // command stays unresolved.
    std::function<Future<std::optional<CurlHierarchyVariables>>(std::int64_t nodeId, const RequestData& request)>
        loadVariables{};
    // The path the user chose for the command, or none when cancelled; throws when the dialog fails.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& suggestedName)>
        chooseSavePath{};                                       // required
    std::function<void(const std::string&)> copyToClipboard{};  // required
    const Clock* clock = nullptr;                               // required
    TimerFactory* timers = nullptr;                             // required: the "Copied!" and "Saved!" marks
};

// The platform's save dialog and clipboard, for the composition root.
CurlExportServices platformCurlExportServices(const Clock* clock, TimerFactory* timers);

class CurlExportDialog : public ContentDialog {
public:
    CurlExportDialog(RequestData request, std::int64_t nodeId, QString title, CurlExportServices services,
                     QWidget* parent);
    ~CurlExportDialog() override;

    CurlBloc& bloc() const { return *bloc_; }
    const CurlExportOptions& options() const { return options_; }
    // What the status row says: "12 lines, 340 characters", and "2 unresolved variables" or "".
    QString sizeText() const;
    QString unresolvedText() const;
    QString shownCommand() const;

    // "get_users.txt": the method, and the URL's last path segment or host.
    static QString defaultFileName(const RequestData& request);
    // The chosen path with ".txt" added unless it ends in ".txt", ".curl" or ".sh" (any case).
    static QString withTextExtension(const QString& path);

private:
    void render();
    void regenerate();
    void setOption(bool CurlExportOptions::*option, bool value);
    void copy();
    void saveToFile();
    void loadVariables();
    std::optional<std::string> command() const;

    RequestData request_;
    std::int64_t nodeId_;
    CurlExportServices services_;
    CurlBloc* bloc_;
    CurlExportOptions options_ = defaultCurlExportOptions();
    std::optional<CurlGenerator::Variables> variables_;
    CurlRequestContext context_;
    bool environmentActive_ = false;
    bool copied_ = false;
    bool closeAfterCopy_ = false;  // "Copy & Close" waits for the copy
    bool saving_ = false;
    bool saved_ = false;
    std::optional<QString> saveError_;
    std::unique_ptr<Timer> copiedReset_, savedReset_, errorReset_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<std::pair<WrappingCheckRow*, bool CurlExportOptions::*>> boxes_;
    QLabel* noEnvironment_ = nullptr;
    QLabel* cookiesIncluded_ = nullptr;
    QLabel* saveFailed_ = nullptr;
    ButtonWidget* save_ = nullptr;
    ButtonWidget* copy_ = nullptr;
    ButtonWidget* copyAndClose_ = nullptr;
    QStackedWidget* panel_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* errorTitle_ = nullptr;
    CurlSyntaxText* text_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* size_ = nullptr;
    QWidget* unresolvedIcon_ = nullptr;
    QLabel* unresolved_ = nullptr;
};

// Opens the dialog modally; returns when it closes.
void showCurlExportDialog(QWidget* context, const RequestData& request, std::int64_t nodeId, const QString& title,
                          CurlExportServices services);

}  // namespace tolvo
