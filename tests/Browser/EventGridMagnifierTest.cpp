// Opening the magnifier from the events grid: a double click (the
// MagnifyPref default, turned round by option), a shift-command press, and
// a photo looked up in the cells; always on the photo the tile shows, from
// the tile's place on the screen.
#include "EventGridTestSupport.h"

#include "model/KRImage.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRViewController.h"

#include "platform/Foundation/NSUserDefaults.h"

using namespace evgrid;

namespace {

class RecordingMagnifier : public KRMagnifierHost {
public:
    bool isActive() override { return false; }
    KRPhotoInfo *currentPhoto() override { return nullptr; }
    void showPhotoAtIndex(long index, KRPhotoList *list, NSRect, NSWindow *, NSRect start, NSView *,
                          NSView *) override {
        KRPhotoInfo *photo = list ? list->photoAtIndex(int32_t(index)) : nullptr;
        shown.push_back(photo ? photo->key() : 0);
        startFrame = start;
    }
    void setShowsDetails(bool) override {}
    void setExceptionList(KRPhotoList *) override {}
    void animateOn() override {}
    void animateToEdit() override {}
    void dismiss() override {}
    void redraw() override {}
    void startPeopleMode(const id &) override {}
    std::vector<uint32_t> shown;
    NSRect startFrame = NSZeroRect;
};

class EventsDisplay : public KRViewController {
public:
    void show(const Ref<NSView> &grid) { mMainView = grid; }
    Ref<NSString> updateStatus() override { return nullptr; }
};

class EventGridMagnifierTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        grid->setSizeIncrement(0);
        events(3, 5);  // cell 1: photos 110 to 114; its tile x 236-364, y 18-146
        // Each photo has its full-size image.
        mStore->beginWriteTransaction();
        for (KRPhotoInfo *p : album->photos)
            p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "full.jpg"_ns, kKRFormatJPEG)),
                        false, false);
        mStore->endTransaction();
        display = makeRef<EventsDisplay>();
        display->show(grid);
        host.display = display.get();
        KRMagnifierHost::setShared(&magnifier);
    }
    void TearDown() override {
        KRMagnifierHost::setShared(nullptr);
        host.display = nullptr;
        display = nullptr;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("MagnifyPref"_ns);
        EventGridTest::TearDown();
    }
    void press(unsigned long flags, NSInteger clicks, double t) {
        grid->mouseDown(mouse(NSLeftMouseDown, NSMakePoint(300, 80), t, flags, clicks).get());
    }
    RecordingMagnifier magnifier;
    Ref<EventsDisplay> display;
};

TEST_F(EventGridMagnifierTest, ADoubleClickMagnifiesByTheDefaultAndOptionTurnsItRound) {
    grid->cellAtIndex(1)->currentIndex = 3;
    struct Case {
        bool pref;
        unsigned long flags;
        bool magnifies;
    } cases[] = {{true, 0, true}, {true, NSAlternateKeyMask, false}, {false, 0, false}, {false, NSAlternateKeyMask, true}};
    double t = 1;
    for (const Case &c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.pref, "MagnifyPref"_ns);
        magnifier.shown.clear();
        press(c.flags, 1, t += 1);
        press(c.flags, 2, t + 0.2);
        EXPECT_EQ(magnifier.shown, c.magnifies ? std::vector<uint32_t>{113} : std::vector<uint32_t>{})
            << c.pref << " " << c.flags;
    }
    EXPECT_EQ(magnifier.startFrame.size.width, 128);
    EXPECT_EQ(magnifier.startFrame.size.height, 128);
}

