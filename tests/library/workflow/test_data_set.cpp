#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/error.hpp"
#include "library/workflow/data_set.hpp"

using namespace seqloom;
using namespace seqloom::workflow;

namespace {

using Items = std::vector<std::string>;

std::shared_ptr<DataSet> make_set() {
    return std::make_shared<DataSet>();
}

}  // namespace

TEST(DataSet, NestedGroupsKeepTheirOwnItems) {
    auto set = make_set();
    DataGroup abc(set, {"a", "b", "c"});
    DataGroup ab(set, {"a", "b"});
    DataGroup a(set, {"a"});

    EXPECT_EQ(abc.iterate(), (Items{"a", "b", "c"}));
    EXPECT_EQ(ab.iterate(), (Items{"a", "b"}));
    EXPECT_EQ(a.iterate(), (Items{"a"}));
    EXPECT_EQ(abc.length(), 3u);
    EXPECT_EQ(ab.length(), 2u);
    EXPECT_EQ(a.length(), 1u);

    DataGroup both(set);
    both.merge({&ab, &a});
    EXPECT_EQ(both.iterate(), (Items{"a", "b"}));
    EXPECT_EQ(both.length(), 2u);
    EXPECT_EQ(set->length(), 3u);
}

TEST(DataSet, SharedSampleSetsShareCells) {
    auto set = make_set();
    DataGroup first(set, {"x", "y", "z"});
    DataGroup second(set, {"z", "y", "x"});
    // Taking a whole cell splits nothing.
    EXPECT_EQ(first.indices(), second.indices());
    EXPECT_EQ(set->index_count(), 2u);  // the two groups' own cells
    EXPECT_EQ(second.iterate(), (Items{"x", "y", "z"}));
}

TEST(DataSet, SplitCellStaysExactForLaterGroups) {
    // {a,b,c,d}, then {a,b}: the cell splits, the old one keeps c, d but its
    // recorded size stays 4; taking c and d must split them off exactly.
    auto set = make_set();
    DataGroup all(set, {"a", "b", "c", "d"});
    DataGroup ab(set, {"a", "b"});
    const auto old_cell = *set->cell_of("c");
    EXPECT_EQ(set->index_length(old_cell), 4u);
    DataGroup cd(set, {"c", "d"});
    EXPECT_EQ(cd.iterate(), (Items{"c", "d"}));
    EXPECT_EQ(ab.iterate(), (Items{"a", "b"}));
    EXPECT_EQ(all.iterate(), (Items{"a", "b", "c", "d"}));
    DataGroup c(set, {"c"});
    EXPECT_EQ(c.iterate(), (Items{"c"}));
    EXPECT_EQ(cd.iterate(), (Items{"c", "d"}));
    EXPECT_EQ(all.length(), 4u);
}

TEST(DataSet, UpdateCountsEachItemOnce) {
    auto set = make_set();
    DataGroup g(set, {"a", "a", "b"});
    EXPECT_EQ(g.length(), 2u);
    g.update({"b", "c", "c"});
    EXPECT_EQ(g.length(), 3u);
    EXPECT_EQ(g.iterate(), (Items{"a", "b", "c"}));
    EXPECT_FALSE(!g);
    EXPECT_FALSE(DataGroup(set));
}

TEST(DataSet, NewItemsNeverLeakIntoGroupsThatMergedEarlier) {
    // A file-level group merges a marker's group; adding new items to the
    // marker's group later must not show them in the file's group.
    auto set = make_set();
    DataGroup marker(set, {"a", "b"});
    DataGroup file(set);
    file.merge({&marker});
    marker.update({"x"});
    EXPECT_EQ(marker.iterate(), (Items{"a", "b", "x"}));
    EXPECT_EQ(file.iterate(), (Items{"a", "b"}));
    EXPECT_EQ(file.length(), 2u);
    // As many new items as the first batch held, too.
    marker.update({"y", "z"});
    EXPECT_EQ(marker.iterate(), (Items{"a", "b", "x", "y", "z"}));
    EXPECT_EQ(file.iterate(), (Items{"a", "b"}));
}

