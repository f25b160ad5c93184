#pragma once
// A small string-keyed map of values in insertion order; genes carry their
// free-form tags (MafftRealigned, PaddedLength, PaddedCodonPosition) in one.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"

namespace seqloom {

class AttrDict {
public:
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // KeyError (the key) when absent.
    const Value& at(std::string_view key) const {
        if (const Value* v = find(key)) return *v;
        throw KeyError(std::string(key));
    }
    // None when absent.
    Value get(std::string_view key) const {
        const Value* v = find(key);
        return v ? *v : Value();
    }
    void set(std::string key, Value value) {
        for (auto& [k, v] : entries_)
            if (k == key) {
                v = std::move(value);
                return;
            }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    // KeyError (the key) when absent.
    void erase(std::string_view key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                entries_.erase(it);
                return;
            }
        throw KeyError(std::string(key));
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    friend bool operator==(const AttrDict&, const AttrDict&) = default;

private:
    const Value* find(std::string_view key) const {
        for (const auto& [k, v] : entries_)
            if (k == key) return &v;
        return nullptr;
    }
    std::vector<std::pair<std::string, Value>> entries_;
};

}  // namespace seqloom