TEST_F(EventGridMagnifierTest, AShiftCommandPressMagnifiesTheShownPhotoAndTogglesTheCell) {
    const uint32_t key = grid->cellAtIndex(1)->key;
    grid->cellAtIndex(1)->currentIndex = 1;
    press(NSShiftKeyMask | NSCommandKeyMask, 1, 1);
    EXPECT_EQ(magnifier.shown, (std::vector<uint32_t>{111}));
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{key}) << "selected as by a command click";
    EXPECT_EQ(grid->selectionAnchor(), 1);
    press(NSShiftKeyMask | NSCommandKeyMask, 1, 2);
    EXPECT_EQ(magnifier.shown, (std::vector<uint32_t>{111, 111}));
    EXPECT_FALSE(grid->hasSelection()) << "the second press unselects it";
    grid->cellAtIndex(1)->currentIndex = -1;
    press(NSShiftKeyMask | NSCommandKeyMask, 1, 3);
    EXPECT_EQ(magnifier.shown.size(), 2u) << "the overview shows no photo";
    EXPECT_EQ(grid->selection(), std::vector<uint32_t>{key}) << "the command click still toggles";
}

TEST_F(EventGridMagnifierTest, TheMagnifierStartsFromTheTilesPlaceOnTheScreen) {
    grid->showMagnifierForPhotoAtIndex(3, 1);
    ASSERT_EQ(magnifier.shown, (std::vector<uint32_t>{113}));
    // The tile x 236-364, y 18-146 of the flipped grid at the top of the
    // 478-point scroll view: window y 478 - 146 = 332 up to 460.
    const NSPoint origin = main->convertBaseToScreen(NSMakePoint(236, 332));
    EXPECT_EQ(magnifier.startFrame.origin.x, origin.x);
    EXPECT_EQ(magnifier.startFrame.origin.y, origin.y);
    EXPECT_EQ(magnifier.startFrame.size.width, 128);
    EXPECT_EQ(magnifier.startFrame.size.height, 128);
}

TEST_F(EventGridMagnifierTest, APhotoWithoutItsFullSizeImageGoesToTheMoviePlayer) {
    KRPhotoInfo *photo = grid->cellAtIndex(1)->photos->photoAtIndex(2);
    mStore->beginWriteTransaction();
    photo->setImage(kKRImageCurrent, nullptr, false, false);
    mStore->endTransaction();
    grid->showMagnifierForPhotoAtIndex(2, 1);
    EXPECT_TRUE(magnifier.shown.empty());
    ASSERT_EQ(host.movies.size(), 1u);
    auto *proxy = kr_cast<KRPhotoObjCProxy>(host.movies[0].get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->photoInfo(), photo);
    grid->showMagnifierForPhotoAtIndex(7, 1);
    ASSERT_EQ(host.movies.size(), 2u) << "no photo at the index: the player is asked with none";
    EXPECT_FALSE(host.movies[1]);
    grid->showMagnifierForPhotoAtIndex(1, 1);
    EXPECT_EQ(magnifier.shown, (std::vector<uint32_t>{111})) << "a photo with its image opens the magnifier";
}

TEST_F(EventGridMagnifierTest, APhotoFoundInTheCellsIsHoveredShownAndMagnified) {
    KRPhotoInfo *photo = album->photos[12];  // photo 122 of event 12
    grid->_showMagnifierForPhotoInfo(photo);
    EXPECT_EQ(grid->lastHoverIndex(), 2);
    EXPECT_EQ(grid->cellAtIndex(2)->currentIndex, 2);
    EXPECT_EQ(magnifier.shown, (std::vector<uint32_t>{122}));
    grid->showMagnifierForPhotoInfo(nullptr);
    host.display = nullptr;
    grid->showMagnifierForPhotoInfo(album->photos[0]);
    EXPECT_EQ(magnifier.shown.size(), 1u) << "no current display: nothing opens";
}

TEST_F(EventGridMagnifierTest, ASecondClickAfterTheDoubleClickIntervalIsASingleClick) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "MagnifyPref"_ns);
    grid->cellAtIndex(1)->currentIndex = 2;
    press(0, 1, 1);
    press(0, 2, 1.6);
    EXPECT_TRUE(magnifier.shown.empty()) << "0.6 s after the first press";
    press(0, 2, 2.0);
    EXPECT_EQ(magnifier.shown, (std::vector<uint32_t>{112})) << "0.4 s after the one before";
}

}  // namespace
