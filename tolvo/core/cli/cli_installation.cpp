/*
 * Copies the bundled command-line binary into a per-user folder, keeps that folder on the login
 * profile's PATH, and reports what is installed and whether it answers. `inspect` gathers facts
 * from the disk and PATH, while `probe` runs the version lookup and sorts its failures into not
 * found, blocked or failed. `install` and `uninstall` change the disk first and the profile
 * afterwards, returning nothing on success and a message for the user otherwise. The public steps
 * share one options object whose callbacks supply the binary, PATH, version and profile access.
 * Comparisons of folders go through `normalizePathEntry`, and comparisons of files through
 * `sameFile` or a SHA-256.
 */
#include "core/cli/cli_installation.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <system_error>

#include "core/cli/cli_child.h"
#include "core/cli/tolvo_cli.h"
#include "core/logging/app_logger.h"
#include "core/required.h"

namespace tolvo {

namespace fs = std::filesystem;

namespace {

// The lambda takes `unsigned char` because `std::tolower` is undefined for negative values, which
// a plain `char` can hold for non-ASCII bytes.
std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Text of nothing but blanks must return early: `substr` would throw when given `npos` as its
// start.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Compares the files that the paths lead to, not their spelling, so a symbolic link to the
// installed copy counts as that copy. An error, such as a missing file, counts as different.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// What security tools and execution policies say when they refuse a start: Windows' words, and
// Linux's refusal to execute a file ("permission denied" on a noexec mount or without the
// execute bit).
bool stderrLooksLikePolicyBlock(const std::string& lowered) {
    if (lowered.empty()) return false;
    // The pieces are lower case, so callers must pass text through `lower` first. "quarantin" is a
    // stem that matches both "quarantine" and "quarantined".
    static const char* const pieces[] = {"virus",         "blocked by",       "applocker",        "smartscreen",
                                         "not permitted", "access is denied", "access denied",    "denied by",
                                         "policy",        "quarantin",        "permission denied"};
    return std::ranges::any_of(pieces, [&](const char* piece) { return lowered.find(piece) != std::string::npos; });
}

// Exit codes of a child that was refused before it ran: Windows' access denied (5), virus found
// (225), elevation required (740) and aborted (995); Linux's "found but cannot execute" (126).
bool exitCodeLooksLikePolicyBlock(int code) {
    return code == 5 || code == 225 || code == 740 || code == 995 || code == 126;
}

// Empty entries are dropped, as in `findOnPath`: "/a::/b:" gives "/a" and "/b".
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> folders;
    std::stringstream in(path);
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

// Built on first use rather than at program start, so it does not depend on the initialization
// order of other static objects.
const AppLogger& installLogger() {
    static const AppLogger logger = AppLogger::shared().scoped("install", "CliHelper");
    return logger;
}

constexpr const char* kUserPathWriteFailed =
    "Could not edit user PATH (profile write failed). Open shells will not pick up the change automatically.";
constexpr const char* kUserPathRemoveFailed =
    "Could not edit user PATH. The \"tolvo\" command may still work in already-running shells until you reopen "
    "them.";

}  // namespace

// Shells take a PATH entry as it is written (no quotes, no blanks trimmed), so only the spelling
// of the same folder is evened out.
std::string CliHelperInstallationService::normalizePathEntry(const std::string& entry) {
    if (entry.empty()) return entry;
    // Works on the text alone: links are not resolved and the folder need not exist.
    // "/home/u/./bin//" becomes "/home/u/bin/" and then "/home/u/bin". The size test in the loop
    // keeps the root "/" from becoming empty.
    std::string normal = fs::path(entry).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool CliHelperInstallationService::installFolderIn(const std::vector<std::string>& folders) const {
    const auto folder = normalizePathEntry(options_.installDirectory.string());
    return std::ranges::any_of(folders, [&](const std::string& f) { return normalizePathEntry(f) == folder; });
}

bool CliHelperInstallationService::installFolderOnUserPath() const {
    // Without profile access the answer is no, so callers need no null test of their own.
    if (!options_.userPath) return false;
    try {
        return installFolderIn(options_.userPath->read());
    } catch (const std::exception&) {
        return false;  // unreadable settings put nothing on PATH
    }
}

// The folder goes last, after what the user has there already, and only once.
std::optional<std::string> CliHelperInstallationService::addToUserPath() const {
    try {
        // `userPath` must be set here; `install` tests it before calling.
        auto folders = options_.userPath->read();
        // An entry spelled differently, for example with a trailing slash, counts as present, so
        // the profile is not written again.
        if (installFolderIn(folders)) return std::nullopt;
        folders.push_back(options_.installDirectory.string());
        options_.userPath->write(folders);
        return std::nullopt;
    } catch (const std::exception& e) {
        installLogger().error("Could not edit the user PATH of the login profile",
                              {.function = "_addToUserPath", .error = e.what()});
        return kUserPathWriteFailed;
    }
}

std::optional<std::string> CliHelperInstallationService::removeFromUserPath() const {
    if (!options_.userPath) return std::nullopt;
    try {
        auto folders = options_.userPath->read();
        const auto folder = normalizePathEntry(options_.installDirectory.string());
        // Removes every spelling of the folder, not just the one `addToUserPath` wrote, and
        // duplicates with it.
        const auto removed =
            std::erase_if(folders, [&](const std::string& f) { return normalizePathEntry(f) == folder; });
        // The profile is rewritten only if an entry went, so a repeated uninstall leaves it
        // untouched.
        if (removed > 0) options_.userPath->write(folders);
        return std::nullopt;
    } catch (const std::exception& e) {
        installLogger().error("Could not edit the user PATH of the login profile",
                              {.function = "_removeFromUserPath", .error = e.what()});
        return kUserPathRemoveFailed;
    }
}

fs::path defaultCliInstallDirectory(const fs::path& home) {
    return home / ".local" / "bin";
}

CliHelperInstallationService::CliHelperInstallationService(CliHelperInstallationOptions options)
    : options_(std::move(options)) {
    // The checks read `options_`, since `options` has been moved from by now. `userPath` and
    // `identify` are not required: without the first the profile is left alone, and without the
    // second `identify` accepts every program.
    requireDependency(options_.bundledBinary, "CliHelperInstallationService", "the bundled binary's lookup");
    requireDependency(!options_.installDirectory.empty(), "CliHelperInstallationService", "an install folder");
    requireDependency(options_.pathVariable, "CliHelperInstallationService", "the PATH lookup");
    requireDependency(options_.version, "CliHelperInstallationService", "the version probe");
}

// Feeds the file to the hash as a stream instead of loading it whole. A file that cannot be opened
// or read gives no value, which callers must tell apart from a real hash: two missing values
// compare equal.
std::optional<std::string> CliHelperInstallationService::sha256Of(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    return hash.result().toHex().toStdString();
}

// Walks the folders in order and returns the first match, as a shell would. `fs::status` follows
// links, so a link to a regular file qualifies, while a folder of that name is passed over.
std::optional<fs::path> CliHelperInstallationService::findOnPath(const std::string& name, const std::string& path) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        const auto status = fs::status(candidate, ec);
        if (ec || !fs::is_regular_file(status)) continue;
        // Looks at the owner's execute bit alone: a file with mode 0644 is skipped and the search
        // goes on, one with 0755 is returned.
        if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
        return candidate;
    }
    return std::nullopt;
}

