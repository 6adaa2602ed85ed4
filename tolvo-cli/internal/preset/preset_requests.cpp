/*
 * Gives a preset run its requests one at a time, by position in the run list. load() unpacks the
 * copy the scan packed and goes to the request's file where there is no usable copy. Both ways end
 * in the same steps: auth, folder chain, the request's secrets, then defaults.
 */
#include "internal/preset/preset_requests.h"

#include <algorithm>

#include "internal/config/packed_request.h"
#include "internal/config/payload_reader.h"
#include "internal/config/secret_scopes.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/preset/auth_chain.h"
#include "internal/preset/payload_builder.h"

namespace tolvo::cli::preset {

PresetRequests::PresetRequests(std::filesystem::path root, std::shared_ptr<const ScannedDirectory> index,
                               const convert::CollectionExport* collection, std::vector<const ScannedRequest*> runList,
                               std::shared_ptr<const secrets::SecretValues> secrets, std::string qualifier)
    : root_(std::move(root)),
      index_(std::move(index)),
      collection_(collection),
      runList_(std::move(runList)),
      secrets_(secrets ? std::move(secrets) : std::make_shared<const secrets::SecretValues>()),
      qualifier_(std::move(qualifier)) {
    // Reads the member, since the parameter has been moved from; an empty run list counts as all
    // packed.
    allPacked_ =
        std::all_of(runList_.begin(), runList_.end(), [](const ScannedRequest* r) { return !r->Packed.empty(); });
}

std::variant<config::Request, std::string> PresetRequests::load(std::size_t index) const {
    // entry() uses at(), so an index at or past size() throws instead of giving an error text.
    const ScannedRequest& indexed = entry(index);
    // The request as the scan read and checked it, when the index kept it.
    if (const auto packed = index_->Requests.packed(indexed); !packed.empty()) {
        // A copy that does not unpack falls through to the file below.
        if (auto p = config::unpackRequest(packed)) {
            config::Request r = std::move(p->request);
            // The packed request carries no resolved auth, so it is worked out here from the
            // scanned folders and collection.
            r.auth = resolveAuth(p->authType, p->authConfigData, indexed.FolderId, *index_, collection_);
            r.folderPath = folderChain(indexed.FolderId, *index_);
            config::addScopeSecrets(r.variables, {secrets::ScopeKind::request, indexed.ID},
                                    {std::move(p->secretKeys), std::move(p->fillKeys)}, qualifier_, *secrets_);
            config::ApplyRequestDefaults(r, index);
            return r;
        }
    }
    const std::string file(index_->Requests.file(indexed));
    const auto failed = [&](const std::string& why) { return "error reading " + file + ": " + why; };
    auto read = gitfs::ReadRequest((root_ / file).string());
    if (!read) return failed(read.error());
    const convert::RequestExport& stored = read->request;
    // Only the id is compared: with 12 in the index and 15 in the file the load fails, while other
    // edits to the file are taken as they now stand.
    if (stored.ID != indexed.ID)
        return failed("it no longer holds request " + std::to_string(indexed.ID) + ", it changed since the run began");
    config::Request r = convertStoredRequest(stored);
    r.auth = resolveAuth(stored.AuthType, stored.AuthConfigData, stored.FolderId, *index_, collection_);
    r.folderPath = folderChain(stored.FolderId, *index_);
    config::addScopeSecrets(r.variables, {secrets::ScopeKind::request, stored.ID},
                            config::secretRowsOf(stored.Variables), qualifier_, *secrets_);
    config::ApplyRequestDefaults(r, index);
    return r;
}

}  // namespace tolvo::cli::preset
