#pragma once

// The one place where the desktop application starts `tolvo-cli`. The program is found beside
// the application's executable (or in the build tree of a developer build), never on PATH,
// and runs directly, without a shell, in a process group of its own, so that a time-out or a
// cancel ends the child together with anything it started.
//
// Every operation is started from the UI event loop, and its results arrive there as futures
// (or, for the streamed calls, through callbacks, one line at a time). The child's input and
// streamed output are moved by threads of their own (`cli_child`), so a busy loop never holds
// up the child.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/cli/windows_proxy_resolver.h"
#include "core/future.h"
#include "core/timer.h"
#include "model/cli_records.h"

namespace tolvo {

// A failed `tolvo-cli` call: the command word ("run", "convert", "analyze", "parse-curl",
// "export-curl", "export-tolvo", "export-tolvo-env", "git-export", "export", "version"), the
// child's exit code (-1 when no child ran, the child died of a signal, or the failure is the
// wrapper's own) and the child's standard error text or the wrapper's message.
class TolvoCliException : public std::runtime_error {
public:
    TolvoCliException(std::string command, int exitCode, std::string stderrText);

    const std::string& command() const { return command_; }
    int exitCode() const { return exitCode_; }
    const std::string& stderrText() const { return stderr_; }

private:
    std::string command_;
    int exitCode_;
    std::string stderr_;
};

// A streamed run that its caller cancelled.
class TolvoCliCancelledException : public std::runtime_error {
public:
    TolvoCliCancelledException() : std::runtime_error("tolvo-cli run cancelled") {}
};

// A call that passed its time limit; the child was killed.
class TolvoCliTimeoutException : public std::runtime_error {
public:
    TolvoCliTimeoutException(std::string message, std::chrono::milliseconds limit)
        : std::runtime_error(std::move(message)), limit_(limit) {}
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
};

// No `tolvo-cli` beside the application.
class TolvoCliNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 300 s as "0:05:00.000000": hours, minutes, seconds and six digits of microseconds.
std::string formatTimeLimit(std::chrono::milliseconds limit);

namespace detail {
class CliChild;
class CliChildren;
}  // namespace detail

// The handle of a streamed run.
class TolvoCliRun {
public:
    // The child's exit code (0 or 1), or the failure: TolvoCliException for any other exit code
    // and for a child that could not start or died of a signal, TolvoCliCancelledException after
    // `cancel`, TolvoCliTimeoutException once the child wrote nothing for the run's limit.
    Future<int> exitCode() const { return promise_.future(); }
    // Asks the child's process group to terminate and kills it 5 seconds later. A cancel
    // before the child started keeps it from starting. Later calls do nothing.
    void cancel();
    // As `cancel`, but the child's process group is killed at once, without the grace period:
    // for a user's stop, where a request still in flight must not go on.
    void cancelNow();
    // The child's process id while it has one (diagnostics and tests).
    std::optional<std::int64_t> processId() const;
    // The payload of a run begun with `startRun`; its standard input closes after it. Only the
    // first call counts, and none after the child has ended.
    void provideInput(std::string payload);

private:
    friend class TolvoCli;
    Promise<int> promise_;
    std::shared_ptr<detail::CliChild> child_;
    std::unique_ptr<Timer> limitTimer_;
    std::vector<std::unique_ptr<Timer>> killTimers_;
    std::function<void()> forceKill_;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool started_ = false;
};

// The entities of one `convert`, in output order, then the end. Events wait until `listen`.
// The lines are decoded where they are delivered: on the event loop, or with `listenOnWorker` on
// workers, so that a large conversion never holds up the loop. On workers the lines are decoded
// on one while the listener takes the entities before them on another (a bounded number ahead).
class ImportedEntityStream : public std::enable_shared_from_this<ImportedEntityStream> {
public:
    struct Listener {
        std::function<void(ImportedEntity)> onEntity;
        // A decode failure of one line (the stream goes on) or the end's failure.
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
    };

    // Once; queued events are delivered from the event loop after this call returns.
    void listen(Listener listener);
    // As `listen`, but the events reach `listener` on a worker thread: one at a time, in order,
    // never two at once. From the event loop.
    void listenOnWorker(Listener listener);
    // Delivers nothing more (from any thread). The child still runs to its end or its time limit.
    void cancelSubscription();
    std::optional<std::int64_t> processId() const;
    bool isDone() const { return done_; }

private:
    friend class TolvoCli;
    // A line of output (decoded when delivered), a failure, the end, or a line decoded ahead.
    using Event = std::variant<std::string, std::exception_ptr, std::monostate, ImportedEntity>;
    static constexpr std::size_t kDecodedAhead = 256;
    void push(Event event);
    void deliver();
    void dispatch(Event& event);
    // With the mutex held: whether a worker is to start decoding (and is now counted as started).
    bool claimDecoding();
    // Runs `step` on a worker, keeping the stream until it has ended.
    void onWorker(void (ImportedEntityStream::*step)());
    void startDecoding();
    void decodeOnWorker();
    void drainOnWorker();

