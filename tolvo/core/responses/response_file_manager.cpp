/*
 * Stores each response as its own file in a private directory and reads it back as a JSON map.
 * Saving builds the metadata and hands the text to writeNewFile(). Loading confirms that the path
 * lies inside the directory, then picks a decoder by the first bytes: encrypted, marker followed
 * by metadata and body, or one plain JSON object. Encrypted and large plain files are decoded in
 * the background. Loading reports trouble as an empty result, whereas saving throws.
 */
#include "core/responses/response_file_manager.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDateTime>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/utf8.h"
#include "core/installed_instance.h"
#include "core/logging/app_logger.h"

namespace tolvo {

namespace fs = std::filesystem;
using Json = tolvo::common::OrderedJson;

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("data", "Request");
    return logger;
}

constexpr std::string_view kMarker = "LUMO_V2\n";

std::string bodyText(const StoredResponse& r) {
    if (const auto* text = std::get_if<std::string>(&r.body)) return *text;
    if (const auto* json = std::get_if<Json>(&r.body)) return json->dump();
    return "";
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps empty parts, as decryptAesGcm() goes by their number: "a::b" gives three parts and an
// empty text gives one.
std::vector<std::string> splitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto c = text.find(':', start);
        parts.push_back(text.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return parts;
}

// The plain text of a decrypted file as a metadata map with "body".
Json parseDecrypted(const std::string& plain) {
    if (plain.starts_with(kMarker)) return ResponseFileManager::splitCurrentFormat(plain);
    return ResponseFileManager::parseAndStringifyBody(plain);
}

Result<Json> decryptAndParse(const std::string& content, const std::vector<std::pair<std::int64_t, Bytes>>& keys,
                             std::optional<std::int64_t> preferred) {
    std::optional<std::string> plain;
    // The preferred key goes first, wherever it stands in the list. A wrong key shows up as a
    // failed GCM tag check, which is why keys can simply be tried in turn.
    for (const auto& [id, key] : keys) {
        if (preferred && id == *preferred) {
            if (auto r = ResponseFileManager::decryptAesGcm(content, key)) plain = *r;
        }
    }
    for (const auto& [id, key] : keys) {
        if (plain) break;
        if (preferred && id == *preferred) continue;
        if (auto r = ResponseFileManager::decryptAesGcm(content, key)) plain = *r;
    }
    if (!plain) return fail("decrypt", "All decryption keys failed");
    return parseDecrypted(*plain);
}

}  // namespace

// The size is divided by 1024 twice, so 11010048 gives "10.50MB". The limit in the text is a
// literal and must be kept in step with kMaxFileSize.
ResponseTooLargeException::ResponseTooLargeException(std::size_t estimatedSize)
    : std::runtime_error([&] {
          std::ostringstream s;
          s << "Response size " << std::fixed << std::setprecision(2)
            << static_cast<double>(estimatedSize) / 1024.0 / 1024.0 << "MB exceeds limit of 10.0MB";
          return s.str();
      }()) {}

ResponseFileManager::ResponseFileManager(fs::path directory, const ResponseKeySource* keys, const Clock& clock)
    : directory_(std::move(directory)), keys_(keys), clock_(clock) {}

ResponseFileManager& ResponseFileManager::shared(const ResponseKeySource* keys) {
    if (auto* installed = InstalledInstance<ResponseFileManager>::installed()) {
        // Null leaves the present key source in place. Only the pointer is kept, so the source
        // must outlive its use here.
        if (keys) installed->keys_ = keys;
        return *installed;
    }
    static ResponseFileManager manager(
        fs::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) / "responses");
    if (keys) manager.keys_ = keys;
    return manager;
}

void ResponseFileManager::install(ResponseFileManager* object) {
    InstalledInstance<ResponseFileManager>::install(object);
}

// Responses hold what servers answered: tokens, cookies, personal data. The directory and its
// files are for their owner only, also when an earlier version left the directory open to others.
fs::path ResponseFileManager::getResponsesDirectory() const {
    fs::create_directories(directory_);
    // A failed mode change is ignored, but a directory that cannot be created throws. The files
    // get their own 0600 mode in writeNewFile().
    std::error_code ignored;
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::replace, ignored);
    return directory_;
}

// Gives a name such as "0_1700000000000.json". writeNewFile() cuts five characters off the end, so
// the name must keep ending in ".json".
std::string ResponseFileManager::generateResponseFileName() const {
    return "0_" + std::to_string(clock_.nowMs()) + ".json";
}

