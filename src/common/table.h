// Tables numbered from 1, as the cell and cluster tables are shown to planners (cell 1,
// cluster 1). Every 1-based table of the system is held in a Table1: element k lives at
// position k - 1 of the vector, so table[1] is the first record and size() the count.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace wc {

template <typename T>
class Table1 {
public:
    Table1() = default;
    explicit Table1(int count) : items_(static_cast<std::size_t>(count)) {}

    T& operator[](int k) {
        assert(k >= 1 && k <= size());
        return items_[static_cast<std::size_t>(k - 1)];
    }
    const T& operator[](int k) const {
        assert(k >= 1 && k <= size());
        return items_[static_cast<std::size_t>(k - 1)];
    }

    int size() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    void push_back(const T& item) { items_.push_back(item); }
    void resize(int count) { items_.resize(static_cast<std::size_t>(count)); }
    void clear() { items_.clear(); }
    void reserve(int count) { items_.reserve(static_cast<std::size_t>(count)); }

    // Plain access for loops that do not care about numbers.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& raw() { return items_; }
    const std::vector<T>& raw() const { return items_; }

    bool operator==(const Table1&) const = default;

private:
    std::vector<T> items_;
};

}  // namespace wc
