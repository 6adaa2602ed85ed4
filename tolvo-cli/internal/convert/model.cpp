/*
 * Checks, counts, flattens and cleans the tree of folders and requests that a collection holds.
 * The walks recurse through Items, so their stack use grows with the nesting of folders. An item
 * whose type is neither folder nor request is reported by validation but passed over by the
 * counting and collecting walks. Validation changes nothing and cleaning works in place, so their
 * order matters: a 256-byte collection name that includes a line break is too long before
 * SanitizeInputs and fits after it.
 */
#include "internal/convert/model.h"

#include "common/text/ascii_case.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

bool blank(const std::string& text) {
    return trimView(text).empty();
}

// Keeps document order: a folder holding r1 and a subfolder with r2, followed by r3, gives r1, r2,
// r3. The items are copies, so changing them leaves the collection as it was.
void collectRequests(const std::vector<IntermediateItem>& items, std::vector<IntermediateItem>& out) {
    for (const auto& item : items) {
        if (item.isFolder()) {
            collectRequests(item.Items, out);
        } else if (item.isRequest()) {
            out.push_back(item);
        }
    }
}

void collectFolders(const std::vector<IntermediateItem>& items, std::vector<IntermediateItem>& out) {
    for (const auto& item : items) {
        if (!item.isFolder()) continue;
        // A copied folder brings its whole subtree along, so a nested folder shows up inside its
        // parent's copy and again as an entry of its own.
        out.push_back(item);
        collectFolders(item.Items, out);
    }
}

// Adds to the counts it is given, so the outermost caller must start from zero, as a fresh
// ItemCounts does.
void countItems(const std::vector<IntermediateItem>& items, ItemCounts& counts) {
    for (const auto& item : items) {
        if (item.isFolder()) {
            ++counts.Folders;
            countItems(item.Items, counts);
        } else if (item.isRequest()) {
            ++counts.Requests;
        }
    }
}

// Gives 0, 1 or 2. Only Source decides; a disabled script counts like an enabled one.
int presentScripts(const std::optional<IntermediateScript>& pre, const std::optional<IntermediateScript>& post) {
    return (pre && !pre->Source.empty() ? 1 : 0) + (post && !post->Source.empty() ? 1 : 0);
}

int countRequestScripts(const std::vector<IntermediateItem>& items) {
    int n = 0;
    for (const auto& item : items) {
        if (item.isFolder()) {
            n += countRequestScripts(item.Items);
        } else if (item.isRequest()) {
            n += presentScripts(item.PreScript, item.PostScript);
        }
    }
    return n;
}

void sanitizeParams(std::vector<IntermediateQueryParam>& params) {
    for (auto& p : params) {
        p.Key = sanitizeHeaderValue(p.Key);
        p.Value = sanitizeHeaderValue(p.Value);
    }
}

}  // namespace

// Options may be null and "language" may hold another kind; both read as empty, where a plain get
// would throw on a number.
std::string IntermediateBody::language() const {
    if (!Options.is_object()) return {};
    const auto it = Options.find("language");
    return it != Options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool IntermediateScript::HasContent() const {
    return !blank(Source) || !blank(OriginalSource);
}

std::optional<IntermediateScript> javascriptScript(const std::string& source) {
    if (source.empty()) return std::nullopt;
    // The values are matched to the fields by position, so reordering the fields of
    // IntermediateScript would silently swap the two sources and more.
    return IntermediateScript{"javascript", source, source, true, std::nullopt};
}

std::optional<std::string> validateVariable(const IntermediateVariable& variable) {
    if (blank(variable.Key)) return "variable key is required";
    return std::nullopt;
}

// Goes depth first and stops at the first error. The name is checked before the type, so a
// nameless item of unknown type is reported for its name. A folder without children is valid.
std::optional<std::string> validateItem(const IntermediateItem& item) {
    if (blank(item.Name)) return "item name is required";
    if (item.isFolder()) {
        for (const auto& child : item.Items) {
            if (auto e = validateItem(child)) return e;
        }
        return std::nullopt;
    }
    if (item.isRequest()) {
        if (blank(item.Method)) return "request method is required";
        // The test for a present URL must stay first, since reading through an empty optional is
        // undefined.
        if (!item.URL || blank(item.URL->Raw)) return "request URL is required";
        return std::nullopt;
    }
    return "item type must be 'folder' or 'request'";
}

std::optional<std::string> IntermediateCollection::Validate() const {
    if (blank(Name)) return "collection name is required";
    // size() counts bytes: 255 pass, 256 fail.
    if (Name.size() > 255) return "collection name exceeds 255 characters";
    for (const auto& item : Items) {
        if (auto e = validateItem(item)) return e;
    }
    for (const auto& v : Variables) {
        if (auto e = validateVariable(v)) return e;
    }
    return std::nullopt;
}

std::optional<std::string> IntermediateEnvironment::Validate() const {
    if (blank(Name)) return "environment name is required";
    for (const auto& v : Variables) {
        if (auto e = validateVariable(v)) return e;
    }
    return std::nullopt;
}

std::vector<IntermediateItem> IntermediateCollection::GetAllRequests() const {
    std::vector<IntermediateItem> out;
    collectRequests(Items, out);
    return out;
}

std::vector<IntermediateItem> IntermediateCollection::GetAllFolders() const {
    std::vector<IntermediateItem> out;
    collectFolders(Items, out);
    return out;
}

ItemCounts IntermediateCollection::CountItems() const {
    ItemCounts counts;
    countItems(Items, counts);
    return counts;
}

int IntermediateCollection::CountScripts() const {
    return presentScripts(PreScript, PostScript) + countRequestScripts(Items);
}

// Line breaks are dropped, not replaced by a space: "a\r\nb" becomes "ab". Other control
// characters stay.
std::string sanitizeHeaderValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// Reaches children at any depth. Bodies, scripts and descriptions keep their line breaks.
void sanitizeItem(IntermediateItem& item) {
    item.Name = sanitizeHeaderValue(item.Name);
    sanitizeParams(item.Headers);
    if (item.URL) sanitizeParams(item.URL->Query);
    for (auto& child : item.Items) sanitizeItem(child);
}

void IntermediateCollection::SanitizeInputs() {
    Name = sanitizeHeaderValue(Name);
    for (auto& item : Items) sanitizeItem(item);
}

void IntermediateEnvironment::SanitizeInputs() {
    Name = sanitizeHeaderValue(Name);
    // Only the key has to fit on one line; the value is left as it is.
    for (auto& v : Variables) v.Key = sanitizeHeaderValue(v.Key);
}

std::string NormalizeAuthType(std::string_view name) {
    const std::string lower = common::asciiLower(name);
    for (const char* known :
         {"aws", "jwt", "hawk", "ntlm", "basic", "digest", "oauth1", "oauth2", "apikey", "bearer", "inherit"}) {
        if (lower == known) return lower;
    }
    // Needs its own branch because the result is mixed case. Names are compared whole, so "AWS"
    // gives "aws" while "AWSSIGV4" gives "awsSigV4", and a second pass changes neither.
    if (lower == "awssigv4") return "awsSigV4";
    return std::string(name);
}

}  // namespace tolvo::cli::convert
