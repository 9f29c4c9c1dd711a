// The grid's selection set: ascending values without duplicates, and its one
// cursor walked by next(), placed by first(), taken away by resetIterator().
#include "Browser/grid/UnsignedLongSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xffffffffu;

// Operations on a set that starts with the values; each step's answer.
struct WalkCase {
    const char *name;
    std::vector<uint32_t> values;
    std::string steps;  // n: next, f: first, r: resetIterator, 'xK': remove K (single digit)
    std::vector<uint32_t> answers;
};

std::vector<uint32_t> run(UnsignedLongSet &set, const std::string &steps)
{
    std::vector<uint32_t> answers;
    for (size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
        case 'n': answers.push_back(set.next()); break;
        case 'f': answers.push_back(set.first()); break;
        case 'r': set.resetIterator(); break;
        case 'x': set.remove(uint32_t(steps[++i] - '0')); break;
        default: ADD_FAILURE() << "bad step " << steps[i];
        }
    }
    return answers;
}

TEST(SelectionSetTest, TheCursorWalksAscendingAndStaysAtTheEnd)
{
    const WalkCase cases[] = {
        {"empty", {}, "nnf", {kNone, kNone, kNone}},
        {"ascending from no position", {7, 2, 5}, "nnnnn", {2, 5, 7, kNone, kNone}},
        {"first places the cursor", {7, 2, 5}, "fnn", {2, 5, 7}},
        {"first after the end restarts", {3, 1}, "nnnfn", {1, 3, kNone, 1, 3}},
        {"reset restarts the walk", {4, 8}, "nnrn", {4, 8, 4}},
        {"removing the cursor's value keeps the walk", {1, 2, 3}, "nnx2n", {1, 2, 3}},
        {"removing the smallest under the cursor", {1, 2, 3}, "nx1nn", {1, 2, 3}},
        {"removing ahead of the cursor", {1, 2, 3}, "nx3nn", {1, 2, kNone}},
        {"removing before the cursor", {1, 2, 3}, "nnx1n", {1, 2, 3}},
        {"removing every value", {5}, "nx5n", {5, kNone}},
        {"the largest value is an ordinary value", {0, kNone - 1}, "nnn", {0, kNone - 1, kNone}},
    };
    for (const WalkCase &c : cases) {
        UnsignedLongSet set;
        for (uint32_t v : c.values)
            set.add(v);
        EXPECT_EQ(run(set, c.steps), c.answers) << c.name;
    }
}

TEST(SelectionSetTest, ValuesAreKeptOnceInAscendingOrder)
{
    UnsignedLongSet set;
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.first(), kNone);
    EXPECT_EQ(set.last(), kNone);
    EXPECT_TRUE(set.add(9));
    EXPECT_TRUE(set.add(0));
    EXPECT_FALSE(set.add(9));
    EXPECT_TRUE(set.add(4));
    EXPECT_EQ(set.count(), 3u);
    EXPECT_EQ(set.first(), 0u);
    EXPECT_EQ(set.last(), 9u);
    EXPECT_TRUE(set.contains(4));
    EXPECT_FALSE(set.contains(5));
    EXPECT_FALSE(set.remove(5));
    EXPECT_TRUE(set.remove(4));
    EXPECT_EQ(std::vector<uint32_t>(set.values().begin(), set.values().end()), (std::vector<uint32_t>{0, 9}));
    set.next();
    set.removeAll();
    EXPECT_EQ(set.count(), 0u);
    EXPECT_EQ(set.next(), kNone);  // the cursor went with the values
    set.add(3);
    EXPECT_EQ(set.next(), 3u);
}

}  // namespace