Json ResponseFileManager::metadata(const StoredResponse& r, const ResponseExtras& extras, bool metadataOnly) const {
    Json headers = Json::object();
    for (const auto& [name, values] : r.headers) headers[name] = values;
    Json m = Json::object();
    m["statusCode"] = r.failure ? Json(nullptr) : Json(r.statusCode);
    m["statusMessage"] = r.statusMessage;
    if (r.failure) m["error"] = *r.failure;
    m["headers"] = headers;
    m["durationMs"] = r.durationMs;
    m["sizeKb"] = r.sizeKb;
    // Local time without an offset, taken at saving, not when the response arrived.
    m["timestamp"] = QDateTime::fromMSecsSinceEpoch(clock_.nowMs()).toString(Qt::ISODateWithMs).toStdString();
    // The two flags are written only when true, so a reader must take a missing one as false.
    if (metadataOnly) m["metadataOnly"] = true;
    if (r.bodyTruncated) m["bodyTruncated"] = true;
    if (extras.testResults && extras.testResults->is_array() && !extras.testResults->empty())
        m["testResults"] = *extras.testResults;
    if (extras.consoleEntries && extras.consoleEntries->is_array() && !extras.consoleEntries->empty())
        m["consoleOutput"] = *extras.consoleEntries;
    if (extras.scriptDuration) m["scriptDurationMs"] = extras.scriptDuration->count();
    return m;
}

fs::path ResponseFileManager::writeNewFile(const std::string& content) const {
    const fs::path dir = getResponsesDirectory();
    const std::string base = generateResponseFileName();
    const std::string stem = base.substr(0, base.size() - 5);
    // Two saves within one millisecond must not share a file: create exclusively.
    for (int n = 0; n < 1000; ++n) {
        const fs::path path = dir / (n == 0 ? base : stem + "_" + std::to_string(n) + ".json");
        // O_EXCL makes the check and the creation one step: of two savers with the same name one
        // gets EEXIST and goes on to "_1", "_2" and so on. The mode is given at creation, so there
        // is no moment when other users could open the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
        }
        FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            // close() may overwrite errno, so the value is kept first. The descriptor is still
            // ours here; after a successful fdopen(), fclose() closes it.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(error));
        }
        const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        // Buffered data may be written only at fclose(), so a full disk can show up here. It runs
        // even after a short write, so the descriptor is not leaked.
        const bool closed = std::fclose(f) == 0;
        if (!ok || !closed) throw std::runtime_error("cannot write " + path.string());
        return path;
    }
    throw std::runtime_error("no free response file name in " + dir.string());
}

fs::path ResponseFileManager::saveResponse(const StoredResponse& response, const ResponseExtras& extras) {
    const std::string body = bodyText(response);
    // Compact output has no raw line break, which the layout depends on: the metadata must fit on
    // one line. Invalid UTF-8 is replaced, since the default handler would throw.
    const std::string meta =
        metadata(response, extras, false).dump(-1, ' ', false, tolvo::common::OrderedJson::error_handler_t::replace);
    // The 9 is the marker's 8 characters plus the line break before the body. Lengths count UTF-16
    // units, so the file can hold more bytes than this.
    const std::size_t estimated = common::utf16Length(meta) + common::utf16Length(body) + 9;
    if (estimated > kMaxFileSize) throw ResponseTooLargeException(estimated);
    return writeNewFile(std::string(kMarker) + meta + "\n" + body);
}

// Writes no marker and no body, so loadResponse() reads the file as a plain JSON object.
fs::path ResponseFileManager::saveResponseMetadataOnly(const StoredResponse& response, const ResponseExtras& extras) {
    return writeNewFile(
        metadata(response, extras, true).dump(-1, ' ', false, tolvo::common::OrderedJson::error_handler_t::replace));
}

