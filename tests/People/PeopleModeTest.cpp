// The people mode's controller and its face-upgrade view on the virtual
// screen: switching between the grid and the upgrade view inside the main
// area, the print products by toolbar width, the status line of an empty
// board, the remaining-time texts, the progress a message carries, the
// centred panel, and the mail application's icon name.
#include "People/grid/KRPeopleView.h"
#include "People/mode/KRFaceUpgradeView.h"
#include "People/mode/KRPeopleViewController.h"
#include "People/mode/KRPeopleNaming.h"
#include "People/grid/KRPeopleNamingView.h"
#include "platform/AppKit/NSMenu.h"

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "Utils/StringUtil.h"
#include "FaceDetection/NewFaceDetector.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

class PeopleModeTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
    }
};

}  // namespace

TEST_F(PeopleModeTest, RemainingTimeGoesByWholeMinutesRoundedUp) {
    const std::pair<double, const char *> cases[] = {
        {0, "About 1 minute remaining"},
        {60, "About 1 minute remaining"},
        {61, "About 2 minutes remaining"},
        {3600, "About 60 minutes remaining"},
        {-1, "Calculating time remaining…"},
        {std::numeric_limits<double>::quiet_NaN(), "Calculating time remaining…"},
        {1e300, "About 2147483647 minutes remaining"},
    };
    for (auto [seconds, expected] : cases) EXPECT_EQ(utf8(KRFaceUpgradeRemainingTimeText(seconds)), expected) << seconds;
}

TEST_F(PeopleModeTest, TheMailApplicationsIconIsAPlainFileNameOnly) {
    EXPECT_EQ(utf8(KRPeopleMailAppIconName("Mail"_ns)), "Mail");
    for (const char *bad : {"../Mail", "Scripts/Mail", "..", ".", ""})
        EXPECT_FALSE(KRPeopleMailAppIconName(NSString::stringWithUTF8String(bad))) << bad;
    EXPECT_FALSE(KRPeopleMailAppIconName(nullptr));
}

TEST_F(PeopleModeTest, SwitchingModesPutsTheirRootViewsInTheMainArea) {
    auto controller = makeRef<KRPeopleViewController>();
    KRPeopleView *grid = controller->peopleMainView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(controller->currentMain(), 0);
    EXPECT_EQ(controller->mainView(), static_cast<NSView *>(grid));
    auto area = makeRef<NSView>(NSMakeRect(0, 0, 900, 600));
    Ref<NSView> peopleRoot = controller->mParentView;
    area->addSubview(peopleRoot);

    controller->setCurrentMain(0);  // the same mode: nothing moves
    EXPECT_EQ(peopleRoot->superview(), area.get());

    controller->setCurrentMain(2);
    EXPECT_EQ(controller->currentMain(), 2);
    EXPECT_FALSE(peopleRoot->superview());
    ASSERT_TRUE(controller->_upgradeRootView);
    EXPECT_EQ(controller->_upgradeRootView->superview(), area.get());
    EXPECT_TRUE(NSEqualRects(controller->_upgradeRootView->frame(), area->bounds()));
    EXPECT_EQ(controller->mainView(), static_cast<NSView *>(controller->upgradeMainView()));

    controller->setCurrentMain(0);
    EXPECT_EQ(peopleRoot->superview(), area.get());
    EXPECT_FALSE(controller->_upgradeRootView->superview());
}

TEST_F(PeopleModeTest, PrintProductsShareOneItemUpTo886PointsOfToolbar) {
    for (auto [width, combined] : {std::pair{886.0, true}, std::pair{887.0, false}}) {
        auto controller = makeRef<KRPeopleViewController>();
        controller->loadNib();
        KRToolbarView *bar = controller->toolbar();
        ASSERT_TRUE(bar);
        bar->setFrame(NSMakeRect(0, 0, width, 40));
        controller->updateStatus();
        EXPECT_EQ(bar->hasItem(controller->mKeepsakeItem.get()), combined) << width;
        for (KRToolbarItem *item :
             {controller->mBookItem.get(), controller->mCalendarItem.get(), controller->mCardItem.get()})
            EXPECT_EQ(bar->hasItem(item), !combined) << width;
        EXPECT_TRUE(bar->hasItem(controller->mPlayToolbarItem.get()));
        // The magnifier's tools stay out while it is not up.
        EXPECT_FALSE(bar->hasItem(controller->mRotateItem.get()));
    }
}

