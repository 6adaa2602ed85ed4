#pragma once

#include <QLocalServer>

#include <filesystem>
#include <memory>
#include <string>

#include "core/auth/deep_link_handler.h"

namespace tolvo {

// Links of the "tolvo" scheme on Linux: the desktop opens them by starting the app with the
// link as its argument (see writeSchemeHandlerDesktopEntry). The first instance listens on a
// local socket of this user only; a later start hands its link over and quits.
class LocalLinkSource : public LinkSource {
public:
    static constexpr const char* kDefaultServerName = "tolvo-deep-links";

    LocalLinkSource(std::optional<QUrl> startLink, std::string serverName = kDefaultServerName);
    ~LocalLinkSource() override;

    Result<std::optional<QUrl>> initialLink() override { return startLink_; }
    Result<Subscription> subscribe(std::function<void(const QUrl&)> onLink,
                                   std::function<void(const std::string&)> onError) override;

    // The link among a program's arguments, if any.
    static std::optional<QUrl> linkInArguments(const QStringList& arguments);
    // Hands `link` to the instance already listening; false when there is none.
    static bool forwardToRunningInstance(const QUrl& link, const std::string& serverName = kDefaultServerName,
                                         int timeoutMs = 1000);

private:
    std::optional<QUrl> startLink_;
    std::string serverName_;
    std::unique_ptr<QLocalServer> server_;
};

// Writes the desktop entry that makes this program the handler of "x-scheme-handler/tolvo"
// (in `applicationsDir`, normally ~/.local/share/applications). Gives the file written.
Result<std::filesystem::path> writeSchemeHandlerDesktopEntry(const std::filesystem::path& applicationsDir,
                                                             const std::string& executablePath);

}  // namespace tolvo
