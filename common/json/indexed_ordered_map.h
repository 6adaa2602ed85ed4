#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvo::common {

// The object type of `OrderedJson`: members in the order they were added, like nlohmann's
// `ordered_map`, and found by key through a hash index instead of a walk of every member, so
// that an object of n members is read, built and written in O(n) rather than O(n^2).
//
// What stays exactly as with nlohmann's `ordered_map` (stored and printed formats rely on it):
// - iteration gives the members in insertion order;
// - adding a key that is present keeps the first member and its place (`emplace`, `insert`);
//   `operator[]` on it returns that member, so a parsed text that repeats a key keeps the key
//   where it first stood with the value it was given last;
// - erasing keeps the order of the rest (it costs O(n), as it always did: a caller that drops
//   many members builds a new object instead);
// - two maps compare as their member sequences do (order matters for ==, < and <=>).
//
// Objects of up to `kLinearLimit` members keep no index: a walk of a few keys is as fast as a
// hash, and the many small objects of a document cost no more memory than one pointer each.
// Lookups never change the map, so a const value may be read from several threads at once.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedOrderedMap {
    template <class K>
    static constexpr bool isKey = std::is_constructible_v<std::string_view, const std::remove_cvref_t<K>&>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using allocator_type = Allocator;
    using Container = std::vector<value_type, Allocator>;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using key_compare = std::equal_to<>;

    static constexpr size_type kLinearLimit = 8;

    IndexedOrderedMap() noexcept = default;
    explicit IndexedOrderedMap(const Allocator& alloc) noexcept : items_(alloc) {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : items_(alloc) {
        insert(first, last);
    }
    IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : IndexedOrderedMap(init.begin(), init.end(), alloc) {}

    IndexedOrderedMap(const IndexedOrderedMap& other)
        : items_(other.items_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
    IndexedOrderedMap(IndexedOrderedMap&& other) noexcept = default;
    IndexedOrderedMap& operator=(const IndexedOrderedMap& other) {
        if (this != &other) {
            IndexedOrderedMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    IndexedOrderedMap& operator=(IndexedOrderedMap&& other) noexcept = default;
    ~IndexedOrderedMap() = default;

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }
    reverse_iterator rbegin() noexcept { return items_.rbegin(); }
    reverse_iterator rend() noexcept { return items_.rend(); }
    const_reverse_iterator rbegin() const noexcept { return items_.rbegin(); }
    const_reverse_iterator rend() const noexcept { return items_.rend(); }

    bool empty() const noexcept { return items_.empty(); }
    size_type size() const noexcept { return items_.size(); }
    size_type max_size() const noexcept { return std::min<size_type>(items_.max_size(), kMaxMembers); }
    size_type capacity() const noexcept { return items_.capacity(); }
    allocator_type get_allocator() const noexcept { return items_.get_allocator(); }

    // Room for `count` members without another allocation of the members or of the index.
    void reserve(size_type count) {
        if (count > items_.capacity()) relocate(count);
        if (count > kLinearLimit) growIndexFor(count);
    }

    void clear() noexcept {
        items_.clear();
        index_.reset();
    }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
        const std::uint32_t tag = tagOf(key);
        if (const auto at = positionOf(key, tag); at != npos) return {items_.begin() + at, false};
        return {append(tag, std::forward<KeyType>(key), std::move(value)), true};
    }
    std::pair<iterator, bool> emplace(const key_type& key, T&& value) {
        return emplace<const key_type&>(key, std::move(value));
    }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    const T& operator[](KeyType&& key) const {
        return at(key);
    }
    const T& operator[](const key_type& key) const { return at(key); }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    T& at(const KeyType& key) {
        return foundOrThrow(positionOf(key, tagOf(key)));
    }
    T& at(const key_type& key) { return foundOrThrow(positionOf(key, tagOf(key))); }
    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    const T& at(const KeyType& key) const {
        return const_cast<IndexedOrderedMap*>(this)->foundOrThrow(positionOf(key, tagOf(key)));
    }
    const T& at(const key_type& key) const { return at<key_type>(key); }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    iterator find(const KeyType& key) {
        const auto at = positionOf(key, tagOf(key));
        return at == npos ? items_.end() : items_.begin() + at;
    }
    iterator find(const key_type& key) { return find<key_type>(key); }
    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    const_iterator find(const KeyType& key) const {
        const auto at = positionOf(key, tagOf(key));
        return at == npos ? items_.cend() : items_.cbegin() + static_cast<difference_type>(at);
    }
    const_iterator find(const key_type& key) const { return find<key_type>(key); }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    size_type count(const KeyType& key) const {
        return positionOf(key, tagOf(key)) == npos ? 0 : 1;
    }
    size_type count(const key_type& key) const { return count<key_type>(key); }

    template <class KeyType, class = std::enable_if_t<isKey<KeyType>>>
    size_type erase(const KeyType& key) {
        const auto at = positionOf(key, tagOf(key));
        if (at == npos) return 0;
        erase(items_.begin() + at);
        return 1;
    }
    size_type erase(const key_type& key) { return erase<key_type>(key); }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = static_cast<size_type>(first - items_.cbegin());
        const auto count = static_cast<size_type>(last - first);
        if (count == 0) return items_.begin() + from;
        // The keys are const, so the members after the gap are rebuilt in place one place down
        // (a vector cannot move-assign them).
        for (size_type to = from; to + count < items_.size(); ++to) {
            items_[to].~value_type();
            new (&items_[to]) value_type{std::move(items_[to + count])};
        }
        items_.resize(items_.size() - count);
        if (items_.size() <= kLinearLimit) {
            index_.reset();
        } else if (index_) {
            index_->dropAndShift(from, count);
        }
        return items_.begin() + from;
    }

    // Adds the members of [first, last), pairs whose keys and values are moved from, in their
    // order, as `(*this)[key] = std::move(value)` for each would: a key that is there keeps its
    // place and takes the later value. Room and index are made once for all of them, and the
    // index cells of the members a few places ahead are fetched while one is added: a parser
    // that gathers an object's members and adds them at its end does not wait on memory for
    // every key, as adding them one by one while the text is read does.
    template <class It>
    void assignInOrder(It first, It last) {
        const auto count = static_cast<size_type>(std::distance(first, last));
        if (count == 0) return;
        if (count > kMaxMembers - items_.size()) throw std::length_error("object has too many members");
        reserve(items_.size() + count);
        if (!index_) {
            for (; first != last; ++first) assignOne(0, first->first, first->second);
            return;
        }
        std::vector<std::uint32_t> tags(count);
        auto it = first;
        for (size_type i = 0; i < count; ++i, ++it) tags[i] = tagOf(it->first);
        constexpr size_type kAhead = 16;
        for (size_type i = 0; i < count; ++i, ++first) {
            if (i + kAhead < count) __builtin_prefetch(&index_->cells[tags[i + kAhead] & index_->mask()]);
            assignOne(tags[i], first->first, first->second);
        }
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        const std::uint32_t tag = tagOf(value.first);
        if (const auto at = positionOf(value.first, tag); at != npos) return {items_.begin() + at, false};
        return {append(tag, value.first, T(value.second)), true};
    }
    template <class InputIt, class = std::enable_if_t<std::is_convertible_v<
                                 typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) {
            const auto& [key, value] = *first;
            const std::uint32_t tag = tagOf(key);
            if (positionOf(key, tag) == npos) append(tag, key, T(value));
        }
    }

    void swap(IndexedOrderedMap& other) noexcept {
        items_.swap(other.items_);
        index_.swap(other.index_);
    }

    friend bool operator==(const IndexedOrderedMap& lhs, const IndexedOrderedMap& rhs) {
        return lhs.items_ == rhs.items_;
    }
    friend auto operator<=>(const IndexedOrderedMap& lhs, const IndexedOrderedMap& rhs) {
        return lhs.items_ <=> rhs.items_;
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    // A cell holds a member's place plus one in its low 32 bits (0: an empty cell) and the
    // member's hash tag in its high 32 bits, so that the index grows without hashing a key again.
    static constexpr size_type kMaxMembers = 0xFFFFFFFEu;

    struct Index {
        std::vector<std::uint64_t> cells;  // a power of two, at most half full

        std::size_t mask() const { return cells.size() - 1; }
        void put(std::uint32_t tag, std::size_t position) {
            std::size_t at = tag & mask();
            while (cells[at] != 0) at = (at + 1) & mask();
            cells[at] = (std::uint64_t{tag} << 32) | (position + 1);
        }
        void rebuild(std::size_t cellCount) {
            std::vector<std::uint64_t> old(cellCount, 0);
            old.swap(cells);
            for (const auto cell : old) {
                if (cell != 0) put(static_cast<std::uint32_t>(cell >> 32), (cell & 0xFFFFFFFFu) - 1);
            }
        }
        // Members [from, from + count) are gone and those after them moved down by `count`.
        void dropAndShift(std::size_t from, std::size_t count) {
            std::vector<std::uint64_t> old(cells.size(), 0);
            old.swap(cells);
            for (const auto cell : old) {
                if (cell == 0) continue;
                std::size_t position = (cell & 0xFFFFFFFFu) - 1;
                if (position >= from && position < from + count) continue;
                if (position >= from + count) position -= count;
                put(static_cast<std::uint32_t>(cell >> 32), position);
            }
        }
    };

    template <class K>
    static std::uint32_t tagOf(const K& key) {
        const std::uint64_t hash = std::hash<std::string_view>{}(std::string_view(key));
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }

    template <class K>
    size_type positionOf(const K& key, std::uint32_t tag) const {
        const std::string_view wanted(key);
        if (!index_) {
            for (size_type at = 0; at < items_.size(); ++at) {
                if (std::string_view(items_[at].first) == wanted) return at;
            }
            return npos;
        }
        const auto& cells = index_->cells;
        for (std::size_t at = tag & index_->mask();; at = (at + 1) & index_->mask()) {
            const std::uint64_t cell = cells[at];
            if (cell == 0) return npos;
            if (static_cast<std::uint32_t>(cell >> 32) != tag) continue;
            const size_type position = (cell & 0xFFFFFFFFu) - 1;
            if (std::string_view(items_[position].first) == wanted) return position;
        }
    }

    // One member of assignInOrder: room and index are there already.
    template <class KeyArg>
    void assignOne(std::uint32_t tag, KeyArg& key, T& value) {
        if (const auto at = positionOf(key, tag); at != npos) {
            items_[at].second = std::move(value);
            return;
        }
        const size_type position = items_.size();
        items_.emplace_back(std::move(key), std::move(value));
        if (index_) index_->put(tag, position);
    }

    T& foundOrThrow(size_type at) {
        if (at == npos) throw std::out_of_range("key not found");
        return items_[at].second;
    }

    void growIndexFor(size_type count) {
        std::size_t cellCount = 16;
        while (cellCount < 2 * count) cellCount *= 2;
        if (index_ && index_->cells.size() >= cellCount) return;
        if (!index_) {
            index_ = std::make_unique<Index>();
            index_->cells.assign(cellCount, 0);
            for (size_type at = 0; at < items_.size(); ++at) index_->put(tagOf(items_[at].first), at);
        } else {
            index_->rebuild(cellCount);
        }
    }

    // The index is grown (or first built, over the members there are) before the member is
    // added, so that a failed allocation leaves the map as it was.
    template <class KeyArg>
    iterator append(std::uint32_t tag, KeyArg&& key, T&& value) {
        if (items_.size() >= kMaxMembers) throw std::length_error("object has too many members");
        const size_type position = items_.size();
        if (position + 1 > kLinearLimit) growIndexFor(position + 1);
        if (position == items_.capacity()) relocate(std::max<size_type>(4, 2 * position));
        items_.emplace_back(std::forward<KeyArg>(key), std::move(value));
        if (index_) index_->put(tag, position);
        return items_.begin() + static_cast<difference_type>(position);
    }

    // Moves the members into room for `count`. A vector grows by copying a member whose move may
    // throw, and so a member with a const key: every value it holds, deep. Here only the key is
    // copied (a short one stays in place) and the value moved.
    void relocate(size_type count) {
        Container bigger(items_.get_allocator());
        bigger.reserve(count);
        try {
            for (auto& member : items_) bigger.emplace_back(member.first, std::move(member.second));
        } catch (...) {
            for (size_type at = 0; at < bigger.size(); ++at) items_[at].second = std::move(bigger[at].second);
            throw;
        }
        items_.swap(bigger);
    }

    Container items_;
    std::unique_ptr<Index> index_;
};

}  // namespace tolvo::common