TEST_F(PeopleModeTest, AnEmptyBoardWithoutPhotosCountsNoPeople) {
    auto controller = makeRef<KRPeopleViewController>();
    controller->loadNib();
    EXPECT_EQ(utf8(controller->updateStatus()), "No people");
    controller->setCurrentMain(2);
    EXPECT_EQ(utf8(controller->updateStatus()), "");
}

TEST_F(PeopleModeTest, ProgressMessagesFillTheBarAndTheRemainingTime) {
    Ref<KRFaceUpgradeView> view = KRBuildFaceUpgradeView(NSMakeRect(0, 0, 1000, 600));
    Ref<NSMutableDictionary> progress = NSMutableDictionary::dictionary();
    progress->setObject(id(NSNumber::numberWithInt(40)), id(kCompletedItemsKey.str()));
    progress->setObject(id(NSNumber::numberWithInt(1000)), id(kTotalItemsKey.str()));
    progress->setObject(id(NSNumber::numberWithDouble(61)), id(kSecondsRemainingKey.str()));
    progress->setObject(id(NSNumber::numberWithInt(0)), id(kSampleImageKeyKey.str()));
    view->_detectOnUpgradeProgress(progress.get());
    EXPECT_FALSE(view->progressBar->isIndeterminate());
    EXPECT_DOUBLE_EQ(view->progressBar->maxValue(), 1000);
    EXPECT_DOUBLE_EQ(view->progressBar->doubleValue(), 40);
    EXPECT_EQ(utf8(view->progressText->stringValue()), "About 2 minutes remaining");
    // A photo key of 0 keeps the face shown.
    CGImageRef before = view->sampleFace();
    progress->setObject(id(NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN())),
                        id(kSecondsRemainingKey.str()));
    view->_detectOnUpgradeProgress(progress.get());
    EXPECT_EQ(view->sampleFace(), before);
    EXPECT_EQ(utf8(view->progressText->stringValue()), "Calculating time remaining…");
    int people = 7, selected = 7;
    view->getPeopleCount(&people, &selected);
    EXPECT_EQ(people, 0);
    EXPECT_EQ(selected, 0);
}

TEST_F(PeopleModeTest, ThePanelStaysCentred) {
    Ref<KRFaceUpgradeView> view = KRBuildFaceUpgradeView(NSMakeRect(0, 0, 1000, 600));
    // (1000 - 480) / 2 = 260, (600 - 460) / 2 = 70.
    EXPECT_TRUE(NSEqualPoints(view->presentationBox->frame().origin, NSMakePoint(260, 70)));
    view->setFrameSize(NSMakeSize(801, 501));
    view->resizeSubviewsWithOldSize(NSMakeSize(1000, 600));
    EXPECT_TRUE(NSEqualPoints(view->presentationBox->frame().origin, NSMakePoint(160, 20)));
}

TEST_F(PeopleModeTest, TheAddPeopleItemShowsTheNamingViewAndDoneGoesBackToTheGrid) {
    auto controller = makeRef<KRPeopleViewController>();
    KRPeopleView *grid = controller->peopleMainView();
    auto area = makeRef<NSView>(NSMakeRect(0, 0, 900, 600));
    area->addSubview(controller->mParentView);
    ASSERT_TRUE(controller->namingMainView());
    ASSERT_TRUE(controller->peopleNamingController());
    EXPECT_EQ(controller->peopleNamingController()->namingView(), controller->namingMainView());
    auto item = makeRef<NSMenuItem>(""_ns, SEL("personAddAction:"), ""_ns);
    EXPECT_TRUE(controller->validateMenuItem(item.get()));

    controller->personAddAction(nullptr);
    EXPECT_EQ(controller->currentMain(), 1);
    EXPECT_EQ(controller->mainView(), static_cast<NSView *>(controller->namingMainView()));
    EXPECT_EQ(controller->_namingRootView->superview(), area.get());
    EXPECT_EQ(utf8(controller->updateStatus()), "No unnamed faces") << "no library: nobody to name";

    controller->peopleNamingController()->doneAction(nullptr);
    EXPECT_EQ(controller->currentMain(), 0);
    EXPECT_EQ(controller->mainView(), static_cast<NSView *>(grid));
}

