/*
 * Finds a program on PATH and runs it as a child process with its output captured. findOnPath
 * gives the full path that runUntil needs, since posix_spawn does no PATH search. runUntil
 * connects the child through two pipes, reads both until they close or the deadline passes, then
 * reaps the child and turns its status into success or an error text.
 */
#include "internal/gitfs/git_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tolvo::cli::gitfs {

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string dirs = path;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry counts: "/bin:" yields "/bin" and then
    // "", which stands for the current directory. After the last entry start is size + 1 and the
    // loop ends.
    while (start <= dirs.size()) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

std::string exitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
    return "unknown exit";
}

}  // namespace

convert::Result<void> runUntil(const std::string& program, const std::vector<std::string>& args,
                               std::chrono::steady_clock::time_point until, ProcessOutput& output) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies made below as 1
    // and 2 don't inherit that flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return convert::fail(std::strerror(errno));
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return convert::fail(std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed right after this. If they stayed open, the reads below
    // would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return convert::fail("fork/exec " + program + ": " + std::strerror(spawned));
    }
    // Both pipes are watched together, because a child blocked on a full stderr pipe would never
    // finish the stdout being waited for.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive with data still in the pipe, so reading goes on until read()
            // returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[8192];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll() ignores negative descriptors, and the cleanup loop below skips them.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the status, so that a passed deadline is reported as such and not as a plain
    // signal.
    if (killed) return convert::fail("signal: killed (deadline exceeded)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return convert::fail(exitText(status));
    return {};
}

}  // namespace tolvo::cli::gitfs
