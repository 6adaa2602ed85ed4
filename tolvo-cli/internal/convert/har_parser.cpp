/*
 * Converts a recorded HAR log into a collection of requests. The whole document is checked first;
 * then each entry becomes a request item, and the items go into one folder per page they refer to,
 * or into a flat list when there are no pages. Grouping works with plain pointers into the parsed
 * document, which must therefore outlive it. A value of the wrong kind surfaces as DecodeError,
 * caught only in ParseDocument, so the helpers that read JSON rely on being called from there.
 */
#include "internal/convert/har_parser.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "common/text/ascii_case.h"
#include "common/text/percent.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

// The values are read and thrown away: textOf is called only for the DecodeError it raises on a
// value of the wrong kind. A missing list passes.
void checkNameValues(const Json* list, const char* what) {
    if (!list) return;
    for (const auto& nv : *list) {
        requireObject(nv, what);
        for (const char* k : {"name", "value", "comment"}) textOf(nv, k);
    }
}

void checkCreator(const Json* c) {
    if (c)
        for (const char* k : {"name", "version", "comment"}) textOf(*c, k);
}

// Every declared key must have its kind, responses included.
void checkEntry(const Json& e) {
    requireObject(e, "entry");
    for (const char* k : {"pageref", "startedDateTime", "serverIPAddress", "connection", "comment"}) textOf(e, k);
    realOf(e, "time");
    if (const Json* r = objectOf(e, "request")) {
        for (const char* k : {"method", "url", "httpVersion", "comment"}) textOf(*r, k);
        checkNameValues(listOf(*r, "headers"), "header");
        checkNameValues(listOf(*r, "queryString"), "query parameter");
        intOf(*r, "headersSize");
        intOf(*r, "bodySize");
        if (const Json* p = objectOf(*r, "postData")) {
            for (const char* k : {"mimeType", "text", "comment"}) textOf(*p, k);
            if (const Json* params = listOf(*p, "params")) {
                for (const auto& param : *params) {
                    requireObject(param, "post parameter");
                    for (const char* k : {"name", "value", "fileName", "contentType", "comment"}) textOf(param, k);
                }
            }
        }
    }
    // The conversion makes no use of the response, yet a value of the wrong kind in it fails the
    // whole import, not just this entry.
    if (const Json* r = objectOf(e, "response")) {
        intOf(*r, "status");
        for (const char* k : {"statusText", "httpVersion", "comment"}) textOf(*r, k);
        checkNameValues(listOf(*r, "headers"), "header");
        intOf(*r, "headersSize");
        intOf(*r, "bodySize");
    }
}

void checkPage(const Json& p) {
    requireObject(p, "page");
    for (const char* k : {"startedDateTime", "id", "title", "comment"}) textOf(p, k);
    if (const Json* t = objectOf(p, "pageTimings")) {
        realOf(*t, "onContentLoad");
        realOf(*t, "onLoad");
    }
}

// The limit counts bytes and the dots come on top: 60 bytes at limit 50 give 53, while exactly 50
// stay as they are.
std::string cutTo(const std::string& text, std::size_t limit) {
    return text.size() > limit ? text.substr(0, limit) + "..." : text;
}

// The label of a URL: its decoded path, or host and port for an empty path.
// Nothing when the URL does not parse.
std::optional<std::string> urlLabel(const std::string& url) {
    // A control character makes the URL count as unparsable, and harRequestName then falls back to
    // the raw text.
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    std::string rest = url;
    std::string host;
    // Without a scheme the host stays empty and the whole text is treated as path, query and
    // fragment. With one, the host ends at the first /, ? or #, so a query that directly follows
    // the host is not taken for part of it.
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) {
        rest = rest.substr(scheme + 3);
        const auto slash = rest.find_first_of("/?#");
        host = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
        // A closing bracket marks an IPv6 address, whose own colons could be mistaken for the
        // start of a port, so such hosts skip this check. A port with a non-digit makes the URL
        // unparsable; an empty port passes.
        if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
            const std::string port = host.substr(colon + 1);
            if (port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        }
    }
    // The path is cut off before it is decoded, so an encoded question mark stays in it instead of
    // ending it: /a%3Fb?x=1 gives /a?b.
    std::string path = rest.substr(0, rest.find_first_of("?#"));
    const auto decoded = common::percentDecode(path);
    if (!decoded) return std::nullopt;
    return decoded->empty() || *decoded == "/" ? host : *decoded;
}

