/*
 * Runs the built tolvo-cli as a child process and judges it by its exit code, its two output
 * streams and the requests that reach a loopback HTTP server. That server answers with the status
 * named in the URL, so a test picks the outcome of a request through the payload it pipes in. Most
 * tests go through the cli helper; input in small pieces has its own spawn and pipe, because there
 * the moment bytes arrive and the pipe closes matters. The exit codes expected are 0 for help or a
 * passing run, 1 for a run with failures and 2 for refused flags or input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "tolvo-cli/tests/convert/cli_run.h"

// Handed to posix_spawn below, so that the child gets the environment of the test process.
extern char** environ;

namespace {

using tolvo::testkit::programPath;

using convert_tests::cli;

std::vector<nlohmann::json> jsonLines(const std::string& out) {
    // The tests rely on the order of the lines in an ndjson run: a result for each request that
    // ran, then the summary as the last line.
    return convert_tests::streamLines(out);
}

// Answers /status/<code> with that status.
class StatusServer : public ::testing::Test {
protected:
    void SetUp() override {
        const auto answer = [](const httplib::Request& req, httplib::Response& res) {
            // matches[1] is the digits the route pattern captured; matches[0] would be the whole
            // path.
            res.status = std::stoi(req.matches[1]);
            // The body has to be a JSON object, since postscripts below call json() on the answer
            // and expect an object.
            res.set_content("{}", "application/json");
        };
        // Registered before start(), so that the first request already finds its route.
        server.http().Get(R"(/status/(\d+))", answer);
        server.http().Post(R"(/status/(\d+))", answer);
        server.start();
    }

    // Makes one GET request per status, in the order given. payload({200, 404}) holds requests
    // named "status 200" and "status 404", and the tests look for those names in the output; a
    // status given twice makes two requests that are alike.
    std::string payload(const std::vector<int>& statuses) const {
        nlohmann::json requests = nlohmann::json::array();
        for (int s : statuses) {
            // nlohmann turns a braced list of pairs that start with a string into an object, not
            // into an array of arrays.
            requests.push_back({{"name", "status " + std::to_string(s)},
                                {"method", "GET"},
                                {"url", server.baseUrl() + "/status/" + std::to_string(s)}});
        }
        return nlohmann::json{{"version", "1.0"}, {"requests", requests}}.dump();
    }

    // GoogleTest builds a new fixture for each test, so the list of received requests starts empty
    // there. Within one test it grows over all the runs until clearRequests() is called.
    tolvo::testkit::LoopbackServer server;
};

TEST(CliUsage, HelpWordsPrintTheUsageText) {
    for (const char* word : {"-h", "help", "--help"}) {
        const auto r = cli({word});
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.out, "") << word;
        // rfind with position 0 can match only at the very start, so 0 means "begins with" and a
        // match further on gives npos. The same idiom is used throughout these tests.
        EXPECT_EQ(
            r.err.rfind("tolvo-cli 0.8.1 — Tolvo API client CLI\n\nUsage:\n  tolvo-cli <command> [flags] [args]\n", 0),
            0u);
        for (const char* line : {"\n    export-tolvo-env   Export environment to .tolvo_env.json format\n",
                                 "\n    tolvo-cli <dir>    Run API tests from a directory (default command)\n",
                                 "\nRun 'tolvo-cli <command> --help' for details on a specific command.\n\nExamples:\n",
                                 "\n  # Run API tests\n  tolvo-cli --format terminal --bail ./tests\n\nGlobal Flags:\n",
                                 "\n  --debug <level>     Log level: debug, info, warning, error (to stderr + Loki)\n"
                                 "                      Also: console (stderr only), remote (alias for info)\n",
                                 "\n  --help, -h          Show this help\n"}) {
            EXPECT_NE(r.err.find(line), std::string::npos) << line;
        }
    }
}

TEST(CliUsage, NoArgumentsOnATerminalLikeInputPrintTheUsage) {
    // The word after the script becomes $0, so the program's path needs no quoting, and exec
    // replaces the shell, so the exit code is the program's own. /dev/null is a character device,
    // as a terminal is, and this case prints the usage; empty input given through cli is a parse
    // error instead, as in BadPayloadsExitTwoWithTheirError.
    const auto r =
        tolvo::testkit::runProcess({"/bin/sh", "-c", "exec \"$0\" </dev/null", programPath("tolvo-cli").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("tolvo-cli 0.8.1 — Tolvo API client CLI\n", 0), 0u);
}

TEST(CliFlags, BadFlagsExitTwoAfterTheFlagList) {
    // An unknown flag, a value without "=" and a flag with its value missing. The first entry
    // spells out its type because the loop deduces the element type from it; bare braces alone
    // would give nothing to deduce.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--nope"}, {"--var", "novalue"}, {"--format"}}) {
        const auto r = cli(args, "{}");
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_NE(r.err.find("Usage of tolvo-cli:\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-var value\n"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(cli({"--var", "novalue"}).err.find("invalid --var format \"novalue\", expected key=value"),
              std::string::npos);
}

// An output format outside the accepted values is refused, naming them, before anything runs.
TEST(CliFlags, AnOutputFormatOutsideTheAcceptedValuesExitsTwoNamingThem) {
    // The accepted values depend on the command: the default run and run take four formats,
    // inspect and validate two, and convert has its own pair for --to. The match is exact, so
    // "NDJSON" is refused, and "--format=" counts as an empty value, not as a missing one.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-format=xml"},
         "invalid value \"xml\" for flag -format: accepted values are terminal, ndjson, junit, json\n"},
        {{"run", "--format", "NDJSON", "--file", "x.yaml"},
         "invalid value \"NDJSON\" for flag -format: accepted values are terminal, ndjson, junit, json\n"},
        {{"inspect", "--format", "yaml"},
         "invalid value \"yaml\" for flag -format: accepted values are terminal, json\n"},
        {{"validate", "--format=", "."}, "invalid value \"\" for flag -format: accepted values are terminal, json\n"},
        {{"convert", "--to", "bogus"}, "invalid value \"bogus\" for flag -to: accepted values are ndjson, tolvo\n"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args, "{}");
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(CliFlags, SingleDashHelpAmongFlagsListsTheFlags) {
    // As the first argument -h prints the whole usage text with exit code 0; after another flag it
    // gives the flag list of the default run. The missing "Global Flags:" heading tells the two
    // texts apart.
    const auto r = cli({"--bail", "-h"}, "{}");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("Usage of tolvo-cli:\n", 0), 0u);
    EXPECT_EQ(r.err.find("Global Flags:"), std::string::npos);
}

TEST(CliFlags, VersionFlagInEitherForm) {
    for (const char* flag : {"-version", "--version=true"}) {
        const auto r = cli({"--format=json", flag});
        EXPECT_EQ(r.exitCode, 0);
        // The version goes to standard output, while help goes to standard error, and it stays a
        // plain line even with --format=json before it.
        EXPECT_EQ(r.out, "tolvo-cli 0.8.1\n");
    }
}

TEST(CliDefaultRun, BadPayloadsExitTwoWithTheirError) {
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"", "Error: failed to parse stdin JSON: "},
        {R"({"requests":[]})", "Error: 'requests' array is required and must not be empty\n"},
        {R"({"requests":[{"method":"FETCH","url":"http://x/"}]})", "Error: request[0]: invalid HTTP method 'FETCH'\n"},
    };
    for (const auto& c : cases) {
        const auto r = cli({}, c.input);
        EXPECT_EQ(r.exitCode, 2) << c.input;
        // Compared as a beginning, because the first case leaves out the parser's own wording that
        // follows the prefix.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A first argument that is no command is a directory only when one is there or it is written
// as a path; anything else is a mistyped command.
TEST(CliDefaultRun, AnUnknownFirstArgumentIsAnUnknownCommandUnlessItIsADirectory) {
    const auto unknown = cli({"rnu"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    // The error must come at the very start of standard error, with the list of commands right
    // after it.
    EXPECT_EQ(unknown.err.rfind("Error: unknown command \"rnu\" (and no directory of that name)\nCommands: ", 0), 0u)
        << unknown.err;
    EXPECT_NE(unknown.err.find(", convert, "), std::string::npos) << unknown.err;

    tolvo::testkit::TempDir dir;
    // The temporary directory is new, so this path cannot exist. It is written as a path, though,
    // and so must fail as a directory that cannot be read and not as a mistyped command.
    const auto asPath = cli({(dir.path() / "no-such-dir").string()});
    EXPECT_EQ(asPath.exitCode, 2);
    EXPECT_EQ(asPath.err.find("unknown command"), std::string::npos) << asPath.err;
    EXPECT_EQ(asPath.err.rfind("Error: ", 0), 0u);
}

TEST_F(StatusServer, ExitCodeFollowsTheStatuses) {
    // A 302 counts as a pass, and the handler sends no Location with it. One 404 beside a 200 is
    // enough for exit code 1.
    const struct {
        std::vector<int> statuses;
        int exitCode;
    } cases[] = {{{200, 302}, 0}, {{200, 404}, 1}, {{500}, 1}};
    for (const auto& c : cases) {
        const auto r = cli({"--format", "ndjson"}, payload(c.statuses));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const auto lines = jsonLines(r.out);
        // One line per request and one for the summary: {200, 404} gives 3. ASSERT stops the test
        // here, because front() and back() on an empty vector are undefined.
        ASSERT_EQ(lines.size(), c.statuses.size() + 1);
        EXPECT_EQ(lines.front()["statusCode"], c.statuses.front());
        EXPECT_EQ(lines.back()["type"], "summary");
        EXPECT_EQ(lines.back()["total"], static_cast<int>(c.statuses.size()));
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(StatusServer, FormatsChooseWhatGoesWhere) {
    const std::string input = payload({200});
    const auto terminal = cli({}, input);
    EXPECT_EQ(terminal.exitCode, 0);
    EXPECT_EQ(terminal.out, "");
    EXPECT_NE(terminal.err.find("status 200"), std::string::npos);

    // The XML takes standard output while the terminal form still goes to standard error, so
    // redirecting standard output captures the report alone.
    const auto junit = cli({"--format=junit"}, input);
    EXPECT_EQ(junit.out.rfind("<?xml", 0), 0u) << junit.out;
    EXPECT_NE(junit.err.find("status 200"), std::string::npos);

    const auto json = cli({"--format", "json"}, input);
    // parse takes the whole output as one document and throws on text before or after it, so a
    // progress line on standard output would fail the test.
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["summary"]["total"], 1);
}

TEST_F(StatusServer, BailStopsAfterTheFirstFailure) {
    const std::string input = payload({404, 404});
    // With --bail the second request is not run: one result and the summary make 2 lines, against
    // 3 when both run. The second call also shows that a switch can be turned off with "=false".
    EXPECT_EQ(jsonLines(cli({"--format=ndjson", "--bail"}, input).out).size(), 2u);
    EXPECT_EQ(jsonLines(cli({"--format=ndjson", "--bail=false"}, input).out).size(), 3u);
}

struct PipedRun {
    // Stays -1 when the pipe or the child could not be created.
    int exitCode = -1;
    std::string out, err;
    // True when the program was seen to end while the test still held the write end open, so it
    // did not need the end of its input to finish.
    bool endedWithThePipeOpen = false;
};

// Runs tolvo-cli with its standard input a pipe that `pieces` are written to one by one, each
// only once the program has read all before it, so that no read it makes takes more than one
// piece. With `holdOpen` the pipe is closed only once the program has ended (or after a minute),
// as by a writer that keeps it open; else once the program has read the last piece.
PipedRun runFedInPieces(const std::vector<std::string>& args, const std::vector<std::string>& pieces, bool holdOpen) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading early fails a write, not the test
    tolvo::testkit::TempDir dir;
    const std::string outPath = (dir.path() / "out").string(), errPath = (dir.path() / "err").string();
    int input[2];
    if (::pipe(input) != 0) return {};
    std::vector<std::string> all{programPath("tolvo-cli").string()};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of `all`, so `all` must not change once these pointers are
    // taken. The null at the end is what posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[0]);
    // The child must not keep a copy of the write end: a pipe reports its end only when every
    // write end is closed, so the child would wait for itself.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // Output goes to files because nobody reads it while the input is being fed; a pipe could fill
    // up and block the program.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // From here the child holds the read end alone, so once it has ended a write fails with EPIPE
    // instead of blocking.
    PipedRun run;
    if (!spawned) {
        ::close(input[1]);
        return run;
    }
    // One deadline for the waits between the pieces and the wait at the end together: a minute in
    // total, not per piece.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    bool ended = false;
    // Remembers a yes. Once waitpid has reaped the child, a further call for that pid would fail,
    // so `ended` cuts it short and `status` keeps the value from the successful call.
    const auto endedNow = [&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; };
    // Waits until the program has read all that was written, or has ended.
    const auto drained = [&] {
        for (int held = 1; !endedNow() && std::chrono::steady_clock::now() < deadline;) {
            // FIONREAD gives the bytes in the pipe that are not yet read. At 0 the program has
            // taken the whole piece, so the next write cannot be joined to it in one read.
            if (::ioctl(input[1], FIONREAD, &held) == 0 && held == 0) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return false;
    };
    for (const auto& piece : pieces) {
        // A short or failed write, a program that has ended and a passed deadline all stop the
        // feeding. The exit code and both outputs are still collected below, so the test can show
        // what the program said.
        if (::write(input[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()) || !drained()) break;
    }
    while (holdOpen && !endedNow() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Has to be asked before the pipe is closed. Afterwards the end of input might be what ended
    // the program, and the answer would no longer tell the two apart.
    run.endedWithThePipeOpen = endedNow();
    ::close(input[1]);
    // Blocks until the child ends, now that it can see the end of its input. Skipped if endedNow
    // has already reaped it.
    if (!ended) ::waitpid(pid, &status, 0);
    run.exitCode = tolvo::testkit::childEnd(status, argv[0], pid).exitCode;
    const auto slurp = [](const std::string& path) {
        std::ostringstream text;
        // An empty file inserts no characters, which sets failbit on `text`; str() still returns
        // an empty string.
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    };
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

// Piped in pieces of a few bytes that split its characters, from a writer that keeps the pipe
// open, a payload runs as soon as its document is whole: each request arrives byte for byte. A
// document cut short fails with its parse error once the pipe is closed, and one nested too deep
// as soon as it is.
TEST_F(StatusServer, APayloadPipedInSmallPiecesRunsOnceItsDocumentIsWhole) {
    // In UTF-8 the accented letter takes 2 bytes, the euro sign 3 and the last character 4, so
    // small pieces cut through them. The second body is 70,002 bytes, more than the 65,536 a Linux
    // pipe holds by default.
    const std::vector<std::string> bodies = {"caf\u00e9 \u20ac \U0001d11e", std::string(70000, 'x') + "\u00fc"};
    nlohmann::json requests = nlohmann::json::array();
    for (std::size_t i = 0; i < bodies.size(); ++i)
        requests.push_back({{"name", "piece " + std::to_string(i)},
                            {"method", "POST"},
                            {"url", server.baseUrl() + "/status/200"},
                            {"body", {{"type", "raw"}, {"content", bodies[i]}, {"contentType", "text/plain"}}}});
    // dump() writes characters outside ASCII as their UTF-8 bytes and not as escapes; without that
    // no cut could fall inside a character.
    const std::string text = nlohmann::json{{"version", "1.0"}, {"requests", requests}}.dump();
    // Pieces of 1 to 5 bytes at the start and the end; the long body between in a few large ones.
    std::vector<std::string> pieces;
    // n runs 1, 2, 3, 4, 5, 1 and so on, so the first cuts fall after bytes 1, 3, 6, 10 and 15.
    // The large size keeps the long body from needing more than 20,000 pieces, each with its own
    // wait. substr shortens the last piece; `at` may then pass the end, which finishes the loop.
    for (std::size_t at = 0, n = 1; at < text.size(); n = n % 5 + 1) {
        const std::size_t size = at > 300 && at + 300 < text.size() ? 8192 : n;
        pieces.push_back(text.substr(at, size));
        at += size;
    }
    // A program that reads until the end of its input would sit here until the deadline, and
    // endedWithThePipeOpen would be false.
    const auto run = runFedInPieces({"--format", "ndjson"}, pieces, /*holdOpen=*/true);
    EXPECT_TRUE(run.endedWithThePipeOpen) << "the program waited for the end of its input";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto received = server.requests();
    ASSERT_EQ(received.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(received[i].body, bodies[i]) << i;
    const auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), bodies.size() + 1);
    EXPECT_EQ(lines.back()["total"], static_cast<int>(bodies.size()));

    // The first input lacks just its closing brace, so nothing but the end of input shows that it
    // is incomplete, and the pipe has to be closed. The second opens 300 arrays inside an object,
    // past the limit of 256, which can be told while the pipe is still open.
    const struct {
        std::string input;
        bool holdOpen;
        std::string error;
    } failures[] = {
        {payload({200}).substr(0, payload({200}).size() - 1), false, "unexpected end of input"},
        {"{\"requests\":" + std::string(300, '['), true, "JSON nested deeper than 256 levels"},
    };
    for (const auto& f : failures) {
        std::vector<std::string> small;
        for (std::size_t at = 0; at < f.input.size(); at += 3) small.push_back(f.input.substr(at, 3));
        const auto failed = runFedInPieces({"--format", "ndjson"}, small, f.holdOpen);
        EXPECT_EQ(failed.exitCode, 2) << failed.err;
        EXPECT_EQ(failed.err.rfind("Error: failed to parse stdin JSON: ", 0), 0u) << failed.err;
        EXPECT_NE(failed.err.find(f.error), std::string::npos) << failed.err;
        // Checks both directions: the nested document must fail before the pipe closes, and the
        // cut one must still be waiting for more when it does.
        EXPECT_EQ(failed.endedWithThePipeOpen, f.holdOpen) << f.error;
    }
    // The count is still that of the good run, so neither failure sent a request.
    EXPECT_EQ(server.requests().size(), bodies.size());
}

