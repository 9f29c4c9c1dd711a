// The event detail header's drawing over the 12-photo sample library (events
// 13 and 14 of six photos each, photos 1-6 in event 13): the event's record
// (key photo, title, dates), the placement of the centred block, the state
// art of the back button and the arrows read back as pixels, the show/hide
// link of hidden photos and the tracked back button.
#include "tests/Browser/GridEventsTestSupport.h"

#include "Browser/views/KRDetailHeaderView.h"
#include "model/KRRoll.h"
#include "Utils/StringUtil.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

using namespace gridevents;

namespace {

// 2007-06-01 counted by hand from 2000-01-01: 7 years with two leap days
// (2557 days) and January to May (151 days).
constexpr double kJune1 = 2708;

// The art's greys (tools/control-art: normal 0.70 opaque, disabled 0.85 at
// half alpha) over the header's 0.80 background.
constexpr int kNormal = 179, kDisabledOverHeader = 210;

class ActiveMagnifier : public RecordingMagnifier {
public:
    using RecordingMagnifier::RecordingMagnifier;
    bool isActive() override { return true; }
};

// The library window as the header reaches it: its browser is the grid.
class BrowserWindow : public RecordingController {
public:
    using RecordingController::RecordingController;
    ImportPhotoViewer *photoViewer() override { return grid; }
    void switchToEventViewForCurrentDetail() override { ++backs; }
    int backs = 0;
};

class DetailHeaderDrawingTest : public GridEventsTest {
protected:
    void SetUp() override {
        GridEventsTest::SetUp();
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->setBool(false, "ShowUserHidden"_ns);
        browser = std::make_unique<BrowserWindow>(&log);
        browser->grid = grid.get();
        grid->setArchiveController(browser.get());
        ArchiveControllerSetApplication(browser.get());
        header = makeRef<KRDetailHeaderView>(NSMakeRect(0, 550, 1000, 50));
        window->contentView()->addSubview(header);
        db->beginTransaction();
        roll13 = db->rollForKey(13);
        db->endTransaction();
        ASSERT_TRUE(roll13);
    }
    void TearDown() override {
        if (header) header->removeFromSuperview();
        header = nullptr;
        detail = nullptr;
        if (grid) grid->setArchiveController(nullptr);
        ArchiveControllerSetApplication(nullptr);
        KRMagnifierHost::setShared(nullptr);
        GridEventsTest::TearDown();
        browser.reset();
        active.reset();
    }
    // An event detail album of the photos of the given events.
    void showEvents(std::initializer_list<uint32_t> events) {
        std::vector<Key> keys;
        db->beginWriteTransaction();
        for (Key k : photos)
            if (KRPhotoInfo *p = db->photoForKey(k))
                for (uint32_t e : events)
                    if (p->eventKey() == e) keys.push_back(k);
        detail = Album::initWithDB(db, 999040, false);
        detail->addWithArray(keys);
        db->endTransaction();
        header->setAlbum(detail.get());
    }
    // Event 13's photos at 08:00 on June 1 plus an hour each, photo 6 on the given day.
    void dateEvent(int lastDay) {
        db->beginWriteTransaction();
        for (Key k = 1; k <= 6; ++k)
            db->photoForKey(k)->setPhotoDate(kJune1 + (k == 6 ? lastDay - 1 : 0) + (8.0 + double(k)) / 24, true);
        roll13->invalidateDateRange();
        db->endTransaction();
    }
    void hide(Key k, bool hidden) {
        db->beginWriteTransaction();
        db->photoForKey(k)->setUserHidden(hidden, true);
        db->endTransaction();
    }
    // The header drawn into a bitmap of its size (row 0 at the top).
    CGImageRef render() {
        const NSRect b = header->bounds();
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, size_t(b.size.width), size_t(b.size.height), 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst);
        CGColorSpaceRelease(space);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, false));
        header->drawRect(b);
        NSGraphicsContext::restoreGraphicsState();
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
    // The grey (red component) at a point of the view (y up).
    int grey(CGImageRef image, int x, int y) {
        uint8_t p[4] = {};
        KRImageGetPixelARGB(image, size_t(x), size_t(49 - y), p);
        return p[1];
    }
    static NSSize measured(const char *text, CGFloat size) {
        Ref<NSDictionary> attrs = NSDictionary::dictionaryWithObjectsAndKeys(
            id(NSFont::fontWithName("Helvetica Neue Bold"_ns, size)), id(NSFontAttributeName));
        return NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), attrs)->size();
    }
    void clickAt(NSPoint headerPoint, NSPoint releasePoint) {
        Watchdog dog("a header click");
        const NSPoint down = window->convertBaseToScreen(header->convertPointToView(headerPoint, nullptr));
        const NSPoint up = window->convertBaseToScreen(header->convertPointToView(releasePoint, nullptr));
        screen->mouseDown(down);
        screen->mouseMove(up, true);
        screen->mouseUp(up);
        KRVirtualScreen::drain();
    }

    std::unique_ptr<BrowserWindow> browser;
    std::unique_ptr<ActiveMagnifier> active;
    Ref<KRDetailHeaderView> header;
    Ref<Album> detail;
    KRRoll *roll13 = nullptr;
};

}  // namespace

