/*
 * Turns workspace text of several kinds into one git export payload. Exchange files are parsed,
 * written out as an entity stream and read back; entity streams are assembled into a payload
 * document; other text goes to the payload parser as it stands. The first two routes meet in
 * payloadOfEntities, which ends in that same parser, so its checks apply to every payload
 * returned. The kind query repeats the same tests in the same order without converting, so a
 * change to the tests has to be made in both places.
 */
#include "internal/convert/git_export_input.h"

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "internal/convert/entity_stream.h"
#include "internal/convert/format_detector.h"
#include "internal/convert/json_input.h"
#include "internal/convert/tolvo_parser.h"

namespace tolvo::cli::convert {

namespace {

// "warning" and "summary" carry no workspace data but are listed so that a stream containing them
// is still recognised; payloadOfEntities drops them later.
bool isEntityType(const std::string& type) {
    for (const char* known : {"collection", "folder", "request", "environment", "runner_preset", "warning", "summary"})
        if (type == known) return true;
    return false;
}

// The lines of an entity stream, each an object with a known "type"; nothing when the text is
// not one (then it is read as a payload, whose error names what is wrong).
std::optional<std::vector<Json>> entityLines(std::string_view data) {
    std::vector<Json> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        // At a last line without a newline, find gives npos, which min turns into the text's
        // length; start then becomes length + 1 and ends the loop.
        const std::size_t end = std::min(data.find('\n', start), data.size());
        const std::string_view line = data.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        auto doc = parseJson(line);
        // One line that does not parse, is not an object or has another type rejects the whole
        // text, not just that line.
        if (!doc || !doc->is_object()) return std::nullopt;
        const auto type = doc->find("type");
        if (type == doc->end() || !type->is_string() || !isEntityType(type->get<std::string>())) return std::nullopt;
        lines.push_back(std::move(*doc));
    }
    if (lines.empty()) return std::nullopt;
    return lines;
}

// A variable row of the stream ({"key", "value", "type", "enabled", "order"}) as the payload
// holds it: a secret is one by its "isSecret".
Json payloadVariables(const Json& data) {
    Json out = Json::array();
    if (const Json* list = listOf(data, "variables")) {
        for (const auto& v : *list) {
            requireObject(v, "variable");
            Json row = v;
            row["isSecret"] = textOf(v, "type") == "secret";
            out.push_back(std::move(row));
        }
    }
    return out;
}

// The stream names only the nearest parent of a folder or a request; the payload names the
// collection too.
class Parents {
public:
    void folder(std::int64_t id, const Json& data) {
        if (const Json* c = member(data, "parentCollectionId"))
            collectionOf_[id] = requireInt(*c, "parentCollectionId");
        if (const Json* f = member(data, "parentFolderId")) parentOf_[id] = requireInt(*f, "parentFolderId");
    }
    // Climbs the parent links until a folder with a known collection turns up: if 3 lies in 2, 2
    // in 1 and 1 in collection 9, asking for 3 gives 9. A chain of n links visits at most n + 1
    // different folders, so the hop limit is reached only when the links form a loop.
    std::optional<std::int64_t> collectionOfFolder(std::int64_t id) const {
        for (std::size_t hops = 0; hops <= parentOf_.size() + 1; ++hops) {
            if (const auto it = collectionOf_.find(id); it != collectionOf_.end()) return it->second;
            const auto up = parentOf_.find(id);
            if (up == parentOf_.end()) return std::nullopt;
            id = up->second;
        }
        return std::nullopt;  // folders that name each other as parents
    }

private:
    std::map<std::int64_t, std::int64_t> collectionOf_, parentOf_;
};

std::int64_t entityId(const Json& line) {
    const Json* id = member(line, "id");
    if (!id) throw DecodeError("an entity line has no \"id\"");
    return requireInt(*id, "id");
}

Result<GitExportPayload> payloadOfEntities(const std::vector<Json>& lines) {
    Json doc = {{"version", "1.0"}};
    Json collections = Json::array(), folders = Json::array(), requests = Json::array(), environments = Json::array(),
         presets = Json::array();
    try {
        Parents parents;
        // Folder links are gathered from all lines first, since a request or a folder may come
        // before the folder that holds it; the second pass can then resolve parents whatever the
        // order of the lines.
        for (const auto& line : lines)
            if (textOf(line, "type") == "folder")
                if (const Json* data = objectOf(line, "data")) parents.folder(entityId(line), *data);
        for (const auto& line : lines) {
            const std::string type = textOf(line, "type");
            const Json* given = objectOf(line, "data");
            if (!given) continue;
            Json data = *given;
            // Warning and summary lines need no id; 0 is a filler, as no branch below stores their
            // data. For the others the id of the line replaces any "id" inside data.
            const std::int64_t id = type == "warning" || type == "summary" ? 0 : entityId(line);
            data["id"] = id;
            if (type == "collection") {
                data["variables"] = payloadVariables(*given);
                collections.push_back(std::move(data));
            } else if (type == "folder") {
                data["variables"] = payloadVariables(*given);
                if (!member(data, "parentCollectionId"))
                    if (auto c = parents.collectionOfFolder(id)) data["parentCollectionId"] = *c;
                folders.push_back(std::move(data));
            } else if (type == "request") {
                data["variables"] = payloadVariables(*given);
                if (const Json* c = member(*given, "parentCollectionId")) data["collectionId"] = *c;
                if (const Json* f = member(*given, "parentFolderId")) {
                    data["folderId"] = *f;
                    // The folder's collection, when it can be found, overrides a
                    // parentCollectionId given on the request itself.
                    if (auto c = parents.collectionOfFolder(requireInt(*f, "parentFolderId")))
                        data["collectionId"] = *c;
                }
                // The request's own settings stand beside its other fields in the payload.
                if (const Json* settings = objectOf(*given, "settings"))
                    for (auto it = settings->begin(); it != settings->end(); ++it) data[it.key()] = it.value();
                // By now each key of settings sits beside the request's fields, replacing a field
                // of the same name, so the nested object can go.
                data.erase("settings");
                requests.push_back(std::move(data));
            } else if (type == "environment") {
                environments.push_back(std::move(data));
            } else if (type == "runner_preset") {
                presets.push_back(std::move(data));
            }
        }
    } catch (const DecodeError& e) {
        return fail(std::string("read entity stream: ") + e.what());
    }
    doc["collections"] = std::move(collections);
    doc["folders"] = std::move(folders);
    doc["requests"] = std::move(requests);
    doc["environments"] = std::move(environments);
    doc["runnerPresets"] = std::move(presets);
    // Going through text and the payload parser puts a stream under the same checks as a payload
    // that was given directly.
    auto payload = parseGitExportPayload(compactJson(doc));
    if (!payload) return fail("read entity stream: " + payload.error());
    return payload;
}

// An exchange file as convert reads it, then as its entity stream.
std::optional<Result<GitExportPayload>> exchangeFilePayload(std::string_view data, const Json& doc) {
    // The empty failure is a placeholder that both reading branches overwrite. Returning nothing
    // means "not an exchange file", while a failed Result inside the optional means that it is one
    // but could not be converted.
    Result<ParseResult> read = fail("");
    if (FormatDetector::isTolvoEnvironment(doc))
        read = TolvoEnvParser().Parse(data);
    else if (FormatDetector::isTolvoCollection(doc) || FormatDetector::isTolvoWorkspace(doc))
        read = TolvoParser().ParseDocument(data, doc);
    else
        return std::nullopt;
    if (!read) return fail(read.error());
    // The ids it keeps none of are drawn as convert draws them from the same file: the directory
    // is the one its stream writes, and an unchanged file writes an unchanged directory.
    std::ostringstream stream;
    if (auto e = ToNDJSON(&*read, stream, idsDerivedFrom(data))) return fail("convert exchange file: " + *e);
    auto lines = entityLines(stream.str());
    if (!lines) return fail("convert exchange file: no entities");
    return payloadOfEntities(*lines);
}

}  // namespace

