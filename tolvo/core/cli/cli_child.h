#pragma once

// One `tolvo-cli` child process: started without a shell in a process group of its own, its
// output delivered on the event loop (standard output line by line or whole, standard error
// whole, both strictly as UTF-8), and signals sent to the whole group so that nothing it started
// outlives a time-out or a cancel.
//
// The input is handed over whole as an in-memory file, so that the child reads it at its own
// pace and never waits for the event loop. Output read line by line is read on a thread of
// its own and handed to the event loop in batches: a run writes a line per result, and waking
// the loop (and the child) once for each would slow the run down.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cli/windows_proxy_resolver.h"

class QProcess;

namespace tolvo::detail {

// Splits output at "\n", "\r\n" and a lone "\r"; text after the last terminator is the last
// line. Each line must be valid UTF-8.
class LineSplitter {
public:
    // Calls `line` for each complete line; throws on a line that is not valid UTF-8.
    void feed(std::string_view bytes, const std::function<void(std::string)>& line);
    void finish(const std::function<void(std::string)>& line);

private:
    std::string pending_;
    bool pendingCarriageReturn_ = false;
};

class OutputPump;
class InputFeeder;

class CliChild : public std::enable_shared_from_this<CliChild> {
public:
    struct Callbacks {
        // Set: standard output is split into lines; unset: it is collected whole.
        std::function<void(std::string)> onLine;
        // Output that is not valid UTF-8; reading stops.
        std::function<void(std::exception_ptr)> onOutputFailure;
        // Once, after every line: the exit code, or crashed for a child ended by a signal.
        std::function<void(int exitCode, bool crashed)> onFinished;
        // The child could not be started.
        std::function<void(std::string error)> onStartFailure;
    };

    CliChild();
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // `input` none closes standard input at once.
    void start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ChildEnvironment& environment, std::optional<std::string> input, Callbacks callbacks);
    // As `start`, with standard input left open until `sendInput`: the child gets ready while
    // its input is still being made.
    void startWithInputLater(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const ChildEnvironment& environment, Callbacks callbacks);
    // The input of a child started with `startWithInputLater`, written on a thread of its own;
    // standard input closes after it. Only the first call counts.
    void sendInput(std::string input);

    // SIGTERM, then SIGKILL, to the child's process group; harmless once it has ended.
    void terminateGroup();
    void killGroup();
    static void killGroup(std::int64_t pid);

    // For an owner that goes while the child may still run: the child's process group is killed
    // and the child reaped, its callbacks are dropped without being called (a promise they hold
    // is cancelled), and it no longer keeps itself alive. Later signals and kills do nothing. A
    // child that has ended already is left as it is.
    void abandon();

    std::optional<std::int64_t> processId() const;
    bool isRunning() const { return running_; }
    const std::string& standardOutput() const { return out_; }
    const std::string& standardError() const { return err_; }

private:
    void launch(const std::filesystem::path& program, const std::vector<std::string>& args,
                const ChildEnvironment& environment, std::optional<std::string> input, bool inputLater,
                Callbacks callbacks);
    void readOutput();
    void pumpedOutput();
    void consumeOutput(std::string_view chunk);
    void readError();
    void finished(int exitCode, bool crashed);
    void releaseLater();
    // Kills a child still running and waits for its end; then stops the threads that serve it.
    void stopProcess();

    std::unique_ptr<QProcess> process_;
    // Reads standard output off the event loop; none where the process's own pipe is read.
    std::unique_ptr<OutputPump> pump_;
    // The write end of standard input until `sendInput`, then the thread that writes it.
    int inputLater_ = -1;
    std::unique_ptr<InputFeeder> feeder_;
    Callbacks callbacks_;
    LineSplitter lines_;
    std::string out_;
    std::string err_;
    std::int64_t pid_ = 0;
    bool running_ = false;
    bool outputFailed_ = false;
    bool done_ = false;
    // A running child keeps itself alive until its process has ended.
    std::shared_ptr<CliChild> self_;
};

// The children that one owner started. When the owner goes, so do they: each one still running
// is killed with its process group and reaped (`CliChild::abandon`), so that neither a process
// nor the object that watches it outlives the owner. From the event loop's thread only.
class CliChildren {
public:
    CliChildren() = default;
    ~CliChildren();
    CliChildren(const CliChildren&) = delete;
    CliChildren& operator=(const CliChildren&) = delete;

    // A new child, not started yet.
    std::shared_ptr<CliChild> make();

private:
    std::vector<std::weak_ptr<CliChild>> children_;
};

}  // namespace tolvo::detail