// Runs the program with `--version` and turns each ending into a yes or no: exit, failed start,
// unreadable output or three seconds without an end. None of these fails the future.
Future<bool> answersAsTolvoCli(const fs::path& program, const ChildEnvironment& environment, TimerFactory& timers,
                               detail::CliChildren& children) {
    Promise<bool> answer;
    auto child = children.make();
    // The callbacks are stored in the child, so a strong pointer in them would make it own itself.
    // The running child keeps itself alive, and `lock` yields null once it is gone.
    const std::weak_ptr<detail::CliChild> weak = child;
    auto timer = std::shared_ptr<Timer>(timers.startSingleShot(std::chrono::seconds(3), [answer, weak, program] {
        // Unlike the system's lookup, nothing that did not answer is left running.
        if (auto c = weak.lock()) c->killGroup();
        if (answer.resolve(false))
            installLogger().debug("tolvo-cli identity probe failed",
                                  {.function = "_isTolvoCli",
                                   .metadata = LogMetadata{{"path", program.string()}, {"error", "timed out"}}});
    }));
    // With `onLine` unset the output is collected whole, which `onFinished` relies on when it
    // reads `standardOutput`. The timer is captured by the callbacks so that it outlives this
    // function. `onOutputFailure` does not stop it, so a child that runs on after bad output is
    // still killed at the time limit.
    child->start(program, {"--version"}, environment, std::nullopt,
                 {.onLine = {},
                  .onOutputFailure = [answer](std::exception_ptr) { answer.resolve(false); },
                  .onFinished =
                      [answer, timer, weak](int exitCode, bool crashed) {
                          timer->stop();
                          const auto c = weak.lock();
                          const std::string out = c ? lower(c->standardOutput()) : std::string();
                          const auto first = out.find_first_not_of(" \t\r\n");
                          // The output must begin with the 9 characters "tolvo-cli" after leading
                          // blanks, in any case: "\nTolvo-CLI 1.0" passes, "tolvo 1.0" does not.
                          // The `npos` test has to come before `compare`, which throws for a start
                          // beyond the end.
                          answer.resolve(!crashed && exitCode == 0 && first != std::string::npos &&
                                         out.compare(first, 9, "tolvo-cli") == 0);
                      },
                  .onStartFailure =
                      [answer, timer, program](const std::string& error) {
                          timer->stop();
                          answer.resolve(false);
                          installLogger().debug(
                              "tolvo-cli identity probe failed",
                              {.function = "_isTolvoCli",
                               .metadata = LogMetadata{{"path", program.string()}, {"error", error}}});
                      }});
    return answer.future();
}

