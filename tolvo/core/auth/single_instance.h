#pragma once

#include <QLockFile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvo {

// One running application per profile. The first start takes the profile's lock file and holds
// it for as long as it runs (a lock left by a process that ended is taken over); a later start
// finds it held and hands its link ("tolvo://open" when it has none) to the running instance,
// which shows its window, and ends. Two starts at the same moment cannot both win the lock.
class SingleInstance {
public:
    explicit SingleInstance(const std::filesystem::path& profileDirectory);

    // The local server name the instance of a profile listens on for links.
    static QString serverNameFor(const std::filesystem::path& profileDirectory);
    QString serverName() const { return serverName_; }

    // True when this process is now the profile's instance.
    bool acquire();
    // Why the lock could not be taken when no other instance holds it (the profile folder cannot
    // be written, for one): a sentence naming the lock file. None when another instance holds it.
    std::optional<std::string> lockProblem() const;
    bool isAcquired() const { return lock_.isLocked(); }
    // Hands `link` to the running instance. It may still be starting, so it is asked again until
    // it listens or `limit` ran out; false then.
    bool handOver(const QUrl& link, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    QString serverName_;
    QString lockPath_;
    QLockFile lock_;
};

}  // namespace tolvo