std::vector<IntermediateHeader> convertHeaders(const Json* list) {
    // These are HTTP/2 pseudo-headers and headers that belong to one particular transfer, so their
    // recorded values need not fit a new request. Entries must be in lower case, because names are
    // lower-cased before the lookup.
    static const std::set<std::string> dropped = {":authority", ":method",        ":path",      ":scheme",
                                                  "host",       "content-length", "connection", "accept-encoding"};
    std::vector<IntermediateHeader> out;
    if (!list) return out;
    for (const auto& h : *list) {
        const std::string name = textOf(h, "name");
        if (dropped.contains(common::asciiLower(name))) continue;
        out.push_back({"", 0, name, textOf(h, "value"), true, ""});
    }
    return out;
}

std::vector<IntermediateFormItem> postParams(const Json* params) {
    std::vector<IntermediateFormItem> out;
    if (!params) return out;
    for (const auto& p : *params) {
        IntermediateFormItem f;
        f.Key = textOf(p, "name"), f.Value = textOf(p, "value"), f.Enabled = true;
        const std::string file = textOf(p, "fileName");
        // A parameter counts as a file as soon as it has a file name; its recorded value is kept
        // either way.
        f.Type = file.empty() ? "text" : "file";
        f.Src = file;
        out.push_back(std::move(f));
    }
    return out;
}

