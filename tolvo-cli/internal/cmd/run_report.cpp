/*
 * Runs a payload and reports it while it is under way. The runner calls back with each finished
 * request, RunReport passes it to the writers that the format calls for, and the summary follows
 * once the run has returned. NDJSON, JSON and JUnit output goes to ctx.out, whereas terminal
 * blocks, progress lines and messages go to ctx.err, so redirected output stays parseable.
 */
#include "internal/cmd/run_report.h"

#include <atomic>
#include <mutex>

#include "internal/cmd/signal_cancel.h"
#include "internal/config/version.h"
#include "internal/output/report_writers.h"
#include "internal/runner/runner.h"

namespace tolvo::cli::cmd {

namespace {

// Writes each finished request and the end of the run in the chosen format.
class RunReport {
public:
    RunReport(std::string format, convert::CommandContext& ctx, DocumentProgress progress, int total)
        : format_(std::move(format)),
          ctx_(ctx),
          progress_(progress),
          total_(total),
          terminal_(ctx.err, ctx.errorColours()),
          progressWriter_(ctx.err),
          ndjson_(ctx.out) {}

    // The lock guards done_ and the writers, which concurrent callbacks would otherwise share.
    // With json and ProgressLines, the third of five results is stored in json_, counted as 3 of 5
    // and leaves early; with TerminalBlocks it is stored and then shown as a terminal block.
    void result(const runner::RequestResult& r) {
        std::lock_guard lock(mu_);
        if (format_ == "junit") junit_.Add(r);
        if (format_ == "json") json_.Add(r);
        if (isDocument() && progress_ == DocumentProgress::ProgressLines) {
            progressWriter_.WriteRequestProgress(++done_, total_, r);
            return;
        }
        // The comma puts the flush under the same condition as the write, so a reader on a pipe
        // gets the line without waiting for the run to finish.
        if (writesNdjson()) ndjson_.Write(r), ctx_.out.flush();
        if (format_ != "ndjson") terminal_.WriteResult(r);
    }

    // Takes no lock, so it must be called after Run has returned. JSON and JUnit are written here
    // because they need the summary; a failed write is reported but leaves the exit code alone.
    void end(const runner::RunOutcome& outcome) {
        if (writesNdjson()) ndjson_.Write(outcome.summary), ctx_.out.flush();
        if (isDocument() && progress_ == DocumentProgress::ProgressLines)
            progressWriter_.WriteSummary(outcome.summary);
        else if (format_ != "ndjson")
            terminal_.WriteSummary(outcome.summary);
        if (format_ == "json") {
            if (auto e = json_.Write(ctx_.out, outcome.summary)) {
                ctx_.err << "Error writing JSON: " << *e << "\n";
            }
        } else if (format_ == "junit") {
            if (auto e = junit_.Write(ctx_.out, outcome.summary)) {
                ctx_.err << "Error writing JUnit XML: " << *e << "\n";
            }
        }
        ctx_.out.flush();
    }

private:
    bool isDocument() const { return format_ == "json" || format_ == "junit"; }
    // Matches by exclusion: any name besides terminal, json and junit counts.
    bool writesNdjson() const { return format_ != "terminal" && !isDocument(); }

    std::string format_;
    convert::CommandContext& ctx_;
    DocumentProgress progress_;
    int total_;
    int done_ = 0;
    TerminalWriter terminal_;
    ProgressWriter progressWriter_;
    NDJSONWriter ndjson_;
    JSONWriter json_;
    JUnitWriter junit_;
    std::mutex mu_;
};

}  // namespace

int runAndReport(config::InputPayload payload, const std::string& format, bool bail, convert::CommandContext& ctx,
                 const std::shared_ptr<logger::Logger>& log, DocumentProgress progress, runner::VariableHelp help) {
    // Must be read before the payload is moved into the runner.
    const int total = static_cast<int>(payload.requestCount());
    runner::Runner r;
    r.Payload = std::move(payload);
    r.Stderr = &ctx.err;
    r.Bail = bail;
    r.Logger = log;
    r.Settings.variableHelp = help;
    RunReport report(format, ctx, progress, total);
    // Every report takes each result as it comes; the documents keep theirs aside.
    r.KeepResults = false;
    // Declared before cancelOnSignal and so destroyed after it: the watcher thread is joined while
    // the context it cancels still exists.
    runner::RunContext runContext;
    // A first signal stops the run and its report is still written; a second ends the process.
    SignalCancel cancelOnSignal(runContext);
    const runner::RunOutcome outcome =
        r.Run(runContext, [&](const runner::RequestResult& result) { report.result(result); });
    report.end(outcome);
    if (outcome.cancelled) {
        ctx.err << "Run cancelled: the request under way was stopped";
        // With notRun at 1 this adds "; 1 request did not run"; with 0 the sentence simply ends.
        if (outcome.notRun > 0)
            ctx.err << "; " << outcome.notRun << (outcome.notRun == 1 ? " request" : " requests") << " did not run";
        ctx.err << ".\n";
        ctx.err.flush();
    }
    return outcome.exitCode;
}

CommandLogger::CommandLogger(const std::string& debugFlag, convert::CommandContext& ctx)
    : log_(logger::setupLogger(debugFlag, kVersion, ctx.err, {}, ctx.errorColours())) {}

// Closes the logger itself, whatever other shared pointers to it remain, so nobody should log
// through a kept copy afterwards.
CommandLogger::~CommandLogger() {
    log_->Close();
}

}  // namespace tolvo::cli::cmd
