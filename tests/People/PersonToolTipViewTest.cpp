// The person tooltip: its size from the name (24 and 14 beside the text, at
// most 250 wide), its bubble, pointer and arrow by pixel, and the click
// regions it reports to an owner that takes clicks.
#include "People/overlay/KRPersonToolTipView.h"

#include "PeopleTestSupport.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<KRPersonToolTipContent> faceNamed(const char *name)
{
    auto face = makeRef<KRPersonToolTipContent>();
    if (name)
        face->setFaceName(NSString::stringWithUTF8String(name));
    return face;
}

// The text's size in 12-point bold, measured by the text kit alone.
NSSize textSize(const char *text)
{
    return NSAttributedString::attributedStringWithString(
               NSString::stringWithUTF8String(text),
               NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::fontWithName("Helvetica Neue Bold"_ns, 12)),
                                                          id(NSFontAttributeName.str())))
        ->size();
}

struct Click {
    NSView *view;
    int tag, region;
    NSRect rect;
    void *userData;
};

class ClickOwner : public NSObject, public KRPersonToolTipClickOwner {
public:
    void view(NSView *view, int tag, NSRect rect, int region, NSEvent *, void *userData) override
    {
        clicks.push_back({view, tag, region, rect, userData});
    }
    std::vector<Click> clicks;
};

}  // namespace

TEST(PersonToolTipViewTest, ARecordStartsEmptyAndUnnamed)
{
    auto face = makeRef<KRPersonToolTipContent>();
    ASSERT_NE(face->faceName(), nullptr);
    EXPECT_EQ(face->faceName()->length(), 0u);
    EXPECT_TRUE(CGRectEqualToRect(face->faceRect(), CGRectZero));
    EXPECT_EQ(face->faceKey(), 0);
    EXPECT_EQ(face->imageKey(), 0u);
    EXPECT_EQ(face->faceIndex(), 0);
    EXPECT_EQ(face->ownerServiceKey(), 0);
    EXPECT_FALSE(face->ignored());
}

TEST(PersonToolTipViewTest, SizeIsTheTextPlusPaddingCappedAtTwoHundredFifty)
{
    auto view = makeRef<KRPersonToolTipView>(NSMakeRect(0, 0, 10, 10));
    struct Case {
        const char *name;    // the record's name (null: none)
        const char *shown;   // the text measured
        bool capped;
    };
    const std::string longName(120, 'W');
    const Case cases[] = {
        {"Ann", "Ann", false},
        {nullptr, "Unnamed", false},
        {"", "Unnamed", false},
        {longName.c_str(), longName.c_str(), true},
    };
    for (const Case &c : cases) {
        const NSSize text = textSize(c.shown);
        const NSSize size = view->sizeForContent(faceNamed(c.name));
        EXPECT_DOUBLE_EQ(size.width, c.capped ? 250.0 : text.width + 24) << c.shown;
        EXPECT_DOUBLE_EQ(size.height, text.height + 14) << c.shown;
    }
    EXPECT_GT(textSize(longName.c_str()).width + 24, 250);
}

TEST(PersonToolTipViewTest, DrawsADarkCapsuleWithATopPointerAndAPaleArrow)
{
    // 100 x 40: inner rect 1..99 x 1..39, body 28 high (radius 14) from
    // y 1.5 to 29.5, pointer tip (50, 39.5) over a 20-point base; arrow
    // (90, 7) - (94, 15) - (90, 23).
    hudtest::Canvas canvas(100, 40);
    auto view = makeRef<KRPersonToolTipView>(NSMakeRect(0, 0, 100, 40));
    view->setContent(faceNamed(""));
    view->drawRect(view->bounds());
    // Body below the text: white 0.1 at 0.9 (premultiplied 23, alpha 230).
    EXPECT_NEAR(canvas.alpha(50, 3), 230, 3);
    EXPECT_NEAR(canvas.red(50, 3), 23, 3);
    // The pointer is 3.5 half-wide at y 36; beside it nothing.
    EXPECT_NEAR(canvas.alpha(50, 36), 230, 3);
    EXPECT_EQ(canvas.alpha(35, 36), 0);
    // Rounded ends: the inner rect's corner stays clear.
    EXPECT_EQ(canvas.alpha(2, 2), 0);
    EXPECT_EQ(canvas.alpha(97, 28), 0);
    // The arrow's stroke (white 0.9 at 0.9 over the body).
    EXPECT_GT(canvas.red(92, 11), 150);
    EXPECT_GT(canvas.red(92, 19), 150);
}

TEST(PersonToolTipViewTest, ClicksReportTheArrowOrTheBodyInScreenCoordinates)
{
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    auto view = makeRef<KRPersonToolTipView>(NSMakeRect(10, 20, 100, 40));
    window->contentView()->addSubview(view);
    auto owner = makeRef<ClickOwner>();
    auto ownerView = makeRef<NSView>(NSMakeRect(0, 0, 50, 50));
    int userData = 0;
    KRToolTipInfo entry;
    entry._owner = owner.get();
    entry._userData = &userData;
    entry._trackingTag = 7;
    view->setEntry(entry);
    view->setOwnerView(ownerView.get());
    view->setContent(faceNamed("Ann"));

    // Arrow region {89, 6, 6, 28} in the view.
    struct Case {
        NSPoint inView;
        int region;
    };
    const Case cases[] = {{{92, 15}, 2}, {{89, 6}, 2}, {{40, 15}, 1}, {{95, 15}, 1}, {{92, 34}, 1}};
    for (const Case &c : cases) {
        const NSPoint inWindow = NSMakePoint(c.inView.x + 10, c.inView.y + 20);
        Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, inWindow, 0, 0, window->windowNumber(),
                                                        nullptr, 0, 1, 1);
        view->mouseDown(down.get());
        ASSERT_FALSE(owner->clicks.empty());
        const Click click = owner->clicks.back();
        EXPECT_EQ(click.region, c.region) << c.inView.x << "," << c.inView.y;
        EXPECT_EQ(click.view, ownerView.get());
        EXPECT_EQ(click.tag, 7);
        EXPECT_EQ(click.userData, &userData);
        EXPECT_TRUE(NSEqualRects(click.rect, NSMakeRect(110, 120, 100, 40)))
            << click.rect.origin.x << "," << click.rect.origin.y;
    }
    EXPECT_EQ(owner->clicks.size(), 5u);

    // An owner that takes no clicks hears nothing, and nothing breaks.
    auto plain = makeRef<NSObject>();
    entry._owner = plain.get();
    view->setEntry(entry);
    Ref<NSEvent> down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(50, 30), 0, 0,
                                                    window->windowNumber(), nullptr, 0, 1, 1);
    view->mouseDown(down.get());
    EXPECT_EQ(owner->clicks.size(), 5u);
}