TEST(DataSet, DestroyedGroupsLeaveTheSetButItemsStay) {
    auto set = make_set();
    DataGroup kept(set, {"a"});
    {
        DataGroup gone(set, {"b"});
        EXPECT_EQ(set->groups().size(), 2u);
        EXPECT_EQ(set->length(), 2u);
    }
    EXPECT_EQ(set->groups().size(), 1u);
    EXPECT_EQ(set->length(), 1u);
    EXPECT_EQ(set->items(), 2u);
    // A later group that names the item finds it again.
    DataGroup again(set, {"b", "a"});
    EXPECT_EQ(again.iterate(), (Items{"a", "b"}));
    EXPECT_EQ(kept.iterate(), (Items{"a"}));
}

TEST(DataSet, BrokenPreconditionsThrow) {
    auto set = make_set();
    DataGroup g(set, {"a", "b"});
    EXPECT_THROW(set->update(99, {"a"}), PreconditionError);
    // A fresh cell takes only new items; a used cell only its own.
    const auto fresh = set->index_next();
    EXPECT_THROW(set->update(fresh, {"a"}), PreconditionError);
    EXPECT_THROW(set->update(*set->cell_of("a"), {"q"}), PreconditionError);
    DataGroup other(make_set(), {"a"});
    EXPECT_THROW(g.merge({&other}), PreconditionError);
}

// Random overlapping groups, updated and merged in random order, always
// iterate exactly their own items in the set's order: small groups of few
// items, and large ones (a marker's hundreds of samples in a set split into
// many cells).
TEST(DataSet, InvariantHoldsOverRandomGroups) {
    struct Shape {
        unsigned most_items, universe;
        int rounds;
    };
    for (const Shape shape : {Shape{12, 30, 20}, Shape{400, 300, 4}})
    for (int round = 0; round < shape.rounds; ++round) {
        std::mt19937 rng(12345 + round);
        auto set = make_set();
        std::vector<std::unique_ptr<DataGroup>> groups;
        std::vector<std::set<std::string>> expected;
        std::vector<std::string> order;  // first-seen order of all items
        auto note = [&](const Items& items) {
            for (const auto& item : items)
                if (std::find(order.begin(), order.end(), item) == order.end())
                    order.push_back(item);
        };
        for (int step = 0; step < 40; ++step) {
            Items items;
            const int n = static_cast<int>(rng() % shape.most_items);
            for (int i = 0; i < n; ++i) {
                std::string item = "s";
                item += std::to_string(rng() % shape.universe);
                items.push_back(item);
            }
            const unsigned action = groups.empty() ? 0 : rng() % 4;
            if (action <= 1) {
                note(items);
                if (action == 0) {
                    groups.push_back(std::make_unique<DataGroup>(set, items));
                } else {
                    // Names hashed ahead, as the scan's parsing threads do.
                    const std::vector<std::string_view> views(items.begin(), items.end());
                    std::vector<std::uint64_t> hashes;
                    for (const std::string_view item : views) hashes.push_back(DataSet::hash_of(item));
                    groups.push_back(std::make_unique<DataGroup>(set, views, hashes));
                }
                expected.emplace_back(items.begin(), items.end());
            } else if (action == 2) {
                const std::size_t g = rng() % groups.size();
                note(items);
                groups[g]->update(items);
                expected[g].insert(items.begin(), items.end());
            } else {
                const std::size_t g = rng() % groups.size();
                const std::size_t h = rng() % groups.size();
                groups[g]->merge({groups[h].get()});
                expected[g].insert(expected[h].begin(), expected[h].end());
            }
            for (std::size_t g = 0; g < groups.size(); ++g) {
                Items want;
                for (const auto& item : order)
                    if (expected[g].count(item)) want.push_back(item);
                ASSERT_EQ(groups[g]->iterate(), want)
                    << "items up to " << shape.most_items << ", round " << round << " step " << step << " group " << g;
                ASSERT_EQ(groups[g]->length(), want.size());
            }
        }
    }
}
