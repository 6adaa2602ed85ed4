// import_collection: material an agent holds as text, converted by tolvo-cli and written into
// the workspace by the import processor the import dialog uses.
#include "services/mcp_tools/import_tool.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/cli/tolvo_cli.h"
#include "core/logging/app_logger.h"
#include "core/mcp/mcp_protocol.h"
#include "repository/collections/collection_repository.h"
#include "repository/common/entity_ids.h"
#include "services/import/existing_entity_index.h"
#include "services/import/git_import_processor.h"
#include "services/mcp_tools/workspace_ui.h"

namespace tolvo::mcp {
namespace {

namespace fs = std::filesystem;
// 50 * 1024 * 1024 bytes. The handler refuses only content larger than this, so exactly 52428800
// bytes still passes.
constexpr std::size_t kMaxBytes = 52428800;
// Counted in UTF-16 code units, not bytes. The ellipsis that previewOf adds after a cut comes on
// top of it.
constexpr std::size_t kPreviewUnits = 100;

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "ImportCollectionTool");
    return log;
}

// A fixed ASCII set, independent of the locale. Unlike std::isspace it takes a plain char, so the
// negative values of UTF-8 bytes need no cast.
bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The content read once: its format and the name its "info" gives it.
struct Inspected {
    // One of "postman", "openapi", "insomnia" or "curl"; empty when nothing matched.
    std::string format;
    std::string infoName;
};

// Tells the format from the first characters or the top-level keys. A curl command is recognised
// by "curl" in any letter case followed by a space, after leading blanks; everything else must
// parse to a JSON object or the result stays empty. For example {"info":{"name":"Shop"},"item":[]}
// gives "postman" and "Shop".
Inspected inspect(const std::string& content) {
    std::size_t start = 0;
    while (start < content.size() && isBlankChar(content[start])) ++start;
    if (common::asciiLower(content.substr(start, 5)) == "curl ") return {.format = "curl", .infoName = {}};
    // Only the names read below are built (the items of "item" stay empty objects): a collection
    // of any size and width is read in one pass.
    const auto json =
        common::parseJsonKeeping<Json>(std::string_view(content).substr(start), [](int depth, const std::string& key) {
            // This filter and the checks below belong together: a key that is not kept here is not
            // there to be tested later.
            if (depth == 1)
                return key == "info" || key == "item" || key == "openapi" || key == "swagger" || key == "_type";
            return depth == 2 && (key == "name" || key == "title");
        });
    if (!json.is_object()) return {};
    Inspected out;
    // A key whose value is null counts as absent, so {"info":null,"item":[]} is not taken for
    // Postman.
    const auto present = [&](const char* key) { return json.contains(key) && !json[key].is_null(); };
    // OpenAPI documents have an "info" too, so "info" alone decides nothing; it takes "item"
    // beside it to make a Postman collection.
    if (present("info") && present("item")) {
        out.format = "postman";
    } else if (present("openapi") || present("swagger")) {
        out.format = "openapi";
    } else if (json.contains("_type") && json["_type"] == "export") {
        out.format = "insomnia";
    }
    // Read whatever the format, so a name can be found even when the format stays empty.
    if (json.contains("info") && json["info"].is_object()) {
        const auto& info = json["info"];
        // "title" is consulted only when "name" is missing or null; a "name" that is a number
        // still wins and then yields no infoName. The Json() branch makes the whole conditional a
        // temporary, which the const reference keeps alive.
        const auto& pick = info.contains("name") && !info["name"].is_null() ? info["name"]
                           : info.contains("title")                         ? info["title"]
                                                                            : Json();
        if (pick.is_string()) out.infoName = pick.get<std::string>();
    }
    return out;
}

// Fallback for content that names itself nowhere or whose name is unusable as a file name.
std::string defaultName(const std::string& format) {
    if (format == "postman") return "collection.postman_collection.json";
    if (format == "openapi") return "api.openapi.json";
    if (format == "insomnia") return "collection.insomnia.json";
    if (format == "curl") return "curl_import.txt";
    return "import.json";
}

// A given name wins over one derived from the content, and both go through the same trimming.
// Example: a Postman collection called "Users/Admin" becomes "Users/Admin.postman_collection.json"
// and then "Admin.postman_collection.json".
std::string fileNameOf(const Inspected& seen, const std::optional<std::string>& given) {
    auto name = given;
    if (!name) {
        // Any format other than "openapi", the empty one included, gets the Postman suffix when
        // there is an infoName.
        name = seen.infoName.empty()
                   ? defaultName(seen.format)
                   : seen.infoName + (seen.format == "openapi" ? ".openapi.json" : ".postman_collection.json");
    }
    // Only the last component: a derived name is the content's own text too.
    const auto slash = name->find_last_of("/\\");
    auto last = slash == std::string::npos ? *name : name->substr(slash + 1);
    // Reached by a given name such as "", "dir/" or "..", which would point at the folder itself
    // or its parent instead of a file in it.
    if (last.empty() || last == "." || last == "..") return defaultName(seen.format);
    return last;
}

