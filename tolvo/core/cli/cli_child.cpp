#include "core/cli/cli_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/text/utf8.h"
#include "core/event_loop.h"

namespace tolvo::detail {
namespace {

void checkUtf8(const std::string& line) {
    if (!common::isValidUtf8(line)) throw std::runtime_error("tolvo-cli output is not valid UTF-8");
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The input as an anonymous in-memory file, read from its start; -1 where one cannot be made
// (the caller then writes the input through a pipe).
int inputFile(const std::string& input) {
    int fd = ::memfd_create("tolvo-cli-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written < input.size()) {
        const auto n = ::write(fd, input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closeFd(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) closeFd(fd);
    return fd;
}

}  // namespace

// Reads one pipe on a thread of its own until the pipe ends or the pump is finished. What it
// reads waits in a buffer; `notify` is called (on the pump's thread) when the buffer turns
// non-empty, and `take` empties it.
class OutputPump {
public:
    OutputPump(int fd, std::function<void()> notify) : fd_(fd), notify_(std::move(notify)) {
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_ < 0) throw std::runtime_error("eventfd failed");
        thread_ = std::thread([this] { pump(); });
    }
    ~OutputPump() { finish(); }
    OutputPump(const OutputPump&) = delete;
    OutputPump& operator=(const OutputPump&) = delete;

    std::string take() {
        std::lock_guard lock(mutex_);
        notified_ = false;
        std::string all;
        all.swap(buffer_);
        return all;
    }

    // The child has ended: reads what is still in the pipe, then stops. Bounded even when
    // something the child started still holds the pipe open.
    void finish() {
        if (!thread_.joinable()) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
        closeFd(fd_);
        closeFd(stop_);
    }

private:
    // Returns false at the end of the pipe or on an error.
    bool readSome(char* chunk, std::size_t size, std::size_t* got) {
        for (;;) {
            const auto n = ::read(fd_, chunk, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                *got = 0;
                return true;
            }
            if (n <= 0) return false;
            *got = static_cast<std::size_t>(n);
            append(chunk, *got);
            return true;
        }
    }

    void append(const char* bytes, std::size_t size) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            buffer_.append(bytes, size);
            wake = !notified_;
            notified_ = true;
        }
        if (wake && notify_) notify_();
    }

    void pump() {
        constexpr std::size_t kChunk = 1 << 16;
        std::string chunk(kChunk, '\0');
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) break;
            std::size_t got = 0;
            if (!readSome(chunk.data(), kChunk, &got)) return;
            // A child writes one short line at a time; while this thread is not waiting for
            // it, its writes wake nobody. Lines gather in the pipe meanwhile and come in one read.
            if (got < kChunk) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Finished: what is left, up to a bound, without waiting for more.
        std::size_t drained = 0;
        for (std::size_t got = 0; drained < (std::size_t{64} << 20); drained += got)
            if (!readSome(chunk.data(), kChunk, &got) || got == 0) break;
    }

    int fd_;
    int stop_ = -1;
    std::function<void()> notify_;
    std::thread thread_;
    std::mutex mutex_;
    std::string buffer_;
    bool notified_ = false;
};

// Whole runs of text between line ends are copied at once: a run's output has thousands of lines.
void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string)>& line) {
    while (!bytes.empty()) {
        if (pendingCarriageReturn_) {
            pendingCarriageReturn_ = false;
            if (bytes.front() == '\n') {  // the "\n" of a "\r\n" that straddled two reads
                bytes.remove_prefix(1);
                continue;
            }
        }
        const auto end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            pending_.append(bytes);
            return;
        }
        pending_.append(bytes.substr(0, end));
        pendingCarriageReturn_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        std::string done;
        done.swap(pending_);
        checkUtf8(done);
        line(std::move(done));
    }
}

void LineSplitter::finish(const std::function<void(std::string)>& line) {
    pendingCarriageReturn_ = false;
    if (pending_.empty()) return;
    std::string done;
    done.swap(pending_);
    checkUtf8(done);
    line(std::move(done));
}

