#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/lifetime.h"
#include "core/platform/update_installer.h"
#include "core/timer.h"
#include "core/update/appcast.h"
#include "core/update/platform_updater.h"

namespace tolvo {

// The application's updater: reads the appcast feed, picks the newest release
// above the running version, downloads it and checks its Ed25519 signature
// against the feed key before handing it to the installer. Anything that
// cannot be verified is refused.
class AppcastUpdater : public PlatformUpdater {
public:
    struct Outcome {
        enum class Kind { upToDate, installed, refused, failed };
        Kind kind = Kind::upToDate;
        std::string message;
        std::optional<std::string> version;
    };
    // GET of a URL; completes with the body, or an error for a failed
    // transfer or an HTTP status of 400 and above.
    using Fetch = std::function<Future<Result<std::string>>(const std::string& url)>;

    AppcastUpdater(std::string currentVersion, std::shared_ptr<UpdateInstaller> installer,
                   std::filesystem::path downloadDirectory, TimerFactory& timers = TimerFactory::system(),
                   Fetch fetch = curlFetch());

    void setAppcastUrl(const std::string& url) override { feedUrl_ = url; }
    Result<void> setEdDsaPublicKey(const std::string& base64Key) override;
    void setAutomaticCheckInterval(int seconds) override;
    void checkForUpdates(bool inBackground) override;

    // One check; the outcome also goes to the outcome handler.
    Future<Outcome> check();
    void setOutcomeHandler(std::function<void(const Outcome&, bool inBackground)> handler) {
        onOutcome_ = std::move(handler);
    }
    int checkIntervalSeconds() const { return intervalSeconds_; }

    static Fetch curlFetch();

private:
    Future<Outcome> installVerified(const AppcastItem& item, const std::string& package);

    std::string currentVersion_;
    std::shared_ptr<UpdateInstaller> installer_;
    std::filesystem::path downloadDirectory_;
    Fetch fetch_;
    std::string feedUrl_;
    std::optional<std::string> publicKey_;
    int intervalSeconds_ = 0;
    std::unique_ptr<Timer> schedule_;
    std::function<void(const Outcome&, bool)> onOutcome_;
    // A feed or package may arrive after the updater has gone with the process objects: the
    // check then ends as cancelled.
    Lifetime lifetime_;
};

}  // namespace tolvo
