// Where the library window puts a badge beside its size slider: left of the
// small-thumbnail button by the badge's width and the padding, lowered by
// the padding, unless it would reach the status text centred in its field.
#include "tests/Archive/ArchiveWindowFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace archive_test;

class WindowStatusBadgeTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        c->switchToOrganizeView();
        ASSERT_NE(c->minThumbSizeButton(), nullptr) << "the photo grid's display brings the size slider";
        ASSERT_NE(c->statusField(), nullptr);
    }
    // The small-thumbnail button at x 700 (y 8), the status field from x 200
    // 600 wide (its middle at 500) showing the text.
    void place(const char *text)
    {
        c->minThumbSizeButton()->setFrame(NSMakeRect(700, 8, 16, 16));
        c->statusField()->setFrame(NSMakeRect(200, 8, 600, 17));
        c->statusField()->setStringValue(NSSTR(text));
    }
};

// By hand: the badge's x is 700 - width - padding.width, its y 8 - padding.height;
// an empty text ends at 500, and the badge needs x > 500 + padding.width.
TEST_F(WindowStatusBadgeTest, TheBadgeSitsLeftOfTheButtonWhileItClearsTheStatusText)
{
    const struct {
        NSSize size, padding;
        NSPoint expected;
    } cases[] = {
        {{40, 16}, {25, 2}, {635, 6}},
        {{149, 16}, {25, 2}, {526, 6}},  // one point clear
        {{150, 16}, {25, 2}, {0, 0}},    // exactly at the text's end plus the padding: no room
        {{200, 16}, {25, 2}, {0, 0}},
        {{40, 20}, {0, 0}, {660, 8}},
    };
    place("");
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "badge " << k.size.width << " padding " << k.padding.width);
        const NSPoint at = c->locationForBadgeWithSize(k.size, k.padding);
        EXPECT_EQ(at.x, k.expected.x);
        EXPECT_EQ(at.y, k.expected.y);
    }
}

// Half the text's width lies right of the field's middle: a long text takes
// the room the badge had beside an empty one.
TEST_F(WindowStatusBadgeTest, ALongStatusTextLeavesNoRoom)
{
    place("");
    EXPECT_EQ(c->locationForBadgeWithSize(NSMakeSize(40, 16), NSMakeSize(25, 2)).x, 635);  // 700 - 40 - 25
    place("1,234 photos of the library shown in the grid, 56 of them chosen, sorted by date");
    const NSPoint at = c->locationForBadgeWithSize(NSMakeSize(40, 16), NSMakeSize(25, 2));
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

}  // namespace
