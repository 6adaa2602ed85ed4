/*
 * Checks a feed for a newer release, downloads it, verifies its signature and hands it to the
 * installer. The work is a chain of futures: feed, selection, package, verification, installation,
 * and any step may end the chain early with an outcome that says why. The feed address, and a
 * public key if anything is to be installed, must be set before a check. Timed and direct checks
 * take the same path and differ only in the flag passed to the outcome callback. Downloads go
 * through a replaceable fetch function, for which curl running in the background is one choice.
 */
#include "core/update/appcast_updater.h"

#include <curl/curl.h>

#include <fstream>
#include "core/bytes.h"

#include "core/logging/console_diagnostics.h"
#include "core/stopped_transfers.h"

namespace tolvo {

namespace {

using Outcome = AppcastUpdater::Outcome;

// curl may call this many times for one body, so it appends. Returning anything other than the
// number of bytes received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A download still under way when the application quits ends with the quit.
int stopWithQuit(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort, and curlGet then reports it as an ordinary failed
    // download.
    return StoppedTransfers::now() ? 1 : 0;
}

Result<std::string> curlGet(const std::string& url) {
    CURL* curl = curl_easy_init();
    if (!curl) return fail("http", "cannot create an HTTP handle");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Limits the whole transfer to 120 seconds, not just the connection, so a large package on a
    // slow line fails too.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    // Keeps curl from using signals for its timeouts, which matters because curlFetch runs this
    // off the calling thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // curl skips the progress callback unless this is 0, and without it a quit could not stop the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stopWithQuit);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return fail("http", curl_easy_strerror(code));
    // curl reports CURLE_OK even for a 404 page, so the status is tested separately; otherwise the
    // error page would pass as the body.
    if (status >= 400) return fail("http", "HTTP " + std::to_string(status) + " for " + url);
    return body;
}

Outcome outcome(Outcome::Kind kind, std::string message, std::optional<std::string> version = std::nullopt) {
    return Outcome{kind, std::move(message), std::move(version)};
}

}  // namespace

// The timer is created here but not started; automatic checks begin with
// setAutomaticCheckInterval.
AppcastUpdater::AppcastUpdater(std::string currentVersion, std::shared_ptr<UpdateInstaller> installer,
                               std::filesystem::path downloadDirectory, TimerFactory& timers, Fetch fetch)
    : currentVersion_(std::move(currentVersion)),
      installer_(std::move(installer)),
      downloadDirectory_(std::move(downloadDirectory)),
      fetch_(std::move(fetch)),
      schedule_(timers.createTimer(TimerMode::repeating, [this] { checkForUpdates(true); })) {}

AppcastUpdater::Fetch AppcastUpdater::curlFetch() {
    // The address is copied into the inner function because the reference may be gone by the time
    // the background work runs.
    return [](const std::string& url) { return runInBackground([url] { return curlGet(url); }); };
}

// The key is decoded only to test it and is kept as Base64, the form verifyEd25519 takes. A
// rejected key leaves the previous one in force.
Result<void> AppcastUpdater::setEdDsaPublicKey(const std::string& base64Key) {
    auto decoded = base64Decode(base64Key);
    if (!decoded || decoded->size() != 32) {
        return fail("update", "The feed key is not 32 bytes of Base64");
    }
    publicKey_ = base64Key;
    return {};
}

void AppcastUpdater::setAutomaticCheckInterval(int seconds) {
    intervalSeconds_ = seconds;
    // Zero or a negative number switches automatic checks off.
    if (seconds > 0) {
        schedule_->start(std::chrono::seconds(seconds));
    } else {
        schedule_->stop();
    }
}

void AppcastUpdater::checkForUpdates(bool inBackground) {
    check().then(lifetime_.guard([this, inBackground](const Outcome& o) {
        // Only refusals and failures are logged, while the callback hears of each outcome,
        // including "up to date".
        if (o.kind == Outcome::Kind::refused || o.kind == Outcome::Kind::failed) {
            consoleDiagnostic("[AutoUpdate] " + o.message);
        }
        if (onOutcome_) onOutcome_(o, inBackground);
    }));
}

Future<Outcome> AppcastUpdater::check() {
    if (feedUrl_.empty()) return makeReadyFuture(outcome(Outcome::Kind::failed, "No update feed is set"));
    return fetch_(feedUrl_).then(lifetime_.guard([this](const Result<std::string>& feed) -> Future<Outcome> {
        if (!feed)
            return makeReadyFuture(outcome(Outcome::Kind::failed, "Feed download failed: " + feed.error().message));
        auto items = Appcast::parse(*feed);
        if (!items) return makeReadyFuture(outcome(Outcome::Kind::failed, items.error().message));
        auto newest = Appcast::newestAbove(*items, currentVersion_);
        if (!newest) return makeReadyFuture(outcome(Outcome::Kind::upToDate, "Tolvo is up to date"));
        // Tested before the download, so a package that could not be verified is never fetched.
        // Without a public key, a newer release always ends here as refused.
        if (!publicKey_ || newest->edSignature.empty()) {
            return makeReadyFuture(outcome(Outcome::Kind::refused,
                                           "Update " + newest->version + " refused: its signature cannot be verified",
                                           newest->version));
        }
        // Copied because `newest` is local to this continuation, while the next one needs the
        // version and signature after the package arrives.
        AppcastItem item = *newest;
        return fetch_(item.downloadUrl)
            .then(lifetime_.guard([this, item](const Result<std::string>& package) -> Future<Outcome> {
                if (!package) {
                    return makeReadyFuture(outcome(Outcome::Kind::failed,
                                                   "Update download failed: " + package.error().message, item.version));
                }
                // The signature covers the package bytes exactly as downloaded, and this is the
                // only way to installVerified.
                if (!verifyEd25519(*publicKey_, item.edSignature, *package)) {
                    return makeReadyFuture(outcome(Outcome::Kind::refused,
                                                   "Update " + item.version + " refused: its signature is not valid",
                                                   item.version));
                }
                return installVerified(item, *package);
            }));
    }));
}

// Does no signature check of its own, so it must be called only with a package that has passed
// one.
Future<Outcome> AppcastUpdater::installVerified(const AppcastItem& item, const std::string& package) {
    std::error_code ec;
    // The error code is not examined: if the directory is missing, opening the file fails and the
    // stream test below reports it.
    std::filesystem::create_directories(downloadDirectory_, ec);
    const auto file = downloadDirectory_ / ("tolvo-update-" + item.version + ".pkg");
    {
        // The inner block closes the stream, which flushes it, before the installer is given the
        // path. An earlier file for the same version is overwritten.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(package.data(), static_cast<std::streamsize>(package.size()));
        if (!out) {
            return makeReadyFuture(
                outcome(Outcome::Kind::failed, "Cannot store the update: " + file.string(), item.version));
        }
    }
    auto installed = installer_->install(file, item.version);
    if (!installed) {
        // The error-code form does not throw, so the installer's own message is what gets
        // reported. After a successful installation the file is left in place.
        std::filesystem::remove(file, ec);
        return makeReadyFuture(outcome(Outcome::Kind::failed, installed.error().message, item.version));
    }
    return makeReadyFuture(outcome(Outcome::Kind::installed, "Update " + item.version + " installed", item.version));
}

}  // namespace tolvo
