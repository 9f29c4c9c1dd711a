// The more-faces section header: its text by count and search, the busy
// indicator shown once and placed after the text, and clicks on its
// triangle on the virtual screen (released inside: toggles and tells the
// delegate; released outside: nothing).
#include "Browser/views/FaceSuggestionStickyHeader.h"

#include "tests/ui/hud/HUDTestSupport.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSValue.h"
#include "ui/search/KRHProgressIndicator.h"

#include <vector>

namespace {

// The photo browser as the header sees it: it takes the toggles.
class MoreFacesBrowser : public NSObject {
    KR_DECLARE_CLASS(MoreFacesBrowser, NSObject)
public:
    MoreFacesBrowser() = default;
    void toggleMoreFacesHeaderWithIndex(const id &key) {
        keys.push_back(kr_cast<NSNumber>(key.get())->unsignedLongValue());
    }
    std::vector<unsigned long> keys;
};

KR_DEFINE_CLASS(MoreFacesBrowser, NSObject)
KR_METHODS(MoreFacesBrowser)
{
    cls.addMethod("toggleMoreFacesHeaderWithIndex:", &MoreFacesBrowser::toggleMoreFacesHeaderWithIndex);
}

class FaceSuggestionHeaderTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        // The triangle art, 9 x 9 (the test's own; found by name).
        for (const char *name : {"TriangleDownWN", "TriangleRightWN", "TriangleDownWH", "TriangleRightWH"}) {
            Ref<NSImage> image = NSImage::imageWithSize(NSMakeSize(9, 9));
            image->setName(NSString::stringWithUTF8String(name));
            art.push_back(image);
        }
        window = makeRef<NSWindow>(NSMakeRect(200, 200, 400, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        header = makeRef<FaceSuggestionStickyHeader>(NSMakeRect(0, 0, 400, 24));
        window->contentView()->addSubview(header);
    }
    void TearDown() override {
        header->removeFromSuperview();
        header = nullptr;
        window->close();
        window = nullptr;
        for (auto &image : art) image->setName(nullptr);
        ScreenTest::TearDown();
    }
    std::vector<Ref<NSImage>> art;
    Ref<NSWindow> window;
    Ref<FaceSuggestionStickyHeader> header;
};

}  // namespace

TEST_F(FaceSuggestionHeaderTest, TheTextFollowsTheCountAndTheSearch) {
    header->setFaceName("Ada"_ns);
    struct Case {
        int count;
        bool searching;
        const char *text;
    } cases[] = {
        {0, false, "No other photos of Ada were found"},
        {0, true, "Ada may also be in these photos"},
        {3, false, "Ada may also be in these photos"},
        {3, true, "Ada may also be in these photos"},
    };
    for (const Case &c : cases) {
        header->setImageCount(c.count);
        header->setShowActivity(c.searching);
        EXPECT_EQ(std::string(header->headerText()->UTF8String()), std::string(c.text)) << c.count << c.searching;
    }
}

// Shown and started once; placed 10 points after the text, 3 from the top,
// 16 x 16; a longer name moves it right.
TEST_F(FaceSuggestionHeaderTest, TheBusyIndicatorShowsOnceAfterTheText) {
    KRHProcessIndicator *busy = header->progressView();
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->isHidden());
    header->setShowActivity(true);
    header->setShowActivity(true);
    EXPECT_FALSE(busy->isHidden());
    EXPECT_TRUE(header->showActivity());
    header->setFaceName("Al"_ns);
    header->display();
    const NSRect shortName = busy->frame();
    EXPECT_EQ(shortName.origin.y, 3);
    EXPECT_EQ(shortName.size, NSMakeSize(16, 16));
    EXPECT_GT(shortName.origin.x, 5 + 9 + 12 + 10);  // past the triangle and the gap
    header->display();
    EXPECT_EQ(busy->frame(), shortName);
    header->setFaceName("Alexandrina Victoria"_ns);
    header->display();
    EXPECT_GT(busy->frame().origin.x, shortName.origin.x);
    header->setShowActivity(false);
    EXPECT_TRUE(busy->isHidden());
}

// The triangle lies at (5, 6) from the header's top-left, 9 x 9.
TEST_F(FaceSuggestionHeaderTest, AClickOnTheTriangleTogglesTheSectionAndTellsTheBrowser) {
    auto browser = makeRef<MoreFacesBrowser>();
    header->setDelegate(browser.get());
    header->setKey(7);
    EXPECT_EQ(header->triangleRect(), NSMakeRect(5, 6, 9, 9));
    // The header fills the window's bottom 24 points (200 to 224 on the
    // screen, y up): the triangle's centre (9.5, 10.5) from its top-left is
    // (209.5, 213.5).
    const NSPoint inside = NSMakePoint(209.5, 213.5), outside = NSMakePoint(260, 213.5);
    screen()->mouseDown(inside);
    screen()->mouseUp(inside);
    KRVirtualScreen::drain();
    EXPECT_TRUE(header->open());
    EXPECT_EQ(browser->keys, (std::vector<unsigned long>{7}));
    screen()->mouseDown(inside);
    screen()->mouseMove(outside, true);
    screen()->mouseUp(outside);
    KRVirtualScreen::drain();
    EXPECT_TRUE(header->open());
    EXPECT_EQ(browser->keys.size(), 1u);
    screen()->mouseDown(outside);  // beside the triangle
    screen()->mouseUp(outside);
    KRVirtualScreen::drain();
    EXPECT_TRUE(header->open());
    screen()->mouseDown(inside);
    screen()->mouseUp(inside);
    KRVirtualScreen::drain();
    EXPECT_FALSE(header->open());
    EXPECT_EQ(browser->keys, (std::vector<unsigned long>{7, 7}));
}
