#pragma once

#include <memory>
#include <string>

#include "internal/config/run_payload.h"
#include "internal/convert/command_io.h"
#include "internal/logger/logger.h"
#include "internal/runner/runner.h"

namespace tolvo::cli::cmd {

// How finished requests are shown while a run goes on: the default run shows
// terminal blocks for the document formats, the preset run "[tolvo]"
// progress lines.
enum class DocumentProgress { TerminalBlocks, ProgressLines };

// Runs the payload with cancellation on SIGINT/SIGTERM and writes the report
// of `format`; returns the runner's exit code.
int runAndReport(config::InputPayload payload, const std::string& format, bool bail, convert::CommandContext& ctx,
                 const std::shared_ptr<logger::Logger>& log, DocumentProgress progress, runner::VariableHelp help);

// The logger set up from --debug and closed (remote entries flushed) when it goes away.
class CommandLogger {
public:
    CommandLogger(const std::string& debugFlag, convert::CommandContext& ctx);
    ~CommandLogger();
    CommandLogger(const CommandLogger&) = delete;
    CommandLogger& operator=(const CommandLogger&) = delete;
    const std::shared_ptr<logger::Logger>& get() const { return log_; }

private:
    std::shared_ptr<logger::Logger> log_;
};

}  // namespace tolvo::cli::cmd