TEST_F(StatusServer, EnvAndVarDoNotChangeAPipedPayload) {
    // The value "b=c" holds an "=" itself and `a` is given twice; both are accepted. at(0) throws
    // if no request arrived, which fails the test as well.
    const auto r = cli({"--format", "ndjson", "--env", "prod", "--var", "a=b=c", "--var", "a=d"}, payload({200}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(server.requests().at(0).path, "/status/200");
}

// The terminal form is coloured only for a person at a terminal: a CI log or a pipe gets plain
// text, and NO_COLOR turns colours off on a terminal too. Without colours the status and the
// time stay two words.
TEST_F(StatusServer, ColoursOnlyOnATerminalAndNeverWithNoColor) {
    const auto run = [&](bool terminal, std::optional<std::string> noColor) {
        tolvo::testkit::ProcessOptions options;
        options.input = payload({200, 404});
        options.errorOnTerminal = terminal;
        options.env["NO_COLOR"] = noColor;
        // The log level puts "[INFO" lines on standard error, so the check for escape sequences
        // covers log lines as well as results.
        return tolvo::testkit::runProcess({programPath("tolvo-cli").string(), "--debug", "info"}, options);
    };
    // NO_COLOR counts only with a non-empty value: set to "" it leaves the colours on.
    const struct {
        const char* label;
        bool terminal;
        std::optional<std::string> noColor;
        bool coloured;
    } cases[] = {
        {"a pipe", false, std::nullopt, false},
        {"a terminal", true, std::nullopt, true},
        {"a terminal with NO_COLOR", true, "1", false},
        {"a terminal with an empty NO_COLOR", true, "", true},
    };
    for (const auto& c : cases) {
        const auto r = run(c.terminal, c.noColor);
        EXPECT_EQ(r.exitCode, 1) << c.label;
        EXPECT_EQ(r.err.find('\033') != std::string::npos, c.coloured) << c.label << "\n" << r.err;
        EXPECT_NE(r.err.find("[INFO"), std::string::npos) << c.label << "\n" << r.err;
        if (c.coloured) continue;
        // "status 200" is the request's name and the next 200 the status it got. A colour sequence
        // between the words would break the match, so the coloured case has skipped this.
        EXPECT_TRUE(std::regex_search(r.err, std::regex(" \u2713 GET    status 200 200 [0-9]+ms\n")))
            << c.label << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(" \u2717 GET    status 404 404 [0-9]+ms\n")))
            << c.label << r.err;
    }
}

