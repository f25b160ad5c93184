#pragma once
// A map that remembers insertion order. Assigning to a key already present
// keeps its place; erasing closes the gap.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace seqloom {

template <typename Key, typename T, typename Hash = std::hash<Key>>
class OrderedMap {
  public:
    using value_type = std::pair<Key, T>;

    // Stores the value under the key, at the end unless the key is present.
    T& insert_or_assign(const Key& key, T value) {
        if (auto it = index_.find(key); it != index_.end()) {
            T& slot = entries_[it->second].second;
            slot = std::move(value);
            return slot;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return entries_.back().second;
    }

    // nullptr when absent.
    const T* find(const Key& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    T* find(const Key& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(const Key& key) const { return index_.count(key) != 0; }

    // False when the key was absent.
    bool erase(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        const std::size_t pos = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        for (std::size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Entries in insertion order; keys and values are read-only through them.
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }
    const value_type& front() const { return entries_.front(); }
    const value_type& back() const { return entries_.back(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        return a.entries_ == b.entries_;
    }

  private:
    std::vector<value_type> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace seqloom
