#include "core/cli/cli_child.h"

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "common/text/utf8.h"
#include "core/event_loop.h"

namespace tolvo::detail {
namespace {

void checkUtf8(const std::string& line) {
    if (!common::isValidUtf8(line)) throw std::runtime_error("tolvo-cli output is not valid UTF-8");
}

}  // namespace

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

CliChild::CliChild() = default;

CliChild::~CliChild() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        killGroup();
        process_->disconnect();
        process_->waitForFinished(2000);
    }
}

void CliChild::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ChildEnvironment& environment, std::optional<std::string> input, Callbacks callbacks) {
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
    // A group of its own: a signal to the group reaches whatever the child starts too.
    process_->setChildProcessModifier([] { ::setpgid(0, 0); });

    QProcess* p = process_.get();
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this] { readOutput(); });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [this] { readError(); });
    QObject::connect(p, &QProcess::finished, p,
                     [this](int code, QProcess::ExitStatus status) { finished(code, status == QProcess::CrashExit); });
    QObject::connect(p, &QProcess::errorOccurred, p, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || done_) return;
        done_ = true;
        running_ = false;
        releaseLater();
        if (callbacks_.onStartFailure) callbacks_.onStartFailure(process_->errorString().toStdString());
    });
    QObject::connect(p, &QProcess::started, p, [this] { pid_ = process_->processId(); });

    self_ = shared_from_this();
    running_ = true;
    process_->start(QIODevice::ReadWrite);
    if (done_) return;  // failed at once
    pid_ = process_->processId();
    if (input && !input->empty()) process_->write(input->data(), static_cast<qint64>(input->size()));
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
    if (outputFailed_ || chunk.isEmpty()) return;
    if (!callbacks_.onLine) {
        out_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        return;
    }
    try {
        lines_.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), callbacks_.onLine);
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
    readOutput();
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
