#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/packed_request.h"
#include "internal/convert/export_payload.h"
#include "internal/convert/parse_result.h"
#include "internal/preset/references.h"

namespace tolvo::cli::preset {

// A stretch of one of the index's text buffers.
struct TextSpan {
    std::uint32_t at = 0, size = 0;
};

// What a request's own auth setting asks for, as the run reads its stored type.
enum class AuthKind : std::uint8_t {
    unset,    // no type
    inherit,  // from its folders, then the collection
    none,     // no auth
    own,      // its own settings, in its note
};

// A request as the index keeps it: what choosing, ordering and checking a run takes, and the
// request as the run sends it, packed (packed_request.h), so that the run reads no file again; its
// texts are in the index's buffers, and what few requests have (their own auth, a problem) in a
// note of its own. Past the index's budget for packed requests, a request is packed no more and the
// run reads its file again when it reaches it.
struct ScannedRequest {
    std::int64_t ID = 0;
    std::optional<std::int64_t> FolderId;
    double SortOrder = 0;
    TextSpan Name, File;  // the file: its path in the scanned directory
    std::uint32_t FirstUse = 0, UseCount = 0;
    std::uint32_t Note = 0;     // one past its note's place; 0 when it has none
    std::uint32_t Order = 0;    // its file's place among the directory's files, depth first in name order
    config::PackedSpan Packed;  // in the index's packed requests; empty when the run reads the file
    AuthKind Auth = AuthKind::unset;
    bool IsAuthOverridden = false;
};

// What only some requests have.
struct RequestNote {
    std::string AuthType, AuthConfigData;  // with AuthKind::own only
    std::string Problem;                   // what keeps the run request from running; empty when nothing
};

// A request's fields as the scan reads them, before the index takes them in.
struct RequestFacts {
    std::int64_t ID = 0;
    std::optional<std::int64_t> FolderId;
    double SortOrder = 0;
    bool IsAuthOverridden = false;
    std::string Name, AuthType, AuthConfigData;
    std::vector<VariableUse> Uses;  // as the run request holds them
    std::string Problem;
    std::string Packed;  // the run request, packed
};

// The scanned requests by id.
class RequestIndex {
public:
    using const_iterator = std::vector<ScannedRequest>::const_iterator;
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const ScannedRequest* find(std::int64_t id) const;
    bool contains(std::int64_t id) const { return find(id) != nullptr; }
    // The entry's place in id order, for tables beside the index.
    std::size_t placeOf(const ScannedRequest& r) const { return static_cast<std::size_t>(&r - entries_.data()); }

    std::string_view name(const ScannedRequest& r) const { return text(texts_, r.Name); }
    std::string_view file(const ScannedRequest& r) const { return text(paths_, r.File); }
    std::vector<VariableUse> uses(const ScannedRequest& r) const;
    const RequestNote* note(const ScannedRequest& r) const { return r.Note ? &notes_[r.Note - 1] : nullptr; }
    std::string_view authType(const ScannedRequest& r) const;
    std::string_view authConfigData(const ScannedRequest& r) const;
    std::string_view problem(const ScannedRequest& r) const;
    // The request as the run sends it, packed; empty when the run is to read its file.
    std::string packed(const ScannedRequest& r) const;

    // Building: the paths of the directory's files, each request added once read (from one
    // thread at a time), then done, where of two entries with the same id the later file counts.
    TextSpan addPath(std::string_view path) { return append(paths_, path); }
    std::string_view path(TextSpan span) const { return text(paths_, span); }
    void reserve(std::size_t requests) { entries_.reserve(requests); }
    void add(const RequestFacts& facts, TextSpan file, std::uint32_t order);
    void done();

private:
    struct Use {
        TextSpan place, name;
    };
    static std::string_view text(const std::string& buffer, TextSpan span) {
        return std::string_view(buffer).substr(span.at, span.size);
    }
    static TextSpan append(std::string& buffer, std::string_view text);

    std::vector<ScannedRequest> entries_;
    std::string texts_, paths_;
    std::vector<Use> uses_;
    std::vector<RequestNote> notes_;
    config::PackedStore packed_;
};

// What a scan keeps of each request besides its index entry.
enum class RequestDetail {
    index,  // the entry only
    full,   // the whole record too, in Records
};

// The index of a git sync YAML directory: entities by id, environments by
// lower-cased name, and one warning per file that could not be read.
struct ScannedDirectory {
    std::map<std::int64_t, convert::CollectionExport> Collections;
    std::map<std::int64_t, convert::FolderExport> Folders;
    RequestIndex Requests;
    std::map<std::int64_t, convert::RequestExport> Records;  // with RequestDetail::full only
    std::map<std::string, convert::EnvironmentExport> Environments;
    std::map<std::string, std::string> EnvironmentFiles;  // by the same key: "dev" for environments/dev.yaml
    // The folder of each collection's collection.yaml, from the scanned directory ("" for itself).
    std::map<std::int64_t, std::string> CollectionDirs;
    std::vector<std::string> Warnings;
};

// Walks the directory tree depth first in name order, reading its files several at a time;
// where two files hold the same id, the later one in that order counts. Fails only when the walk
// itself fails; unreadable files become warnings.
convert::Result<ScannedDirectory> ScanDirectory(const std::string& dir, RequestDetail detail = RequestDetail::full);

// A request file's base name begins with a method and "_" (any letter case).
bool isRequestFile(std::string_view baseName);

}  // namespace tolvo::cli::preset