// A check that throws at once and one whose future fails both end as false, so callers handle a
// single kind of answer.
Future<bool> CliHelperInstallationService::identify(const fs::path& program) const {
    if (!options_.identify) return makeReadyFuture(true);
    try {
        return options_.identify(program).onError([](std::exception_ptr) { return false; });
    } catch (const std::exception&) {
        return makeReadyFuture(false);
    }
}

// Suppose PATH lists a folder with another program of the same name ahead of the install folder.
// With `acceptForeign` that program is reported and `installedIsManaged` is false. Without it the
// match is discarded, and the fallback below reports the service's own copy, if present, as
// managed.
CliFileFacts CliHelperInstallationService::inspect(bool acceptForeign) const {
    CliFileFacts facts;
    std::error_code ignored;
    try {
        facts.bundledBinaryPath = options_.bundledBinary();
        std::error_code ec;
        facts.isBundled = fs::is_regular_file(facts.bundledBinaryPath, ec);
    } catch (const std::exception&) {
        facts.isBundled = false;
    }
    if (facts.isBundled) facts.bundledSha256 = sha256Of(facts.bundledBinaryPath);
    const auto path = options_.pathVariable();
    facts.installedPath = findOnPath(kCommandName, path);
    if (facts.installedPath && !acceptForeign && !sameFile(*facts.installedPath, installedFile()))
        facts.installedPath.reset();
    // Put on PATH for new terminals by an install, though not on this process's own PATH yet (or
    // behind a "tolvo" that is not tolvo-cli).
    if (!facts.installedPath && fs::is_regular_file(installedFile(), ignored) &&
        (installFolderIn(splitPath(path)) || installFolderOnUserPath()))
        facts.installedPath = installedFile();
    facts.isInstalledInPath = facts.installedPath.has_value();
    if (facts.installedPath) {
        facts.installedSha256 = sha256Of(*facts.installedPath);
        // Tested again on the final path, because a match from PATH may be a foreign file or a
        // link to the managed copy.
        facts.installedIsManaged = sameFile(*facts.installedPath, installedFile());
    }
    return facts;
}

CliProbe::Kind classifyProbeFailure(std::exception_ptr failure) {
    // Rethrowing lets the handlers sort the failure by type, and the first that fits wins, so the
    // general ones stand last. `failure` must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const TolvoCliNotFoundError&) {
        return CliProbe::Kind::notFound;
    } catch (const TolvoCliException& e) {
        // 2: the program that should answer is missing; 127: the same from Linux's exec.
        if (e.exitCode() == 2 || e.exitCode() == 127) return CliProbe::Kind::notFound;
        // The exit code is judged before the text: 126 is blocked even with empty error output.
        // Code 1 is blocked only if the text holds a known phrase such as "access is denied", and
        // is otherwise failed.
        if (exitCodeLooksLikePolicyBlock(e.exitCode())) return CliProbe::Kind::blocked;
        return stderrLooksLikePolicyBlock(lower(e.stderrText())) ? CliProbe::Kind::blocked : CliProbe::Kind::failed;
    } catch (const TolvoCliTimeoutException&) {
        return CliProbe::Kind::failed;
    } catch (const std::exception& e) {
        // The child did not start: the system's own message tells a refusal apart.
        return stderrLooksLikePolicyBlock(lower(e.what())) ? CliProbe::Kind::blocked : CliProbe::Kind::failed;
    } catch (...) {
        return CliProbe::Kind::failed;
    }
}

Future<CliProbe> CliHelperInstallationService::probe() const {
    // Shared by both ways to fail, a throw from `version()` itself and a failed future, so that
    // `probe` delivers a result in either case.
    const auto failed = [](std::exception_ptr failure) {
        CliProbe probe{.kind = classifyProbeFailure(failure)};
        try {
            std::rethrow_exception(failure);
        } catch (const TolvoCliException& e) {
            // A negative code is not passed on as an exit code; the field stays empty instead.
            probe.exitCode = e.exitCode() >= 0 ? std::optional<int>(e.exitCode()) : std::nullopt;
            probe.stderrText = e.stderrText().empty() ? std::string(e.what()) : e.stderrText();
        } catch (const std::exception& e) {
            probe.stderrText = e.what();
        } catch (...) {
            probe.stderrText = "The probe failed";
        }
        return probe;
    };
    Future<std::string> run;
    try {
        run = options_.version();
    } catch (...) {
        return makeReadyFuture(failed(std::current_exception()));
    }
    return run
        .then([](const std::string& out) {
            // Any successful run counts as answered, even with blank output, which gives an empty
            // version. "1.2.0\n" is stored as "1.2.0".
            return CliProbe{.kind = CliProbe::Kind::answered, .version = trim(out), .exitCode = 0};
        })
        .onError(failed);
}

