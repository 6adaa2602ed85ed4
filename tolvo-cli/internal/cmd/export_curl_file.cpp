/*
 * Turns a request YAML file into a curl command printed as JSON, or passes the arguments on to
 * convert::runExportCurl when there is no file to read. With a file, the enabled variables of the
 * --env file are collected first, and then used to resolve the URL, body, header values and
 * credentials before ExportCurl builds the text. A request or environment file that cannot be read
 * ends the command with 2.
 */
#include "common/json/ordered_json.h"
#include "internal/cmd/command_flags.h"
#include "internal/cmd/commands.h"
#include "internal/config/stored_auth.h"
#include "internal/convert/commands.h"
#include "internal/convert/curl_exporter.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/output/json_text.h"
#include "internal/template/template.h"

namespace tolvo::cli::cmd {

namespace {

convert::FlagSet exportCurlFlags() {
    convert::FlagSet flags("export-curl", convert::kExportCurlInput);
    flags.boolean("pretty", false, "Pretty-print with line continuation");
    flags.boolean("verbose", false, "Include -v flag");
    flags.boolean("timing", false, "Include timing output (-w)");
    flags.text("file", "", "Path to a request YAML file (alternative to stdin JSON)");
    flags.text("env", "", "Path to environment YAML for variable resolution (used with --file)");
    return flags;
}

}  // namespace

int runExportCurlCommand(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags = exportCurlFlags();
    // Parsing comes first because value("file") depends on it. When it stops on help or a bad
    // flag, nothing has been printed yet, so runExportCurl gets the untouched arguments and gives
    // the answer.
    if (parseQuietly(flags, args) || flags.value("file").empty()) return convert::runExportCurl(args, ctx);
    auto read = gitfs::ReadRequest(flags.value("file"));
    if (!read) {
        ctx.err << "Error reading request file: " << read.error() << "\n";
        return 2;
    }
    // Warnings go to err, which leaves out with nothing but the JSON document.
    for (const auto& w : read->warnings) ctx.err << "⚠ " << w << "\n";
    templating::Variables vars;
    if (!flags.value("env").empty()) {
        auto env = gitfs::ReadEnvironment(flags.value("env"));
        if (!env) {
            ctx.err << "Error reading environment file: " << env.error() << "\n";
            return 2;
        }
        for (const auto& v : env->Variables) {
            // A disabled variable is left out as if the file did not have it. Without --env the
            // map stays empty, yet the texts below still pass through Resolve.
            if (v.Enabled) vars[v.Key] = v.Value;
        }
    }
    const auto& r = read->request;
    convert::CurlExportRequest request;
    request.Method = r.Method.empty() ? "GET" : r.Method;
    request.URL = templating::Resolve(r.URL, vars);
    request.Body = templating::Resolve(r.BodyData, vars);
    request.BodyType = r.BodyType;
    request.BodyContentType = r.BodyContentType;
    for (const auto& h : r.Headers) {
        // Only the value is resolved; the header name is used as written.
        if (h.IsEnabled) request.Headers[h.Key] = templating::Resolve(h.Value, vars);
    }
    // The file's own credentials, as a run of it sends them (an inheriting file has none here).
    const std::string authType = config::runAuthType(r.AuthType);
    // For these three cases request.Auth stays unset, so the exporter is given no credentials at
    // all.
    if (!authType.empty() && authType != "none" && authType != "inherit") {
        const config::AuthConfig a = config::authFromSettings(authType, r.AuthConfigData);
        const auto v = [&](const std::string& text) { return templating::Resolve(text, vars); };
        // The credential texts may hold templates and go through v, while the place of the API key
        // is taken literally: an empty one becomes "header", and "query" stays "query".
        request.Auth = convert::CurlExportAuth{.Type = authType,
                                               .Token = v(a.token),
                                               .Username = v(a.username),
                                               .Password = v(a.password),
                                               .Header = {},
                                               .APIKeyName = v(a.key),
                                               .APIKeyValue = v(a.value),
                                               .APIKeyIn = a.in.empty() ? "header" : a.in};
    }
    // Filled by position: the order pretty, verbose, timing has to match the members of
    // CurlExportFlags, and a swap of two booleans would still compile.
    const convert::CurlExportFlags options{flags.isOn("pretty"), flags.isOn("verbose"), flags.isOn("timing")};
    ctx.out << jsonDocument(tolvo::common::OrderedJson{{"curl", convert::ExportCurl(request, &options).Curl}});
    return 0;
}

}  // namespace tolvo::cli::cmd
