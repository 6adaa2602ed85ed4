#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/future.h"
#include "core/lifetime.h"

namespace tolvo {

// Secrets kept by the operating system's credential store. Every call
// completes on the event loop; a missing key reads as nothing, not an error.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual Future<Result<std::optional<std::string>>> read(const std::string& key) = 0;
    virtual Future<Result<void>> write(const std::string& key, const std::string& value) = 0;
    virtual Future<Result<void>> remove(const std::string& key) = 0;
};

// Secrets in memory (tests; CI has no Secret Service). `failWith` makes
// every following call fail with that error until cleared.
class InMemoryCredentialStore : public CredentialStore {
public:
    Future<Result<std::optional<std::string>>> read(const std::string& key) override;
    Future<Result<void>> write(const std::string& key, const std::string& value) override;
    Future<Result<void>> remove(const std::string& key) override;

    void failWith(std::optional<Error> error);
    std::optional<std::string> peek(const std::string& key) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::optional<Error> failure_;
};

// The system's credential store while it answers. Once it fails (a Linux desktop without a
// Secret Service, for one), this run's secrets are kept in memory instead: signing in still
// works, for this run only. `onFallback` hears once why.
class FallbackCredentialStore : public CredentialStore {
public:
    explicit FallbackCredentialStore(CredentialStore& primary, std::function<void(const Error&)> onFallback = {});

    Future<Result<std::optional<std::string>>> read(const std::string& key) override;
    Future<Result<void>> write(const std::string& key, const std::string& value) override;
    Future<Result<void>> remove(const std::string& key) override;

    bool inMemory() const { return fallen_.load(); }

private:
    void fallBack(const Error& why);

    CredentialStore& primary_;
    std::function<void(const Error&)> onFallback_;
    InMemoryCredentialStore memory_;
    std::atomic<bool> fallen_{false};
    std::once_flag told_;
    // The system store answers on the event loop, perhaps after this store has gone: the call
    // then ends as cancelled.
    Lifetime lifetime_;
};

}  // namespace tolvo