TEST_F(DetailHeaderDrawingTest, EventRecordGivesTitleDatesAndShownKeyPhoto) {
    showEvents({13});
    struct Case {
        int lastDay;
        const char *dates;
    } cases[] = {{1, "Jun 1, 2007"}, {3, "Jun 1, 2007 - Jun 3, 2007"}, {30, "Jun 1, 2007 - Jun 30, 2007"}};
    for (const Case &c : cases) {
        dateEvent(c.lastDay);
        const KREventDisplayData data = header->displayDataForEventKey(13);
        ASSERT_TRUE(data.date);
        EXPECT_EQ(std::string(data.date->UTF8String()), c.dates);
    }

    db->beginWriteTransaction();
    roll13->setName("Harbour"_ns);
    roll13->setKeyPhotoKey(4);
    db->endTransaction();
    KREventDisplayData data = header->displayDataForEventKey(13);
    EXPECT_FALSE(data.untitled);
    EXPECT_EQ(std::string(data.title->UTF8String()), "Harbour");
    ASSERT_TRUE(data.keyPhoto);
    EXPECT_EQ(data.keyPhoto->key(), 4u);

    // A hidden key photo gives way to another of the event unless hidden
    // photos are shown.
    hide(4, true);
    data = header->displayDataForEventKey(13);
    ASSERT_TRUE(data.keyPhoto);
    EXPECT_NE(data.keyPhoto->key(), 4u);
    EXPECT_EQ(data.keyPhoto->eventKey(), 13u);
    EXPECT_FALSE(data.keyPhoto->isUserHidden());
    // With every other photo of the event hidden but photo 1, photo 1 is
    // the only one left to show.
    for (Key k : {2u, 3u, 5u, 6u}) hide(k, true);
    data = header->displayDataForEventKey(13);
    ASSERT_TRUE(data.keyPhoto);
    EXPECT_EQ(data.keyPhoto->key(), 1u);
    NSUserDefaults::standardUserDefaults()->setBool(true, "ShowUserHidden"_ns);
    EXPECT_EQ(header->displayDataForEventKey(13).keyPhoto->key(), 4u);
    for (Key k : {2u, 3u, 5u, 6u}) hide(k, false);

    db->beginWriteTransaction();
    roll13->setName(""_ns);
    db->endTransaction();
    data = header->displayDataForEventKey(13);
    EXPECT_TRUE(data.untitled);
    EXPECT_EQ(std::string(data.title->UTF8String()),
              std::string(StringUtil::localizedString("UntitledEvent"_ns)->UTF8String()));

    const KREventDisplayData none = header->displayDataForEventKey(4711);
    EXPECT_EQ(none.keyPhoto, nullptr);
    EXPECT_FALSE(none.title);
    EXPECT_FALSE(none.date);
    EXPECT_FALSE(none.untitled);
}