// Negative-path tests live in CI collections: a request with tests is judged by its tests, so a
// test that expects the 404 or 422 its API answers passes in the exit code, the summary and the
// JUnit report; a request without tests still fails on a 404.
TEST_F(StatusServer, NegativeTestsThatGetTheStatusTheyExpectPassInEveryReport) {
    // An empty postscript stands for a request without tests, as "Unchecked" below.
    const auto request = [&](const std::string& name, const std::string& method, int status,
                             const std::string& postscript) {
        return nlohmann::json{{"name", name},
                              {"method", method},
                              {"url", server.baseUrl() + "/status/" + std::to_string(status)},
                              {"postscript", postscript}};
    };
    // Builds a script with one test and two expectations: the status is the given one, and the
    // body of the error answer can still be read as JSON.
    const auto expects = [](int status) {
        return "lumo.test('answers " + std::to_string(status) + "', () => { lumo.expect(lumo.response.status).toBe(" +
               std::to_string(status) + "); lumo.expect(typeof lumo.response.json()).toBe('object'); })";
    };
    nlohmann::json negatives = nlohmann::json::array(
        {request("Missing item", "GET", 404, expects(404)), request("Invalid item", "POST", 422, expects(422))});
    const auto payloadOf = [](const nlohmann::json& requests) {
        return nlohmann::json{{"version", "1.0"}, {"requests", requests}}.dump();
    };

    const auto junit = cli({"--format", "junit"}, payloadOf(negatives));
    EXPECT_EQ(junit.exitCode, 0) << junit.err;
    EXPECT_NE(junit.out.find("tests=\"2\" failures=\"0\" errors=\"0\""), std::string::npos) << junit.out;
    // A request failed by its status is reported as "HTTP 404", so this prefix would reveal a 404
    // or a 422 judged by its status.
    EXPECT_EQ(junit.out.find("HTTP 4"), std::string::npos) << junit.out;
    EXPECT_NE(junit.err.find(" Requests:  "), std::string::npos) << junit.err;
    const auto ndjson = cli({"--format", "ndjson"}, payloadOf(negatives));
    EXPECT_EQ(ndjson.exitCode, 0);
    const auto summary = jsonLines(ndjson.out).back();
    EXPECT_EQ(summary["success"], 2) << summary.dump();
    EXPECT_EQ(summary["failure"], 0) << summary.dump();

    // A request without tests keeps the status rule.
    negatives.push_back(request("Unchecked", "GET", 404, ""));
    const auto mixed = cli({"--format", "junit"}, payloadOf(negatives));
    EXPECT_EQ(mixed.exitCode, 1);
    // The two tests and the request without tests count as one test case each, and the latter is
    // the one failure.
    EXPECT_NE(mixed.out.find("tests=\"3\" failures=\"1\" errors=\"0\""), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find("<testcase name=\"Unchecked\" classname=\"root\""), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find("<failure message=\"HTTP 404\" type=\"HTTPError\">"), std::string::npos) << mixed.out;
    // Two requests in the junit run, two in the ndjson run and three in the mixed one; the list is
    // not cleared between them.
    EXPECT_EQ(server.requests().size(), 7u);
}

