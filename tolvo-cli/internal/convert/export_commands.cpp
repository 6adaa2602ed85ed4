/*
 * Runs two export commands that read JSON from standard input and write one exchange file to
 * standard output. Both parse their flags first, then read the input, turn it into Intermediate
 * values, hand these to TolvoExporter and print the resulting Data with a newline. The workspace
 * command chooses between a single-collection file, into which environments are inserted
 * afterwards, and a workspace bundle that takes them directly. Nothing goes to ctx.out before the
 * file text is complete, so a run that fails leaves standard output empty and reports on ctx.err.
 */
#include "internal/convert/command_flags.h"
#include "internal/convert/commands.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/tolvo_exporter.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

namespace {

// Only the exact type "secret" marks a variable as secret. Any other text, the empty one included,
// becomes "default", so "Secret" with a capital gives Secret = false and Type "default".
IntermediateVariable exportedVariable(const std::string& key, const std::string& value, const std::string& type,
                                      bool enabled) {
    IntermediateVariable v;
    v.Key = key, v.Value = value, v.Enabled = enabled;
    v.Secret = type == "secret";
    v.Type = v.Secret ? "secret" : "default";
    return v;
}

// Both commands take their flags from here and optionsOf reads them back by the same names, so a
// flag renamed here must be renamed there too.
FlagSet exportFlags(const char* command, const char* input) {
    FlagSet flags(command, input);
    flags.boolean("pretty", true, "Pretty-print JSON output");
    flags.boolean("mask-secrets", false, "Mask sensitive values (tokens, passwords, API keys)");
    return flags;
}

ExportOptions optionsOf(const FlagSet& flags) {
    ExportOptions o;
    o.PrettyPrint = flags.isOn("pretty");
    o.MaskSecrets = flags.isOn("mask-secrets");
    return o;
}

// The single-collection file with the payload's environments added, their secrets masked as
// `options` say; every object's keys come out in ascending order.
Result<std::string> withEnvironments(const std::string& file, const std::vector<IntermediateEnvironment>& environments,
                                     const ExportOptions& options) {
    // The input is the exporter's finished text, so it has to be parsed back before a member can
    // be added. Anything but an object is refused, since it could not take the "environments" key.
    auto doc = parseJson(file);
    if (!doc) return fail(doc.error());
    if (!doc->is_object()) return fail("the exported file is not an object");
    Json list = Json::array();
    // Entries follow the payload's order. The assignment after the loop replaces an "environments"
    // member if the file already has one.
    for (const auto& env : environments)
        list.push_back({{"name", env.Name}, {"variables", TolvoExporter::convertVariables(env.Variables, options)}});
    (*doc)["environments"] = std::move(list);
    return readableJsonText(*doc, {.indent = options.PrettyPrint ? 2 : 0, .sortKeys = true});
}

}  // namespace

int runExportTolvo(const std::vector<std::string>& args, CommandContext& ctx) {
    FlagSet flags =
        exportFlags("export-tolvo",
                    "on standard input, the JSON payload of the workspace that the application's Export sends\n"
                    "    (the same payload as git-export's); the exchange file goes to standard output");
    // A returned code ends the command with that exit status; an empty result means carry on.
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const auto input = readStdinOrReport(ctx);
    if (!input) return 1;
    auto payload = parseGitExportPayload(*input);
    if (!payload) {
        ctx.err << "Error parsing payload: " << payload.error() << "\n";
        return 1;
    }
    // One non-empty list is enough. A payload with only environments goes on and ends up in the
    // workspace branch below, because its collection count is 0 and not 1.
    if (payload->Collections.empty() && payload->Environments.empty()) {
        ctx.err << "Error: no collections or environments in payload\n";
        return 1;
    }
    std::vector<IntermediateCollection> collections;
    for (const auto& c : payload->Collections) collections.push_back(flatPayloadToIntermediate(*payload, c));
    std::vector<IntermediateEnvironment> environments;
    for (const auto& e : payload->Environments) {
        // Only the name and the variables are carried over; the payload's ids stay behind.
        IntermediateEnvironment env;
        env.Name = e.Name;
        for (const auto& v : e.Variables) env.Variables.push_back(exportedVariable(v.Key, v.Value, v.Type, v.Enabled));
        environments.push_back(std::move(env));
    }
    const ExportOptions options = optionsOf(flags);
    const TolvoExporter exporter;
    std::string data;
    // Exactly one collection gives the single-collection form; none, or two and more, give a
    // bundle.
    if (collections.size() == 1) {
        auto file = exporter.Export(&collections.front(), &options);
        if (!file) {
            ctx.err << "Error exporting: " << file.error() << "\n";
            return 1;
        }
        data = std::move(file->Data);
        // Adding the environments is best effort. On failure data still holds the exporter's own
        // file, so the command prints a warning, writes the collection without environments and
        // returns 0.
        if (!payload->Environments.empty()) {
            auto injected = withEnvironments(data, environments, options);
            if (injected) {
                data = std::move(*injected);
            } else {
                ctx.err << "Warning: failed to inject environments into export: " << injected.error() << "\n";
            }
        }
    } else {
        // These pointers refer to elements of collections, which must not grow or move until
        // ExportWorkspace has returned.
        std::vector<const IntermediateCollection*> all;
        for (const auto& c : collections) all.push_back(&c);
        auto bundle = exporter.ExportWorkspace(all, environments, &options);
        if (!bundle) {
            ctx.err << "Error exporting workspace: " << bundle.error() << "\n";
            return 1;
        }
        data = std::move(bundle->Data);
    }
    ctx.out << data << "\n";
    return 0;
}

int runExportTolvoEnv(const std::vector<std::string>& args, CommandContext& ctx) {
    FlagSet flags = exportFlags("export-tolvo-env",
                                "one environment as JSON on standard input ({\"name\", \"variables\": [{\"key\", "
                                "\"value\", \"type\", \"enabled\"}]});\n"
                                "    the exchange file goes to standard output");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const auto input = readStdinOrReport(ctx);
    if (!input) return 1;
    IntermediateEnvironment env;
    // The decode helpers report trouble by throwing DecodeError, so this one block turns a failure
    // anywhere in the input, nested variables included, into a message and exit code 1.
    try {
        const Json doc = parseJsonOrThrow(*input);
        // A JSON null is exempt from the object check; the name test after the block still applies
        // to it.
        if (!doc.is_null()) requireObject(doc, "environment");
        env.Name = textOf(doc, "name");
        env.Description = textOf(doc, "description");
        if (const Json* list = listOf(doc, "variables")) {
            for (const auto& v : *list) {
                requireObject(v, "variable");
                env.Variables.push_back(
                    exportedVariable(textOf(v, "key"), textOf(v, "value"), textOf(v, "type"), boolOf(v, "enabled")));
            }
        }
    } catch (const DecodeError& e) {
        ctx.err << "Error parsing environment payload: " << e.what() << "\n";
        return 1;
    }
    // A name is required but variables are not: {"name": "dev", "variables": []} goes through with
    // an empty list.
    if (env.Name.empty()) {
        ctx.err << "Error: environment name is required\n";
        return 1;
    }
    const ExportOptions options = optionsOf(flags);
    auto file = TolvoExporter().ExportEnvironment(&env, &options);
    if (!file) {
        ctx.err << "Error exporting environment: " << file.error() << "\n";
        return 1;
    }
    ctx.out << file->Data << "\n";
    return 0;
}

}  // namespace tolvo::cli::convert
