#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cli/windows_proxy_resolver.h"
#include "core/future.h"
#include "core/platform/security_settings.h"
#include "core/platform/user_path.h"
#include "core/timer.h"

namespace tolvo {

namespace detail {
class CliChildren;
}

// What is known of the application's own tolvo-cli and of the copy for terminals, without
// starting either.
struct CliFileFacts {
    std::filesystem::path bundledBinaryPath;  // empty when the application's copy is missing
    bool isBundled = false;
    std::optional<std::string> bundledSha256;
    bool isInstalledInPath = false;
    std::optional<std::filesystem::path> installedPath;  // the first command of that name on PATH
    std::optional<std::string> installedSha256;
    // The copy on PATH is the one this service manages (and may replace).
    bool installedIsManaged = false;

    bool operator==(const CliFileFacts&) const = default;
};

// How `tolvo-cli --version` went: it answered; the program is missing (not found, or exit code
// 2); a security tool or policy refused it (exit codes 5, 225, 740, 995 or 126, or a refusal's
// words in its standard error or start failure); or it failed otherwise (a time-out included).
struct CliProbe {
    enum class Kind { answered, notFound, blocked, failed };
    Kind kind = Kind::failed;
    std::optional<std::string> version{};  // trimmed standard output, when it answered
    std::optional<int> exitCode{};         // 0 when it answered; none after a time-out or no start
    std::optional<std::string> stderrText{};

    bool operator==(const CliProbe&) const = default;
};

struct CliHelperInstallationOptions {
    // The application's own tolvo-cli; throws when there is none.
    std::function<std::filesystem::path()> bundledBinary{};  // required
    // Where the copy for terminals goes ("tolvo" in it), and the PATH it is looked up on.
    std::filesystem::path installDirectory{};        // required
    std::function<std::string()> pathVariable{};     // required
    std::function<Future<std::string>()> version{};  // required: `tolvo-cli --version`
    // Where the install puts its folder on PATH for new terminals when the PATH lacks it; none:
    // the install only reports such a folder.
    UserPathSettings* userPath = nullptr;
    // The system's page for security exclusions; none: there is nothing to open.
    SecuritySettingsLauncher* securitySettings = nullptr;
    // Whether a "tolvo" found on PATH that is not the managed copy answers `--version` as
    // tolvo-cli does (`answersAsTolvoCli`); none: any such file counts.
    std::function<Future<bool>(const std::filesystem::path&)> identify{};
};

// The copy of tolvo-cli for terminals: installed as "tolvo" into a folder of the user's own
// (no administrator rights), found again on PATH, compared by SHA-256 with the application's
// copy. File operations block: call them from a worker.
class CliHelperInstallationService {
public:
    explicit CliHelperInstallationService(CliHelperInstallationOptions options);

    // `acceptForeign` false: a "tolvo" on PATH other than the managed copy is passed over, as
    // one that `identify` did not confirm.
    CliFileFacts inspect(bool acceptForeign = true) const;
    // The facts still to be confirmed by `identify`: a foreign "tolvo" was found on PATH.
    bool needsIdentity(const CliFileFacts& facts) const {
        return options_.identify && facts.installedPath && !facts.installedIsManaged;
    }
    // Never fails: a program that cannot be asked is not tolvo-cli.
    Future<bool> identify(const std::filesystem::path& program) const;
    // Never fails: a failure is described in the result.
    Future<CliProbe> probe() const;
    // None on success, else what went wrong. An install that works but leaves the folder off
    // PATH says so, as the "tolvo" command would not be found.
    std::optional<std::string> install() const;
    std::optional<std::string> uninstall() const;
    bool canOpenSecuritySettings() const { return options_.securitySettings && options_.securitySettings->available(); }
    // True when the page opened.
    bool openSecuritySettings() const { return canOpenSecuritySettings() && options_.securitySettings->open(); }

    // The command a terminal runs: "tolvo-cli", as the README and the generated CI files call it
    // (on Windows "tolvo"); "tolvo" itself is the desktop application.
    static constexpr const char* kCommandName =
#ifdef _WIN32
        "tolvo";
#else
        "tolvo-cli";
#endif
    std::filesystem::path installedFile() const {
        return options_.installDirectory / kCommandName;
    }
    static std::optional<std::string> sha256Of(const std::filesystem::path& file);
    // The first executable named `name` in the folders of `path` (":"-separated).
    static std::optional<std::filesystem::path> findOnPath(const std::string& name, const std::string& path);
    // A PATH entry as compared with others: without trailing or repeated slashes, "." and ".."
    // resolved.
    static std::string normalizePathEntry(const std::string& entry);

private:
    bool installFolderIn(const std::vector<std::string>& folders) const;
    bool installFolderOnUserPath() const;
    std::optional<std::string> addToUserPath() const;
    std::optional<std::string> removeFromUserPath() const;
    void removeEarlierCopy() const;

    CliHelperInstallationOptions options_;
};

CliProbe::Kind classifyProbeFailure(std::exception_ptr failure);

// Runs `program --version` (no shell, 3 s at most, killed after that) and answers whether it
// exits with 0 and prints a text that begins with "tolvo-cli" (in any case, after blanks). The
// child is one of `children`: it goes when they go.
Future<bool> answersAsTolvoCli(const std::filesystem::path& program, const ChildEnvironment& environment,
                               TimerFactory& timers, detail::CliChildren& children);

// The default folder of the copy for terminals: ~/.local/bin, from `home`.
std::filesystem::path defaultCliInstallDirectory(const std::filesystem::path& home);

}  // namespace tolvo
