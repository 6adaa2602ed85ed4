#pragma once

// The stored text of an enumeration: its value names in declaration order, so
// each enumeration converts to and from text through one table.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

template <typename E, std::size_t N>
struct EnumNames {
    std::array<std::string_view, N> names;

    constexpr std::string_view name(E value) const { return names[static_cast<std::size_t>(value)]; }

    // The first value, in declaration order, whose name satisfies `matches`.
    template <typename Match>
    std::optional<E> find(Match matches) const {
        for (std::size_t i = 0; i < N; ++i)
            if (matches(names[i])) return static_cast<E>(i);
        return std::nullopt;
    }

    std::optional<E> fromName(std::string_view text) const {
        return find([text](std::string_view candidate) { return candidate == text; });
    }

    // Names qualified by the type's name, as in "AuthType.none".
    std::string qualified(std::string_view prefix, E value) const {
        return std::string(prefix) + "." + std::string(name(value));
    }
    std::optional<E> fromQualified(std::string_view prefix, std::string_view text) const {
        if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix || text[prefix.size()] != '.')
            return std::nullopt;
        return fromName(text.substr(prefix.size() + 1));
    }
};

template <typename E, typename... Names>
constexpr EnumNames<E, sizeof...(Names)> enumNames(Names... names) {
    return {{std::string_view(names)...}};
}

}  // namespace tolvo