    std::optional<Listener> listener_;
    bool onWorker_ = false;
    std::mutex mutex_;  // the queue and the delivery flag, which a worker shares with the loop
    std::deque<Event> queued_;
    std::deque<Event> decoded_;  // on workers: decoded, waiting for the listener
    bool deliveryPosted_ = false;
    bool decodingPosted_ = false;
    std::atomic<bool> cancelled_ = false;
    std::atomic<bool> done_ = false;
    std::shared_ptr<detail::CliChild> child_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct TolvoCliOptions {
    // The folder of the running application executable.
    std::filesystem::path applicationDirectory;
    // A developer build's bin folder, looked in last; empty to look beside the application only.
    std::filesystem::path buildTreeDirectory = defaultBuildTreeDirectory();
    // The child environment, asked for once and kept for the life of this object.
    std::function<ChildEnvironment()> environment;
    TimerFactory* timers = nullptr;

    static std::filesystem::path defaultBuildTreeDirectory();
};

class TolvoCli {
public:
    static constexpr std::chrono::milliseconds kRunLimit{std::chrono::seconds(300)};
    static constexpr std::chrono::milliseconds kForceKillDelay{std::chrono::seconds(5)};
    static constexpr std::chrono::milliseconds kConvertLimit{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds kAnalyzeLimit{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds kCurlLimit{std::chrono::seconds(10)};
    static constexpr std::chrono::milliseconds kExportTolvoLimit{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds kExportTolvoEnvLimit{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds kGitExportLimit{std::chrono::seconds(30)};
    static constexpr std::chrono::milliseconds kExportLimit{std::chrono::seconds(120)};
    static constexpr std::chrono::milliseconds kVersionLimit{std::chrono::seconds(5)};

    explicit TolvoCli(TolvoCliOptions options);
    ~TolvoCli();
    TolvoCli(const TolvoCli&) = delete;
    TolvoCli& operator=(const TolvoCli&) = delete;

    // The object the composition root installed; without one, an object of its own that looks
    // beside the running executable.
    static TolvoCli& instance();
    static void install(TolvoCli* cli);

    // The program to start; looks again on every call until it is found, then keeps it.
    // Throws TolvoCliNotFoundError naming the folders it looked in.
    std::filesystem::path binaryPath();

    // `tolvo-cli --format ndjson` with `payload` on standard input; each non-empty output line
    // goes to `onLine` (a throw from it is ignored) before the exit code completes. The child is
    // stopped when it writes no line for `kRunLimit`: a long run that goes on reporting results
    // runs to its end.
    std::shared_ptr<TolvoCliRun> runWithStdin(std::function<void(const std::string&)> onLine, std::string payload);
    // As `runWithStdin`, with the payload to follow through `provideInput`: the child starts
    // while its payload is still being built. A run cancelled before that gets no input.
    std::shared_ptr<TolvoCliRun> startRun(std::function<void(const std::string&)> onLine);
    // `tolvo-cli convert --to ndjson [--from <format>] <file>`.
    std::shared_ptr<ImportedEntityStream> convert(const std::filesystem::path& file,
                                                  std::optional<std::string> fromFormat = std::nullopt);
    Future<AnalyzeResult> analyze(const std::filesystem::path& file,
                                  std::optional<std::filesystem::path> existingNamesFile = std::nullopt);
    // The decoded object that parse-curl prints.
    Future<Json> parseCurl(std::string command);
    Future<std::string> exportCurl(const Json& request);
    // The exchange file's text, untrimmed.
    Future<std::string> exportTolvo(const Json& payload, bool pretty, bool maskSecrets);
    Future<std::string> exportTolvoEnv(const Json& environment, bool pretty, bool maskSecrets);
    // `git-export --output <folder> --force`; the decoded result object.
    Future<Json> gitExport(const std::filesystem::path& outputFolder, const Json& payload);
    Future<Json> exportPresetToYaml(const std::filesystem::path& outputFolder, std::string payload);
    Future<std::string> version(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The children still running (tests check that none is left behind).
    int runningChildren() const;
    // Cancels every streamed run still under way, as its own cancel does (the application is
    // asked to end): each completes as cancelled.
    void cancelRuns();

private:
    struct Output {
        std::string out;
        std::string err;
        int exitCode = 0;
        bool crashed = false;
    };

    const ChildEnvironment& childEnvironment();
    // `payload` none: it follows through `provideInput`.
    std::shared_ptr<TolvoCliRun> startRunChild(std::function<void(const std::string&)> onLine,
                                               std::optional<std::string> payload);
    // One child run to its end with `input` (none: standard input closed at once), killed when
    // `limit` passes after the input was closed.
    Future<Output> runToEnd(std::string command, std::vector<std::string> args, std::optional<std::string> input,
                            std::chrono::milliseconds limit);
    Future<std::string> checkedOutput(std::string command, std::vector<std::string> args,
                                      std::optional<std::string> input, std::chrono::milliseconds limit);

    TolvoCliOptions options_;
    std::optional<std::filesystem::path> binary_;
    std::optional<ChildEnvironment> environment_;
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
    std::vector<std::weak_ptr<TolvoCliRun>> runs_;  // the streamed runs begun, some long over
    // Last, so that it goes first: a child still running when this object goes is killed and
    // reaped while everything its callbacks used still stands.
    std::unique_ptr<detail::CliChildren> children_;
};

}  // namespace tolvo