TEST_F(DetailHeaderDrawingTest, BlockIsCentredAsIfAtLeast230Wide) {
    showEvents({13});
    KRPhotoInfo *photo = db->photoForKey(1);
    // Key frame art 44 x 44: slot (0, floor(25 - 22) + 1) = (0, 4), the
    // photo frame one point outside it, 46 x 46 at (-1, 3); no text.
    struct Case {
        NSRect in;
        bool centred;
        CGFloat x;
    } cases[] = {
        {NSMakeRect(100, 0, 600, 50), true, 100 + 185 - 1},   // floor((600 - 230) / 2) = 185
        {NSMakeRect(100, 0, 600, 50), false, 100 - 1},
        {NSMakeRect(0, 0, 1000, 50), true, 385 - 1},          // floor((1000 - 230) / 2)
        {NSMakeRect(0, 0, 231, 50), true, 0 - 1},
    };
    for (const Case &c : cases) {
        NSRect title = NSMakeRect(1, 1, 1, 1);
        const NSRect r = header->drawPhoto(photo, ""_ns, ""_ns, c.in, c.centred, true, &title, false);
        EXPECT_EQ(r.origin.x, c.x) << c.in.size.width << (c.centred ? " centred" : "");
        EXPECT_EQ(r.origin.y, 3);
        EXPECT_EQ(r.size.width, 46);
        EXPECT_EQ(r.size.height, 46);
    }

    // Several events: one line beside the empty slot, at x 44 + 10, its
    // middle on the block's; the slot still counts, no title rectangle.
    const NSSize line = measured("3 Events", 14);
    NSRect title = NSMakeRect(1, 1, 1, 1);
    const NSRect in = NSMakeRect(100, 0, 600, 50);
    const NSRect r = header->drawPhoto(nullptr, "3 Events"_ns, nullptr, in, true, true, &title, false);
    const CGFloat width = 54 + line.width;
    EXPECT_DOUBLE_EQ(r.size.width, width);
    EXPECT_EQ(r.origin.x, std::floor((600 - std::max<CGFloat>(230, width)) / 2) + 100);
    EXPECT_EQ(r.origin.y, std::min<CGFloat>(4, std::floor(25 - line.height / 2)));
}

TEST_F(DetailHeaderDrawingTest, ButtonsDrawTheirStateArt) {
    showEvents({13});
    // Back button's middle slice from x 8 + 10, y floor(25 - 11) = 14; the
    // label starts 5 points in. Arrows 24 x 22 at y 14: next at 1000 - 24 -
    // 16 = 960 (pointing right: its left edge is full), previous at 936
    // (pointing left: its right edge is full).
    const NSPoint back = NSMakePoint(19, 16), next = NSMakePoint(962, 25), prev = NSMakePoint(957, 25);
    CGImageRef image = render();
    EXPECT_NEAR(grey(image, int(back.x), int(back.y)), kNormal, 2);
    EXPECT_NEAR(grey(image, int(next.x), int(next.y)), kNormal, 2);
    EXPECT_NEAR(grey(image, int(prev.x), int(prev.y)), kNormal, 2);
    EXPECT_NEAR(grey(image, 500, 2), 204, 2) << "the header's own art (0.80)";
    CGImageRelease(image);

    // While the magnifier is open every button shows its disabled art.
    active = std::make_unique<ActiveMagnifier>(&log);
    KRMagnifierHost::setShared(active.get());
    image = render();
    EXPECT_NEAR(grey(image, int(back.x), int(back.y)), kDisabledOverHeader, 2);
    EXPECT_NEAR(grey(image, int(next.x), int(next.y)), kDisabledOverHeader, 2);
    EXPECT_NEAR(grey(image, int(prev.x), int(prev.y)), kDisabledOverHeader, 2);
    CGImageRelease(image);
    KRMagnifierHost::setShared(magnifier.get());

    // Several events: no arrows, the header's art shows there.
    showEvents({13, 14});
    image = render();
    EXPECT_NEAR(grey(image, int(next.x), int(next.y)), 204, 2);
    EXPECT_NEAR(grey(image, int(back.x), int(back.y)), kNormal, 2);
    CGImageRelease(image);
}