// Writes one input to a pipe on a thread of its own, then closes the pipe; stops early when the
// reader goes (the child ended) or the feeder is destroyed.
class InputFeeder {
public:
    InputFeeder(int fd, std::string bytes) : fd_(fd), bytes_(std::move(bytes)) {
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_ < 0) {
            closeFd(fd_);
            throw std::runtime_error("eventfd failed");
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { feed(); });
    }
    ~InputFeeder() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(stop_, &one, sizeof one);
        thread_.join();
        closeFd(stop_);
    }
    InputFeeder(const InputFeeder&) = delete;
    InputFeeder& operator=(const InputFeeder&) = delete;

private:
    void feed() {
        // A child that ended before reading everything must not end the application: the
        // write fails with EPIPE instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::size_t written = 0;
        while (written < bytes_.size()) {
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            const auto n = ::write(fd_, bytes_.data() + written, bytes_.size() - written);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        closeFd(fd_);
        std::string().swap(bytes_);
        // A SIGPIPE raised above stays with this thread and goes with it.
    }

    int fd_;
    int stop_ = -1;
    std::string bytes_;
    std::thread thread_;
};

CliChild::CliChild() = default;

CliChild::~CliChild() {
    stopProcess();
}

void CliChild::stopProcess() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        killGroup();
        process_->disconnect();
        process_->waitForFinished(2000);
    }
    feeder_.reset();
    closeFd(inputLater_);
    pump_.reset();
}

void CliChild::abandon() {
    // An ended child has released itself, and its last callback may be what is running now.
    if (done_) return;
    done_ = true;
    running_ = false;
    stopProcess();
    pid_ = 0;  // reaped: the number may soon be another process's
    // What the callbacks hold (the caller's promise and state, which may hold this child) goes
    // now; the caller keeps this object alive until the call has returned.
    callbacks_ = {};
    self_.reset();
}

CliChildren::~CliChildren() {
    for (const auto& weak : children_)
        if (auto child = weak.lock()) child->abandon();
}

std::shared_ptr<CliChild> CliChildren::make() {
    std::erase_if(children_, [](const auto& weak) { return weak.expired(); });
    auto child = std::make_shared<CliChild>();
    children_.push_back(child);
    return child;
}

void CliChild::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildEnvironment& environment, std::optional<std::string> input, Callbacks callbacks) {
    launch(program, args, environment, std::move(input), false, std::move(callbacks));
}

void CliChild::startWithInputLater(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const ChildEnvironment& environment, Callbacks callbacks) {
    launch(program, args, environment, std::nullopt, true, std::move(callbacks));
}

void CliChild::sendInput(std::string input) {
    if (inputLater_ < 0) return;
    const int fd = inputLater_;
    inputLater_ = -1;
    if (input.empty()) {
        ::close(fd);
        return;
    }
    try {
        feeder_ = std::make_unique<InputFeeder>(fd, std::move(input));
    } catch (const std::exception&) {
        // Without a thread to write it the child sees an empty input and says so.
    }
}

