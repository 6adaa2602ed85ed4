#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolvo::testkit {

// A child process that a test talks to while it runs: lines go to its
// standard input one at a time, and its standard output and error are
// collected as they arrive. Waits take a generous deadline so that a hung
// child fails the test instead of hanging it.
class InteractiveProcess {
public:
    using Env = std::map<std::string, std::optional<std::string>>;  // nullopt removes a variable
    static constexpr std::chrono::milliseconds kDefaultWait{std::chrono::seconds(20)};

    explicit InteractiveProcess(const std::vector<std::string>& argv, const Env& env = {});
    ~InteractiveProcess();  // kills the child when it still runs
    InteractiveProcess(const InteractiveProcess&) = delete;
    InteractiveProcess& operator=(const InteractiveProcess&) = delete;

    pid_t pid() const { return pid_; }

    void writeLine(std::string_view line);  // the line and a line feed
    void closeInput();
    // Closes the reading end of the child's standard output: its next write fails.
    void closeOutput();

    // The next complete line of standard output (without its line feed); nullopt at the deadline, or
    // at once when the output has closed with no further line.
    std::optional<std::string> readLine(std::chrono::milliseconds wait = kDefaultWait);
    // Waits until standard error contains `text`, counting from the `from`-th byte. A child that
    // ends (its standard error closes) before it wrote the text ends the wait at once, and the
    // failure says how it ended.
    ::testing::AssertionResult waitForError(std::string_view text, std::chrono::milliseconds wait = kDefaultWait,
                                            size_t from = 0);
    // Waits until `file` exists and holds something (the child writes it); ends at once when the
    // child has ended, saying how.
    ::testing::AssertionResult waitForFile(const std::filesystem::path& file,
                                           std::chrono::milliseconds wait = kDefaultWait);
    std::string errorText() const;
    // Standard output not yet taken by readLine().
    std::string pendingOutput() const;

    // The exit status, -1 after a signal, nullopt when still running at the deadline. A child
    // that crashed fails the test (testing/child.h).
    std::optional<int> wait(std::chrono::milliseconds timeout = kDefaultWait);
    // The signal that ended the child, 0 when it exited or still runs.
    int endSignal() const { return signal_; }

private:
    void pump();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    int wake_[2] = {-1, -1};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_buffer_;
    std::string err_buffer_;
    bool closeOutputRequested_ = false;
    bool stopping_ = false;
    std::optional<int> exitStatus_;
    int signal_ = 0;
    bool killed_ = false;  // by the test (its end), not a crash
    std::string program_;
};

}  // namespace tolvo::testkit
