#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/cli/cli_installation.h"
#include "core/clock.h"
#include "presentation/bloc/bloc.h"
#include "presentation/shell_status/shell_status.h"

namespace tolvo {

// "available", "blockedByPolicy" and so on.
std::string toString(CliHelperStatus status);

struct CliHelperState {
    CliHelperStatus status = CliHelperStatus::unknown;
    std::string bundledBinaryPath;
    std::optional<std::string> bundledVersion;
    bool isBundled = false;
    bool isInstalledInPath = false;
    std::optional<std::string> installedPath;
    std::optional<std::string> bundledSha256;
    std::optional<std::string> installedSha256;
    std::optional<Clock::TimePoint> lastProbedAt;
    std::optional<std::string> probeStdout;  // the probe's output, as `bundledVersion`
    std::optional<std::string> probeStderr;
    std::optional<int> probeExitCode;
    std::optional<std::string> installError;
    bool isInstalling = false;

    bool operator==(const CliHelperState&) const = default;
};

struct CliHelperStarted {};
struct CliProbeRequested {};
struct CliInstallRequested {};
struct CliUninstallRequested {};
struct CliOpenSecuritySettingsRequested {};
using CliHelperEvent = std::variant<CliHelperStarted, CliProbeRequested, CliInstallRequested, CliUninstallRequested,
                                    CliOpenSecuritySettingsRequested>;

// An outdated copy on PATH: both files hashed, and differently.
bool isOutdatedCopy(const CliFileFacts& facts);

struct CliHelperBlocDependencies {
    CliHelperInstallationService* service = nullptr;  // required
    const Clock* clock = nullptr;                     // required
};

// The health of the application's tolvo-cli and of the copy for terminals, for the whole
// application: probes it, installs, updates and removes the copy on PATH.
class CliHelperBloc : public Bloc<CliHelperBloc, CliHelperEvent, CliHelperState> {
public:
    explicit CliHelperBloc(CliHelperBlocDependencies deps);
    // Waits for a check, copy or removal that a worker is running on the service (the service goes
    // after this object); one that has not begun yet does not begin.
    ~CliHelperBloc() override;

private:
    friend Bloc;
    void on(const CliHelperStarted&);
    void on(const CliProbeRequested&);
    void on(const CliInstallRequested&);
    void on(const CliUninstallRequested&);
    void on(const CliOpenSecuritySettingsRequested&);

    // Reads the facts again and probes; `recopy` first brings an outdated managed copy up to date.
    void refresh(bool recopy, bool endsInstall);
    void confirmThenProbe(CliFileFacts facts, bool endsInstall);
    void probeWith(CliFileFacts facts, bool endsInstall);
    void refreshFailed(std::exception_ptr failure, bool endsInstall);
    void change(bool install);

    // The service, for a job on a worker: held while the job runs, closed when this object goes.
    struct ServiceGate;
    template <class Job>
    auto onService(Job job);

    CliHelperBlocDependencies deps_;
    std::shared_ptr<ServiceGate> gate_;
};

}  // namespace tolvo
