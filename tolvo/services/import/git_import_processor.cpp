/*
 * Turns a stream of decoded import entities into workspace rows and writes them in one
 * transaction. processStream takes the entities one at a time on a worker: process cuts long
 * names, matches the entity against existingIndex, settles its row id and queues a row. Requests
 * go in chunks to Staging, whose pool tasks build the stored JSON and stage the rows while the
 * stream is still being read; flush then waits for that, mends folder cycles and writes the lot.
 * Parents and preset references are looked up among the entities taken so far, so a container has
 * to come before what it holds.
 */
#include "services/import/git_import_processor.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "common/json/bounded_json.h"
#include "common/text/utf8.h"
#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "data/staged_upserts.h"
#include "data/workspace_database.h"
#include "model/body_fields.h"
#include "model/request_data.h"
#include "model/text_case.h"
#include "model/uuid.h"
#include "repository/settings/request_run_settings.h"

namespace tolvo {
namespace {

using db::DateTime;

// ---- value readers of an entity's data ----

const Json* at(const Json& data, const char* key) {
    // An explicit null reads like an absent key, so the readers below have one case to test for.
    // The returned pointer leads into `data` and is good only as long as that value is neither
    // changed nor moved.
    auto it = data.find(key);
    if (it == data.end() || it->is_null()) return nullptr;
    return &*it;
}

// An empty string counts as absent, which lets the callers' defaults take over: a request with
// "method": "" becomes GET, and an entity with "name": "" takes the name carried outside its data.
std::optional<std::string> str(const Json& data, const char* key) {
    const Json* v = at(data, key);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return v->get<std::string>();
}

// A fractional number is cut towards zero, so 3.9 gives 3 and -3.9 gives -3. A number written as a
// string is not read, and an id in that form counts as missing.
std::optional<std::int64_t> intOf(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
    return static_cast<std::int64_t>(std::trunc(v->get<double>()));
}

std::optional<std::int64_t> intv(const Json& data, const char* key) {
    return intOf(at(data, key));
}

std::optional<double> dbl(const Json& data, const char* key) {
    const Json* v = at(data, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Takes true JSON booleans and nothing else: 1 or "true" gives no value, and the caller's default
// applies.
std::optional<bool> boolv(const Json& data, const char* key) {
    const Json* v = at(data, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// The result is the text of an array in every case, so a "variables" entry that is missing or of
// another type is stored as an empty list.
std::string jsonArrayString(const Json& data) {
    const Json* v = at(data, "variables");
    return v && v->is_array() ? json_read::dump(*v) : "[]";
}

// A text, number or boolean as text; none for null, absent and anything else.
std::optional<std::string> asText(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
    if (v->is_number_integer() || v->is_number_unsigned()) return v->dump();
    if (v->is_number_float()) {
        // A whole number held as a double loses its fraction, so 5.0 becomes "5" while 2.5 stays
        // "2.5". The 1e15 bound keeps the cast inside the 64-bit range and within what a double
        // holds exactly; larger values keep the form the JSON writer gives them.
        const double d = v->get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
        return v->dump();
    }
    return std::nullopt;
}

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through untouched
// and the locale plays no part.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string lowerTrimmed(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// ---- requests ----

template <class Row>
std::vector<Row> rowsFromCli(const Json* list) {
    // Anything but an array gives no rows, and elements that are not objects are passed over
    // without an error, so one odd entry does not cost the request its other rows.
    std::vector<Row> rows;
    if (!list || !list->is_array()) return rows;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        // A row without a key is kept when it holds a value, as the file had it: the editor shows
        // it for the user to name (a send leaves out a header without a name; a query keeps "=v").
        // Only a row with neither carries nothing.
        const std::string key = asText(at(e, "key")).value_or("");
        const std::string value = asText(at(e, "value")).value_or("");
        if (key.empty() && value.empty()) continue;
        Row row;
        row.key = key;
        row.value = value;
        // "isEnabled" wins over "active" when both are there. A value that is not a boolean counts
        // as missing and the next name is tried; a row with neither is active.
        if (auto enabled = boolv(e, "isEnabled"))
            row.active = *enabled;
        else if (auto active = boolv(e, "active"))
            row.active = *active;
        else
            row.active = true;
        row.order = dbl(e, "order").value_or(0);
        // A query key written without "=" is sent that way again.
        if constexpr (requires { row.isFlag; }) row.isFlag = row.value.empty() && boolv(e, "isFlag").value_or(false);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The content type decides when it names a known format, and the text is looked at only when it
// does not. The order of the tests matters: "application/xhtml+xml" contains both "xml" and "html"
// and comes out as XML because that test is first.
std::string deriveRawMode(const std::string& contentType, const std::string& text) {
    const std::string ct = lowerTrimmed(contentType);
    if (ct.find("json") != std::string::npos) return "JSON";
    if (ct.find("xml") != std::string::npos) return "XML";
    if (ct.find("html") != std::string::npos) return "HTML";
    if (ct.find("javascript") != std::string::npos) return "JavaScript";
    auto b = text.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return "Text";
    const std::string t = text.substr(b);
    if (t[0] == '{' || t[0] == '[') return "JSON";
    // Markup is XML unless an HTML doctype or root element shows up in its first 200 bytes,
    // compared in lower case. A page that opens with a comment or an XML declaration is therefore
    // still found to be HTML, and a long body is not searched to its end.
    if (t.rfind("<?xml", 0) == 0 || t[0] == '<') {
        std::string head = t.substr(0, 200);
        for (char& c : head)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos) return "HTML";
        return "XML";
    }
    // The trailing space in "var ", "const " and "let " keeps words such as "letter" from
    // matching. "function" has none, because "function(" is valid too.
    for (const char* js : {"function", "var ", "const ", "let "})
        if (t.rfind(js, 0) == 0) return "JavaScript";
    return "Text";
}

// Splits at "&" and then at the first "=" of a piece, and leaves percent-escapes as they are.
// "a=1&&b=x=y&c" gives a with "1", b with "x=y" and c with an empty value; the empty piece between
// the two "&" is dropped.
std::vector<URLEncoded> parseUrlEncodedFields(const std::string& text) {
    std::vector<URLEncoded> rows;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        auto amp = text.find('&', start);
        std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Going one past the end after the last piece is what ends the loop, since its condition
        // still allows a start equal to the size.
        start = amp == std::string::npos ? text.size() + 1 : amp + 1;
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        URLEncoded row;
        // Without "=" the position is npos, and substr then takes the whole piece as the key.
        row.key = piece.substr(0, eq);
        row.value = eq == std::string::npos ? "" : piece.substr(eq + 1);
        if (row.key.empty() && row.value.empty()) continue;  // "=" alone carries nothing
        rows.push_back(std::move(row));
    }
    return rows;
}

Body bodyFromCli(const std::string& contentType, const std::string& text, const std::string& type) {
    Body body;
    // An empty text gives the default body whatever type was named, so a request marked "raw" with
    // nothing in it ends up without a raw body.
    if (type.empty() || type == "none" || text.empty()) return body;
    if (type == "raw") {
        body.type = BodyType::raw;
        body.rawContent = text;
        body.rawMode = deriveRawMode(contentType, text);
    } else if (type == "graphql") {
        body.type = BodyType::graphql;
        try {
            // GraphQL text is expected to be an object with "query" and "variables". Text that
            // does not parse, or parses to something else, goes through the same catch and is kept
            // whole as the query, so a bare query such as "{ me { id } }" survives.
            Json parsed = common::parseJson<Json>(text);
            if (!parsed.is_object()) throw std::runtime_error("not an object");
            body.graphqlQuery = asText(at(parsed, "query")).value_or("");
            const Json* vars = at(parsed, "variables");
            // Variables given as a string are stored as they stand, an object or other value is
            // written out as JSON, and null or absent becomes an empty object.
            body.graphqlVariables = !vars               ? "{}"
                                    : vars->is_string() ? vars->get<std::string>()
                                                        : json_read::dump(*vars);
        } catch (const std::exception&) {
            body.graphqlQuery = text;
            body.graphqlVariables = "{}";
        }
    } else if (type == "x_www_form_urlencoded" || type == "urlEncoded") {
        body.type = BodyType::urlEncoded;
        // The text may be a document of rows or a plain "a=1&b=2" line. The document reading has
        // precedence, and the split at "&" is used when it gives nothing.
        body.urlEncoded = urlEncodedRowsOfDocument(text).value_or(parseUrlEncodedFields(text));
    } else if (type == "form_data" || type == "formData") {
        body.type = BodyType::formData;
        // When the text gives no rows it is kept in rawContent while the type stays formData, so
        // the content is not lost.
        if (auto rows = formDataRowsOfDocument(text))
            body.formData = std::move(*rows);
        else
            body.rawContent = text;
    } else if (type == "binary" || type == "file") {
        body.type = BodyType::binary;
        body.binaryFilePath = text;
    } else {
        // A type unknown here is kept as plain raw text and not dropped; its mode is fixed to
        // "Text", with no guess made from the content.
        body.type = BodyType::raw;
        body.rawContent = text;
        body.rawMode = "Text";
    }
    return body;
}

// ---- auth ----

Auth authFromCliConfig(std::string type, const std::string& configText) {
    auto b = type.find_first_not_of(" \t\r\n");
    auto e = type.find_last_not_of(" \t\r\n");
    type = b == std::string::npos ? "" : type.substr(b, e - b + 1);
    // Config text that is empty, fails to parse or is not an object leaves this empty object in
    // place. The scheme is then still built, with empty fields, so the user sees which kind of
    // auth was set.
    Json config = Json::object();
    if (!configText.empty()) {
        try {
            Json parsed = common::parseJson<Json>(configText);
            if (parsed.is_object()) config = std::move(parsed);
        } catch (const std::exception&) {
        }
    }
    // The fallback covers a key that is absent, null, or holds an object or array. An empty string
    // is a value of its own: an "apiKeyLocation" of "" stays "" and does not turn into "header".
    auto text = [&](const char* key, const char* fallback = "") { return asText(at(config, key)).value_or(fallback); };
    Json map;
    if (type == "bearer") {
        map = {{"type", "bearer"}, {"token", text("bearerToken")}};
    } else if (type == "basic") {
        map = {{"type", "basic"}, {"username", text("basicUsername")}, {"password", text("basicPassword")}};
    } else if (type == "apiKey" || type == "api_key" || type == "api-key") {
        map = {{"type", "apiKey"},
               {"key", text("apiKeyName")},
               {"value", text("apiKeyValue")},
               {"in", text("apiKeyLocation", "header")}};
    } else if (type == "inherit" || type == "inheritFromParent") {
        return Auth{.type = AuthType::inheritFromParent};
    } else if (type == "none" || type.empty()) {
        return Auth{};
    } else {
        // A scheme without a mapping of its own passes its config keys on unchanged. They are
        // copied after "type" is set, so a "type" key inside the config replaces the outer one.
        map = Json::object();
        map["type"] = type;
        for (auto it = config.begin(); it != config.end(); ++it) map[it.key()] = it.value();
    }
    // A map that Auth cannot read gives no auth instead of ending the import.
    try {
        return Auth::fromMap(map);
    } catch (const std::exception&) {
        return Auth{};
    }
}

// The effective scheme of a folder or request: "none" without an override inherits.
std::pair<std::string, std::string> resolveAuthOverride(const Json& data) {
    // Three signals count as a choice of the item's own: the override flag, a config text, or a
    // type that names a real scheme. "none" with no flag and no config becomes "inherit"; "none"
    // with the flag set stays "none"; "bearer" counts even without the flag. A config without a
    // type gives "none".
    const auto type = str(data, "authType");
    const bool overridden = boolv(data, "isAuthOverridden").value_or(false);
    const std::string config = str(data, "authConfigData").value_or("");
    const bool isExplicit = type && *type != "none" && *type != "inherit" && *type != "inheritFromParent";
    if (!overridden && config.empty() && !isExplicit) return {"inherit", config};
    return {type.value_or("none"), config};
}

// "none" gives no stored value. An inheriting auth is stored for a collection, which passes true,
// and gives no value for a folder, which passes false; accumulateFolder handles an explicit "none"
// itself because this function cannot tell it apart.
std::optional<std::string> authDataOf(const Auth& auth, bool inheritIsStored) {
    if (auth.type == AuthType::none) return std::nullopt;
    if (auth.type == AuthType::inheritFromParent && !inheritIsStored) return std::nullopt;
    return json_read::dump(auth.toMap());
}

std::string idListJson(const std::vector<std::int64_t>& ids) {
    Json list = Json::array();
    for (auto id : ids) list.push_back(id);
    return json_read::dump(list);
}

}  // namespace

namespace {

// The stored request of an imported request's data.
std::string requestJsonOf(const Json& d, const std::string& method, const std::string& url) {
    // Works on its arguments alone and touches no state of the processor, which is what lets
    // several threads build requests at once without holding the staging mutex.
    const auto [authType, config] = resolveAuthOverride(d);
    RequestData request;
    request.method = method;
    request.url = url;
    request.headers = rowsFromCli<Header>(at(d, "headers"));
    for (auto& h : request.headers) h.isAuto = false;
    request.params = rowsFromCli<Param>(at(d, "parameters"));
    request.body = bodyFromCli(str(d, "bodyContentType").value_or(""), str(d, "bodyData").value_or(""),
                               str(d, "bodyType").value_or("none"));
    request.auth = authFromCliConfig(authType, config);
    request.prescript = str(d, "prescript").value_or("");
    request.postscript = str(d, "postscript").value_or("");
    request.variablesData = jsonArrayString(d);
    request.skipParentScripts = boolv(d, "skipParentScripts").value_or(false);
    return request.toJson();
}

}  // namespace

// The requests' staging: chunks queued by the stream's worker. Their stored requests are made on
// up to kMakers pool tasks side by side, and the made chunks are staged one at a time in the
// stream's order (the statements on the database's worker), so that the stream goes on while a
// chunk is made and written. Whoever waits for the staging to end makes and stages what is still
// queued itself, and waits only for chunks that a running task is making or staging: the wait
// never depends on a pool thread being free. A pool task that starts or ends after the processor
// let go (`close`) finds nothing to do and holds nothing of the workspace: the database and the
// listener go with the processor, never with a pool thread.
struct GitImportProcessor::Staging {
    // Limits the pool tasks, not the makers: a thread inside settle makes chunks too, so one more
    // can be at work than this number.
    static constexpr int kMakers = 3;

    // A chunk goes from queued to making to made and not back. While it is in `making`, its
    // `pending` belongs to the thread that claimed it and is read without the mutex; `made` and
    // `failure` are filled in under the mutex when that thread is done.
    struct Chunk {
        enum class Step { queued, making, made };
        std::vector<PendingRequest> pending{};
        std::vector<db::NodesCompanion> made{};
        Step step = Step::queued;
        std::optional<std::string> failure{};
    };

    std::shared_ptr<WorkspaceDatabase> database;
    std::function<void(int)> onStaged;
    // Not guarded by the mutex. Rows are staged by whichever thread holds the staging role, and
    // flush and close use them after the role has been given up, so a new use has to come after
    // settle or take the role first.
    db::StagedUpserts<db::NodesTable> rows;

    std::mutex mutex;
    std::condition_variable changed;
    // In the stream's order. A chunk being made is never taken off (only made chunks leave, from
    // the front), and a deque keeps its other elements in place as it grows and shrinks.
    std::deque<Chunk> queue;
    int making = 0;                    // chunks being made now
    int tasks = 0;                     // pool tasks on their way or running
    bool staging = false;              // a made chunk is being staged (by one thread at a time)
    bool closed = false;               // the processor let go: nothing more is made or written
    std::optional<std::string> error;  // the first chunk that could not be made or staged

    // `self` is the shared pointer to this same object; the pool task holds a copy, so the state
    // outlives the processor when the task starts late.
    void add(std::vector<PendingRequest> chunk, const std::shared_ptr<Staging>& self) {
        std::lock_guard lock(mutex);
        queue.push_back({.pending = std::move(chunk)});
        // With enough tasks about, the chunk is left for one of them. None can miss it: a task
        // counts itself off under this mutex, in the same step in which it finds nothing to do.
        if (tasks >= kMakers) return;
        ++tasks;
        startOnThreadPool([self] {
            while (self->step(true)) {
            }
        });
    }

    // With the mutex held: whether the front chunk can be staged now.
    bool frontToStage() const { return !staging && !queue.empty() && queue.front().step == Chunk::Step::made; }
    // With the mutex held: the oldest chunk still to be made, if any.
    Chunk* nextToMake() {
        for (auto& chunk : queue)
            if (chunk.step == Chunk::Step::queued) return &chunk;
        return nullptr;
    }

    // Makes the oldest queued chunk, or stages the made chunks at the front; false when there was
    // nothing this thread could do (a pool task then ends, counted off in the same breath, so
    // that a chunk added meanwhile starts a task of its own).
    bool step(bool fromPool) {
        Chunk* next = nullptr;
        {
            std::lock_guard lock(mutex);
            // Staging goes before making, so finished rows leave the queue as soon as the role is
            // free. Taking the role and claiming a chunk both happen under the mutex, so no two
            // threads get the same work.
            if (!closed && frontToStage()) {
                staging = true;
            } else {
                next = closed ? nullptr : nextToMake();
                if (!next) {
                    if (fromPool) --tasks;
                    return false;
                }
                next->step = Chunk::Step::making;
                ++making;
            }
        }
        // The work runs with the mutex released. The pointer stays good meanwhile, because a chunk
        // in `making` is not removed and the deque does not move it.
        if (next)
            make(*next);
        else
            stageMade();
        // Wakes all waiters, since settle and close wait on the same condition for different
        // things, and waking just one could pick the one that cannot go on.
        changed.notify_all();
        return true;
    }

    void make(Chunk& chunk) {
        // The rows are built into locals and put into the chunk under the mutex at the end, so no
        // other thread sees a half-made chunk. After a failure `made` may hold the first few rows;
        // stageMade looks at `failure` first and does not stage them.
        std::optional<std::string> failure;
        std::vector<db::NodesCompanion> made;
        try {
            made.reserve(chunk.pending.size());
            for (auto& pending : chunk.pending) {
                // The heavy part of a request, parsing its body and auth and writing its JSON,
                // happens here and not in accumulateRequest, so the stream does not wait for it.
                pending.row.requestJson =
                    std::optional<std::string>(requestJsonOf(pending.data, pending.method, pending.url));
                made.push_back(std::move(pending.row));
            }
        } catch (const std::exception& e) {
            failure = "Could not save " + std::to_string(chunk.pending.size()) + " request(s): " + e.what();
        }
        std::lock_guard lock(mutex);
        chunk.pending.clear();
        chunk.made = std::move(made);
        chunk.failure = std::move(failure);
        chunk.step = Chunk::Step::made;
        --making;
    }

    // With the staging role: stages the made chunks at the front, in order, then gives it up.
    void stageMade() {
        for (;;) {
            Chunk chunk;
            {
                std::lock_guard lock(mutex);
                // The role is given up under the same lock that found no made chunk at the front.
                // A chunk that becomes made later therefore finds the role free, and the thread
                // that made it takes it on its next step.
                if (closed || queue.empty() || queue.front().step != Chunk::Step::made) {
                    staging = false;
                    return;
                }
                chunk = std::move(queue.front());
                queue.pop_front();
                // After the first error the remaining made chunks are still taken off, unwritten.
                // The queue has to run empty, or settle would wait for good; the error kept is the
                // first in stream order.
                if (error) continue;
                if (chunk.failure) {
                    error = std::move(chunk.failure);
                    continue;
                }
            }
            // The write happens without the mutex, so new chunks can be added and made during it.
            // Order is kept because the role belongs to one thread at a time.
            std::optional<std::string> failure;
            try {
                rows.stage(database->database(), chunk.made);
            } catch (const std::exception& e) {
                failure = "Could not save " + std::to_string(chunk.made.size()) + " request(s): " + e.what();
            }
            // The listener runs on whichever thread holds the role, a pool thread or the one
            // waiting in settle, and gets the running total and not the size of this chunk.
            if (!failure && onStaged) onStaged(static_cast<int>(rows.size()));
            if (failure) {
                std::lock_guard lock(mutex);
                error = std::move(failure);
            }
        }
    }

    // Until every queued chunk is made and staged; the first that failed, if any.
    std::optional<std::string> settle() {
        // The caller works through the queue itself and sleeps only when what is left is in other
        // threads' hands. The error is returned but not cleared, so a later call gives the same
        // answer.
        for (;;) {
            if (step(false)) continue;
            std::unique_lock lock(mutex);
            // A running task is making or staging a chunk: wait until it leaves something to do.
            changed.wait(lock,
                         [this] { return closed || (queue.empty() && !staging) || frontToStage() || nextToMake(); });
            if (closed || (queue.empty() && !staging)) return error;
        }
    }

    // After `settle`: drops the staged rows and lets go of the database and the listener, so
    // that a pool task still on its way keeps nothing of them alive.
    void close() {
        // The database and the listener are moved into locals so that their release, which may run
        // code of its own, happens after the mutex is let go.
        std::shared_ptr<WorkspaceDatabase> held;
        std::function<void(int)> listener;
        {
            std::unique_lock lock(mutex);
            closed = true;
            // A maker still writes into its chunk and a stager still uses the database, both
            // outside the mutex. Clearing the queue or moving the database before they finish
            // would pull it from under them.
            changed.wait(lock, [this] { return making == 0 && !staging; });
            queue.clear();
            held = std::move(database);
            listener = std::move(onStaged);
        }
        // The database was already let go by an earlier call, so there is nothing left to drop.
        if (!held) return;
        try {
            rows.drop(held->database());
        } catch (const std::exception&) {
            // The tables go with the connection.
        }
    }
};

GitImportProcessor::GitImportProcessor(GitImportProcessorOptions options) : options_(std::move(options)) {
    // The checks read options_, because the parameter has been moved from by now. They come before
    // any staging state exists, so a refused construction leaves nothing to wind down.
    if (!options_.database) throw std::invalid_argument("GitImportProcessor: a workspace database is required");
    if (!options_.newId) throw std::invalid_argument("GitImportProcessor: an id source is required");
    if (!options_.clock) throw std::invalid_argument("GitImportProcessor: a clock is required");
    staging_ = std::make_shared<Staging>();
    staging_->database = options_.database;
    staging_->onStaged = options_.onStaged;
}

GitImportProcessor::~GitImportProcessor() {
    if (!staging_) return;
    // This can block until running pool tasks are done with their chunks. After a flush the queue
    // is already empty; without one, the queued chunks are worked off here and close then drops
    // the staged rows.
    staging_->settle();
    staging_->close();
}

std::int64_t GitImportProcessor::resolveIdByName(std::int64_t streamId, std::optional<std::int64_t> matched,
                                                 Kind kind) {
    // Ids in the stream mean something only within the file. If stream id 7 matches stored row 42,
    // the map holds 7 to 42 and a folder naming 7 as its parent lands under row 42; without a
    // match 7 gets a new id. A stream id that comes twice points to the later entity from then on.
    const std::int64_t id = matched ? *matched : options_.newId();
    idRemap_[streamId] = id;
    kindByStreamId_[streamId] = kind;
    return id;
}

std::optional<std::int64_t> GitImportProcessor::importedContainer(std::optional<std::int64_t> streamId) const {
    if (!streamId) return std::nullopt;
    // The kind is checked so that a parent id belonging to a request, an environment or a preset
    // is refused and does not become a node's parent.
    auto kind = kindByStreamId_.find(*streamId);
    if (kind == kindByStreamId_.end() || (kind->second != Kind::collection && kind->second != Kind::folder))
        return std::nullopt;
    // Cannot miss: resolveIdByName fills both maps together.
    return idRemap_.at(*streamId);
}

std::optional<std::int64_t> GitImportProcessor::workspaceRow(std::optional<std::int64_t> streamId) const {
    if (!streamId) return std::nullopt;
    // Imported entities are looked up before stored rows, so an id used in both places means the
    // one from the file. Presets need the second lookup because they may refer to rows that were
    // in the workspace before.
    if (auto it = idRemap_.find(*streamId); it != idRemap_.end()) return it->second;
    if (existingIndex.chainById.contains(*streamId)) return *streamId;
    return std::nullopt;
}

void GitImportProcessor::process(ImportedEntity e) {
    // The limit counts entities of every type, warnings and errors from the stream included. Past
    // it they are dropped without being looked at, and the warning is added once.
    if (processedCount_ >= kMaxEntities) {
        if (!truncated_) {
            truncated_ = true;
            result_.warnings.push_back(
                {.message = "Import truncated at " + std::to_string(kMaxEntities) +
                            " entities \u2014 file is larger than supported. Some collections, requests, or "
                            "environments may be missing.",
                 .type = "truncated",
                 .entity = ""});
        }
        return;
    }
    ++processedCount_;
    // Has to run before the handlers: they build the match chains from the name, and the name
    // matched must be the one that is stored.
    boundNames(e);
    if (e.type == "collection") {
        accumulateCollection(e);
    } else if (e.type == "folder") {
        accumulateFolder(e);
    } else if (e.type == "request") {
        accumulateRequest(e);
    } else if (e.type == "environment") {
        accumulateEnvironment(e);
    } else if (e.type == "runner_preset") {
        accumulateRunnerPreset(e);
    } else if (e.type == "warning") {
        result_.warnings.push_back({.message = e.message.empty() ? "Unknown warning" : e.message,
                                    .type = e.category,
                                    .entity = e.entityName.empty() ? e.name : e.entityName});
    } else if (e.type == "error") {
        result_.errors.push_back(e.message.empty() ? "Unknown error" : e.message);
    } else if (e.type == "conflict") {
        result_.conflicts.push_back(e.filePath.empty() ? e.message : e.filePath);
    }
}

// Names and keys are one line each, shown in rows and tabs: one of megabytes (a hand-made or
// hostile file) is cut to the longest the application keeps, and the import says so.
void GitImportProcessor::boundNames(ImportedEntity& e) {
    const std::size_t nameLimit = e.type == "environment" ? kMaxEnvironmentNameLength : kMaxNameLength;
    // Cuts `text` to `limit`, saying so once for each name that was longer.
    const auto cut = [&](std::string& text, std::size_t limit, const std::string& what) {
        // Cutting only shortens, so an equal byte size means the text was within the limit.
        std::string bounded = cutToLength(text, limit);
        if (bounded.size() == text.size()) return;
        result_.warnings.push_back({.message = "A " + what + " of " + std::to_string(common::utf16Length(text)) +
                                               " characters was cut to " + std::to_string(limit) + ".",
                                    .type = "name_cut",
                                    .entity = bounded});
        text = std::move(bounded);
    };
    const std::string what = (e.type == "runner_preset" ? std::string("runner preset") : e.type) + " name";
    // The handlers prefer the name inside the data, so that one is cut with a warning. The outer
    // name is then shortened silently, or one long name would be reported twice.
    const auto named = e.data.find("name");
    if (named != e.data.end() && named->is_string()) {
        std::string name = named->get<std::string>();
        cut(name, nameLimit, what);
        *named = name;
        e.name = cutToLength(e.name, nameLimit);
    } else {
        cut(e.name, nameLimit, what);
    }
    if (e.type != "environment") return;
    if (auto vars = e.data.find("variables"); vars != e.data.end() && vars->is_array())
        for (Json& v : *vars) {
            const auto key = v.is_object() ? v.find("key") : v.end();
            if (!v.is_object() || key == v.end() || !key->is_string()) continue;
            std::string text = key->get<std::string>();
            cut(text, kMaxNameLength, "variable name");
            *key = std::move(text);
        }
}

void GitImportProcessor::accumulateCollection(const ImportedEntity& e) {
    // Without an id nothing could refer to the entity or be remapped to it. It is recorded as an
    // error and skipped, and the rest of the import goes on; the other handlers do the same.
    if (!e.id) {
        result_.errors.push_back("A collection is missing its 'id' field.");
        return;
    }
    const Json& d = e.data;
    const std::string name = str(d, "name").value_or(e.name);
    // The chain is recorded under the stream id before any child arrives, since the chains of
    // folders, requests and presets are built from it.
    const std::string chain = chains_.set(*e.id, name);
    const auto matched = ImportMatchingService::matchCollection(chain, existingIndex);
    const std::int64_t id = resolveIdByName(*e.id, matched, Kind::collection);
    const auto now = DateTime::fromTimePoint(options_.clock->now());
    const Auth auth = authFromCliConfig(str(d, "authType").value_or("none"), str(d, "authConfigData").value_or(""));

    db::NodesCompanion c;
    c.id = id;
    c.parentId = std::optional<std::int64_t>{};
    c.type = std::string("collection");
    c.name = name;
    c.description = str(d, "description");
    c.uuid = uuidV4();
    c.workSpaceId = options_.workspaceId;
    // A collection that inherits has this stored, unlike a folder, for which inheriting gives no
    // stored value.
    c.authData = authDataOf(auth, true);
    c.isSharedWithAI = boolv(d, "isSharedWithAI").value_or(false);
    c.sortOrder = dbl(d, "sortOrder").value_or(1.0);
    c.version = std::int64_t{1};
    c.syncStatus = std::string("pending_push");
    c.pendingSyncOperation = std::string(matched ? "update" : "create");
    c.prescript = str(d, "prescript").value_or("");
    c.postscript = str(d, "postscript").value_or("");
    c.variablesData = jsonArrayString(d);
    c.createdAt = now;
    c.updatedAt = now;
    // Keyed by row id, not stream id, because accumulateFolder asks with ids that are already
    // remapped.
    collectionRows_.insert(id);
    // Only noted here; flush copies it into the result once the transaction has gone through, so
    // nobody is told of a replacement that was not written.
    if (matched) replaced_.emplace_back(id, "collection");
    pendingCollections_.push_back(std::move(c));
}

void GitImportProcessor::accumulateFolder(const ImportedEntity& e) {
    if (!e.id) {
        result_.errors.push_back("A folder is missing its 'id' field.");
        return;
    }
    const Json& d = e.data;
    const std::string name = str(d, "name").value_or(e.name);
    const auto folderParent = intv(d, "parentFolderId");
    const auto collectionParent = intv(d, "parentCollectionId");
    // Parents are named by stream id here, because the chains are kept under those ids; row ids
    // come into play after the match.
    const std::string chain =
        chains_.set(*e.id, ImportMatchingService::folderChain(chains_, name, collectionParent, folderParent));
    const auto matched = ImportMatchingService::matchFolder(chain, existingIndex);
    const std::int64_t id = resolveIdByName(*e.id, matched, Kind::folder);
    const auto now = DateTime::fromTimePoint(options_.clock->now());
    const auto [authType, config] = resolveAuthOverride(d);
    const Auth auth = authFromCliConfig(authType, config);
    // A folder set to "no auth" keeps that choice; the requests below it that inherit stay
    // inheriting, and the folder's "none" ends their walk up the tree.
    const bool noAuth = authType == "none";

    // Only a container of this import can be the parent; anything else lands at the root.
    auto parent = importedContainer(folderParent);
    // The folder parent wins over the collection. A folder naming an unknown parent folder but a
    // known collection thus lands directly in that collection.
    if (!parent) parent = importedContainer(collectionParent);
    // Where the folder goes should its parents turn out to form a cycle: its collection.
    std::optional<std::int64_t> root;
    if (auto c = importedContainer(collectionParent); c && collectionRows_.contains(*c)) {
        root = c;
    } else if (parent) {
        // Without a usable collection id the root is taken over from the parent. If folder A sits
        // in collection row 1 and folder B names only A, B finds 1 through A's entry. Should the
        // parent have no root, B has none either.
        if (collectionRows_.contains(*parent)) {
            root = parent;
        } else if (auto it = rootCollectionOf_.find(*parent); it != rootCollectionOf_.end()) {
            root = it->second;
        }
    }
    rootCollectionOf_[id] = root;

    db::NodesCompanion c;
    c.id = id;
    c.parentId = parent;
    c.type = std::string("folder");
    c.name = name;
    c.description = str(d, "description");
    c.uuid = uuidV4();
    c.workSpaceId = options_.workspaceId;
    // authDataOf gives no value for "none", which would look the same as inheriting, so the
    // explicit choice is written out here.
    c.authData = noAuth ? std::optional<std::string>(json_read::dump(auth.toMap())) : authDataOf(auth, false);
    c.sortOrder = dbl(d, "sortOrder").value_or(1.0);
    c.version = std::int64_t{1};
    c.syncStatus = std::string("pending_push");
    c.pendingSyncOperation = std::string(matched ? "update" : "create");
    c.prescript = str(d, "prescript").value_or("");
    c.postscript = str(d, "postscript").value_or("");
    c.variablesData = jsonArrayString(d);
    c.createdAt = now;
    c.updatedAt = now;
    if (matched) replaced_.emplace_back(id, "folder");
    pendingFolders_.push_back(std::move(c));
}

void GitImportProcessor::accumulateRequest(ImportedEntity& e) {
    if (!e.id) {
        result_.errors.push_back("A request is missing its 'id' field.");
        return;
    }
    const Json& d = e.data;
    const std::string name = str(d, "name").value_or(e.name);
    // A request may name its parents by either pair of keys, and the shorter names are tried
    // first.
    auto collectionId = intv(d, "collectionId");
    if (!collectionId) collectionId = intv(d, "parentCollectionId");
    auto folderId = intv(d, "folderId");
    if (!folderId) folderId = intv(d, "parentFolderId");
    // Upper-cased before the URL key is built, so "get" and "GET" lead to the same key and the
    // same match.
    const std::string method = upper(str(d, "method").value_or("GET"));
    const std::string url = str(d, "url").value_or("");
    const std::string chain =
        chains_.set(*e.id, ImportMatchingService::folderChain(chains_, name, collectionId, folderId));
    // A second key next to the name chain. matchRequest gets both, so a match need not rest on the
    // name alone.
    const std::string urlKey = ImportMatchingService::requestUrlKey(chains_, method, collectionId, folderId, url);
    const auto matched = ImportMatchingService::matchRequest(chain, urlKey, existingIndex);
    const std::int64_t id = resolveIdByName(*e.id, matched, Kind::request);
    const auto now = DateTime::fromTimePoint(options_.clock->now());

    auto parent = importedContainer(folderId);
    if (!parent) parent = importedContainer(collectionId);

    db::NodesCompanion c;
    c.id = id;
    c.parentId = parent;
    c.type = std::string("request");
    c.name = name;
    c.description = str(d, "description");
    c.uuid = uuidV4();
    c.workSpaceId = options_.workspaceId;
    c.sortOrder = dbl(d, "sortOrder").value_or(1.0);
    c.version = std::int64_t{1};
    c.syncStatus = std::string("pending_push");
    c.pendingSyncOperation = std::string(matched ? "update" : "create");
    c.createdAt = now;
    c.updatedAt = now;
    // The request's own settings, as a run request carries them.
    if (const Json* s = at(d, "settings"); s && s->is_object()) {
        RequestSettingsModel own = ownSettingsOfRun(*s);
        // Tied to the remapped row id, so for a matched request this replaces the stored settings
        // row when flush writes it.
        own.requestId = id;
        db::RequestSettingsCompanion row;
        row.id = options_.newId();
        row.requestId = std::optional<std::int64_t>(id);
        row.collectionId = std::optional<std::int64_t>();
        row.inheritanceMode = std::string(enumName(own.inheritanceMode));
        row.settingsJson = own.toJson();
        row.createdAt = now;
        row.updatedAt = now;
        pendingSettings_.push_back(std::move(row));
    }
    if (matched) replaced_.emplace_back(id, "request");
    // The data is moved out and `d` refers to it, so nothing may be read through `d` after this
    // line. The row waits without its requestJson, which Staging::make fills in.
    pendingRequests_.push_back({.row = std::move(c), .data = std::move(e.data), .method = method, .url = url});
    if (pendingRequests_.size() >= kChunkSize) stagePendingRequests();
}

void GitImportProcessor::stagePendingRequests() {
    // An empty chunk is not queued, so flush can call this whether or not a part-filled chunk is
    // left over.
    if (pendingRequests_.empty()) return;
    staging_->add(std::exchange(pendingRequests_, {}), staging_);
    pendingRequests_.reserve(kChunkSize);
}

void GitImportProcessor::accumulateEnvironment(const ImportedEntity& e) {
    if (!e.id) {
        result_.errors.push_back("An environment is missing its 'id' field.");
        return;
    }
    const Json& d = e.data;
    const std::string name = str(d, "name").value_or(e.name);
    chains_.set(*e.id, name);
    // An environment has no parent, so its name alone decides the match.
    const auto matched = ImportMatchingService::matchEnvironment(name, existingIndex);
    const std::int64_t id = resolveIdByName(*e.id, matched, Kind::environment);
    const auto now = DateTime::fromTimePoint(options_.clock->now());

    db::EnvironmentsCompanion env;
    env.id = id;
    env.name = name;
    env.description = str(d, "description");
    env.workspaceId = options_.workspaceId;
    env.version = std::int64_t{1};
    env.syncStatus = std::string("pending_push");
    env.pendingSyncOperation = std::string(matched ? "update" : "create");
    env.createdAt = now;
    env.updatedAt = now;
    pendingEnvironments_.push_back(std::move(env));
    // Environments matched to a stored one are left out, so the list holds only those this import
    // adds.
    if (!matched) result_.createdEnvironments.emplace_back(id, name);

    // Holds the row ids of the variables the file names. reconcileDeletedVariables marks the
    // environment's other stored variables as deleted, so an environment that comes without
    // variables ends up with an empty set and loses all the stored ones.
    std::set<std::int64_t> kept;
    if (const Json* vars = at(d, "variables"); vars && vars->is_array()) {
        std::int64_t position = 0;
        for (const Json& v : *vars) {
            // Counted before anything is skipped, so positions follow the file. If the second of
            // three entries is dropped, the others get 0 and 2 unless they carry an "order" of
            // their own.
            const std::int64_t index = position++;
            if (!v.is_object()) continue;
            auto key = asText(at(v, "key"));
            const std::string value = asText(at(v, "value")).value_or("");
            // A variable without a name is kept when it holds a value, for the user to name in the
            // environment's editor; it matches none of the stored ones (they are found by name).
            if ((!key || key->empty()) && value.empty()) continue;
            if (!key) key = std::string();
            // The index is keyed by environment and variable name, so "host" in "Dev" is looked up
            // as "Dev/host". A nameless variable skips the lookup and gets a new id.
            auto found = key->empty() ? existingIndex.variables.end() : existingIndex.variables.find(name + "/" + *key);
            const bool variableMatched = found != existingIndex.variables.end();
            const std::int64_t variableId = variableMatched ? found->second : options_.newId();
            kept.insert(variableId);

            db::EnvironmentVariablesCompanion var;
            var.id = variableId;
            var.environmentId = id;
            var.variableKey = std::optional<std::string>(*key);
            var.type = std::optional<std::string>(asText(at(v, "type")).value_or("default"));
            var.initialValue = std::optional<std::string>(value);
            // A matched variable keeps the value this device set; only its initial value changes.
            var.description = asText(at(v, "description"));
            var.visible = std::optional<bool>(boolv(v, "enabled").value_or(true));
            var.orderIndex = intOf(at(v, "order")).value_or(index);
            var.version = std::int64_t{1};
            var.syncStatus = std::string("pending_push");
            var.pendingSyncOperation = std::string(variableMatched ? "update" : "create");
            var.createdAt = now;
            var.updatedAt = now;
            pendingVariables_.push_back(std::move(var));
        }
    }
    // Two environments in one file can match the same stored row. The later set then replaces the
    // earlier one, so variables named only by the earlier one are written and afterwards marked
    // deleted.
    for (auto& [envId, set] : keptVariableIds_) {
        if (envId == id) {
            set = std::move(kept);
            return;
        }
    }
    keptVariableIds_.emplace_back(id, std::move(kept));
}

void GitImportProcessor::accumulateRunnerPreset(const ImportedEntity& e) {
    if (!e.id) {
        result_.errors.push_back("A runner preset is missing its 'id' field.");
        return;
    }
    const Json& d = e.data;
    const std::string name = str(d, "name").value_or(e.name);
    const auto collectionId = intv(d, "collectionId");
    const std::string chain = chains_.set(*e.id, ImportMatchingService::runnerPresetChain(chains_, name, collectionId));
    const auto matched = ImportMatchingService::matchRunnerPreset(chain, existingIndex);
    const std::int64_t id = resolveIdByName(*e.id, matched, Kind::preset);
    const auto now = DateTime::fromTimePoint(options_.clock->now());
    // Turns stream ids into row ids and keeps their order, leaving out those found nowhere: with 5
    // imported as row 42 and 9 unknown, [5, 9] becomes [42]. The lookup happens now, so the
    // requests have to precede the preset in the stream.
    auto remapList = [&](const char* key) {
        std::vector<std::int64_t> ids;
        const Json* list = at(d, key);
        if (!list || !list->is_array()) return ids;
        for (const Json& v : *list)
            if (auto raw = intOf(&v))
                if (auto row = workspaceRow(raw)) ids.push_back(*row);
        return ids;
    };

    db::RunnerPresetsCompanion p;
    p.id = id;
    p.name = name;
    p.description = str(d, "description");
    p.workspaceId = options_.workspaceId;
    // Unlike a folder's parent, this may be a row that was in the workspace before the import.
    p.collectionId = workspaceRow(collectionId);
    p.folderId = workspaceRow(intv(d, "folderId"));
    p.executionMode = str(d, "executionMode").value_or("sequential");
    p.delayBetweenRequests = dbl(d, "delayBetweenRequests").value_or(0.0);
    p.parallelLimit = intv(d, "parallelLimit").value_or(5);
    p.selectedRequestIdsData = idListJson(remapList("selectedRequestIds"));
    p.requestOrderData = idListJson(remapList("requestOrder"));
    p.isDefault = boolv(d, "isDefault").value_or(false);
    p.sortOrder = dbl(d, "sortOrder").value_or(0.0);
    p.createdAt = now;
    p.updatedAt = now;
    pendingRunnerPresets_.push_back(std::move(p));
}

Future<ImportResult> GitImportProcessor::processStream(std::shared_ptr<ImportedEntityStream> stream,
                                                       std::function<void(int)> onProgress) {
    Promise<ImportResult> promise;
    // Both the end and an error of the stream lead to `finish`, and an error can be followed by
    // the end. The flag makes flush run once for the whole stream. The callbacks capture `this`,
    // so the processor has to live until the future is settled.
    auto finished = std::make_shared<bool>(false);
    // The stream is kept until its reading is over: nothing else may own it.
    auto keep = std::make_shared<std::shared_ptr<ImportedEntityStream>>(stream);
    auto finish = [this, promise, finished, keep] {
        if (*finished) return;
        *finished = true;
        // The stream is released by a task on the event loop and not by the thread that happened
        // to end it. Moving the pointer out also breaks a ring, since the stream's own callbacks
        // hold `keep`.
        postToEventLoop([held = std::move(*keep)] {});
        // flush waits for the staging and writes to the database, which would hold up the event
        // loop if it ran there.
        runInBackground([this] {
            return flush();
        }).then([promise](const ImportResult& r) {
              promise.resolve(r);
          }).onError([promise](std::exception_ptr e) {
            promise.reject(e);
            return;
        });
    };
    auto fail = [this, weak = std::weak_ptr<ImportedEntityStream>(stream), finish](std::exception_ptr error) {
        if (auto s = weak.lock()) s->cancelSubscription();
        result_.errors.push_back("Stream terminated unexpectedly: " + exceptionMessage(error));
        // Makes flush refuse to write. It still runs, because it clears the queued rows and gives
        // the caller a result with the error in it.
        streamBroken_ = true;
        finish();
    };
    // The count goes to the loop at most once per turn of it: the newest count when it gets there.
    struct Progress {
        std::atomic<int> taken = 0;
        std::atomic<bool> posted = false;
    };
    auto progress = std::make_shared<Progress>();
    // The entities are decoded and taken on a worker, one at a time; the loop only hands the lines on.
    stream->listenOnWorker({
        .onEntity =
            [this, fail, onProgress, progress](ImportedEntity entity) {
                try {
                    process(std::move(entity));
                } catch (...) {
                    // An exception while taking an entity is treated like a broken stream: reading
                    // stops and nothing of the file is written.
                    fail(std::current_exception());
                    return;
                }
                if (!onProgress) return;
                progress->taken = processedCount_;
                // With a call already on its way, storing the count is enough: if 50 entities
                // arrive before the loop gets to it, there is one call with 50. The loop clears
                // the flag before it reads the count, so a count stored after that read posts a
                // call of its own and the last one is not lost.
                if (progress->posted.exchange(true)) return;
                postToEventLoop([onProgress, progress] {
                    progress->posted = false;
                    onProgress(progress->taken);
                });
            },
        .onError = fail,
        .onDone = finish,
    });
    return promise.future();
}

// A chunk that cannot be written ends the import's transaction.
namespace {
struct ChunkNotSaved : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

template <class Companion, class Write>
void GitImportProcessor::flushList(std::vector<Companion>& list, const char* label, int& counter, Write write) {
    // Writes in chunks so that progress is reported along the way and an error names how many rows
    // its chunk had. A list of two and a half chunks takes three rounds. The counter grows after a
    // whole chunk, and flush sets it back if the transaction fails later.
    for (std::size_t start = 0; start < list.size(); start += kChunkSize) {
        const std::size_t end = std::min(list.size(), start + kChunkSize);
        try {
            for (std::size_t i = start; i < end; ++i) write(list[i]);
        } catch (const std::exception& e) {
            throw ChunkNotSaved("Could not save " + std::to_string(end - start) + " " + label + "(s): " + e.what());
        }
        counter += static_cast<int>(end - start);
        reportWritten(end - start);
    }
    list.clear();
}

void GitImportProcessor::reportWritten(std::size_t rows) {
    // Counts the same rows as toWrite_. Request settings are in neither number, so the count can
    // reach the total.
    written_ += static_cast<int>(rows);
    if (options_.onWritten) options_.onWritten(written_, toWrite_);
}

void GitImportProcessor::placeCyclesAtTheirCollection() {
    // Follows the parents upwards from each folder and looks for a repeat. With 1 under 2, 2 under
    // 3 and 3 under 2, the path is 1, 2, 3 and the repeat is 2, so 2 and 3 are in the cycle while
    // 1 stays under 2. A folder that names itself as parent is a cycle of one.
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> parentOf;
    for (const auto& f : pendingFolders_) parentOf[f.id.value()] = f.parentId.value();
    std::unordered_set<std::int64_t> done;
    std::unordered_set<std::int64_t> broken;
    for (const auto& [start, unused] : parentOf) {
        std::vector<std::int64_t> path;
        std::unordered_set<std::int64_t> onPath;
        std::optional<std::int64_t> at = start;
        // The walk ends at a parent that is not a folder of this import, or at a folder an earlier
        // walk covered. Thanks to `done`, a deep tree is not walked again from each of its
        // folders.
        while (at && parentOf.contains(*at) && !done.contains(*at)) {
            if (onPath.contains(*at)) {
                // Every folder from the first repeat on is in the cycle.
                for (auto it = std::find(path.begin(), path.end(), *at); it != path.end(); ++it) broken.insert(*it);
                break;
            }
            onPath.insert(*at);
            path.push_back(*at);
            at = parentOf[*at];
        }
        done.insert(path.begin(), path.end());
    }
    for (auto& f : pendingFolders_) {
        if (!broken.contains(f.id.value())) continue;
        auto root = rootCollectionOf_.find(f.id.value());
        // All folders of the cycle move to their collection, not just one, so the outcome does not
        // depend on where the walk began. A folder with no known collection goes to the root.
        f.parentId = root == rootCollectionOf_.end() ? std::nullopt : root->second;
    }
}

void GitImportProcessor::reconcileDeletedVariables() {
    if (keptVariableIds_.empty()) return;
    // Includes environments in which no variable ends up deleted, since their variables may have
    // been rewritten.
    for (const auto& [envId, set] : keptVariableIds_) result_.touchedEnvironmentIds.insert(envId);
    const auto now = DateTime::fromTimePoint(options_.clock->now());
    int deleted = 0;
    try {
        for (const auto& [envId, kept] : keptVariableIds_) {
            db::EnvironmentVariablesCompanion mark;
            mark.syncStatus = std::string("pending_push");
            // The rows stay in the table, marked as a deletion still to be pushed.
            mark.pendingSyncOperation = std::string("delete");
            mark.deletedAt = std::optional<DateTime>(now);
            mark.updatedAt = now;
            // Rows already deleted are left out, so they keep their first deletion time and are
            // not counted again. With two kept ids the condition ends in "AND id NOT IN (?, ?)",
            // and the parameters are the environment id followed by the two ids, in that order.
            std::string where = "environment_id = ? AND deleted_at IS NULL";
            std::vector<db::SqlValue> params{db::SqlValue(envId)};
            if (!kept.empty()) {
                where += " AND id NOT IN (";
                bool first = true;
                for (auto id : kept) {
                    where += first ? "?" : ", ?";
                    first = false;
                    params.emplace_back(id);
                }
                where += ")";
            }
            deleted +=
                static_cast<int>(options_.database->environmentVariables().update(mark, where, std::move(params)));
        }
        result_.variablesDeleted += deleted;
    } catch (const std::exception& e) {
        throw ChunkNotSaved(std::string("Could not reconcile deleted environment variables: ") + e.what());
    }
    keptVariableIds_.clear();
}

ImportResult GitImportProcessor::flush() {
    // The last chunk, usually part-filled, has to be queued before settle, or its requests would
    // be missing. Once settle returns no thread is staging, and the staged rows can be used here
    // without the mutex.
    stagePendingRequests();
    const auto notStaged = staging_->settle();
    placeCyclesAtTheirCollection();
    auto& wdb = *options_.database;
    auto nodes = [&](const db::NodesCompanion& c) { wdb.nodes().upsert(c); };
    // Gathered now because flushList empties pendingCollections_, and handed to the result only
    // after the transaction has succeeded.
    std::vector<std::int64_t> collectionIds;
    std::vector<std::string> collectionNames;
    for (const auto& c : pendingCollections_) {
        collectionIds.push_back(c.id.value());
        collectionNames.push_back(c.name.value());
    }
    written_ = 0;
    toWrite_ = static_cast<int>(pendingCollections_.size() + pendingFolders_.size() + staging_->rows.size() +
                                pendingEnvironments_.size() + pendingVariables_.size() + pendingRunnerPresets_.size());
    // The counters are raised inside the transaction. This copy is what the result goes back to
    // when the transaction fails.
    const ImportResult before = result_;
    try {
        // A stream that broke off is a part of a file: none of it is written.
        if (streamBroken_) throw ChunkNotSaved("the file was not read to its end");
        // A single chunk that could not be made or staged fails the whole import, since writing
        // the rest would leave requests out unnoticed.
        if (notStaged) throw ChunkNotSaved(*notStaged);
        // One import is one transaction: a process that ends half-way leaves nothing of it.
        wdb.database().transaction([&] {
            // Collections, then folders, then requests, so a parent is written before the rows
            // that refer to it.
            flushList(pendingCollections_, "collection", result_.collections, nodes);
            flushList(pendingFolders_, "folder", result_.folders, nodes);
            // Read before the move, so the count and the error text do not depend on what the move
            // leaves behind.
            const std::size_t requests = staging_->rows.size();
            try {
                staging_->rows.move(wdb.database());
            } catch (const std::exception& e) {
                throw ChunkNotSaved("Could not save " + std::to_string(requests) + " request(s): " + e.what());
            }
            result_.requests += static_cast<int>(requests);
            if (requests > 0) reportWritten(requests);
            for (const auto& row : pendingSettings_) {
                // Removing first leaves one settings row per request, and the last one wins if the
                // file has the request twice. A matched request that comes without settings is not
                // in this list and keeps those it had.
                wdb.requestSettings().remove("request_id = ?", {db::SqlValue(row.requestId.value().value())});
                wdb.requestSettings().insert(row);
            }
            flushList(pendingEnvironments_, "environment", result_.environments,
                      [&](const db::EnvironmentsCompanion& c) { wdb.environments().upsert(c); });
            flushList(pendingVariables_, "environment variable", result_.variables,
                      [&](const db::EnvironmentVariablesCompanion& c) { wdb.environmentVariables().upsert(c); });
            // Runs after the variables are written and in the same transaction, so a failure here
            // also takes back the variables just written.
            reconcileDeletedVariables();
            flushList(pendingRunnerPresets_, "runner preset", result_.runnerPresets,
                      [&](const db::RunnerPresetsCompanion& c) { wdb.runnerPresets().upsert(c); });
        });
        result_.collectionIds = std::move(collectionIds);
        result_.collectionNames = std::move(collectionNames);
        result_.replacedNodes.insert(result_.replacedNodes.end(), replaced_.begin(), replaced_.end());
    } catch (const std::exception& e) {
        // Nothing of the import was kept: nothing is counted as written.
        ImportResult none = before;
        none.collections = none.folders = none.requests = none.environments = none.variables = none.runnerPresets =
            none.variablesDeleted = 0;
        // The created environments were collected while the stream was read, so they are in the
        // copy as well and have to be cleared and not just restored.
        none.touchedEnvironmentIds.clear();
        none.createdEnvironments.clear();
        none.warnings = result_.warnings;
        none.errors = result_.errors;
        none.errors.push_back(std::string("Nothing was imported: ") + e.what());
        result_ = std::move(none);
        // The lists keep their rows when a write throws; without clearing them a later flush would
        // try the failed import again.
        pendingCollections_.clear();
        pendingFolders_.clear();
        pendingRequests_.clear();
        pendingSettings_.clear();
        pendingEnvironments_.clear();
        pendingVariables_.clear();
        pendingRunnerPresets_.clear();
        keptVariableIds_.clear();
    }
    // Cleared on both paths: after a success the entries are already in the result, and after a
    // failure nothing was replaced.
    replaced_.clear();
    try {
        staging_->rows.drop(wdb.database());
    } catch (const std::exception&) {
        // The staged rows go with the connection; nothing of them is visible.
    }
    return result_;
}

}  // namespace tolvo