TEST_F(DetailHeaderDrawingTest, HiddenPhotosGiveALinkThatTogglesTheEvent) {
    hide(2, true);
    hide(3, true);
    showEvents({13});
    ASSERT_TRUE(header->showReveal());
    // Right-aligned 10 points left of the previous arrow (x 936), as wide
    // as the wider of its two texts plus 5.
    const NSRect link = header->actualRevealRect();
    EXPECT_EQ(NSMaxX(link), 926);
    const CGFloat hideWidth =
        measured(StringUtil::localizedCountString("HideHiddenForEvent"_ns, 2)->UTF8String().c_str(), 11).width;
    const CGFloat showWidth =
        measured(StringUtil::localizedCountString("ShowHiddenForEvent"_ns, 2)->UTF8String().c_str(), 11).width;
    EXPECT_DOUBLE_EQ(link.size.width, std::max(hideWidth, showWidth) + 5);
    CGImageRelease(render());
    EXPECT_TRUE(header->showReveal()) << "drawing keeps the link";

    ASSERT_FALSE(roll13->showHiddenPhotos());
    const NSPoint mid = NSMakePoint(NSMidX(link), NSMidY(link));
    clickAt(mid, mid);
    EXPECT_TRUE(roll13->showHiddenPhotos());
    clickAt(mid, NSMakePoint(mid.x, mid.y + 100));
    EXPECT_TRUE(roll13->showHiddenPhotos()) << "released outside the link";
    clickAt(mid, mid);
    EXPECT_FALSE(roll13->showHiddenPhotos());

    NSUserDefaults::standardUserDefaults()->setBool(true, "ShowUserHidden"_ns);
    header->tile();
    EXPECT_FALSE(header->showReveal());
    EXPECT_TRUE(NSIsEmptyRect(header->actualRevealRect()));
    hide(2, false);
    hide(3, false);
    NSUserDefaults::standardUserDefaults()->setBool(false, "ShowUserHidden"_ns);
    header->tile();
    EXPECT_FALSE(header->showReveal()) << "no hidden photos";
}

TEST_F(DetailHeaderDrawingTest, BackButtonGoesBackOnlyWhenReleasedInside) {
    showEvents({13});
    const NSRect back = header->backRect();
    const NSPoint mid = NSMakePoint(NSMidX(back), NSMidY(back));
    clickAt(mid, NSMakePoint(mid.x + 400, mid.y));
    EXPECT_EQ(browser->backs, 0);
    clickAt(mid, mid);
    EXPECT_EQ(browser->backs, 1);
}

TEST_F(DetailHeaderDrawingTest, UntitledEventDrawsItsTitleInTheLinkGrey) {
    showEvents({13});
    db->beginWriteTransaction();
    roll13->setName(""_ns);
    db->endTransaction();
    CGImageRelease(render());
    ASSERT_TRUE(header->titleColor());
    EXPECT_NEAR(header->titleColor()->redComponent(), 0.251, 1e-3);
    EXPECT_FALSE(NSIsEmptyRect(header->titleRect())) << "the drawn title is the editor's target";
    db->beginWriteTransaction();
    roll13->setName("Harbour"_ns);
    db->endTransaction();
    CGImageRelease(render());
    EXPECT_NEAR(header->titleColor()->redComponent(), 0.117, 1e-3);
    // The drawn block lies within the space left between the buttons.
    EXPECT_GE(header->unionRect().origin.x, header->maxCenterRect().origin.x);
}

// ---- The web album header

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Browser/views/KRNimboHeaderView.h"

namespace {

class WebAlbumHeaderDrawingTest : public DetailHeaderDrawingTest {
protected:
    void SetUp() override {
        DetailHeaderDrawingTest::SetUp();
        if (HasFatalFailure()) return;
        db->beginWriteTransaction();
        web = PublishedAlbum::initWithDB(db, 500004, false);
        db->endTransaction();
        ASSERT_TRUE(web && web->sqPublishedAlbum());
        web->sqPublishedAlbum()->publishedURL = "https://gallery.example/x"_ns;
        web->sqPublishedAlbum()->isLive = true;
        web->setName("Summer"_ns);
        bar = makeRef<KRNimboHeaderView>(NSMakeRect(0, 500, 1000, 50));
        window->contentView()->addSubview(bar);
        bar->setAlbum(web.get());
    }
    void TearDown() override {
        if (bar) bar->removeFromSuperview();
        bar = nullptr;
        web = nullptr;
        DetailHeaderDrawingTest::TearDown();
    }
    CGImageRef renderBar() {
        Ref<KRDetailHeaderView> keep = header;
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(nullptr, 1000, 50, 8, 0, space, kCGImageAlphaPremultipliedFirst);
        CGColorSpaceRelease(space);
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, false));
        bar->drawRect(bar->bounds());
        NSGraphicsContext::restoreGraphicsState();
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
    void moveTo(NSPoint barPoint) {
        screen->mouseMove(window->convertBaseToScreen(bar->convertPointToView(barPoint, nullptr)));
        KRVirtualScreen::drain();
    }
    Ref<PublishedAlbum> web;
    Ref<KRNimboHeaderView> bar;
};

}  // namespace

