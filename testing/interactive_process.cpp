/*
 * Forks a child with its three standard streams on pipes and lets one reader thread gather output
 * and errors into two buffers. Waiting methods sleep on a condition variable that the reader
 * signals after new bytes or a closed stream, with -1 in a descriptor meaning closed. A fourth
 * pipe wakes the reader from its poll when the test wants the output closed or the object ends.
 * The child's end is collected by wait(), which the destructor and the failure messages use as
 * well.
 */
#include "testing/interactive_process.h"

#include "testing/child.h"
#include "testing/process.h"
#include "testing/wait_scale.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tolvo::testkit {
namespace {

// The result points into the given strings, which must outlive it and stay unchanged; execve needs
// the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

InteractiveProcess::InteractiveProcess(const std::vector<std::string>& argv, const Env& env) {
    // Writing to a child that has exited must fail the write, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (argv.empty()) throw std::invalid_argument("InteractiveProcess: empty argv");
    int in[2], out[2], err[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile, where a stray
    // write end would hold a stream open. dup2 below clears the flag on the copies at 0, 1 and 2.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Built before the fork: in a child forked from a process with threads, allocating memory
    // could block on a lock that no thread there will release.
    auto envStrings = childEnvironment(env);
    auto envp = pointers(envStrings);
    std::vector<std::string> args(argv);
    auto argp = pointers(args);
    program_ = argv[0];

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // Starts only after this process has closed the child's ends: with its own write ends open,
    // the reads would never reach the end of a stream.
    reader_ = std::thread([this] { pump(); });
}

InteractiveProcess::~InteractiveProcess() {
    if (!wait(std::chrono::milliseconds(0))) {
        killed_ = true;
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    (void)::write(wake_[1], "x", 1);
    // The reader's poll has no time-out, so it needs the byte to notice stopping_; the wake pipe
    // may close only after the join.
    reader_.join();
    closeFd(in_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
}

void InteractiveProcess::writeLine(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    std::string_view rest(bytes);
    // A pipe may take only part of the line, so the rest is tried again; an error other than an
    // interruption drops it silently.
    while (!rest.empty() && in_ >= 0) {
        const ssize_t n = ::write(in_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

void InteractiveProcess::closeInput() {
    closeFd(in_);
}

void InteractiveProcess::closeOutput() {
    // The reader owns out_, which it may be polling, so this only asks and then waits until the
    // descriptor is closed; if it already is, the wait ends at once.
    std::unique_lock lock(mutex_);
    closeOutputRequested_ = true;
    lock.unlock();
    (void)::write(wake_[1], "x", 1);
    lock.lock();
    changed_.wait(lock, [this] { return out_ < 0; });
}

// Collects both output streams until they end; owns closing their descriptors.
void InteractiveProcess::pump() {
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (closeOutputRequested_ && out_ >= 0) {
                closeFd(out_);
                changed_.notify_all();
            }
            if (stopping_ || (out_ < 0 && err_ < 0)) break;
        }
        // poll skips an entry whose descriptor is -1, so a stream that has ended needs no special
        // case.
        pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents != 0) (void)::read(wake_[0], buffer, sizeof buffer);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            if (n > 0)
                (i == 0 ? out_buffer_ : err_buffer_).append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                closeFd(i == 0 ? out_ : err_);
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    closeFd(out_);
    closeFd(err_);
    changed_.notify_all();
}

std::optional<std::string> InteractiveProcess::readLine(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // An output that has closed holds no further line: the wait ends then.
    const auto lineIn = [this] { return out_buffer_.find('\n') != std::string::npos; };
    changed_.wait_for(lock, scaled(wait), [&] { return lineIn() || out_ < 0; });
    if (!lineIn()) return std::nullopt;
    // With "a\nb" buffered this returns "a" and keeps "b", which stays visible in pendingOutput()
    // even when no line feed ever follows.
    const auto end = out_buffer_.find('\n');
    std::string line = out_buffer_.substr(0, end);
    out_buffer_.erase(0, end + 1);
    return line;
}

::testing::AssertionResult InteractiveProcess::waitForError(std::string_view text, std::chrono::milliseconds wait,
                                                            size_t from) {
    const auto said = [&] { return err_buffer_.size() >= from && err_buffer_.find(text, from) != std::string::npos; };
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, scaled(wait), [&] { return said() || err_ < 0; });
    if (said()) return ::testing::AssertionSuccess();
    const bool closed = err_ < 0;
    // wait() locks the same mutex, so it must be free here.
    lock.unlock();
    if (!closed)
        return ::testing::AssertionFailure()
               << "the program wrote no \"" << text << "\" within " << scaled(wait).count() << " ms";
    const auto status = this->wait(std::chrono::seconds(5));
    std::string how = "closed its standard error and still runs";
    if (status) how = signal_ ? "died of signal " + std::to_string(signal_) : "exited with " + std::to_string(*status);
    return ::testing::AssertionFailure() << "the program " << how << " before it wrote \"" << text << "\"";
}

::testing::AssertionResult InteractiveProcess::waitForFile(const std::filesystem::path& file,
                                                           std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + scaled(wait);
    const auto written = [&] {
        std::error_code ignored;
        return std::filesystem::exists(file, ignored) && std::filesystem::file_size(file, ignored) > 0 && !ignored;
    };
    for (;;) {
        if (written()) return ::testing::AssertionSuccess();
        if (const auto status = this->wait(std::chrono::milliseconds(0))) {
            // The file may have appeared between the first look and the child's end, so it is
            // checked once more.
            if (written()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << "the program "
                   << (signal_ ? "died of signal " + std::to_string(signal_) : "exited with " + std::to_string(*status))
                   << " before it wrote " << file;
        }
        if (std::chrono::steady_clock::now() >= until)
            return ::testing::AssertionFailure()
                   << "the program wrote no " << file << " within " << scaled(wait).count() << " ms";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string InteractiveProcess::errorText() const {
    std::lock_guard lock(mutex_);
    return err_buffer_;
}

std::string InteractiveProcess::pendingOutput() const {
    std::lock_guard lock(mutex_);
    return out_buffer_;
}

std::optional<int> InteractiveProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    // waitpid can collect a child only once, so the stored status answers later calls. It is tried
    // before the deadline is looked at, so a zero time-out still checks once.
    while (!exitStatus_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            const ChildEnd end = childEnd(status, program_, pid_, killed_);
            exitStatus_ = end.exitCode;
            signal_ = end.signal;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (exitStatus_) {
        // Let the reader take what the child wrote before it ended.
        std::unique_lock lock(mutex_);
        // Bounded, since a process the child started may still hold the pipes open.
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return out_ < 0 && err_ < 0; });
    }
    return exitStatus_;
}

}  // namespace tolvo::testkit