// CI trusts the exit code: a failed test or a script that threw fails the
// run, in every report form, and --bail stops on them as on a bad status.
TEST_F(StatusServer, FailedTestsAndScriptErrorsFailTheRun) {
    // Gives each script its own request, named r0, r1 and so on. They all get a 200, so a failure
    // can come only from the script.
    const auto scripted = [&](const std::vector<std::string>& postscripts) {
        nlohmann::json requests = nlohmann::json::array();
        for (std::size_t i = 0; i < postscripts.size(); ++i) {
            requests.push_back({{"name", "r" + std::to_string(i)},
                                {"method", "GET"},
                                {"url", server.baseUrl() + "/status/200"},
                                {"postscript", postscripts[i]}});
        }
        return nlohmann::json{{"version", "1.0"}, {"requests", requests}}.dump();
    };
    const std::string failingTest = "lumo.test('is 201', () => lumo.expect(lumo.response.status).toBe(201))";
    const std::string throwing = "pm.test('x', () => {})";  // an API the sandbox does not have
    const std::string passing = "lumo.test('is 200', () => lumo.expect(lumo.response.status).toBe(200))";
    // The callback returns a promise that rejects, so the failure is seen only if the run looks at
    // how that promise ends.
    const std::string asyncRejecting = "lumo.test('async', async () => { throw new Error('late') })";

    const auto junit = cli({"--format", "junit"}, scripted({failingTest, throwing, passing}));
    EXPECT_EQ(junit.exitCode, 1) << junit.err;
    // Test cases are counted here, not requests: three requests give four. An expectation that
    // does not hold is a failure, a script that throws is an error.
    EXPECT_NE(junit.out.find("tests=\"4\" failures=\"1\" errors=\"1\""), std::string::npos) << junit.out;
    EXPECT_NE(junit.out.find("type=\"ScriptError\""), std::string::npos) << junit.out;

    const auto terminal = cli({}, scripted({throwing}));
    EXPECT_EQ(terminal.exitCode, 1);
    // Marked as failed although the status printed beside it is 200.
    EXPECT_NE(terminal.err.find(" \u2717 GET    r0 200 "), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("Script error: post-script error: "), std::string::npos) << terminal.err;

    const auto rejected = cli({"--format", "junit"}, scripted({asyncRejecting}));
    EXPECT_EQ(rejected.exitCode, 1) << rejected.err;
    EXPECT_NE(rejected.out.find("tests=\"1\" failures=\"1\""), std::string::npos) << rejected.out;
    // The message of the rejected error becomes the failure message in the report.
    EXPECT_NE(rejected.out.find("<failure message=\"late\""), std::string::npos) << rejected.out;

    EXPECT_EQ(cli({"--format", "ndjson"}, scripted({passing, passing})).exitCode, 0);
    for (const auto& first : {failingTest, throwing, asyncRejecting}) {
        const auto bailed = cli({"--format=ndjson", "--bail"}, scripted({first, passing}));
        EXPECT_EQ(bailed.exitCode, 1);
        EXPECT_EQ(jsonLines(bailed.out).size(), 2u) << first;  // one result and the summary
    }
}

}  // namespace

