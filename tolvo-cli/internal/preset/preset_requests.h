#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/preset/scan.h"
#include "internal/secrets/secret_values.h"

namespace tolvo::cli::preset {

// The requests of a preset run in run order, each read from its file again when the run reaches
// it, with the auth it inherits through its folders from the index. The index entries are what
// the run holds of each request.
class PresetRequests final : public config::RequestSource {
public:
    // `secrets` and `qualifier`: what the requests' own secrets are filled from (config/secret_scopes.h).
    PresetRequests(std::filesystem::path root, std::shared_ptr<const ScannedDirectory> index,
                   const convert::CollectionExport* collection, std::vector<const ScannedRequest*> runList,
                   std::shared_ptr<const secrets::SecretValues> secrets = {}, std::string qualifier = {});

    std::size_t size() const override { return runList_.size(); }
    std::variant<config::Request, std::string> load(std::size_t index) const override;
    bool inMemory() const override { return allPacked_; }
    const ScannedRequest& entry(std::size_t index) const { return *runList_.at(index); }
    const RequestIndex& requests() const { return index_->Requests; }
    const ScannedDirectory& directory() const { return *index_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<const ScannedDirectory> index_;
    const convert::CollectionExport* collection_;  // in the index
    std::vector<const ScannedRequest*> runList_;   // in the index
    std::shared_ptr<const secrets::SecretValues> secrets_;
    std::string qualifier_;
    bool allPacked_ = false;
};

}  // namespace tolvo::cli::preset
