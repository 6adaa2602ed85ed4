// tolvo-test-backend [--port N] [--port-file FILE] [--state FILE]
//
// Serves the fake backend on 127.0.0.1 until it is stopped (Ctrl+C, SIGTERM). Without --port the
// kernel chooses the port; either way the base URL is printed, and the port alone is written to
// --port-file once the backend answers. With --state the accounts, organizations, workspaces and
// synced data are kept in FILE and read back at the next start. The codes it would mail are
// printed instead.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include <pthread.h>

#include "testing/test_backend.h"

namespace {

int usage() {
    std::cerr << "usage: tolvo-test-backend [--port N] [--port-file FILE] [--state FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::optional<std::filesystem::path> portFile, stateFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (argument == "--port")
            port = std::atoi(value.c_str());
        else if (argument == "--port-file")
            portFile = value;
        else if (argument == "--state")
            stateFile = value;
        else
            return usage();
    }
    // The server's threads inherit the blocked signals; this thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::mutex output;
    const auto say = [&output](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << std::endl;
    };
    try {
        tolvo::testkit::TestBackend backend({.port = port, .stateFile = stateFile, .say = say});
        if (portFile) {
            const auto next = std::filesystem::path(portFile->string() + ".new");
            std::ofstream(next) << backend.port() << "\n";
            std::filesystem::rename(next, *portFile);
        }
        say("Tolvo test backend on " + backend.baseUrl());
        int signal = 0;
        sigwait(&stopSignals, &signal);
        say("Stopping");
    } catch (const std::exception& e) {
        std::cerr << "tolvo-test-backend: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
