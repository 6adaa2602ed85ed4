#include "core/credential_store.h"

namespace tolvo {

Future<Result<std::optional<std::string>>> InMemoryCredentialStore::read(const std::string& key) {
    std::lock_guard lock(mutex_);
    using R = Result<std::optional<std::string>>;
    if (failure_) return makeReadyFuture(R(std::unexpected(*failure_)));
    auto it = values_.find(key);
    return makeReadyFuture(R(it == values_.end() ? std::nullopt : std::optional(it->second)));
}

Future<Result<void>> InMemoryCredentialStore::write(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    if (failure_) return makeReadyFuture(Result<void>(std::unexpected(*failure_)));
    values_[key] = value;
    return makeReadyFuture(Result<void>());
}

Future<Result<void>> InMemoryCredentialStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (failure_) return makeReadyFuture(Result<void>(std::unexpected(*failure_)));
    values_.erase(key);
    return makeReadyFuture(Result<void>());
}

void InMemoryCredentialStore::failWith(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

std::optional<std::string> InMemoryCredentialStore::peek(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tolvo
