/*
 * Keeps numbered AES keys for each workspace in memory and hands them out sealed for one caller.
 * Keys enter through rotate, addVersion or loadState; seal gathers the versions that are not
 * withheld into JSON, and sealText encrypts that under a key which transportKey derives from the
 * caller's credentials. The two routes check access with mayRead before they answer. mutex_ guards
 * all state and is not recursive, so code that holds it must not call a method that locks.
 */
#include "testing/fake_backend_key_routes.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tolvo::testkit {

using nlohmann::json;

namespace {

using Bytes = FakeWorkspaceKeys::Bytes;

std::string base64(const Bytes& bytes) {
    // Four characters for each started group of three bytes: 32 bytes give 4 * (34 / 3) = 44.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes randomBytes(std::size_t n) {
    Bytes out(n);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
    return out;
}

// AES-256-GCM, nonce + cipher text + tag.
Bytes sealBytes(const Bytes& key, const std::string& plain) {
    // Twelve bytes is the default GCM nonce length, so the length need not be set on the context.
    // The nonce is new for each call, so sealing the same text twice gives different bundles.
    const Bytes nonce = randomBytes(12);
    Bytes out(nonce);
    Bytes cipher(plain.size() + 16);
    Bytes tag(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    EVP_EncryptUpdate(ctx, cipher.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    total = len;
    // The tag exists only after the final step, so this must come before EVP_CTRL_GCM_GET_TAG. GCM
    // adds no padding, and total stays equal to the plain length.
    EVP_EncryptFinal_ex(ctx, cipher.data() + total, &len);
    total += len;
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    // A plain text of 5 bytes ends up as 12 + 5 + 16 = 33 bytes. A reader splits by these fixed
    // lengths, so the order of the parts is part of the format.
    out.insert(out.end(), cipher.begin(), cipher.begin() + total);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

Bytes fromBase64(const std::string& text) {
    Bytes out(3 * text.size() / 4 + 3);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw std::runtime_error("bad base64 in the key store");
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes. A 32-byte key is stored as 44 characters with
    // one '=', decodes to 33 bytes and is cut back to 32 here.
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) --size;
    out.resize(size);
    return out;
}

// A missing parameter reads as an empty string, on which stoll throws, so missing, non-numeric and
// out-of-range values all end as nullopt.
std::optional<std::int64_t> workspaceParam(const httplib::Request& request) {
    try {
        return std::stoll(request.get_param_value("workspace_id"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string bearerOf(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    // 7 is the length of "Bearer " with its space; the match is case-sensitive. Any other header
    // gives an empty token.
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

}  // namespace

FakeWorkspaceKeys::FakeWorkspaceKeys(FakeBackend& backend) : scope_(backend) {
    // Routes go in after all members are built, because the handlers use mutex_ and spaces_
    // through this.
    installRoutes(backend);
}

// HKDF with SHA-256: the token followed by the digest is the input key, the workspace id the salt,
// and the prefix with the decimal user id the info. The client must build the same bytes to open a
// bundle, so a change to any part breaks it.
Bytes FakeWorkspaceKeys::transportKey(const std::string& accessToken, const std::string& clientSecretHash,
                                      std::int64_t userId, std::int64_t workspaceId) {
    const std::string secret = accessToken + clientSecretHash;
    unsigned char salt[8];
    auto bits = static_cast<std::uint64_t>(workspaceId);
    // Big-endian, filled from the last byte: workspace 258 gives six zero bytes, then 1, then 2.
    for (int i = 7; i >= 0; --i, bits >>= 8) salt[i] = static_cast<unsigned char>(bits & 0xFF);
    const std::string info = std::string(derivationInfoPrefix) + std::to_string(userId);
    Bytes key(32);
    std::size_t length = key.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    const bool ok = ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_salt(ctx, salt, sizeof salt) > 0 &&
                    EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(secret.data()),
                                               static_cast<int>(secret.size())) > 0 &&
                    EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                                static_cast<int>(info.size())) > 0 &&
                    EVP_PKEY_derive(ctx, key.data(), &length) > 0;
    // Freed before the throw so that a failure does not leak the context; freeing null does
    // nothing.
    EVP_PKEY_CTX_free(ctx);
    if (!ok) throw std::runtime_error("HKDF failed");
    return key;
}

std::int64_t FakeWorkspaceKeys::rotate(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    Space& space = spaces_[workspaceId];
    // One above the highest version, not the count: with versions 1 and 5 the next is 6. The map
    // is sorted, so rbegin is the highest.
    const std::int64_t version = space.versions.empty() ? 1 : space.versions.rbegin()->first + 1;
    space.versions[version] = randomBytes(32);
    space.current = version;
    return version;
}

// An existing version number gets the new key. The first version becomes current even when current
// is false, because 0 means none yet: on a new workspace, adding 3 and then 4 with false leaves 3
// current.
void FakeWorkspaceKeys::addVersion(std::int64_t workspaceId, std::int64_t version, const Bytes& key, bool current) {
    std::lock_guard lock(mutex_);
    Space& space = spaces_[workspaceId];
    space.versions[version] = key;
    if (current || space.current == 0) space.current = version;
}

// Throws std::out_of_range for an unknown workspace or version. Returns a copy, so the result
// stays valid after the lock is gone.
Bytes FakeWorkspaceKeys::key(std::int64_t workspaceId, std::int64_t version) const {
    std::lock_guard lock(mutex_);
    return spaces_.at(workspaceId).versions.at(version);
}

std::int64_t FakeWorkspaceKeys::currentVersion(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto it = spaces_.find(workspaceId);
    return it == spaces_.end() ? 0 : it->second.current;
}

// The version need not exist yet; the mark then applies once it is added. Naming an unknown
// workspace creates its entry without keys, and mayRead then finds it.
void FakeWorkspaceKeys::withhold(std::int64_t workspaceId, std::int64_t version, bool withheld) {
    std::lock_guard lock(mutex_);
    auto& set = spaces_[workspaceId].withheld;
    if (withheld) {
        set.insert(version);
    } else {
        set.erase(version);
    }
}

void FakeWorkspaceKeys::setEncryptionEnabled(std::int64_t workspaceId, bool enabled) {
    std::lock_guard lock(mutex_);
    spaces_[workspaceId].encryptionEnabled = enabled;
}

bool FakeWorkspaceKeys::encrypted(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = spaces_.find(workspaceId);
    return it != spaces_.end() && it->second.encryptionEnabled && !it->second.versions.empty();
}

bool FakeWorkspaceKeys::hasKeys(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    const auto it = spaces_.find(workspaceId);
    return it != spaces_.end() && !it->second.versions.empty();
}

// Drops the withheld marks and the encryption flag along with the keys, so a later rotate starts
// again at version 1.
void FakeWorkspaceKeys::remove(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    spaces_.erase(workspaceId);
}

void FakeWorkspaceKeys::setAccess(std::function<bool(std::int64_t, std::int64_t)> mayRead) {
    std::lock_guard lock(mutex_);
    access_ = std::move(mayRead);
}

// When this gives false the answer is already written and the handler must just return.
// call.userId must hold a value if an access function is set.
bool FakeWorkspaceKeys::mayRead(FakeBackend::Call& call, std::int64_t workspaceId) const {
    std::function<bool(std::int64_t, std::int64_t)> access;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the function runs with mutex_ free and may call back into this store or
        // lock another.
        access = access_;
        if (!spaces_.contains(workspaceId)) {
            FakeBackend::sendError(call.response, 404, "Workspace not found");
            return false;
        }
    }
    // The same answer as for an unknown workspace, so the caller cannot tell the two apart.
    if (access && !access(workspaceId, *call.userId)) {
        FakeBackend::sendError(call.response, 404, "Workspace not found");
        return false;
    }
    return true;
}

// Version and workspace numbers become strings because they serve as JSON object keys. The access
// function and the served count are not part of the state.
json FakeWorkspaceKeys::saveState() const {
    std::lock_guard lock(mutex_);
    json spaces = json::object();
    for (const auto& [id, space] : spaces_) {
        json versions = json::object();
        for (const auto& [version, key] : space.versions) versions[std::to_string(version)] = base64(key);
        spaces[std::to_string(id)] = {{"versions", versions},
                                      {"current", space.current},
                                      {"withheld", space.withheld},
                                      {"encryption_enabled", space.encryptionEnabled}};
    }
    return {{"spaces", spaces}};
}

void FakeWorkspaceKeys::loadState(const json& state) {
    std::lock_guard lock(mutex_);
    spaces_.clear();
    // Held in a local because items() refers to the json it is called on; a temporary would be
    // gone while the loop runs.
    const auto spaces = state.value("spaces", json::object());
    for (const auto& [id, saved] : spaces.items()) {
        Space space;
        const auto versions = saved.value("versions", json::object());
        for (const auto& [version, key] : versions.items())
            space.versions[std::stoll(version)] = fromBase64(key.get<std::string>());
        space.current = saved.value("current", std::int64_t{0});
        space.withheld = saved.value("withheld", std::set<std::int64_t>());
        space.encryptionEnabled = saved.value("encryption_enabled", true);
        spaces_[std::stoll(id)] = std::move(space);
    }
}

// Touches no shared state and takes no lock.
std::string FakeWorkspaceKeys::sealText(const std::string& plain, const std::string& accessToken,
                                        const std::string& clientSecretHash, std::int64_t userId,
                                        std::int64_t workspaceId) const {
    return base64(sealBytes(transportKey(accessToken, clientSecretHash, userId, workspaceId), plain));
}

// The sealed text looks like {"current_version":2,"keys":{"v1":"...","v2":"..."}}, with base64
// keys. current_version is given even when that version is withheld, and the encryption flag plays
// no part.
std::optional<std::string> FakeWorkspaceKeys::seal(const std::string& accessToken, const std::string& clientSecretHash,
                                                   std::int64_t userId, std::int64_t workspaceId) const {
    json payload;
    {
        std::lock_guard lock(mutex_);
        auto it = spaces_.find(workspaceId);
        if (it == spaces_.end() || it->second.versions.empty()) return std::nullopt;
        json keys = json::object();
        for (const auto& [version, key] : it->second.versions) {
            if (!it->second.withheld.contains(version)) keys["v" + std::to_string(version)] = base64(key);
        }
        payload = {{"keys", keys}, {"current_version", it->second.current}};
        ++served_;
    }
    return sealText(payload.dump(), accessToken, clientSecretHash, userId, workspaceId);
}

std::optional<std::string> FakeWorkspaceKeys::workspaceDataFor(const FakeBackend::Call& call,
                                                               std::int64_t workspaceId) const {
    const auto digest = call.request.get_header_value("X-Client-Secret-Hash");
    // The digest goes into the transport key, so without it there is nothing to seal under.
    if (digest.empty() || !call.userId) return std::nullopt;
    return seal(bearerOf(call.request), digest, *call.userId, workspaceId);
}

int FakeWorkspaceKeys::bundlesServed() const {
    std::lock_guard lock(mutex_);
    return served_;
}

void FakeWorkspaceKeys::installRoutes(FakeBackend& backend) {
    backend.route(
        "GET", "/api/v0/collections/hierarchy",
        [this](FakeBackend&, FakeBackend::Call& c) {
            const auto id = workspaceParam(c.request);
            if (!id) return FakeBackend::sendError(c.response, 400, "workspace_id is required");
            if (!mayRead(c, *id)) return;
            json body{{"success", true}, {"data", {{"collections", json::array()}}}};
            // Takes mutex_ itself, so the handler must not hold it here. A workspace that has an
            // entry but no keys still gets 200, just without workspace_data.
            if (auto data = workspaceDataFor(c, *id)) body["workspace_data"] = *data;
            FakeBackend::sendJson(c.response, 200, body);
        },
        true);
    backend.route(
        "GET", "/api/v0/workspaces/([0-9]+)/encryption-status",
        [this](FakeBackend&, FakeBackend::Call& c) {
            const std::int64_t id = std::stoll(c.match[1].str());
            if (!mayRead(c, id)) return;
            std::lock_guard lock(mutex_);
            // Looked up again because mayRead has released the lock, and the workspace may have
            // been removed in between.
            auto it = spaces_.find(id);
            if (it == spaces_.end()) return FakeBackend::sendError(c.response, 404, "Workspace not found");
            json versions = json::array();
            // Ascending, since the map is sorted, which makes front() the oldest version. Withheld
            // versions are listed too.
            for (const auto& [version, key] : it->second.versions) versions.push_back(version);
            // The enabled flag follows the same rule as encrypted(), which cannot be called here
            // because it would lock mutex_ again.
            FakeBackend::sendJson(
                c.response, 200,
                FakeBackend::envelope({{"workspace_id", id},
                                       {"encryption_enabled", it->second.encryptionEnabled && !versions.empty()},
                                       {"total_key_versions", versions.size()},
                                       {"current_version", it->second.current},
                                       {"oldest_version", versions.empty() ? json(nullptr) : versions.front()},
                                       {"key_versions", versions}}));
        },
        true);
}

}  // namespace tolvo::testkit