namespace {

// A body the run has no place for would go out empty: the run is refused, naming the request and
// the field, before any request is sent, from standard input and from a JSON directory alike.
TEST_F(StatusServer, ABodyOfAnUnknownShapeIsRefusedBeforeAnythingIsSent) {
    // Assembled as text so that the body reaches the program exactly as written, with the case of
    // its keys and its null fields.
    const auto post = [&](const std::string& body) {
        return R"({"name":"create","method":"POST","url":")" + server.baseUrl() + R"(/status/201","body":)" + body +
               "}";
    };
    // The last case is accepted: field names match in whatever case they are written, and an
    // unknown field that is null does not count.
    const struct {
        std::string body;
        std::string error;  // empty: the body goes out as given
    } cases[] = {
        {R"({"mode":"raw","raw":"hello"})",
         "Error: request[1]: 'body' has unknown field 'mode' (a body has 'type', 'content', 'contentType' and "
         "'filePath')\n"},
        {R"({"type":"raw","raw":"hello"})",
         "Error: request[1]: 'body' has unknown field 'raw' (a body has 'type', 'content', 'contentType' and "
         "'filePath')\n"},
        {R"({"type":"text","content":"hello"})", "Error: request[1]: invalid body type 'text'\n"},
        {R"({"TYPE":"raw","Content":"hello","raw":null})", ""},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        // A valid request comes first, so an empty list of received requests proves that the whole
        // payload was checked before sending began. The bad one is second, hence request[1],
        // counted from 0.
        const std::string input =
            R"({"requests":[)" + post(R"({"type":"raw","content":"first"})") + "," + post(c.body) + "]}";
        const auto r = cli({"--format", "ndjson"}, input);
        const auto received = server.requests();
        if (c.error.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            ASSERT_EQ(received.size(), 2u);
            EXPECT_EQ(received[1].body, "hello");
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << c.body;
        EXPECT_EQ(r.err, c.error) << c.body;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(received.empty()) << c.body;
    }

    server.clearRequests();
    tolvo::testkit::TempDir dir;
    dir.write("collection.json", "{}");
    // The directory repeats the setup with a valid file and a bad one. The error names b.json in
    // place of an index, and a.json must not be sent either.
    dir.write("a.json", post(R"({"type":"raw","content":"first"})"));
    dir.write("b.json", post(R"({"mode":"raw","raw":"hello"})"));
    const auto r = cli({"--format", "ndjson", dir.path().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "Error: failed to walk directory: error reading b.json: 'body' has unknown field 'mode' (a body has "
              "'type', 'content', 'contentType' and 'filePath')\n");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
