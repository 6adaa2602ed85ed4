/*
 * Reads an update feed, picks the release to offer and checks Ed25519 signatures. Parsing yields
 * the entries that can be compared and downloaded, and selection then compares their versions
 * numerically with the running one. The signature check stands apart from both: parsing keeps an
 * entry without a signature, and the caller must verify the downloaded bytes.
 */
#include "core/update/appcast.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>

#include "core/bytes.h"

namespace tolvo {

namespace {

// stoll takes the leading digits of a piece, and a piece it cannot read or that overflows counts
// as 0: "1.10b.x" gives {1, 10, 0}.
std::vector<long long> versionParts(const std::string& v) {
    std::vector<long long> parts;
    std::stringstream in(v);
    std::string piece;
    while (std::getline(in, piece, '.')) {
        try {
            parts.push_back(std::stoll(piece));
        } catch (...) {
            parts.push_back(0);
        }
    }
    return parts;
}

}  // namespace

Result<std::vector<AppcastItem>> Appcast::parse(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return fail("appcast", "The update feed is not valid XML");
    auto channel = doc.child("rss").child("channel");
    if (!channel) return fail("appcast", "The update feed has no channel");
    std::vector<AppcastItem> items;
    for (auto item : channel.children("item")) {
        AppcastItem a;
        a.title = item.child_value("title");
        auto enclosure = item.child("enclosure");
        a.version = item.child_value("sparkle:version");
        // pugixml returns an empty string for a missing node or attribute, so each step of this
        // chain runs only when the one before found nothing.
        if (a.version.empty()) a.version = enclosure.attribute("sparkle:version").value();
        if (a.version.empty()) a.version = item.child_value("sparkle:shortVersionString");
        a.downloadUrl = enclosure.attribute("url").value();
        a.edSignature = enclosure.attribute("sparkle:edSignature").value();
        a.length = enclosure.attribute("length").as_llong(0);
        if (!a.version.empty() && !a.downloadUrl.empty()) items.push_back(std::move(a));
    }
    return items;
}

int Appcast::compareVersions(const std::string& a, const std::string& b) {
    auto x = versionParts(a);
    auto y = versionParts(b);
    // The shorter list is padded with zeros, so "1.2" equals "1.2.0". For "1.10" against "1.9" the
    // second parts decide, 10 over 9, and the result is 1.
    const std::size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

std::optional<AppcastItem> Appcast::newestAbove(const std::vector<AppcastItem>& items,
                                                const std::string& currentVersion) {
    std::optional<AppcastItem> best;
    for (const auto& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0) continue;
        // Strictly greater, so among equal versions the first in the feed is kept.
        if (!best || compareVersions(item.version, best->version) > 0) best = item;
    }
    return best;
}

bool verifyEd25519(const std::string& base64PublicKey, const std::string& base64Signature, const std::string& message) {
    auto key = base64Decode(base64PublicKey);
    auto signature = base64Decode(base64Signature);
    // The sizes are settled first because the calls below read exactly 32 and 64 bytes from these
    // buffers.
    if (!key || !signature || key->size() != 32 || signature->size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), 32), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes internally; OpenSSL requires null here and the
    // one-shot verify call below.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match; 0 and negative error codes both count as not verified.
    return EVP_DigestVerify(ctx.get(), signature->data(), 64, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace tolvo
