#include "presentation/bloc/cli_helper/cli_whitelist_bloc.h"

#include "core/logging/app_logger.h"
#include "core/required.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kCopiedFor{2};

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("whitelist", "CliHelper");
    return logger;
}

}  // namespace

CliWhitelistBloc::CliWhitelistBloc(CliWhitelistDependencies deps) : Bloc(CliWhitelistState{}), deps_(std::move(deps)) {
    requireDependency(deps_.reader, "CliWhitelistBloc", "a signature reader");
    requireDependency(deps_.copy, "CliWhitelistBloc", "the clipboard");
    requireDependency(deps_.timers, "CliWhitelistBloc", "a timer factory");
    work([reader = deps_.reader, file = filePath()] { return reader->read(file); },
         [this](std::optional<SignerInfo> signer) { add(CliWhitelistSignerRead{std::move(signer)}); },
         [this](std::exception_ptr failure) {
             log().warning("Authenticode read raised", {.error = LogError(errorDetail(failure))});
             add(CliWhitelistSignerRead{std::nullopt});
         });
}

const std::string& CliWhitelistBloc::filePath() const {
    return deps_.cli.installedPath ? *deps_.cli.installedPath : deps_.cli.bundledBinaryPath;
}

std::string CliWhitelistBloc::copyAllText() const {
    std::string text = "# Tolvo CLI — Allow-list values\nFull path: " + filePath();
    if (deps_.cli.bundledSha256) text += "\nSHA-256: " + *deps_.cli.bundledSha256;
    if (const auto& signer = state().signer)
        text += "\nCert thumbprint (SHA-1): " + signer->thumbprint + "\nSigner (CN): " + signer->commonName +
                "\nSignature status: " + signer->status;
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(0, end + 1);
}

void CliWhitelistBloc::on(const CliWhitelistSignerRead& e) {
    emitState({.signer = e.signer, .reading = false, .copied = state().copied});
}

// Each press clears the mark 2 s later, so a second press does not make it last longer.
void CliWhitelistBloc::on(const CliWhitelistCopyAll&) {
    deps_.copy(copyAllText());
    auto next = state();
    next.copied = true;
    emitState(next);
    copiedTimers_.push_back(deps_.timers->startSingleShot(kCopiedFor, [this] { add(CliWhitelistCopiedExpired{}); }));
}

void CliWhitelistBloc::on(const CliWhitelistCopiedExpired&) {
    auto next = state();
    next.copied = false;
    emitState(next);
}

}  // namespace tolvo
