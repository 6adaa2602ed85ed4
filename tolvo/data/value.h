#pragma once

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tolvo::db {

// One field of a companion: either absent (not written) or present with a value, which for a
// nullable column may itself be null (written as SQL NULL).
template <class T>
class Value {
public:
    Value() = default;
    template <class U>
    requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::decay_t<U>, Value>)Value(U&& value)
        : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT: implicit, as in Value(3)

    static Value absent() { return Value(); }

    bool present() const { return value_.has_value(); }
    const T& value() const {
        if (!value_) throw std::logic_error("Value.absent() has no value");
        return *value_;
    }
    // The value when present, else `fallback`.
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

    bool operator==(const Value&) const = default;

private:
    std::optional<T> value_;
};

}  // namespace tolvo::db
