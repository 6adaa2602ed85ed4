#include "presentation/bloc/cli_helper/cli_helper_bloc.h"

#include <shared_mutex>
#include <stdexcept>

#include "core/required.h"

namespace tolvo {

std::string toString(CliHelperStatus status) {
    switch (status) {
        case CliHelperStatus::unknown:
            return "unknown";
        case CliHelperStatus::checking:
            return "checking";
        case CliHelperStatus::available:
            return "available";
        case CliHelperStatus::binaryNotBundled:
            return "binaryNotBundled";
        case CliHelperStatus::blockedByPolicy:
            return "blockedByPolicy";
        case CliHelperStatus::failed:
            return "failed";
        case CliHelperStatus::installedOutdated:
            break;
    }
    return "installedOutdated";
}

bool isOutdatedCopy(const CliFileFacts& facts) {
    return facts.isInstalledInPath && facts.bundledSha256 && facts.installedSha256 &&
           *facts.bundledSha256 != *facts.installedSha256;
}

struct CliHelperBloc::ServiceGate {
    std::shared_mutex inUse;
    CliHelperInstallationService* service = nullptr;  // none once the state holder has gone
};

// `job` gets the service on the worker, while the state holder lives; a job that begins after it
// has gone fails instead (and its answer is dropped with the holder).
template <class Job>
auto CliHelperBloc::onService(Job job) {
    return [gate = gate_, job = std::move(job)] {
        std::shared_lock held(gate->inUse);
        if (!gate->service) throw std::runtime_error("The CLI helper has closed");
        return job(*gate->service);
    };
}

CliHelperBloc::CliHelperBloc(CliHelperBlocDependencies deps)
    : Bloc(CliHelperState{}), deps_(deps), gate_(std::make_shared<ServiceGate>()) {
    requireDependency(deps_.service, "CliHelperBloc", "the installation service");
    requireDependency(deps_.clock, "CliHelperBloc", "a clock");
    gate_->service = deps_.service;
    add(CliHelperStarted{});
}

CliHelperBloc::~CliHelperBloc() {
    std::unique_lock closing(gate_->inUse);
    gate_->service = nullptr;
}

void CliHelperBloc::on(const CliHelperStarted&) {
    if (state().status == CliHelperStatus::unknown) {
        auto next = state();
        next.status = CliHelperStatus::checking;
        next.installError.reset();
        emitState(next);
    }
    refresh(true, false);
}

void CliHelperBloc::on(const CliProbeRequested&) {
    auto next = state();
    next.status = CliHelperStatus::checking;
    next.installError.reset();
    emitState(next);
    refresh(true, false);
}

void CliHelperBloc::on(const CliInstallRequested&) {
    change(true);
}

void CliHelperBloc::on(const CliUninstallRequested&) {
    change(false);
}

void CliHelperBloc::on(const CliOpenSecuritySettingsRequested&) {
    const auto notOpened = [this] {
        auto next = state();
        next.installError =
            "Could not open Windows Security. Open it manually from the Start menu, then add a file exclusion for "
            "the path shown above.";
        emitState(next);
    };
    work(
        onService([](CliHelperInstallationService& service) { return service.openSecuritySettings(); }),
        [notOpened](bool opened) {
            if (!opened) notOpened();
        },
        [notOpened](std::exception_ptr) { notOpened(); });
}

void CliHelperBloc::change(bool install) {
    if (state().isInstalling) return;  // one install or removal at a time
    auto next = state();
    next.isInstalling = true;
    next.installError.reset();
    emitState(next);
    work(
        onService([install](CliHelperInstallationService& service) {
            return install ? service.install() : service.uninstall();
        }),
        [this](std::optional<std::string> error) {
            if (error) {
                auto failed = state();
                failed.isInstalling = false;
                failed.installError = *error;
                emitState(failed);
                return;
            }
            refresh(false, true);
        },
        [this, install](std::exception_ptr failure) {
            auto failed = state();
            failed.isInstalling = false;
            failed.installError =
                std::string(install ? "Install failed: " : "Uninstall failed: ") + errorDetail(failure);
            emitState(failed);
        });
}

void CliHelperBloc::refresh(bool recopy, bool endsInstall) {
    work(
        onService([recopy](CliHelperInstallationService& service) {
            auto facts = service.inspect();
            // The managed copy on PATH follows the application's: an update of the application
            // updates it on the next check. A failed copy keeps what was there.
            if (recopy && facts.isBundled && facts.installedIsManaged && isOutdatedCopy(facts) && !service.install())
                facts = service.inspect();
            return facts;
        }),
        [this, endsInstall](CliFileFacts facts) { confirmThenProbe(std::move(facts), endsInstall); },
        [this, endsInstall](std::exception_ptr failure) { refreshFailed(failure, endsInstall); });
}

void CliHelperBloc::refreshFailed(std::exception_ptr failure, bool endsInstall) {
    auto next = state();
    next.status = CliHelperStatus::failed;
    next.lastProbedAt = deps_.clock->now();
    next.probeStderr = errorDetail(failure);
    if (endsInstall) next.isInstalling = false;
    emitState(next);
}

// A "tolvo" on PATH that is not our copy counts only when it answers as tolvo-cli does.
void CliHelperBloc::confirmThenProbe(CliFileFacts facts, bool endsInstall) {
    if (!deps_.service->needsIdentity(facts)) return probeWith(std::move(facts), endsInstall);
    const auto program = *facts.installedPath;
    follow(deps_.service->identify(program), [this, facts, endsInstall](bool isCli) {
        if (isCli) return probeWith(facts, endsInstall);
        work(
            onService([](CliHelperInstallationService& service) { return service.inspect(false); }),
            [this, endsInstall](CliFileFacts others) { probeWith(std::move(others), endsInstall); },
            [this, endsInstall](std::exception_ptr failure) { refreshFailed(failure, endsInstall); });
    });
}

void CliHelperBloc::probeWith(CliFileFacts facts, bool endsInstall) {
    auto apply = [this, facts, endsInstall](const std::optional<CliProbe>& probe) {
        CliHelperState next = state();
        next.bundledBinaryPath = facts.bundledBinaryPath.string();
        next.isBundled = facts.isBundled;
        next.bundledSha256 = facts.bundledSha256;
        next.isInstalledInPath = facts.isInstalledInPath;
        next.installedPath =
            facts.installedPath ? std::optional<std::string>(facts.installedPath->string()) : std::nullopt;
        next.installedSha256 = facts.installedSha256;
        next.lastProbedAt = deps_.clock->now();
        if (endsInstall) next.isInstalling = false;
        if (!probe) {
            // Nothing to start: the application's own copy is missing.
            next.status = CliHelperStatus::binaryNotBundled;
            next.bundledVersion.reset();
            next.probeStdout.reset();
            next.probeExitCode.reset();
            next.probeStderr.reset();
        } else {
            next.bundledVersion = probe->version;
            next.probeStdout = probe->version;
            next.probeExitCode = probe->exitCode;
            next.probeStderr = probe->stderrText;
            switch (probe->kind) {
                case CliProbe::Kind::answered:
                    next.status =
                        isOutdatedCopy(facts) ? CliHelperStatus::installedOutdated : CliHelperStatus::available;
                    break;
                case CliProbe::Kind::notFound:
                    next.status = CliHelperStatus::binaryNotBundled;
                    break;
                case CliProbe::Kind::blocked:
                    next.status = CliHelperStatus::blockedByPolicy;
                    break;
                case CliProbe::Kind::failed:
                    next.status = CliHelperStatus::failed;
                    break;
            }
        }
        emitState(next);
    };
    if (!facts.isBundled) {
        apply(std::nullopt);
        return;
    }
    follow(deps_.service->probe(), [apply](const CliProbe& probe) { apply(probe); });
}

}  // namespace tolvo
