/*
 * Runs a child with fork and execve and moves its three streams from one thread with a poll loop.
 * The loop ends when both output streams have closed or the deadline passes; the child is then
 * reaped and its status interpreted by childEnd. Whatever allocates memory, such as the
 * environment from childEnvironment, is done before the fork.
 */
#include "testing/process.h"

#include "testing/child.h"
#include "testing/wait_scale.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tolvo::testkit {
namespace {

// Keeps the descriptor's other flags. With blocking descriptors, a large write could wait on a
// child that is itself waiting for its output to be read.
void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::vector<std::string> childEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        // Splits at the first '=', so "X=a=b" gives X the value "a=b".
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value)
            vars[key] = *value;
        else
            vars.erase(key);
    }
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [key, value] : vars) out.push_back(key + "=" + value);
    return out;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // A child that exits before reading its input must not take the test down.
    signal(SIGPIPE, SIG_IGN);
    if (argv.empty()) throw std::invalid_argument("runProcess: empty argv");
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original descriptors out of the child's program. If it inherited the
    // writing end of its own input, it would never see that input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    if (options.errorOnTerminal) {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&err[0], &err[1], nullptr, &raw, nullptr) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        // openpty takes no close-on-exec flag, so it is set afterwards.
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
        fcntl(err[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Prepared before fork: the child may only call async-signal-safe functions.
    const auto envStrings = childEnvironment(options.env);
    // These pointers refer into envStrings and argv, which must stay unchanged until execve.
    std::vector<char*> envp;
    for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string cwd = options.workingDirectory ? options.workingDirectory->string() : std::string();

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 survive execve.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // _exit skips the exit handlers and stdio buffers copied from the test program. 126 means
        // the directory could not be entered, 127 that the program could not be started.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a writing end itself, reading would
    // never reach the end of the stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    setNonBlocking(in[1]);
    setNonBlocking(out[0]);
    setNonBlocking(err[0]);

    ProcessResult result;
    size_t written = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    // One deadline for the whole run; each poll gets only the time left.
    const auto deadline = std::chrono::steady_clock::now() + scaled(options.timeout);
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    while (outOpen || errOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // After an interrupted poll no revents are set, so the loop below does nothing and the
        // time left is computed again.
        if (poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // The child no longer reads (EPIPE, for instance): the rest of the input counts as
                // written, which closes the pipe below.
                if (w < 0 && errno != EAGAIN) written = options.input.size();
                // A write may be partial: of 100000 bytes, a pipe that takes 65536 leaves 34464
                // for later rounds. Closing after the last byte gives the child its end of input.
                if (written >= options.input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(r));
            } else if (r == 0 || errno != EAGAIN) {  // a terminal's reading end gives EIO once the child is gone
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Also reaps a child killed at the time-out, so no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const ChildEnd end = childEnd(status, argv[0], pid, /*killedByTest=*/result.timedOut);
    result.exitCode = end.exitCode;
    result.signal = end.signal;
    return result;
}

std::filesystem::path programPath(const std::string& name) {
#ifdef TOLVO_BIN_DIR
    // runProcess does not search PATH, so it needs this full path.
    return std::filesystem::path(TOLVO_BIN_DIR) / name;
#else
    return name;
#endif
}

}  // namespace tolvo::testkit
