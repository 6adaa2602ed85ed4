/*
 * Queues log entries in memory and posts them to Loki as JSON through libcurl. Push turns a call
 * into an entry with its secret-like fields masked, appends it under mu_ and, once the queue holds
 * kBatchSize entries, calls Flush on the caller's own thread. Flush swaps the queue out under the
 * lock, then builds and sends the body without it, so other threads can go on queueing during a
 * slow transfer. Destruction sends nothing, so Close has to be called for the last partial batch
 * to go out.
 */
#include "internal/logger/loki_writer.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

#include "common/text/ascii_case.h"

namespace tolvo::cli::logger {
namespace {

// Limits the whole transfer, connecting included. The type must stay long: curl_easy_setopt is
// variadic and reads this option as a long.
constexpr long kPushTimeoutMs = 5000;

// libcurl aborts a transfer when the returned count differs from what it handed over, so the full
// size is claimed. Without a write callback the response body would go to standard output.
std::size_t discardBody(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

}  // namespace

bool isSensitiveKey(std::string_view key) {
    static constexpr std::string_view kMarks[] = {
        "token",         "password",   "secret",    "credential",   "bearer",      "apikey",
        "api_key",       "api-key",    "jwt",       "oauth",        "auth_config", "authconfig",
        "authorization", "cookie",     "session",   "private_key",  "privatekey",  "access_key",
        "accesskey",     "secret_key", "secretkey", "client_secret"};
    const std::string k = common::asciiLower(key);
    // A mark matches anywhere in the lowercased key: "X-Auth-Token" is masked through "token", and
    // so is "token_count".
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](std::string_view m) { return k.find(m) != std::string::npos; });
}

std::optional<std::map<std::string, std::string>> fieldsToMap(const Fields& fields) {
    if (fields.empty()) return std::nullopt;
    std::map<std::string, std::string> out;
    // A repeated key keeps its last value.
    for (const auto& f : fields) out[f.key] = isSensitiveKey(f.key) ? "[REDACTED]" : f.text();
    return out;
}

std::string buildLokiPayload(const std::vector<LokiEntry>& entries, const std::map<std::string, std::string>& labels) {
    // Levels info, error, info give two streams: error first, since the map sorts its keys, then
    // info with its two lines in queue order.
    std::map<std::string, nlohmann::json> values;  // level label -> list of [ns, line]
    for (const auto& e : entries) {
        nlohmann::json line = nlohmann::json::object();
        line["msg"] = e.message;
        // Written after "msg", so a field with that key takes its place.
        if (e.fields)
            for (const auto& [k, v] : *e.fields) line[k] = v;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(e.timestamp.time_since_epoch()).count();
        auto& list = values[e.level];
        if (list.is_null()) list = nlohmann::json::array();
        list.push_back(nlohmann::json::array({std::to_string(ns), line.dump()}));
    }
    nlohmann::json streams = nlohmann::json::array();
    for (auto& [level, list] : values) {
        nlohmann::json stream(labels);
        // Set after the labels were copied in, so it replaces a configured "level" label.
        stream["level"] = level;
        streams.push_back({{"stream", stream}, {"values", std::move(list)}});
    }
    return nlohmann::json{{"streams", streams}}.dump();
}

LokiWriter::LokiWriter(std::string url, std::string authHeader, std::string tenantId,
                       std::map<std::string, std::string> labels, std::ostream* diagnostics)
    : url_(std::move(url)),
      authHeader_(std::move(authHeader)),
      tenantId_(std::move(tenantId)),
      labels_(std::move(labels)),
      diagnostics_(diagnostics ? diagnostics : &std::cerr) {}

void LokiWriter::Push(Level level, std::string_view message, const Fields& fields) {
    LokiEntry entry{std::chrono::system_clock::now(), std::string(levelLabel(level)), std::string(message),
                    fieldsToMap(fields)};
    std::size_t length = 0;
    {
        std::lock_guard lock(mu_);
        entries_.push_back(std::move(entry));
        length = entries_.size();
    }
    // Stays outside the locked block because Flush locks mu_ again and std::mutex is not
    // recursive. The result can be dropped, as Flush has already reported the error.
    if (length >= kBatchSize) (void)Flush();
}

std::size_t LokiWriter::queued() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

std::optional<std::string> LokiWriter::Flush() {
    std::vector<LokiEntry> taken;
    {
        std::lock_guard lock(mu_);
        if (entries_.empty()) return std::nullopt;
        taken.swap(entries_);
    }
    std::string body;
    try {
        // dump() throws on text that is not valid UTF-8; the catch keeps that from reaching the
        // code that logged.
        body = buildLokiPayload(taken, labels_);
    } catch (const std::exception& e) {
        report(std::string("loki: failed to marshal payload: ") + e.what());
        return e.what();
    }
    return send(body);
}

std::optional<std::string> LokiWriter::send(const std::string& body) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        report("loki: failed to create request: cannot create a transfer handle");
        return "cannot create a transfer handle";
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!authHeader_.empty()) headers = curl_slist_append(headers, ("Authorization: " + authHeader_).c_str());
    if (!tenantId_.empty()) headers = curl_slist_append(headers, ("X-Scope-OrgID: " + tenantId_).c_str());
    // An empty value removes the "Expect: 100-continue" header that libcurl may add to larger
    // posts, and with it the wait for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so body must live until the transfer ends. The explicit size
    // below spares it from looking for a terminating zero.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kPushTimeoutMs);
    // Keeps libcurl from using signals for timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        // errbuf stays empty when libcurl has no detail to give; the general text for the code
        // then stands in.
        const std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        report("loki: push failed: " + why);
        return why;
    }
    if (status >= 400) {
        report("loki: push returned status " + std::to_string(status));
        return "loki push returned status " + std::to_string(status);
    }
    return std::nullopt;
}

void LokiWriter::report(const std::string& line) {
    *diagnostics_ << (line + '\n');
    diagnostics_->flush();
}

std::shared_ptr<LokiWriter> NewLokiWriter(std::string url, std::string authHeader, std::string tenantId,
                                          std::map<std::string, std::string> labels) {
    return std::make_shared<LokiWriter>(std::move(url), std::move(authHeader), std::move(tenantId), std::move(labels));
}

}  // namespace tolvo::cli::logger