TEST_F(WebAlbumHeaderDrawingTest, LongLinesEndInAnEllipsisWithinTheBar) {
    std::string longName(300, 'W');
    web->setName(NSString::stringWithUTF8String(longName.c_str()));
    bar->setFrame(NSMakeRect(0, 500, 400, 50));
    ASSERT_TRUE(bar->titleStr());
    const std::string shown = bar->titleStr()->string()->UTF8String();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(bar->titleRect().origin.x, 61);
    EXPECT_LE(NSMaxX(bar->titleRect()), 400);
    web->setName("Summer"_ns);
    bar->tile();
    EXPECT_EQ(std::string(bar->titleStr()->string()->UTF8String()), "Summer") << "a short name stays whole";
}

TEST_F(WebAlbumHeaderDrawingTest, PointerOverTheAddressLightsItsLink) {
    const NSRect info = bar->infoRect(), link = bar->linkRect();
    ASSERT_FALSE(NSIsEmptyRect(info));
    // The arrow art (pointing right, its left edge full): normal grey 0.70,
    // pressed 0.40 (tools/control-art).
    const int ax = int(link.origin.x) + 1, ay = int(NSMidY(link));
    const auto arrowGrey = [&] {
        CGImageRef image = renderBar();
        const int g = grey(image, ax, ay);
        CGImageRelease(image);
        return g;
    };
    moveTo(NSMakePoint(NSMidX(bar->bounds()), 45));
    EXPECT_FALSE(bar->hiliteLink());
    EXPECT_NEAR(arrowGrey(), kNormal, 2);
    moveTo(NSMakePoint(NSMidX(info), NSMidY(info)));
    EXPECT_TRUE(bar->hiliteLink());
    EXPECT_NEAR(arrowGrey(), 102, 2);
    moveTo(NSMakePoint(NSMidX(bar->bounds()), 45));
    EXPECT_FALSE(bar->hiliteLink());

    // Hidden, the bar stops tracking; its next layout tracks again.
    bar->setHidden(true);
    bar->setHidden(false);
    moveTo(NSMakePoint(NSMidX(info), NSMidY(info)));
    EXPECT_FALSE(bar->hiliteLink());
    moveTo(NSMakePoint(NSMidX(bar->bounds()), 45));
    bar->tile();
    moveTo(NSMakePoint(NSMidX(info), NSMidY(info)));
    EXPECT_TRUE(bar->hiliteLink());
}

TEST_F(WebAlbumHeaderDrawingTest, KeyFrameOverTheAlbumsFirstPhoto) {
    // Background 0.22; the key frame 0.95 at alpha 0.35 over it: 0.4755.
    const NSRect key = bar->keyRect();
    const int kx = int(NSMidX(key)), ky = int(NSMidY(key));
    CGImageRef image = renderBar();
    EXPECT_NEAR(grey(image, kx, ky), 121, 2) << "an empty album: the frame alone";
    EXPECT_NEAR(grey(image, 500, 45), 56, 2);
    CGImageRelease(image);

    db->beginWriteTransaction();
    web->addWithArray(photos);
    db->endTransaction();
    image = renderBar();
    EXPECT_GT(std::abs(grey(image, kx, ky) - 121), 4) << "the first photo under the frame";
    EXPECT_NEAR(grey(image, 500, 45), 56, 2);
    CGImageRelease(image);

    bar->setAlbum(nullptr);
    image = renderBar();
    EXPECT_NEAR(grey(image, kx, ky), 56, 2) << "no album: the background only";
    CGImageRelease(image);
}