void CliChild::launch(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ChildEnvironment& environment, std::optional<std::string> input, bool inputLater,
                      Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env;
    for (const auto& [name, value] : environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_->setProcessEnvironment(env);
    process_->setProgram(QString::fromStdString(program.string()));
    QStringList arguments;
    for (const auto& a : args) arguments << QString::fromStdString(a);
    process_->setArguments(arguments);

    // The input whole in a file of its own, and standard output through a pipe that a thread
    // reads; where either cannot be made, the process's own pipe serves.
    int inputFd = input && !input->empty() ? inputFile(*input) : -1;
    if (inputLater) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        inputFd = ends[0];
        inputLater_ = ends[1];
        // The input goes over in a few large writes.
        ::fcntl(inputLater_, F_SETPIPE_SZ, 1 << 20);
    }
    const bool pipedInput = input && !input->empty() && inputFd < 0;
    if (!pipedInput) process_->setStandardInputFile(QProcess::nullDevice());
    int outputRead = -1, outputWrite = -1;
    if (callbacks_.onLine && QCoreApplication::instance()) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            outputRead = ends[0];
            outputWrite = ends[1];
            ::fcntl(outputRead, F_SETFL, ::fcntl(outputRead, F_GETFL) | O_NONBLOCK);
            // Room for a burst of results while the reader sleeps.
            ::fcntl(outputWrite, F_SETPIPE_SZ, 1 << 20);
            process_->setStandardOutputFile(QProcess::nullDevice());
        }
    }
    // A group of its own: a signal to the group reaches whatever the child starts too. The
    // descriptors above are closed on exec; only their copies as 0 and 1 stay.
    process_->setChildProcessModifier([inputFd, outputWrite] {
        ::setpgid(0, 0);
        if (inputFd >= 0) ::dup2(inputFd, STDIN_FILENO);
        if (outputWrite >= 0) ::dup2(outputWrite, STDOUT_FILENO);
    });

    QProcess* p = process_.get();
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this] { readOutput(); });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [this] { readError(); });
    QObject::connect(p, &QProcess::finished, p,
                     [this](int code, QProcess::ExitStatus status) { finished(code, status == QProcess::CrashExit); });
    QObject::connect(p, &QProcess::errorOccurred, p, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || done_) return;
        done_ = true;
        running_ = false;
        closeFd(inputLater_);
        releaseLater();
        if (callbacks_.onStartFailure) callbacks_.onStartFailure(process_->errorString().toStdString());
    });
    QObject::connect(p, &QProcess::started, p, [this] { pid_ = process_->processId(); });

    self_ = shared_from_this();
    running_ = true;
    process_->start(QIODevice::ReadWrite);
    closeFd(inputFd);
    closeFd(outputWrite);
    if (done_) {  // failed at once
        closeFd(outputRead);
        closeFd(inputLater_);
        return;
    }
    pid_ = process_->processId();
    if (outputRead >= 0) {
        // Posted to the process object: it outlives the pump's thread, and what is still queued
        // for it when it goes is dropped, never run on another thread.
        pump_ = std::make_unique<OutputPump>(outputRead, [weak = weak_from_this(), target = process_.get()] {
            postToEventLoop(
                [weak] {
                    if (auto child = weak.lock()) child->pumpedOutput();
                },
                target);
        });
    }
    if (pipedInput) process_->write(input->data(), static_cast<qint64>(input->size()));
    process_->closeWriteChannel();
}

// Not from inside the process's own signal: the object (and its QProcess) may go once released.
void CliChild::releaseLater() {
    if (self_) postToEventLoop([keep = std::move(self_)] {});
}

void CliChild::terminateGroup() {
    if (pid_ > 0) ::kill(static_cast<pid_t>(-pid_), SIGTERM);
}

void CliChild::killGroup() {
    killGroup(pid_);
}

void CliChild::killGroup(std::int64_t pid) {
    if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
}

std::optional<std::int64_t> CliChild::processId() const {
    if (pid_ > 0) return pid_;
    return std::nullopt;
}

void CliChild::readOutput() {
    const QByteArray chunk = process_->readAllStandardOutput();
    consumeOutput(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
}

void CliChild::pumpedOutput() {
    if (done_ || !pump_) return;
    consumeOutput(pump_->take());
}

void CliChild::consumeOutput(std::string_view chunk) {
    if (outputFailed_ || chunk.empty()) return;
    if (!callbacks_.onLine) {
        out_.append(chunk);
        return;
    }
    try {
        lines_.feed(chunk, callbacks_.onLine);
    } catch (...) {
        outputFailed_ = true;
        if (callbacks_.onOutputFailure) callbacks_.onOutputFailure(std::current_exception());
    }
}

void CliChild::readError() {
    const QByteArray chunk = process_->readAllStandardError();
    err_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
}

void CliChild::finished(int exitCode, bool crashed) {
    if (done_) return;
    feeder_.reset();
    closeFd(inputLater_);
    if (pump_) {
        pump_->finish();
        consumeOutput(pump_->take());
    } else {
        readOutput();
    }
    readError();
    if (!outputFailed_) {
        try {
            if (callbacks_.onLine) {
                lines_.finish(callbacks_.onLine);
            } else {
                if (!common::isValidUtf8(out_)) throw std::runtime_error("tolvo-cli output is not valid UTF-8");
            }
            if (!common::isValidUtf8(err_)) err_ = common::toValidUtf8(err_);
        } catch (...) {
            outputFailed_ = true;
            if (callbacks_.onOutputFailure) callbacks_.onOutputFailure(std::current_exception());
        }
    }
    done_ = true;
    running_ = false;
    releaseLater();
    if (callbacks_.onFinished) callbacks_.onFinished(exitCode, crashed);
}

}  // namespace tolvo::detail
