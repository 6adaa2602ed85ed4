/*
 * Keeps secrets by key either in a map behind a mutex or in a primary store that gives way to such
 * a map at its first failure. The fallback store asks the primary and looks at its answer in a
 * continuation; an error sets fallen_, and the same call is then repeated on memory_. Later calls
 * skip the primary, and nothing sets fallen_ back. A call already on its way at that moment checks
 * the flag again once it is answered.
 */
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

FallbackCredentialStore::FallbackCredentialStore(CredentialStore& primary, std::function<void(const Error&)> onFallback)
    : primary_(primary), onFallback_(std::move(onFallback)) {}

// fallen_ is set before the callback runs, so a call made from inside it goes straight to memory.
// Several overlapping calls may fail and end here; call_once lets one of them report.
void FallbackCredentialStore::fallBack(const Error& why) {
    fallen_.store(true);
    std::call_once(told_, [&] {
        if (onFallback_) onFallback_(why);
    });
}

Future<Result<std::optional<std::string>>> FallbackCredentialStore::read(const std::string& key) {
    if (fallen_.load()) return memory_.read(key);
    return primary_.read(key).then(lifetime_.guard([this, key](const Result<std::optional<std::string>>& answer) {
        // A good answer counts only while the primary is still in use. If another call failed
        // meanwhile, memory answers, as it does for later reads.
        if (answer || fallen_.load()) return fallen_.load() ? memory_.read(key) : makeReadyFuture(answer);
        fallBack(answer.error());
        return memory_.read(key);
    }));
}

Future<Result<void>> FallbackCredentialStore::write(const std::string& key, const std::string& value) {
    if (fallen_.load()) return memory_.write(key, value);
    return primary_.write(key, value).then(lifetime_.guard([this, key, value](const Result<void>& answer) {
        // A write the primary accepted after another call had failed is repeated in memory, where
        // later reads will look for it.
        if (answer && !fallen_.load()) return makeReadyFuture(answer);
        if (!answer) fallBack(answer.error());
        return memory_.write(key, value);
    }));
}

Future<Result<void>> FallbackCredentialStore::remove(const std::string& key) {
    if (fallen_.load()) return memory_.remove(key);
    return primary_.remove(key).then(lifetime_.guard([this, key](const Result<void>& answer) {
        if (answer && !fallen_.load()) return makeReadyFuture(answer);
        if (!answer) fallBack(answer.error());
        return memory_.remove(key);
    }));
}

}  // namespace tolvo