// For JSON content the preview is the collection's own name, possibly empty. A curl command is
// shown itself, with each run of blanks folded to one space and shortened if needed.
std::string previewOf(const std::string& content, const Inspected& seen) {
    if (seen.format != "curl") return seen.infoName;
    std::string out;
    bool blank = false;
    for (char c : content) {
        if (isBlankChar(c)) {
            blank = true;
            continue;
        }
        // The space is written only when another character follows, so leading and trailing blanks
        // vanish: "  curl  -X\n GET " becomes "curl -X GET".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    if (tool::utf16Length(out) <= kPreviewUnits) return out;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < out.size()) {
        const auto c = static_cast<unsigned char>(out[i]);
        // The lead byte gives the length of the UTF-8 sequence, so the cut falls between
        // characters and not inside one.
        const std::size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Four-byte sequences are a surrogate pair in UTF-16 and cost two units. After 99 ASCII
        // characters an emoji would make 101, so the loop stops and the cut is at byte 99.
        const std::size_t weight = width == 4 ? 2 : 1;
        if (units + weight > kPreviewUnits) break;
        units += weight;
        i += width;
    }
    return out.substr(0, i) + "\xE2\x80\xA6";
}

// Describes an import without errors; the caller deals with r.errors before it gets here.
// "warnings" and each warning's "entity" are left out when empty instead of being sent as blanks.
Json successJson(const ImportResult& r) {
    Json out = Json::object();
    out["success"] = true;
    Json stats = Json::object();
    stats["collections"] = r.collections;
    stats["folders"] = r.folders;
    stats["requests"] = r.requests;
    stats["environments"] = r.environments;
    stats["variables"] = r.variables;
    stats["variablesDeleted"] = r.variablesDeleted;
    out["stats"] = std::move(stats);
    if (!r.warnings.empty()) {
        Json warnings = Json::array();
        for (const auto& w : r.warnings) {
            Json entry = Json::object();
            entry["type"] = w.type;
            entry["message"] = w.message;
            if (!w.entity.empty()) entry["entity"] = w.entity;
            warnings.push_back(std::move(entry));
        }
        out["warnings"] = std::move(warnings);
    }
    return out;
}

struct Prepared {
    fs::path folder;
    ExistingEntityIndex index;
};

}  // namespace

namespace import_text {

// Like the two functions below, this inspects the content anew on each call. The tool's handler
// inspects once and hands the result on instead.
std::string detectedFormat(const std::string& content) {
    return inspect(content).format;
}

std::string fileName(const std::string& content, const std::optional<std::string>& given) {
    return fileNameOf(inspect(content), given);
}

std::string preview(const std::string& content) {
    return previewOf(content, inspect(content));
}

// Steps of 1024 with one decimal above bytes: 1023 gives "1023 B", 1536 gives "1.5 KB", 52428800
// gives "50.0 MB".
std::string sizeText(std::size_t n) {
    if (n < 1024) return std::to_string(n) + " B";
    char buffer[32];
    if (n >= 1048576) {
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(n) / 1048576.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f KB", static_cast<double>(n) / 1024.0);
    }
    return buffer;
}

// Creates a new folder under the system's temporary directory and returns it; the caller has to
// remove it.
fs::path makeFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        const auto folder = fs::temp_directory_path() / (std::string("mcp_import_") + suffix);
        // create_directory returns false when the folder already exists, which leads to another
        // random suffix, so a folder of another import is never shared. Other failures throw and
        // end the attempts at once.
        if (fs::create_directory(folder)) {
            // What an agent imports may hold credentials: no other user of the machine reads it.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            return folder;
        }
    }
    throw std::runtime_error("Could not create a temporary import folder.");
}

}  // namespace import_text