// The parameter of a header value such as `multipart/form-data; boundary="x"`, unquoted.
std::string headerParameter(std::string_view value, std::string_view name) {
    for (const auto& piece : split(value, ";")) {
        const std::string_view p = trimView(piece);
        const auto eq = p.find('=');
        if (eq == std::string_view::npos || !common::equalsIgnoringAsciiCase(trimView(p.substr(0, eq)), name)) continue;
        std::string_view v = trimView(p.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return {};
}

// The fields of a recorded multipart body (browsers record its text, not its fields): text
// fields with their values, file fields with their file names.
std::vector<IntermediateFormItem> multipartFields(const std::string& mimeType, const std::string& text) {
    std::vector<IntermediateFormItem> out;
    const std::string boundary = headerParameter(mimeType, "boundary");
    if (boundary.empty()) return out;
    const std::string delimiter = "--" + boundary;
    std::size_t at = text.find(delimiter);
    while (at != std::string::npos) {
        std::size_t start = at + delimiter.size();
        // Two hyphens right after the delimiter mark the closing one. A part with no delimiter
        // after it, as in a text that was cut short, is dropped.
        if (text.compare(start, 2, "--") == 0) break;
        const std::size_t next = text.find(delimiter, start);
        if (next == std::string::npos) break;
        std::string_view part = std::string_view(text).substr(start, next - start);
        // Just one line break goes from each end: the first finishes the delimiter's line and the
        // last belongs to the next delimiter. Taking more would shorten a value that itself ends
        // in a line break.
        if (part.starts_with("\r\n"))
            part.remove_prefix(2);
        else if (part.starts_with("\n"))
            part.remove_prefix(1);
        if (part.ends_with("\r\n"))
            part.remove_suffix(2);
        else if (part.ends_with("\n"))
            part.remove_suffix(1);
        // The first blank line parts the headers from the value, with bodyStart just behind it. A
        // part made of the header Content-Disposition: form-data; name="a", a blank line and 1
        // gives key a with value 1.
        std::size_t headEnd = part.find("\r\n\r\n");
        std::size_t bodyStart = headEnd == std::string_view::npos ? headEnd : headEnd + 4;
        if (headEnd == std::string_view::npos) {
            headEnd = part.find("\n\n");
            bodyStart = headEnd == std::string_view::npos ? headEnd : headEnd + 2;
        }
        // Moves on before the continue statements below, which would otherwise repeat the same
        // part forever.
        at = next;
        if (headEnd == std::string_view::npos) continue;
        IntermediateFormItem field;
        field.Enabled = true;
        field.Type = "text";
        bool named = false;
        for (const auto& line : split(part.substr(0, headEnd), "\n")) {
            const std::string_view l = trimView(line);
            const auto colon = l.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = trimView(l.substr(0, colon)), value = trimView(l.substr(colon + 1));
            if (common::equalsIgnoringAsciiCase(name, "content-disposition")) {
                field.Key = headerParameter(value, "name");
                // headerParameter cannot tell name="" from no name at all, so the raw text is
                // searched: a field with an empty name is kept, and an empty filename still makes
                // a file field.
                named = contains(value, "name=");
                if (const std::string file = headerParameter(value, "filename"); contains(value, "filename="))
                    field.Type = "file", field.Src = file;
            } else if (common::equalsIgnoringAsciiCase(name, "content-type")) {
                field.ContentType = std::string(value);
            }
        }
        if (!named) continue;
        // A file field carries only its file name and content type; the recorded content is left
        // out.
        if (field.Type == "text") field.Value = std::string(part.substr(bodyStart));
        out.push_back(std::move(field));
    }
    return out;
}

std::optional<IntermediateBody> convertBody(const Json* post) {
    if (!post) return std::nullopt;
    const std::string mime = common::asciiLower(textOf(*post, "mimeType"));
    const std::string text = textOf(*post, "text");
    const Json* params = listOf(*post, "params");
    IntermediateBody b;
    if (contains(mime, "application/x-www-form-urlencoded")) {
        b.URLEncoded = postParams(params);
        // With no params but some text, the body is kept as raw text rather than as a form without
        // fields. When both are empty it stays an empty urlencoded form.
        if (b.URLEncoded.empty() && !text.empty()) {
            b.Mode = "raw", b.Raw = text;
        } else {
            b.Mode = "urlencoded";
        }
    } else if (contains(mime, "multipart/form-data")) {
        b.Mode = "formdata", b.FormData = postParams(params);
        // Fields are rebuilt from the text only when the recording lists no params. The mimeType
        // is read again in its original case because a boundary is case-sensitive: lower-cased,
        // AbC would no longer match the delimiters in the text.
        if (b.FormData.empty()) b.FormData = multipartFields(textOf(*post, "mimeType"), text);
    } else {
        b.Mode = "raw", b.Raw = text;
    }
    return b;
}

IntermediateItem convertEntry(const Json& e) {
    const Json* r = objectOf(e, "request");
    const Json empty = Json::object();
    // An entry without a request becomes an item with empty method and URL instead of failing. The
    // empty object must outlive req, which may refer to it.
    const Json& req = r ? *r : empty;
    IntermediateItem item;
    item.Type = "request";
    const std::string method = textOf(req, "method"), url = textOf(req, "url");
    item.Name = harRequestName(method, url);
    std::vector<std::string> lines = {url};
    // A zero or negative time adds no line to the description; 120.5 adds "Total time: 120.50ms".
    if (const double time = realOf(e, "time"); time > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Total time: %.2fms", time);
        lines.emplace_back(buf);
    }
    if (const auto ip = textOf(e, "serverIPAddress"); !ip.empty()) lines.push_back("Server: " + ip);
    if (const auto comment = textOf(e, "comment"); !comment.empty()) lines.push_back(comment);
    item.Description = join(lines, "\n");
    item.Method = common::asciiUpper(method);
    item.URL = IntermediateURL{};
    // Raw keeps the URL whole, query string included; Query is filled from the recorded list, not
    // parsed out of the URL.
    item.URL->Raw = url;
    if (const Json* qs = listOf(req, "queryString")) {
        for (const auto& q : *qs) item.URL->Query.push_back({"", 0, textOf(q, "name"), textOf(q, "value"), true, ""});
    }
    item.Headers = convertHeaders(listOf(req, "headers"));
    item.Body = convertBody(objectOf(req, "postData"));
    return item;
}

std::vector<IntermediateItem> convertEntriesFlat(const std::vector<const Json*>& entries) {
    std::vector<IntermediateItem> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto item = convertEntry(*entries[i]);
        item.SortOrder = static_cast<double>(i);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::string sanitizePageTitle(const std::string& title) {
    if (title.empty()) return "Unnamed Page";
    return cutTo(trim(title), 100);
}

// For GET and /v1/users?id=7 the name is "GET /v1/users". The method is written as recorded here,
// while convertEntry upper-cases the item's Method.
std::string harRequestName(const std::string& method, const std::string& url) {
    const auto label = urlLabel(url);
    return method + " " + cutTo(label ? *label : url, 50);
}

// Looks at the outline only and never inside the entries, so true does not promise that Parse
// succeeds: an empty entries list passes here and fails there.
bool HARParser::CanParse(std::string_view data) const {
    auto doc = parseJson(data);
    if (!doc || !doc->is_object()) return false;
    const auto log = doc->find("log");
    if (log == doc->end() || !log->is_object()) return false;
    const auto entries = log->find("entries");
    if (entries == log->end() || !entries->is_array()) return false;
    const auto version = log->find("version");
    return version == log->end() || version->is_string();
}

Result<ParseResult> HARParser::Parse(std::string_view data) const {
    return parseJsonThen(data, "failed to parse JSON: ", [&](const Json& doc) { return ParseDocument(data, doc); });
}

Result<ParseResult> HARParser::ParseDocument(std::string_view, const Json& doc) const {
    try {
        if (!doc.is_null()) requireObject(doc, "HAR file");
        const Json* log = objectOf(doc, "log");
        const Json empty = Json::object();
        const Json& l = log ? *log : empty;
        const std::string version = textOf(l, "version"), comment = textOf(l, "comment");
        const Json* creator = objectOf(l, "creator");
        const Json* browser = objectOf(l, "browser");
        checkCreator(creator);
        checkCreator(browser);
        const Json* pages = listOf(l, "pages");
        if (pages)
            for (const auto& p : *pages) checkPage(p);
        const Json* entries = listOf(l, "entries");
        if (entries)
            for (const auto& e : *entries) checkEntry(e);
        // Tested after the checks, so a value of the wrong kind in a page is reported ahead of
        // missing entries.
        if (!entries || entries->empty()) return fail("HAR file contains no entries");

        ParseResult result;
        const std::string creatorName = creator ? textOf(*creator, "name") : "",
                          creatorVersion = creator ? textOf(*creator, "version") : "";
        const std::string browserName = browser ? textOf(*browser, "name") : "",
                          browserVersion = browser ? textOf(*browser, "version") : "";
        result.Metadata = {{"har_version", version}, {"source_format", "har"}};
        if (!creatorName.empty())
            result.Metadata["creator_name"] = creatorName, result.Metadata["creator_version"] = creatorVersion;
        if (!browserName.empty())
            result.Metadata["browser_name"] = browserName, result.Metadata["browser_version"] = browserVersion;

        IntermediateCollection c;
        const std::string firstTitle = pages && !pages->empty() ? textOf((*pages)[0], "title") : "";
        c.Name = !firstTitle.empty()    ? "HAR Import - " + firstTitle
                 : !creatorName.empty() ? "HAR Import - " + creatorName
                                        : "HAR Import";
        std::vector<std::string> description;
        if (!creatorName.empty()) description.push_back("Created by " + creatorName + " " + creatorVersion);
        if (!browserName.empty()) description.push_back("Browser: " + browserName + " " + browserVersion);
        description.push_back(std::to_string(entries->size()) + " requests imported");
        if (!comment.empty()) description.push_back(comment);
        c.Description = join(description, ". ");

        // Pages by id (a later page replaces an earlier one), folders in the order of the file.
        std::map<std::string, const Json*> pageById;
        std::vector<std::string> pageOrder;
        if (pages) {
            for (const auto& p : *pages) {
                const std::string id = textOf(p, "id");
                // The map sorts by id, so the file's order is kept apart. With ids a, b, a the
                // order stays a, b, and folder a takes its title from the later page.
                if (!pageById.contains(id)) pageOrder.push_back(id);
                pageById[id] = &p;
            }
        }
        std::vector<const Json*> all;
        for (const auto& e : *entries) all.push_back(&e);
        if (pageById.empty()) {
            c.Items = convertEntriesFlat(all);
        } else {
            std::map<std::string, std::vector<const Json*>> groups;
            std::vector<const Json*> ungrouped;
            for (const Json* e : all) {
                const std::string ref = textOf(*e, "pageref");
                // An entry with an empty pageref joins the ungrouped ones silently; one that names
                // an unknown page does so with a warning.
                if (!ref.empty() && pageById.contains(ref)) {
                    groups[ref].push_back(e);
                } else {
                    if (!ref.empty()) {
                        const Json* r = objectOf(*e, "request");
                        result.Warnings.push_back(
                            {"", "", r ? textOf(*r, "url") : "", "Page reference '" + ref + "' not found", nullptr});
                    }
                    ungrouped.push_back(e);
                }
            }
            double counter = 0;
            for (const auto& id : pageOrder) {
                const auto g = groups.find(id);
                // A page that no entry refers to makes no folder and uses up no position.
                if (g == groups.end()) continue;
                IntermediateItem folder;
                folder.Type = "folder";
                folder.Name = sanitizePageTitle(textOf(*pageById[id], "title"));
                folder.Description = textOf(*pageById[id], "comment");
                folder.Items = convertEntriesFlat(g->second);
                folder.SortOrder = counter++;
                c.Items.push_back(std::move(folder));
            }
            // The counter runs on from the folders: after two folders at 0 and 1 the first
            // ungrouped request gets 2, replacing the 0 that convertEntriesFlat gave it.
            for (auto& item : convertEntriesFlat(ungrouped)) {
                item.SortOrder = counter++;
                c.Items.push_back(std::move(item));
            }
        }
        result.Collection = std::move(c);
        return result;
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse JSON: ") + e.what());
    }
}

}  // namespace tolvo::cli::convert