bool ResponseFileManager::insideDirectory(const fs::path& path) const {
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(directory_, ec);
    const fs::path file = fs::weakly_canonical(path, ec);
    if (ec) return false;
    // Compares whole path components. For the directory /a/r, the file /a/r/x gives "x" and is
    // accepted; /a/r2/x gives "../r2/x" and is refused, though a text prefix test would pass it.
    // The directory itself gives "." and is refused too.
    const auto rel = file.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// Expects text that starts with the marker line. In "LUMO_V2\n{}\nhi" the breaks are at 7 and 10,
// so the metadata is the 2 characters from 8 and the body is "hi". Later line breaks belong to the
// body; an empty body leaves the key out.
Json ResponseFileManager::splitCurrentFormat(const std::string& text) {
    const auto first = text.find('\n');
    const auto second = text.find('\n', first + 1);
    Json map = common::parseJson<Json>(
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (!map.is_object()) throw std::runtime_error("metadata is not an object");
    if (second != std::string::npos && second + 1 < text.size()) map["body"] = text.substr(second + 1);
    return map;
}

Json ResponseFileManager::parseAndStringifyBody(const std::string& text) {
    Json map = common::parseJson<Json>(text);
    if (!map.is_object()) throw std::runtime_error("response file is not a JSON object");
    // A body stored as JSON becomes its text, so both layouts hand callers a string; null stays
    // null.
    if (map.contains("body") && !map["body"].is_string() && !map["body"].is_null()) map["body"] = map["body"].dump();
    return map;
}

Result<std::string> ResponseFileManager::decryptAesGcm(const std::string& content, const Bytes& key) {
    const auto parts = splitColons(content);
    std::size_t first;
    // Nonce, ciphertext and tag are the last three parts in both layouts; the six-part one has an
    // extra "kv" part before them. Base64 has no colon, so the split is unambiguous.
    if (parts.size() == 6 && parts[2].starts_with("kv")) {
        first = 3;
    } else if (parts.size() == 5) {
        first = 2;
    } else {
        return fail("format", "Invalid encrypted format: " + std::to_string(parts.size()) + " components");
    }
    auto nonce = base64Decode(parts[first]);
    auto cipher = base64Decode(parts[first + 1]);
    auto tag = base64Decode(parts[first + 2]);
    if (!nonce || !cipher || !tag) return fail("format", "Invalid Base64");
    if (nonce->size() != 12) return fail("format", "Invalid IV size: " + std::to_string(nonce->size()));
    if (tag->size() != 16) return fail("format", "Invalid tag size: " + std::to_string(tag->size()));
    // The tag is passed to AesGcm::decrypt() appended to the ciphertext, whereas the file keeps
    // them apart.
    Bytes sealed = *cipher;
    sealed.insert(sealed.end(), tag->begin(), tag->end());
    auto plain = AesGcm::decrypt(key, *nonce, sealed);
    if (!plain) return std::unexpected(plain.error());
    return std::string(plain->begin(), plain->end());
}

Future<std::optional<Json>> ResponseFileManager::loadResponse(const fs::path& path,
                                                              std::optional<std::int64_t> preferredWorkspaceId) {
    using R = std::optional<Json>;
    auto failed = [](const std::string& error) {
        log().error("Error loading response from file", {.function = "loadResponse", .error = error});
        return R();
    };
    try {
        if (!insideDirectory(path)) {
            log().warning("Refused to load a response file outside the responses directory",
                          {.function = "loadResponse", .metadata = LogMetadata{{"path", path.string()}}});
            return makeReadyFuture(R());
        }
        if (!fs::exists(path)) return makeReadyFuture(R());
        const std::string text = readAll(path);
        auto fromBackground = [failed](const Result<Json>& r) { return r ? R(*r) : failed(r.error().message); };
        if (text.starts_with("ENC:")) {
            std::vector<std::pair<std::int64_t, Bytes>> keys;
            if (keys_) {
                if (preferredWorkspaceId && keys_->hasKey(*preferredWorkspaceId)) {
                    if (auto k = keys_->getKey(*preferredWorkspaceId)) keys.emplace_back(*preferredWorkspaceId, *k);
                }
                for (auto id : keys_->loadedWorkspaceIds()) {
                    if (preferredWorkspaceId && id == *preferredWorkspaceId) continue;
                    if (auto k = keys_->getKey(id)) keys.emplace_back(id, *k);
                }
            }
            if (keys.empty()) {
                log().warning("Unable to decrypt response file - no valid key found", {.function = "loadResponse"});
                return makeReadyFuture(R());
            }
            // Text and keys are captured by value, so the worker does not touch keys_ or this
            // object.
            return runInBackground([text, keys, preferredWorkspaceId]() -> Result<Json> {
                       return decryptAndParse(text, keys, preferredWorkspaceId);
                   })
                .then(fromBackground);
        }
        // Stays on the calling thread whatever the size: only the metadata line is parsed, the
        // body is just copied.
        if (text.starts_with(kMarker)) return makeReadyFuture(R(splitCurrentFormat(text)));
        // Here the body is part of the JSON, so the whole text must be parsed; above 100000 UTF-16
        // units that moves to the background.
        if (common::utf16Length(text) <= 100000) return makeReadyFuture(R(parseAndStringifyBody(text)));
        return runInBackground([text]() -> Result<Json> { return parseAndStringifyBody(text); }).then(fromBackground);
    } catch (const std::exception& e) {
        return makeReadyFuture(failed(e.what()));
    }
}

void ResponseFileManager::deleteResponse(const fs::path& path) {
    if (!insideDirectory(path)) {
        log().warning("Refused to delete a file outside the responses directory",
                      {.function = "deleteResponse", .metadata = LogMetadata{{"path", path.string()}}});
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    // A false result without an error means the file vanished after the exists() test, which
    // counts as deleted.
    if (!fs::remove(path, ec) && ec) {
        log().warning("Error deleting response file", {.function = "deleteResponse", .error = ec.message()});
    }
}

}  // namespace tolvo