// Declares the tool and its handler. The handler checks the arguments, inspects the content in the
// background, asks the user, and only after approval writes a temporary file, has the CLI convert
// it and feeds the stream to the processor. Of the declared properties it reads "content",
// "format" and "filename".
std::shared_ptr<McpTool> buildImportTool(const McpToolDependencies& deps) {
    Json props = Json::object();
    props["format"] = Json{{"type", "string"},
                           {"enum", Json::array({"postman", "openapi", "insomnia", "curl"})},
                           {"description", "Import format (auto-detected if not specified)."}};
    props["content"] = tool::property("string",
                                      "The collection content to import (JSON string for Postman/OpenAPI/Insomnia, "
                                      "cURL command string for curl).");
    props["filename"] = tool::property("string", "Original filename (helps with format detection).");
    props["transformScripts"] = tool::property(
        "boolean", "Reserved \xE2\x80\x94 the CLI passes scripts through verbatim regardless of this flag.");
    props["includeEnvironments"] =
        tool::property("boolean", "Reserved \xE2\x80\x94 inline environments are always imported.");
    McpToolDescription d{.name = "import_collection",
                         .description =
                             "Import a collection from Postman, OpenAPI, Insomnia, or cURL format. The "
                             "import is processed locally by tolvo-cli; no data leaves this machine. "
                             "Requires user confirmation before import.",
                         .inputSchema = tool::schema(props, std::vector<std::string>{"content"})};
    return tool::make(std::move(d), [deps](const Json& args) {
        const auto& contentArg = tool::member(args, "content");
        if (!contentArg.is_string() || contentArg.get_ref<const std::string&>().empty()) {
            return tool::ready(McpToolResult::error("Missing or empty \"content\" parameter."));
        }
        // Shared and const: the lambdas below copy the pointer, not up to 50 MB of text, and
        // background work can read it without a lock.
        auto content = std::make_shared<const std::string>(contentArg.get<std::string>());
        if (content->size() > kMaxBytes) {
            return tool::ready(McpToolResult::error("Import content exceeds maximum size of 50 MB."));
        }
        // Taken once, before the user is asked, so the import goes to the workspace that was
        // current at the call even if another is opened meanwhile.
        const auto workspace = deps.workspaceId();
        if (!workspace) return tool::ready(McpToolResult::error(tool::kNoWorkspace));
        const auto format = tool::text(args, "format");
        const auto given = tool::text(args, "filename");
        const auto ws = *workspace;
        // The content is read off the UI loop: an agent's file may be of any size.
        struct Read {
            Inspected seen;
            std::string preview;
        };
        auto read = runInBackground([content] {
            auto seen = inspect(*content);
            auto preview = previewOf(*content, seen);
            return Read{std::move(seen), std::move(preview)};
        });
        return read.then([=](const Read& r) {
            const auto name = fileNameOf(r.seen, given);
            // A format stated by the agent is shown in preference to the detected one. The
            // detected format serves this text and the file name; the CLI is passed only the
            // stated one.
            const auto summary = "An AI assistant wants to import a collection.\nFormat: " +
                                 (format                   ? *format
                                  : !r.seen.format.empty() ? r.seen.format
                                                           : std::string("auto-detect")) +
                                 "\nSize: " + import_text::sizeText(content->size()) +
                                 "\nPreview: " + (r.preview.empty() ? std::string("(not detected)") : r.preview);
            return tool::afterApproval(summary, "Import Collection?", "import_collection", false, [=] {
                auto database = deps.collections->database();
                auto* cli = deps.cli ? deps.cli : &TolvoCli::instance();
                // The folder is made before anything can fail, so every later failure removes it.
                const auto folder = std::make_shared<fs::path>();
                // May run twice, when a step after the first removal throws; removing a missing
                // folder is no error. An empty path means no folder was made. The error_code
                // overload keeps a failed cleanup from throwing over the import's own outcome.
                const auto removeFolder = [folder] {
                    if (folder->empty()) return;
                    std::error_code ignored;
                    fs::remove_all(*folder, ignored);
                };
                auto prepared = runInBackground([database, content, name, folder, ws] {
                    *folder = import_text::makeFolder();
                    {
                        // Binary mode writes the bytes as they came, without newline translation.
                        std::ofstream out(*folder / name, std::ios::binary);
                        out.write(content->data(), static_cast<std::streamsize>(content->size()));
                        // Closed before the check so that a failure on the final flush, such as a
                        // full disk, is seen. The same check catches a file that could not be
                        // opened.
                        out.close();
                        if (!out) throw std::runtime_error("Could not write the import file.");
                    }
                    return ImportUpsertUseCase(database).buildIndex(ws);
                });
                return prepared
                    .then([=](const ExistingEntityIndex& index) {
                        auto processor = std::make_shared<GitImportProcessor>(
                            GitImportProcessorOptions{.database = database,
                                                      .workspaceId = ws,
                                                      .newId = [] { return newEntityId(); },
                                                      .clock = &Clock::system()});
                        // Must be set before processStream starts.
                        processor->existingIndex = index;
                        // The continuation does nothing but hold the processor, which no one else
                        // owns, until the stream has been worked through.
                        return processor->processStream(cli->convert(*folder / name, format))
                            .then([processor](const ImportResult& r) { return r; });
                    })
                    .then([=](const ImportResult& r) {
                        // The converted file is no longer needed at this point, whether the
                        // processor reported errors or not.
                        removeFolder();
                        // A single reported error makes the whole call an error. The agent
                        // receives the first one; the log gets all of them, joined with " | ".
                        if (!r.errors.empty()) {
                            std::string all;
                            for (const auto& e : r.errors) all += (all.empty() ? "" : " | ") + e;
                            logger().warning("import_collection: processor reported errors",
                                             {.metadata = LogMetadata{{"errors", all}, {"filename", name}}});
                            return McpToolResult::error(r.errors.front());
                        }
                        // The UI is optional; without one the result is returned all the same.
                        if (deps.ui) deps.ui->refreshAfterImport(ws, r.collectionsChanged(), r.environmentsChanged());
                        return McpToolResult::text(wireText(successJson(r)));
                    })
                    .onError([=](std::exception_ptr e) {
                        // Failures thrown while preparing, converting or processing skip the step
                        // above, so the folder is removed here as well.
                        removeFolder();
                        const auto text = exceptionMessage(e);
                        logger().warning("import_collection: unexpected error",
                                         {.error = LogError(text), .metadata = LogMetadata{{"filename", name}}});
                        return McpToolResult::error("Import failed: " + text);
                    });
            });
        });
    });
}

}  // namespace tolvo::mcp
