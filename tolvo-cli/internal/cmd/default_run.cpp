#include <memory>
#include <mutex>
#include <ostream>
#include <variant>

#include "internal/cmd/dispatch.h"
#include "internal/cmd/signal_cancel.h"
#include "internal/cmd/usage.h"
#include "internal/cmd/var_flags.h"
#include "internal/config/directory_loader.h"
#include "internal/config/payload_reader.h"
#include "internal/config/version.h"
#include "internal/convert/command_flags.h"
#include "internal/logger/logger.h"
#include "internal/output/quote_text.h"
#include "internal/output/report_writers.h"
#include "internal/runner/runner.h"

namespace tolvo::cli::cmd {

namespace {

struct GlobalFlags {
    std::string format;
    bool version = false;
    std::string env;
    bool bail = false;
    std::string debug;
    VarFlags vars;
    std::vector<std::string> arguments;
};

convert::FlagSet globalFlagSet() {
    convert::FlagSet flags("tolvo-cli");
    flags.text("format", "terminal", "Output format: terminal, ndjson, junit, or json");
    flags.boolean("version", false, "Print version and exit");
    flags.text("env", "", "Environment name for selecting template");
    flags.boolean("bail", false, "Stop on first failure");
    flags.text("debug", "", "Log level: debug, info, warning, error (stderr + Loki)");
    flags.repeated("var", "Variable override in key=value format (repeatable)");
    return flags;
}

// The flags, or the exit code when parsing ended the process.
std::variant<GlobalFlags, int> parseGlobalFlags(const std::vector<std::string>& args, std::ostream& err) {
    convert::FlagSet flags = globalFlagSet();
    if (auto code = flags.parse(args, err)) return *code;
    GlobalFlags g;
    for (const auto& v : flags.values("var")) {
        if (auto problem = g.vars.Set(v)) {
            err << "invalid value " << tolvo::cli::quoted(v) << " for flag -var: " << *problem << "\n"
                << flags.flagList();
            return 2;
        }
    }
    g.format = flags.value("format");
    g.version = flags.isOn("version");
    g.env = flags.value("env");
    g.bail = flags.isOn("bail");
    g.debug = flags.value("debug");
    g.arguments = flags.arguments();
    return g;
}

// Writes each finished request and the end of the run in the chosen format.
class RunReport {
public:
    RunReport(std::string format, convert::CommandContext& ctx)
        : format_(std::move(format)), ctx_(ctx), terminal_(ctx.err), ndjson_(ctx.out) {}

    void result(const runner::RequestResult& r) {
        std::lock_guard lock(mu_);
        if (writesNdjson()) ndjson_.Write(r), ctx_.out.flush();
        if (format_ != "ndjson") terminal_.WriteResult(r);
    }

    void end(const runner::RunOutcome& outcome) {
        if (writesNdjson()) ndjson_.Write(outcome.summary), ctx_.out.flush();
        if (format_ != "ndjson") terminal_.WriteSummary(outcome.summary);
        if (format_ == "json") {
            if (auto e = JSONWriter{}.WriteResults(ctx_.out, outcome.results, outcome.summary)) {
                ctx_.err << "Error writing JSON: " << *e << "\n";
            }
        } else if (format_ == "junit") {
            if (auto e = JUnitWriter{}.WriteResults(ctx_.out, outcome.results, outcome.summary)) {
                ctx_.err << "Error writing JUnit XML: " << *e << "\n";
            }
        }
        ctx_.out.flush();
    }

private:
    bool writesNdjson() const { return format_ != "terminal" && format_ != "json" && format_ != "junit"; }

    std::string format_;
    convert::CommandContext& ctx_;
    TerminalWriter terminal_;
    NDJSONWriter ndjson_;
    std::mutex mu_;
};

config::PayloadResult loadInput(const GlobalFlags& flags, convert::CommandContext& ctx, logger::Logger& log) {
    if (!flags.arguments.empty()) {
        return config::LoadFromDirectoryWithLogger(flags.arguments.front(), flags.env, flags.vars.values(), log);
    }
    return config::ParseStdinWithLogger(ctx.in, log);
}

int runPayload(config::InputPayload payload, const GlobalFlags& flags, convert::CommandContext& ctx,
               const std::shared_ptr<logger::Logger>& log) {
    runner::Runner r;
    r.Payload = std::move(payload);
    r.Stderr = &ctx.err;
    r.Bail = flags.bail;
    r.Logger = log;
    RunReport report(flags.format, ctx);
    runner::RunContext runContext;
    runner::RunOutcome outcome;
    {
        SignalCancel cancelOnSignal(runContext);
        outcome = r.Run(runContext, [&](const runner::RequestResult& result) { report.result(result); });
    }
    report.end(outcome);
    return outcome.exitCode;
}

}  // namespace

int defaultRun(const std::vector<std::string>& args, convert::CommandContext& ctx, bool inputInteractive) {
    auto parsed = parseGlobalFlags(args, ctx.err);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    const GlobalFlags& flags = std::get<GlobalFlags>(parsed);
    if (flags.version) {
        ctx.out << "tolvo-cli " << kVersion << "\n";
        return 0;
    }
    if (flags.arguments.empty() && inputInteractive) {
        ctx.err << usageText(kVersion);
        return 0;
    }
    const auto log = logger::setupLogger(flags.debug, kVersion, ctx.err);
    struct CloseLog {
        logger::Logger& log;
        ~CloseLog() { log.Close(); }
    } closeLog{*log};
    auto input = loadInput(flags, ctx, *log);
    if (const auto* error = std::get_if<std::string>(&input)) {
        ctx.err << "Error: " << *error << "\n";
        return 2;
    }
    return runPayload(std::move(std::get<config::InputPayload>(input)), flags, ctx, log);
}

}  // namespace tolvo::cli::cmd
