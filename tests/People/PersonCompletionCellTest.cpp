// A person completion row: its texts and icon by item type (the titles from
// the strings file), the text rects worked out by hand from the cell's
// title rect (the frame less 2 on either side), and the pixels of the icon,
// the thumbnail in its polaroid frame, the address book badge and the
// selection art, each one-colour art of tools/control-art on a clear canvas.
#include "People/completion/PersonCompletionMenuCell.h"
#include "tests/People/PeopleTestSupport.h"

#include "platform/Graphics/NSGraphicsContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using peopletest::redImage;

namespace {

using Canvas = peopletest::FlippedCanvas<300, 100>;


Ref<PersonCompletionItem> item(int type, const char *name, const char *email) {
    auto i = makeRef<PersonCompletionItem>();
    i->initWithName(name ? NSString::stringWithUTF8String(name) : nullptr,
                    email ? NSString::stringWithUTF8String(email) : nullptr, 0);
    i->setItemType(type);
    return i;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::string iconName(const PersonCompletionMenuCell::Row &row) { return row.icon ? text(row.icon->name()) : "(none)"; }

class PersonCompletionCellTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1); }
};

}  // namespace

TEST_F(PersonCompletionCellTest, RowContentByItemType) {
    struct Case {
        int type;
        const char *name, *email;
        std::string title, subtitle, icon;
        bool badge;
    } cases[] = {
        {0, "Anna", "anna@example.org", "Anna", "anna@example.org", "face-icon-placeholder", false},
        {0, nullptr, nullptr, "?", "?", "face-icon-placeholder", false},
        {3, "Bo", "", "Bo", "", "face-icon-placeholder", true},
        {1, "Cy", nullptr, "New Person", "Name a new person \u201c" "Cy\u201d", "face-icon-createNew", false},
        {1, nullptr, nullptr, "New Person", "?", "face-icon-createNew", false},
        {2, "Di", "di@example.org", "Ignore This Face", "?", "face-icon-ignore", false},
        {7, "Ed", "ed@example.org", "?", "?", "(none)", false},
    };
    for (const Case &c : cases) {
        Ref<PersonCompletionItem> i = item(c.type, c.name, c.email);
        const PersonCompletionMenuCell::Row row = PersonCompletionMenuCell::rowForItem(i.get());
        EXPECT_EQ(text(row.title), c.title) << c.type;
        EXPECT_EQ(text(row.subtitle), c.subtitle) << c.type;
        EXPECT_EQ(iconName(row), c.icon) << c.type;
        EXPECT_EQ(bool(row.badge), c.badge) << c.type;
    }
    // No item draws as a library person without data.
    EXPECT_EQ(text(PersonCompletionMenuCell::rowForItem(nullptr).title), "?");
    // A thumbnail replaces the icon.
    Ref<PersonCompletionItem> withFace = item(0, "Fay", nullptr);
    CGImageRef red = redImage();
    withFace->setImage(red);
    CGImageRelease(red);
    const PersonCompletionMenuCell::Row row = PersonCompletionMenuCell::rowForItem(withFace.get());
    EXPECT_EQ(row.face, withFace->image());
    EXPECT_FALSE(row.icon);
}

