// The source list's own colours, read back from the window: the flagged
// badge, its mouse-over look blended over the list, and a separator row's
// line. Expected values are worked out by hand from the calibrated colours
// (component × 255, rounded; the mouse-over fill at alpha 0.55 over the list).
#include "SourceListTestSupport.h"

#include "Archive/sourcelist/AlbumViewCell.h"
#include "platform/Graphics/NSBezierPath.h"

#include <array>
#include <cmath>

using sltest::SourceListTest;

namespace {

using RGB = std::array<int, 3>;

class SourceListPixelsTest : public SourceListTest {
protected:
    // The colour at a point of the list view (flipped coordinates).
    RGB at(NSPoint p) {
        NSPoint base = view->convertPointToView(p, nullptr);
        CGImageRef image = window->copyBackingImage();
        uint8_t argb[4] = {};
        size_t h = CGImageGetHeight(image);
        KRImageGetPixelARGB(image, size_t(base.x), h - 1 - size_t(base.y), argb);
        CGImageRelease(image);
        return {argb[1], argb[2], argb[3]};
    }
    void paint(const std::function<void()> &draw) {
        ASSERT_TRUE(view->lockFocus());
        draw();
        view->unlockFocus();
    }
};

::testing::AssertionResult near(RGB got, RGB want) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[size_t(i)] - want[size_t(i)]) > 1)
            return ::testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") not (" << want[0] << ", " << want[1]
                   << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(SourceListPixelsTest, FlaggedBadgeByStateOverTheList) {
    NSRect badge = NSMakeRect(100, 300, 40, 14);
    NSPoint inside = NSMakePoint(104, 301);  // inside the rounded corners, away from the count's text
    struct Case {
        const char *what;
        int state;
        RGB want;
    } cases[] = {
        {"normal", 0, {136, 153, 189}},
        {"mouse over", 1, {98, 119, 151}},
        {"pressed", 2, {47, 76, 117}},  // 0.8 × (6.9, 40.8, 89.3) + 0.2 × (209, 215, 226)
    };
    for (const Case &c : cases) {
        paint([&] {
            kr::sourcelist::listBackground(true)->setFill();
            NSBezierPath::fillRect(NSMakeRect(80, 280, 100, 60));
            view->drawFlaggedBadge(badge, 12, false, c.state);
        });
        EXPECT_TRUE(near(at(NSMakePoint(90, 290)), {209, 215, 226})) << "the list around the badge";
        EXPECT_TRUE(near(at(NSMakePoint(inside.x, inside.y + 6)), c.want)) << c.what;
    }
}

// A section titled "-" is a one-point line at floor(text y + h/2).
TEST_F(SourceListPixelsTest, SeparatorSectionLine) {
    auto cell = makeRef<AlbumViewCell>();
    cell->setSectionCell(true);
    cell->setStringValue("-"_ns);
    NSInteger row = 0;
    NSRect frame = view->frameOfCellAtColumn(0, row);
    frame.size.height = 25;
    NSRect text = AlbumViewCell::sectionTextRect(cell->titleRectForBounds(frame), 14);
    CGFloat line = std::floor(text.origin.y + text.size.height / 2);
    EXPECT_EQ(line, AlbumViewCell::separatorY(text));
    paint([&] { cell->drawInteriorWithFrame(frame, view.get()); });
    CGFloat x = text.origin.x + 20;
    EXPECT_TRUE(near(at(NSMakePoint(x, line + 0.5f)), {57, 67, 81})) << "the line";
    EXPECT_TRUE(near(at(NSMakePoint(x, line - 1 + 0.5f)), {209, 215, 226})) << "the list above it";
    EXPECT_TRUE(near(at(NSMakePoint(x, line + 1 + 0.5f)), {209, 215, 226})) << "and below";
}
