#include "core/cli/cli_installation.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <system_error>

#include "core/cli/tolvo_cli.h"
#include "core/required.h"

namespace tolvo {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Security software and execution policies refuse a start with words like these.
bool looksBlocked(const std::string& stderrText, int exitCode) {
    const auto text = lower(stderrText);
    return exitCode == 126 || text.find("permission denied") != std::string::npos ||
           text.find("operation not permitted") != std::string::npos || text.find("blocked") != std::string::npos ||
           text.find("policy") != std::string::npos;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> folders;
    std::stringstream in(path);
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

constexpr const char* kUserPathWriteFailed =
    "Could not edit user PATH (profile write failed). Open shells will not pick up the change automatically.";
constexpr const char* kUserPathRemoveFailed =
    "Could not edit user PATH. The \"tolvo\" command may still work in already-running shells until you reopen "
    "them.";

}  // namespace

// Shells take a PATH entry as it is written (no quotes, no blanks trimmed), so only the spelling
// of the same folder is evened out.
std::string CliInstallationService::normalizePathEntry(const std::string& entry) {
    if (entry.empty()) return entry;
    std::string normal = fs::path(entry).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool CliInstallationService::installFolderIn(const std::vector<std::string>& folders) const {
    const auto folder = normalizePathEntry(options_.installDirectory.string());
    return std::ranges::any_of(folders, [&](const std::string& f) { return normalizePathEntry(f) == folder; });
}

bool CliInstallationService::installFolderOnUserPath() const {
    if (!options_.userPath) return false;
    try {
        return installFolderIn(options_.userPath->read());
    } catch (const std::exception&) {
        return false;  // unreadable settings put nothing on PATH
    }
}

// The folder goes last, after what the user has there already, and only once.
std::optional<std::string> CliInstallationService::addToUserPath() const {
    try {
        auto folders = options_.userPath->read();
        if (installFolderIn(folders)) return std::nullopt;
        folders.push_back(options_.installDirectory.string());
        options_.userPath->write(folders);
        return std::nullopt;
    } catch (const std::exception&) {
        return kUserPathWriteFailed;
    }
}

std::optional<std::string> CliInstallationService::removeFromUserPath() const {
    if (!options_.userPath) return std::nullopt;
    try {
        auto folders = options_.userPath->read();
        const auto folder = normalizePathEntry(options_.installDirectory.string());
        const auto removed =
            std::erase_if(folders, [&](const std::string& f) { return normalizePathEntry(f) == folder; });
        if (removed > 0) options_.userPath->write(folders);
        return std::nullopt;
    } catch (const std::exception&) {
        return kUserPathRemoveFailed;
    }
}

fs::path defaultCliInstallDirectory(const fs::path& home) {
    return home / ".local" / "bin";
}

CliInstallationService::CliInstallationService(CliInstallationOptions options) : options_(std::move(options)) {
    requireDependency(options_.bundledBinary, "CliInstallationService", "the bundled binary's lookup");
    requireDependency(!options_.installDirectory.empty(), "CliInstallationService", "an install folder");
    requireDependency(options_.pathVariable, "CliInstallationService", "the PATH lookup");
    requireDependency(options_.version, "CliInstallationService", "the version probe");
}

std::optional<std::string> CliInstallationService::sha256Of(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    return hash.result().toHex().toStdString();
}

std::optional<fs::path> CliInstallationService::findOnPath(const std::string& name, const std::string& path) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        const auto status = fs::status(candidate, ec);
        if (ec || !fs::is_regular_file(status)) continue;
        if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
        return candidate;
    }
    return std::nullopt;
}

CliFileFacts CliInstallationService::inspect() const {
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
    facts.installedPath = findOnPath("tolvo", options_.pathVariable());
    // Put on PATH for new terminals by an install, though not on this process's own PATH yet.
    if (!facts.installedPath && fs::is_regular_file(installedFile(), ignored) && installFolderOnUserPath())
        facts.installedPath = installedFile();
    facts.isInstalledInPath = facts.installedPath.has_value();
    if (facts.installedPath) {
        facts.installedSha256 = sha256Of(*facts.installedPath);
        facts.installedIsManaged = sameFile(*facts.installedPath, installedFile());
    }
    return facts;
}

Future<CliProbe> CliInstallationService::probe() const {
    Future<std::string> run;
    try {
        run = options_.version();
    } catch (const TolvoCliNotFoundError& e) {
        return makeReadyFuture(CliProbe{.kind = CliProbe::Kind::notFound, .stderrText = e.what()});
    } catch (const std::exception& e) {
        return makeReadyFuture(CliProbe{.kind = CliProbe::Kind::failed, .stderrText = e.what()});
    }
    return run
        .then([](const std::string& out) {
            return CliProbe{.kind = CliProbe::Kind::answered, .version = trim(out), .exitCode = 0};
        })
        .onError([](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const TolvoCliNotFoundError& e) {
                return CliProbe{.kind = CliProbe::Kind::notFound, .stderrText = e.what()};
            } catch (const TolvoCliException& e) {
                const auto text = e.stderrText().empty() ? std::string(e.what()) : e.stderrText();
                const std::optional<int> code = e.exitCode() >= 0 ? std::optional<int>(e.exitCode()) : std::nullopt;
                return CliProbe{
                    .kind = looksBlocked(text, e.exitCode()) ? CliProbe::Kind::blocked : CliProbe::Kind::failed,
                    .exitCode = code,
                    .stderrText = text};
            } catch (const std::exception& e) {
                return CliProbe{.kind = CliProbe::Kind::failed, .stderrText = e.what()};
            } catch (...) {
                return CliProbe{.kind = CliProbe::Kind::failed, .stderrText = "The probe failed"};
            }
        });
}

std::optional<std::string> CliInstallationService::install() const {
    fs::path source;
    try {
        source = options_.bundledBinary();
    } catch (const std::exception& e) {
        return std::string("The application's tolvo-cli was not found: ") + e.what();
    }
    std::error_code ec;
    fs::create_directories(options_.installDirectory, ec);
    if (ec) return "Could not create " + options_.installDirectory.string() + ": " + ec.message();
    // Written beside the target and renamed over it, so a terminal never starts half a copy.
    const fs::path target = installedFile();
    const fs::path partial = target.string() + ".partial";
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) return "Could not copy tolvo-cli to " + target.string() + ": " + ec.message();
    fs::permissions(partial,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::replace, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        return "Could not install " + target.string();
    }
    const auto path = options_.pathVariable();
    if (options_.userPath && !installFolderIn(splitPath(path)))
        if (auto error = addToUserPath()) return error;
    const auto found = findOnPath("tolvo", path);
    if ((found && !sameFile(*found, target)) || (!found && !installFolderOnUserPath()))
        return "Installed " + target.string() + ", but " + options_.installDirectory.string() +
               " is not on your PATH ahead of another tolvo. Add it to PATH in your shell profile.";
    return std::nullopt;
}

std::optional<std::string> CliInstallationService::uninstall() const {
    std::error_code ec;
    fs::remove(installedFile(), ec);
    if (ec) return "Could not remove " + installedFile().string() + ": " + ec.message();
    return removeFromUserPath();
}

}  // namespace tolvo