// Earlier versions put the copy in the same folder as "tolvo", the desktop application's own
// name; a file there that is byte for byte the bundled tolvo-cli is that copy and goes.
void CliHelperInstallationService::removeEarlierCopy() const {
#ifndef _WIN32
    const fs::path earlier = options_.installDirectory / "tolvo";
    std::error_code ec;
    if (!fs::is_regular_file(earlier, ec)) return;
    try {
        const auto bundled = sha256Of(options_.bundledBinary());
        // The test of `bundled` matters: if neither file could be read, both hashes would be
        // missing and compare equal, and the file would be deleted without proof that it is the
        // copy.
        if (!bundled || sha256Of(earlier) != bundled) return;
    } catch (const std::exception&) {
        return;
    }
    // The error is ignored, so a leftover that cannot be deleted stops neither `install` nor
    // `uninstall`.
    fs::remove(earlier, ec);
#endif
}

std::optional<std::string> CliHelperInstallationService::install() const {
    fs::path source;
    std::error_code ec;
    // A lookup that throws leaves `source` empty and so ends in the same message as a missing
    // file.
    try {
        source = options_.bundledBinary();
    } catch (const std::exception&) {
    }
    if (source.empty() || !fs::is_regular_file(source, ec))
        return "Tolvo CLI binary missing from app install. Reinstall Tolvo to restore it.";
    fs::create_directories(options_.installDirectory, ec);
    // The error code is tested rather than the return value, which is also false when the folder
    // exists already.
    if (ec) return "Could not create install directory " + options_.installDirectory.string() + ": " + ec.message();
    // Written beside the target and renamed over it, so a terminal never starts half a copy.
    const fs::path target = installedFile();
    const fs::path partial = target.string() + ".partial";
    // Overwriting lets a new attempt replace a ".partial" file left by an interrupted one.
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "Could not write to " + target.string() + ": " + ec.message() + ". Antivirus may be blocking the copy.";
    // Sets mode 0755 before the rename, so the command's final name never refers to a new copy
    // that cannot be executed yet.
    fs::permissions(partial,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        // The message is saved first because the cleanup reuses `ec` and would overwrite the
        // reason.
        const auto message = ec.message();
        fs::remove(partial, ec);
        return "Could not write to " + target.string() + ": " + message + ". Antivirus may be blocking the copy.";
    }
    removeEarlierCopy();
    const auto path = options_.pathVariable();
    // The profile is edited only if this process's PATH lacks the folder. If the edit fails, its
    // message is returned but the copied binary stays in place.
    if (options_.userPath && !installFolderIn(splitPath(path)))
        if (auto error = addToUserPath()) return error;
    const auto found = findOnPath(kCommandName, path);
    // `path` was read before the profile edit and does not reflect it. Finding nothing there is
    // therefore still a success if the profile now lists the folder, as after a first install.
    // Finding a different file first is reported even though the copy succeeded, since typing the
    // command would start the other program.
    if ((found && !sameFile(*found, target)) || (!found && !installFolderOnUserPath()))
        return "Installed " + target.string() + ", but " + options_.installDirectory.string() +
               " is not on your PATH ahead of another " + kCommandName + ". Add it to PATH in your shell profile.";
    installLogger().info(
        "tolvo-cli installed to PATH",
        {.function = "install", .metadata = LogMetadata{{"destDir", options_.installDirectory.filename().string()}}});
    return std::nullopt;
}

// The folder itself stays: ~/.local/bin is the user's, shared with other programs.
std::optional<std::string> CliHelperInstallationService::uninstall() const {
    std::error_code ec;
    removeEarlierCopy();
    // Removing a file that does not exist sets no error, so uninstalling twice succeeds. A real
    // failure returns before the profile is touched, leaving the remaining copy reachable.
    fs::remove(installedFile(), ec);
    if (ec) return "Could not delete " + installedFile().string() + ": " + ec.message();
    if (auto error = removeFromUserPath()) return error;
    installLogger().info("tolvo-cli removed from PATH", {.function = "uninstall"});
    return std::nullopt;
}

}  // namespace tolvo