// An opaque red picture of 100 x 100 reflected into a 100 x 108 band at
// (50, 100) of an unflipped canvas: the mirror keeps the source's columns,
// is strongest next to the face (top of the band, mask grey 0.3) and fades
// to nothing at the band's bottom (mask black); nothing outside the band.
TEST_F(PeopleModeTest, TheMirrorImageFadesAwayFromTheFace) {
    std::vector<uint32_t> red(100 * 100, 0xffff0000u);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef source = CGBitmapContextCreate(red.data(), 100, 100, 8, 400, rgb,
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGImageRef face = CGBitmapContextCreateImage(source);
    CGContextRelease(source);
    std::vector<uint32_t> px(200 * 300, 0);
    CGContextRef canvas = CGBitmapContextCreate(px.data(), 200, 300, 8, 800, rgb,
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(rgb);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(canvas, false));
    Ref<KRFaceUpgradeView> view = KRBuildFaceUpgradeView(NSMakeRect(0, 0, 1000, 600));
    view->_reflectCGImage(face, CGRectMake(0, 0, 100, 108), CGRectMake(50, 100, 100, 108));
    NSGraphicsContext::setCurrentContext(nullptr);
    // Rows from the top of the buffer: canvas y = 299 - row.
    auto alpha = [&](int x, int y) { return int(px[size_t((299 - y) * 200 + x)] >> 24); };
    auto redAt = [&](int x, int y) { return int((px[size_t((299 - y) * 200 + x)] >> 16) & 0xff); };
    EXPECT_NEAR(alpha(100, 200), 0.3 * 255 * 100 / 108, 12) << "next to the face";
    EXPECT_EQ(redAt(100, 200), alpha(100, 200)) << "red, premultiplied";
    EXPECT_LT(alpha(100, 103), 10) << "faded out at the bottom";
    EXPECT_GT(alpha(100, 200), alpha(100, 150));
    EXPECT_EQ(alpha(100, 250), 0) << "nothing above the band";
    EXPECT_EQ(alpha(20, 150), 0) << "nothing beside the band";
    CGContextRelease(canvas);
    CGImageRelease(face);
}

// Without a library the engine runs: the pause button's title is the pause
// text at 11 points in calibrated white 0.9; drawn on a transparent canvas
// its fully covered pixels are exactly that grey and none is lighter.
TEST_F(PeopleModeTest, ThePauseButtonsTitleIsLightGrey) {
    Ref<KRFaceUpgradeView> view = KRBuildFaceUpgradeView(NSMakeRect(0, 0, 1000, 600));
    view->updatePauseButton(false);
    NSButton *button = view->toggleButton.get();
    ASSERT_TRUE(button);
    Ref<NSAttributedString> title = button->attributedTitle();
    EXPECT_EQ(utf8(title->string()), utf8(StringUtil::localizedString("UpgradeFacesPauseButtonTitle"_ns)));
    auto *font = kr_cast<NSFont>(title->attributeAtIndex(NSFontAttributeName.str(), 0, nullptr).get());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pointSize(), 11);
    const NSRect b = button->bounds();
    const size_t w = size_t(b.size.width), h = size_t(b.size.height);
    std::vector<uint32_t> px(w * h, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef canvas = CGBitmapContextCreate(px.data(), w, h, 8, w * 4, rgb,
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(rgb);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(canvas, false));
    button->drawRect(b);
    NSGraphicsContext::setCurrentContext(nullptr);
    CGContextRelease(canvas);
    int full = 0, lighter = 0, coloured = 0;
    for (uint32_t p : px) {
        const int a = int(p >> 24), r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), bl = int(p & 0xff);
        if (a == 255 && std::abs(r - 230) <= 1) ++full;
        if (r > 231 || g > 231 || bl > 231) ++lighter;
        if (r != g || g != bl) ++coloured;
    }
    EXPECT_GT(full, 15) << "0.9 x 255 = 229.5";
    EXPECT_EQ(lighter, 0);
    EXPECT_EQ(coloured, 0);
}