TEST_F(PersonCompletionCellTest, TextRectsByHand) {
    auto cell = makeRef<PersonCompletionMenuCell>(""_ns);
    const NSRect frame = NSMakeRect(0, 0, 300, 40);  // title rect (2, 0, 296, 40)
    auto rects = [&](PersonCompletionItem *i, NSRect *a, NSRect *b) {
        cell->textRectsForRow(PersonCompletionMenuCell::rowForItem(i), frame, a, b);
    };
    NSRect a, b;
    // An icon: 40 further right, the title 40 and the second line 50 narrower.
    rects(item(0, "Anna", "a@b.c").get(), &a, &b);
    EXPECT_TRUE(NSEqualRects(a, NSMakeRect(47, -1, 256, 24)));
    EXPECT_TRUE(NSEqualRects(b, NSMakeRect(47, 23, 246, 24)));
    // The badge takes 16 more; an empty e-mail leaves one line, 6 lower.
    rects(item(3, "Bo", "").get(), &a, &b);
    EXPECT_TRUE(NSEqualRects(a, NSMakeRect(47, 5, 240, 24)));
    EXPECT_TRUE(NSEqualRects(b, NSMakeRect(47, 23, 230, 24)));
    // No icon for an unknown type.
    rects(item(9, "X", "y").get(), &a, &b);
    EXPECT_TRUE(NSEqualRects(a, NSMakeRect(7, -1, 296, 24)));
    // Not flipped: mirrored inside the frame.
    cell->setFlipped(false);
    rects(item(0, "Anna", "a@b.c").get(), &a, &b);
    EXPECT_TRUE(NSEqualRects(a, NSMakeRect(47, 17, 256, 24)));
    EXPECT_TRUE(NSEqualRects(b, NSMakeRect(47, -7, 246, 24)));
}

TEST_F(PersonCompletionCellTest, IconAndBadgePixels) {
    auto cell = makeRef<PersonCompletionMenuCell>(""_ns);
    cell->setObjectValue(id(item(3, "Bo", "bo@example.org")));
    Canvas canvas;
    // Frame (10, 20, 260, 40): the 24-point icon's lower left corner at
    // (18, 60 - floor(16 / 2)) = (18, 52): x 18..42, y 28..52; the 12-point
    // badge's at (251, 46): x 251..263, y 34..46.
    cell->drawInteriorWithFrame(NSMakeRect(10, 20, 260, 40), nullptr);
    canvas.expectColour(30, 40, 51, 153, 230);
    canvas.expectColour(16, 40, 0, 0, 0);
    canvas.expectColour(30, 26, 0, 0, 0);
    canvas.expectColour(260, 44, 255, 128, 0);
    canvas.expectColour(265, 44, 0, 0, 0);
    canvas.expectColour(260, 32, 0, 0, 0);
}

TEST_F(PersonCompletionCellTest, TheThumbnailSitsInThePolaroid) {
    auto cell = makeRef<PersonCompletionMenuCell>(""_ns);
    Ref<PersonCompletionItem> i = item(0, "", "");
    CGImageRef red = redImage();
    i->setImage(red);
    CGImageRelease(red);
    cell->setObjectValue(id(i));
    Canvas canvas;
    // Q = (19, 21, 38, 38); the face in x 22..52, y 25..55, the frame art
    // (white at 0.25) in x 18..56, y 21..59.
    cell->drawInteriorWithFrame(NSMakeRect(10, 20, 260, 40), nullptr);
    canvas.expectColour(37, 40, 255, 64, 64);
    canvas.expectColour(20, 40, 64, 64, 64);
    canvas.expectColour(37, 23, 64, 64, 64);
    canvas.expectColour(58, 40, 0, 0, 0);
}

TEST_F(PersonCompletionCellTest, HighlightArtAndCopies) {
    auto cell = makeRef<PersonCompletionMenuCell>(""_ns);
    cell->setObjectValue(id(item(9, "", "")));
    {
        Canvas canvas;
        cell->highlight(false, NSMakeRect(20, 20, 200, 40), nullptr);
        EXPECT_TRUE(canvas.clear());
        // The dark row's art is 5 wider on either side.
        cell->highlight(true, NSMakeRect(20, 20, 200, 40), nullptr);
        canvas.expectColour(16, 40, 64, 102, 217);
        canvas.expectColour(13, 40, 0, 0, 0);
    }
    cell->setLightBackground(true);
    cell->setFlipped(false);
    Ref<PersonCompletionMenuCell> copy = kr_cast<PersonCompletionMenuCell>(cell->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->lightBackground());
    EXPECT_FALSE(copy->flipped());
    EXPECT_TRUE(makeRef<PersonCompletionMenuCell>()->flipped());
}
