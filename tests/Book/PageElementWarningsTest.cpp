// Warning tool tips only in views inside a book view, replaced rather than
// stacked, none while tool tips are off; the badges' absence; elements on the
// pasteboard as a one-entry list; the dragging picture at its scale and 0.75
// opacity (pixels worked out by hand).
#include "BookElementFakes.h"

#include "Book/Editor/Views/KRBookView.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

namespace {

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

struct ToolTips : ::testing::Test {
    void TearDown() override { NSUserDefaults::standardUserDefaults()->setObject(nullptr, "ToolTipsEnabled"_ns); }
};

TEST_F(ToolTips, OnlyInsideABookViewAndOneAtATime) {
    auto element = makeRef<KRPageElement>();
    auto loose = makeRef<NSView>();
    element->setWarningToolTipRect(NSMakeRect(0, 0, 10, 10), loose.get(), "warn"_ns);
    EXPECT_EQ(element->warningToolTipTag(), 0);
    EXPECT_EQ(loose->toolTipRectCount(), 0u);

    auto book = makeRef<KRBookView>();
    auto page = makeRef<NSView>();
    book->addSubview(page);
    element->setWarningToolTipRect(NSMakeRect(0, 0, 10, 10), page.get(), "warn"_ns);
    element->setWarningToolTipRect(NSMakeRect(5, 5, 10, 10), page.get(), "warn"_ns);
    EXPECT_NE(element->warningToolTipTag(), 0);
    EXPECT_EQ(page->toolTipRectCount(), 1u);
    element->clearWarningToolTipFromView(page.get());
    EXPECT_EQ(element->warningToolTipTag(), 0);
    EXPECT_EQ(page->toolTipRectCount(), 0u);

    element->setWarningToolTipRect(NSMakeRect(0, 0, 10, 10), page.get(), "warn"_ns);
    NSUserDefaults::standardUserDefaults()->setBool(false, "ToolTipsEnabled"_ns);
    element->setWarningToolTipRect(NSMakeRect(0, 0, 10, 10), page.get(), "warn"_ns);
    EXPECT_EQ(element->warningToolTipTag(), 0);
    EXPECT_EQ(page->toolTipRectCount(), 0u);
    element->clearWarningToolTipFromView(page.get());
    EXPECT_EQ(page->toolTipRectCount(), 0u);
}

TEST(Badges, TheBadgesAreTheResourcesImages) {
    // "lq" and "redWarning" among the resources are 14 by 14 (read from their PNG headers).
    ASSERT_TRUE(KRPageElement::lowQualityBadge());
    ASSERT_TRUE(KRPageElement::clippedTextBadge());
    EXPECT_EQ(CGImageGetWidth(KRPageElement::clippedTextBadge()), 14u);
    EXPECT_EQ(KRPageElement::lowQualityBadgeSize().width, 14);
    EXPECT_EQ(KRPageElement::lowQualityBadgeSize().height, 14);
    // The tool tips are the program's own strings.
    EXPECT_TRUE(KRPageElement::lowResToolTip()->hasPrefix("The resolution of this photo"_ns));
    EXPECT_TRUE(KRPageElement::textWarningToolTip()->hasPrefix("This text does not fit"_ns));
}

TEST(Dragging, PasteboardHoldsOneElementDictionary) {
    FakePage page;
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("KRTextElement"), ns("Class"));
    d->setObject(ns("hello"), ns("Text"));
    auto element = KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr);
    ASSERT_TRUE(element);
    auto board = NSPasteboard::pasteboardWithUniqueName();
    element->fillPasteboard(board.get());
    auto list = kr_cast<NSArray>(board->propertyListForType(Ref<NSString>(NSStringPboardType)));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    auto stored = kr_cast<NSDictionary>(list->objectAtIndex(0));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(kr_cast<NSString>(stored->objectForKey("Class"_ns))->isEqualToString("KRTextElement"_ns));
    EXPECT_TRUE(KRPageElement::loadElementFromDict(stored, &page, "Test Theme"_ns, nullptr));
}

TEST(Dragging, PictureIsDrawnToTheWidthAtThreeQuartersOpacity) {
    FakePage page;
    auto d = NSMutableDictionary::dictionary();
    d->setObject(ns("KRPageElement"), ns("Class"));
    d->setObject(NSNumber::numberWithDouble(40), ns("Width"));
    d->setObject(NSNumber::numberWithDouble(20), ns("Height"));
    d->setObject(ns("0.000000,0.000000,255.000000,1.000000"), ns("FillColor"));
    auto element = KRPageElement::loadElementFromDict(d, &page, "Test Theme"_ns, nullptr);
    ASSERT_TRUE(element);
    Ref<NSImage> picture = element->draggingImage({80, 40});
    ASSERT_TRUE(picture);
    CGImageRef image = picture->cgImage();
    ASSERT_TRUE(image);
    const int w = 80, h = 40;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    CGContextDrawImage(c, CGRectMake(0, 0, w, h), image);
    const auto *px = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    // At scale 2 the 40 x 20 fill covers the whole 80 x 40 picture: blue at
    // alpha 0.75 (191 premultiplied) in the middle and near each corner.
    for (auto [x, y] : {std::pair{40, 20}, std::pair{2, 2}, std::pair{77, 37}}) {
        const uint8_t *p = px + (y * w + x) * 4;
        EXPECT_NEAR(p[3], 191, 2) << x << "," << y;
        EXPECT_NEAR(p[2], 191, 2) << x << "," << y;
        EXPECT_NEAR(p[0], 0, 2) << x << "," << y;
    }
    CGContextRelease(c);
}

}  // namespace
