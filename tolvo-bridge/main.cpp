/*
 * Turns the command line into settings, runs the bridge until its input loop ends and maps the
 * result to exit status 0 or 1. Two threads share the transport and the output: this one handles
 * the client's messages, while the forwarder's own thread passes on the server's event stream.
 * Shutdown has a fixed order: cancel the scope, join the thread, then release libcurl.
 */
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge.h"
#include "cancel_scope.h"
#include "clock.h"
#include "http_transport.h"
#include "log.h"
#include "port_discovery.h"
#include "sse_forwarder.h"
#include "stdio_messages.h"

namespace {

using namespace tolvo::bridge;

// argv[0] fills both %s, so the setup examples show the command as it was started.
void printHelp(const char* self) {
    std::fprintf(stderr,
                 "tolvo-bridge \u2014 MCP server bridge for Tolvo\n"
                 "\n"
                 "Usage:\n"
                 "  tolvo-bridge [flags]\n"
                 "\n"
                 "Description:\n"
                 "  Connects AI coding assistants to the Tolvo app via the MCP (Model Context\n"
                 "  Protocol) standard. Enables AI agents to create, send, and manage API\n"
                 "  requests directly through Tolvo.\n"
                 "\n"
                 "  Features:\n"
                 "    - Automatic connection to the running Tolvo app\n"
                 "    - Transparent reconnection if Tolvo restarts\n"
                 "    - Session management handled automatically\n"
                 "\n"
                 "Setup:\n"
                 "  # Claude Code\n"
                 "  claude mcp add tolvo -- %s\n"
                 "\n"
                 "  # Claude Desktop (claude_desktop_config.json)\n"
                 "  {\n"
                 "    \"mcpServers\": {\n"
                 "      \"tolvo\": {\n"
                 "        \"command\": \"%s\"\n"
                 "      }\n"
                 "    }\n"
                 "  }\n"
                 "\n"
                 "  Requires the Tolvo app to be installed and running.\n"
                 "\n"
                 "Flags:\n"
                 "  --verbose, -v   Enable detailed logging (for troubleshooting)\n"
                 "  --help, -h      Show this help\n",
                 self, self);
}

int runBridge() {
    log::info("Starting (pid " + std::to_string(::getpid()) + ")");
    auto port = discoverPort();
    // No server at start is no failure: the empty port passed on below stands for "not known yet",
    // and the forwarder waits while it is empty.
    if (!port) log::info("Tolvo server not found yet, will discover on first request");

    HttpTransport transport(port.value_or(""));
    FdWriter stdoutWriter(STDOUT_FILENO, "/dev/stdout");
    ClientOutput output(stdoutWriter);
    SystemClock clock;
    Bridge bridge(transport, output, clock);

    // Declared before the forwarder, whose thread holds a reference to it, so it is destroyed
    // after the forwarder's destructor has joined that thread.
    CancelScope run;
    SseForwarder forwarder(transport, output);
    forwarder.start(run);

    StdinReader input(STDIN_FILENO);
    const auto result = bridge.run(input);
    if (!result) log::error(result.error().message);
    // Must come before join(): the forwarder's loop runs until this scope is cancelled, so join()
    // alone would keep waiting.
    run.cancel();
    forwarder.join();
    return result ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            printHelp(argv[0]);
            return 0;
        }
        if (arg == "--verbose" || arg == "-v") log::setVerbose(true);
    }
    // A client that closes our standard output must see exit status 1, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    // libcurl's global set-up belongs before other threads start and its clean-up after they end;
    // runBridge() starts and joins the forwarder in between.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = runBridge();
    curl_global_cleanup();
    return status;
}
