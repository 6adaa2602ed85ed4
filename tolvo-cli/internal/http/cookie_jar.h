#pragma once

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace tolvo::cli::http {

// The cookies of one run, kept in memory and shared by every request of the
// run, also by concurrent ones. The share handle also carries the run's DNS
// answers and TLS sessions; connections are kept by each thread's
// `Connection`, so concurrent requests never wait on one pool.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    CURLSH* share() const { return share_; }
    // The cookies a transfer handle of this jar holds, in Netscape format lines.
    std::vector<std::string> cookieLines() const;

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace tolvo::cli::http
