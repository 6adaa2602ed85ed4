#pragma once

// The allow-list instructions for tolvo-cli: the identifiers an administrator needs (the file's
// path, its SHA-256 and its publisher signature) and the "Copy all" text made of them. The
// signature is read once, when the holder starts; the rest comes from the CLI helper's state at
// the time the instructions open.

#include <optional>
#include <string>
#include <variant>

#include "core/platform/code_signature.h"
#include "core/timer.h"
#include "presentation/bloc/bloc.h"
#include "presentation/bloc/cli_helper/cli_helper_bloc.h"

namespace tolvo {

struct CliWhitelistState {
    std::optional<SignerInfo> signer;  // none until read, and when reading failed
    bool reading = true;
    bool copied = false;  // "Copied" shows for a while after "Copy all"

    bool operator==(const CliWhitelistState&) const = default;
};

struct CliWhitelistCopyAll {};
struct CliWhitelistSignerRead {
    std::optional<SignerInfo> signer;
};
struct CliWhitelistCopiedExpired {};
using CliWhitelistEvent = std::variant<CliWhitelistCopyAll, CliWhitelistSignerRead, CliWhitelistCopiedExpired>;

struct CliWhitelistDependencies {
    CliHelperState cli;                              // as it was when the instructions opened
    const CodeSignatureReader* reader = nullptr;     // required
    std::function<void(const std::string&)> copy{};  // required: the clipboard
    TimerFactory* timers = nullptr;                  // required
};

class CliWhitelistBloc : public Bloc<CliWhitelistBloc, CliWhitelistEvent, CliWhitelistState> {
public:
    explicit CliWhitelistBloc(CliWhitelistDependencies deps);

    // The installed copy when there is one, else the application's own.
    const std::string& filePath() const;
    // The identifiers as one block of text, for the clipboard.
    std::string copyAllText() const;

private:
    friend Bloc;
    void on(const CliWhitelistCopyAll&);
    void on(const CliWhitelistSignerRead& e);
    void on(const CliWhitelistCopiedExpired&);

    CliWhitelistDependencies deps_;
    std::vector<std::unique_ptr<Timer>> copiedTimers_;
};

}  // namespace tolvo
