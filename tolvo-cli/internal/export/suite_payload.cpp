/*
 * Turns the JSON of an export request into an ExportPayload. The document is read twice:
 * config::ReadPayloadDocument takes the run part from it, and readExportKeys then fills in the
 * keys that only an export has. The helpers below report bad input by throwing, and
 * ParseExportPayload turns that into a failed Result, so a half-filled payload does not reach the
 * caller. Request defaults are applied last.
 */
#include "internal/export/suite_payload.h"

#include "common/json/bounded_json.h"
#include "internal/config/payload_reader.h"
#include "internal/convert/json_input.h"

namespace tolvo::cli::exporter {

namespace {

// Keeps "no id" apart from an id of 0: a missing key and an explicit null both give nullopt, while
// a number goes through intOf.
std::optional<std::int64_t> optionalInt(const convert::Json& o, const char* key) {
    const convert::Json* v = convert::member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    return convert::intOf(o, key);
}

// The two parent ids go through optionalInt because a preset may lack either; the other fields are
// plain values.
convert::RunnerPresetExport readRunnerPreset(const convert::Json& o) {
    convert::requireObject(o, "runnerPreset");
    convert::RunnerPresetExport p;
    p.ID = convert::intOf(o, "id");
    p.Name = convert::textOf(o, "name");
    p.Description = convert::textOf(o, "description");
    p.CollectionId = optionalInt(o, "collectionId");
    p.FolderId = optionalInt(o, "folderId");
    p.ExecutionMode = convert::textOf(o, "executionMode");
    p.DelayBetweenRequests = convert::realOf(o, "delayBetweenRequests");
    p.ParallelLimit = convert::intOf(o, "parallelLimit");
    p.IsDefault = convert::boolOf(o, "isDefault");
    p.SelectedRequestIds = convert::intListOf(o, "selectedRequestIds");
    p.RequestOrder = convert::intListOf(o, "requestOrder");
    p.SortOrder = convert::realOf(o, "sortOrder");
    p.Version = convert::intOf(o, "version");
    return p;
}

// The parameter named what is the key the list came from; it is passed to the checks for the list
// and for its rows.
std::vector<convert::VariableExport> variableList(const convert::Json& list, const char* what) {
    convert::requireList(list, what);
    std::vector<convert::VariableExport> out;
    for (const auto& v : list) {
        convert::requireObject(v, what);
        const convert::Json* enabled = convert::member(v, "enabled");
        const convert::Json* order = convert::member(v, "order");
        // A row without order takes its position, since out.size() is read before the row is
        // added: the third row gets 2. A row without enabled counts as enabled.
        out.push_back({convert::textOf(v, "id"), convert::textOf(v, "key"), convert::textOf(v, "value"),
                       order ? convert::realOf(v, "order") : static_cast<double>(out.size()),
                       !enabled || convert::boolOf(v, "enabled"), convert::boolOf(v, "isSecret")});
    }
    return out;
}

// The export's own keys, next to those of the run payload.
void readExportKeys(const convert::Json& doc, ExportPayload& out) {
    // An absent preset leaves the defaults of PresetMetadata in place.
    if (const convert::Json* preset = convert::objectOf(doc, "preset")) {
        out.preset.name = convert::textOf(*preset, "name");
        out.preset.executionMode = convert::textOf(*preset, "executionMode");
        out.preset.delayBetweenRequests = convert::realOf(*preset, "delayBetweenRequests");
        out.preset.parallelLimit = convert::intOf(*preset, "parallelLimit");
    }
    out.collectionName = convert::textOf(doc, "collectionName");
    out.collectionId = convert::intOf(doc, "collectionId");
    if (const convert::Json* names = convert::objectOf(doc, "folderNames")) {
        // The ids are object keys and so arrive as text, which is also how requests and folder
        // scripts name their folder.
        for (const auto& [id, name] : names->items()) out.folderNames[id] = convert::requireText(name, "folderNames");
    }
    if (const convert::Json* preset = convert::objectOf(doc, "runnerPreset"))
        out.runnerPreset = readRunnerPreset(*preset);
    // Environments are read only when the value is a list; anything else leaves the vector empty.
    // The variables of an environment are treated the same way.
    if (const convert::Json* list = convert::member(doc, "environments"); list && list->is_array()) {
        for (const auto& e : *list) {
            convert::requireObject(e, "environments");
            convert::EnvironmentExport env{convert::intOf(e, "id"), convert::textOf(e, "name"), {}};
            if (const convert::Json* vars = convert::member(e, "variables"); vars && vars->is_array()) {
                for (const auto& v : *vars) {
                    convert::requireObject(v, "variables");
                    const convert::Json* enabled = convert::member(v, "enabled");
                    // An empty type becomes "default". Here an explicit null for enabled counts as
                    // enabled, just like a missing key.
                    env.Variables.push_back(
                        {convert::intOf(v, "id"), convert::textOf(v, "key"), convert::textOf(v, "value"),
                         convert::textOf(v, "type").empty() ? "default" : convert::textOf(v, "type"),
                         !enabled || enabled->is_null() || convert::boolOf(v, "enabled")});
                }
            }
            out.environments.push_back(std::move(env));
        }
    }
    out.activeEnvironment = convert::textOf(doc, "activeEnvironment");
    // The optional is set only when the key is present, so an empty list, meaning a collection
    // without variables, stays distinct from no list at all.
    if (const convert::Json* list = convert::member(doc, "collectionVariables"))
        out.collectionVariables = variableList(*list, "collectionVariables");
    if (const convert::Json* secret = convert::objectOf(doc, "secretVariables")) {
        // Both groups have the same shape, so one loop reads them, each paired with the map it
        // fills. Either may be absent.
        for (const auto& [key, target] :
             {std::pair{"folders", &out.folderSecretVariables}, std::pair{"requests", &out.requestSecretVariables}}) {
            const convert::Json* byId = convert::objectOf(*secret, key);
            if (!byId) continue;
            for (const auto& [id, keys] : byId->items()) {
                convert::requireList(keys, "secretVariables");
                // The map entry is made by the first insert, so an id with an empty list gets
                // none. Repeated keys collapse in the set.
                for (const auto& k : keys) (*target)[id].insert(convert::requireText(k, "secretVariables"));
            }
        }
    }
}

}  // namespace

// Both config readers return a variant that holds either an error text or the value, so the text
// is tested for before std::get takes the value.
convert::Result<ExportPayload> ParseExportPayload(std::istream& in) {
    auto doc = config::DecodeOneDocument(in, kMaxExportPayload);
    if (auto* error = std::get_if<std::string>(&doc)) return convert::fail("failed to parse export JSON: " + *error);
    const nlohmann::json& json = std::get<nlohmann::json>(doc);
    auto run = config::ReadPayloadDocument(json);
    if (auto* error = std::get_if<std::string>(&run)) return convert::fail("failed to parse export JSON: " + *error);
    ExportPayload out;
    out.run = std::move(std::get<config::InputPayload>(run));
    try {
        // The readers above work on convert::Json, so the document is written out and parsed again
        // as that type. This stays inside the try block because dump throws on text that is not
        // valid UTF-8, as the readers do on unsuitable values.
        readExportKeys(common::parseJson<convert::Json>(json.dump()), out);
    } catch (const std::exception& e) {
        return convert::fail(std::string("failed to parse export JSON: ") + e.what());
    }
    // Checked before the defaults are applied, so a payload without requests is turned down even
    // when its other keys are well formed.
    if (out.run.requests.empty()) return convert::fail("export payload must contain at least one request");
    config::ApplyDefaults(out.run);
    return out;
}

}  // namespace tolvo::cli::exporter
