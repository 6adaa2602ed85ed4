#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace tolvo {

// An optional value kept behind a shared pointer: a copy shares the value instead of copying it,
// and a change through a non-const access first copies a value that others share. It reads like
// std::optional, so a large record held by many tree nodes costs one pointer per node.
template <class T>
class SharedOptional {
public:
    using value_type = T;

    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value) : value_(std::make_shared<T>(value)) {}
    SharedOptional(T&& value) : value_(std::make_shared<T>(std::move(value))) {}
    SharedOptional(const std::optional<T>& value) {
        if (value) value_ = std::make_shared<T>(*value);
    }
    SharedOptional(std::optional<T>&& value) {
        if (value) value_ = std::make_shared<T>(std::move(*value));
    }

    SharedOptional& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }

    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    T& operator*() { return *own(); }
    T* operator->() { return own(); }

    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    T& value() {
        if (!value_) throw std::bad_optional_access();
        return *own();
    }
    template <class U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() { value_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_shared<T>(std::forward<Args>(args)...);
        return *value_;
    }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (a.value_ == b.value_) return true;
        return a.value_ && b.value_ && *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.value_; }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.value_ && *a.value_ == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) { return b ? a == *b : !a.value_; }

private:
    // The value for a change: a copy of its own when others share it.
    T* own() {
        if (value_ && value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
        return value_.get();
    }

    std::shared_ptr<T> value_;
};

}  // namespace tolvo
