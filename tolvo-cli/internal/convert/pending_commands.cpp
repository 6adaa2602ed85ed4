/*
 * Placeholders for three conversion commands: each one ignores its arguments, writes a line to
 * ctx.err saying it is not available yet, and returns 2.
 */
#include "internal/convert/commands.h"

namespace tolvo::cli::convert {

int runAnalyze(const std::vector<std::string>&, CommandContext& ctx) { ctx.err << "Error: analyze is not available yet\n"; return 2; }
int runExportTolvo(const std::vector<std::string>&, CommandContext& ctx) { ctx.err << "Error: export-tolvo is not available yet\n"; return 2; }
int runExportTolvoEnv(const std::vector<std::string>&, CommandContext& ctx) { ctx.err << "Error: export-tolvo-env is not available yet\n"; return 2; }

}  // namespace tolvo::cli::convert