std::optional<std::string> workspaceInputKind(std::string_view data) {
    auto doc = parseJson(data);
    if (doc && doc->is_object()) {
        if (FormatDetector::isTolvoEnvironment(*doc) || FormatDetector::isTolvoCollection(*doc) ||
            FormatDetector::isTolvoWorkspace(*doc))
            return "an exchange file";
        if (const auto type = doc->find("type");
            type != doc->end() && type->is_string() && isEntityType(type->get<std::string>()))
            return "an entity stream";
    } else if (!doc && entityLines(data)) {
        // A stream of one line parses as a single JSON object and is known by its type above. Two
        // or more lines do not form one document, so the text is tried line by line only after
        // parsing it whole has failed.
        return "an entity stream";
    }
    return std::nullopt;
}

Result<GitExportPayload> readGitExportInput(std::string_view data) {
    auto doc = parseJson(data);
    if (doc && doc->is_object()) {
        // An exchange file that fails to convert ends here with its own error and is not tried as
        // a payload.
        if (auto exchange = exchangeFilePayload(data, *doc)) return std::move(*exchange);
        if (const auto type = doc->find("type");
            type != doc->end() && type->is_string() && isEntityType(type->get<std::string>()))
            return payloadOfEntities({*doc});
    } else if (!doc) {
        if (auto lines = entityLines(data)) return payloadOfEntities(*lines);
    }
    return parseGitExportPayload(data);
}

}  // namespace tolvo::cli::convert
