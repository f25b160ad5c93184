#pragma once
// A set that remembers insertion order.

#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace seqloom {

template <typename T, typename Hash = std::hash<T>>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items) { update(items); }
    template <typename Range>
    explicit OrderedSet(const Range& items) { update(items); }

    // Adding a member already present changes nothing.
    bool add(const T& item) {
        if (!members_.insert(item).second) return false;
        order_.push_back(item);
        return true;
    }
    template <typename Range>
    void update(const Range& items) {
        for (const auto& item : items) add(item);
    }

    bool contains(const T& item) const { return members_.count(item) != 0; }
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    auto begin() const { return order_.begin(); }
    auto end() const { return order_.end(); }
    const std::vector<T>& items() const { return order_; }

    // The left operand's members that the right one holds, in the left order.
    friend OrderedSet operator&(const OrderedSet& a, const OrderedSet& b) {
        OrderedSet out;
        for (const auto& item : a.order_)
            if (b.contains(item)) out.add(item);
        return out;
    }
    // The left operand's members, then the right one's new members, in order.
    friend OrderedSet operator|(const OrderedSet& a, const OrderedSet& b) {
        OrderedSet out = a;
        out.update(b.order_);
        return out;
    }
    friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return a.order_ == b.order_; }

private:
    std::vector<T> order_;
    std::unordered_set<T, Hash> members_;
};

}  // namespace seqloom
