// The magnifier's controller: where it places its views over the main
// window, the nine frames of each zoom, stepping through the list (also from
// a photo outside it), keys and clicks on the virtual screen, the actions it
// hands to its delegate and a delegate that goes away while it is open.
#include "MagnifierTestSupport.h"

#include <climits>

using namespace magnifiertest;

namespace {

const float kMarks[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1};

std::vector<float> percentages(const std::vector<Frame> &frames) {
    std::vector<float> out;
    for (const Frame &f : frames) out.push_back(f.percentage);
    return out;
}

// A screen point of the main window's content (800 x 500 at 100, 100).
NSPoint onScreen(CGFloat x, CGFloat y) { return NSMakePoint(100 + x, 100 + y); }

}  // namespace

// Guard view between the bars (bottom 40, title 22) of the 800 x 500 content;
// the browser's screen rect (110.6, 150.2, 600.9, 380.7) floored to
// (110, 150, 600, 380) is (10, 50) in the window, (10, 10) in the guard view;
// a registered toolbar 30 high sits below the photo with one point of overlap.
TEST_F(MagnifierTest, TheViewsCoverTheBrowserBetweenTheBarsAndTheToolbarOverlapsOnePoint) {
    showAll({0, 1, 2, 3, 4, 5});
    auto toolbar = makeRef<NSView>(NSMakeRect(0, 0, 120, 30));
    magnifier->addToolbarView(toolbar.get());
    open(2);
    ASSERT_TRUE(magnifier->guardView() && view());
    EXPECT_TRUE(magnifier->isActive());
    EXPECT_EQ(magnifier->guardView()->frame(), NSMakeRect(0, 40, 800, 438));
    EXPECT_EQ(toolbar->frame(), NSMakeRect(10, 10, 600, 30));
    EXPECT_EQ(toolbar->superview(), static_cast<NSView *>(magnifier->guardView()));
    EXPECT_EQ(view()->frame(), NSMakeRect(10, 39, 600, 351));
    EXPECT_EQ(main->firstResponder(), static_cast<NSResponder *>(view()));
    EXPECT_EQ(log, (Log{"select 99998"}));
    magnifier->dismiss();
    EXPECT_FALSE(magnifier->isActive());
    EXPECT_EQ(toolbar->superview(), nullptr);  // forgotten with the dismissal
    open(1);
    EXPECT_EQ(view()->frame(), NSMakeRect(10, 10, 600, 380));
}

// The zoom on draws nine frames at the marks 0, 0.125 ... 1 and a final
// still frame; the zoom off the same marks backwards and then an empty one.
// The photo's rect moves from the start frame (300, 300, 40, 30 on the
// screen: 190, 150 in the view) to the 4:3 target (46, 0, 506, 380), the
// backdrop's alpha following the progress.
TEST_F(MagnifierTest, EachZoomDrawsNineFramesFromTheThumbnailToTheTarget) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    ASSERT_TRUE(view());
    view()->frames.clear();
    magnifier->animateOn();
    std::vector<float> expected(std::begin(kMarks), std::end(kMarks));
    expected.push_back(-1);
    ASSERT_EQ(percentages(view()->frames), expected);
    struct Case {
        size_t frame;
        NSRect rect;
    } cases[] = {{0, NSMakeRect(190, 150, 40, 30)}, {4, NSMakeRect(118, 75, 273, 205)}, {8, NSMakeRect(46, 0, 506, 380)}};
    for (const Case &c : cases) {
        const Frame &f = view()->frames[c.frame];
        EXPECT_TRUE(f.record.zoom) << c.frame;
        EXPECT_EQ(f.record.photoRect, c.rect) << c.frame;
        EXPECT_FLOAT_EQ(f.record.backdropAlpha, kMarks[c.frame]) << c.frame;
    }
    const Frame &still = view()->frames.back();
    EXPECT_FALSE(still.record.zoom);
    EXPECT_FLOAT_EQ(still.record.backdropAlpha, 1);  // opaque black behind the photo
    EXPECT_EQ(main->firstResponder(), static_cast<NSResponder *>(view()));

    view()->frames.clear();
    magnifier->dismiss();
    std::vector<float> back(std::rbegin(kMarks), std::rend(kMarks));
    back.push_back(-1);
    ASSERT_EQ(percentages(view()->frames), back);
    EXPECT_EQ(view()->frames[8].record.photoRect, NSMakeRect(190, 150, 40, 30));  // back into the thumbnail
    const Frame &last = view()->frames.back();
    EXPECT_TRUE(last.record.zoom);
    EXPECT_FLOAT_EQ(last.record.backdropAlpha, -1);  // nothing drawn: transparent
    EXPECT_EQ(log.back(), "closing");
    EXPECT_EQ(view()->photo(), nullptr);
}

// A fresh magnifier dismissed before any zoom ran closes without frames.
TEST_F(MagnifierTest, DismissingBeforeAnyZoomDrawsNoZoomOff) {
    showAll({0, 1, 2, 3, 4, 5});
    magnifier->showForPhoto(photo(1), NSMakeRect(110, 150, 600, 380), main.get(), NSMakeRect(300, 300, 40, 30),
                            nullptr, nullptr, false, 0);
    ASSERT_TRUE(view());
    view()->frames.clear();
    magnifier->dismiss();
    EXPECT_TRUE(view()->frames.empty());
    EXPECT_FALSE(magnifier->isActive());
}

// Opened again while it is open: the photo changes without a zoom, the
// views stay and the delegate's new thumbnail rect becomes the start frame.
TEST_F(MagnifierTest, OpeningWhileOpenReplacesThePhotoWithoutAZoom) {
    showAll({0, 1, 2, 3, 4, 5});
    open(2);
    magnifier->animateOn();
    RecordingPhotoView *first = view();
    first->frames.clear();
    delegate.thumbnailOnScreen = NSMakeRect(500, 400, 60, 45);
    open(4);
    EXPECT_EQ(view(), first);
    EXPECT_EQ(view()->photo(), photo(4));
    ASSERT_EQ(view()->frames.size(), 1u);
    EXPECT_FALSE(view()->frames[0].record.zoom);
    EXPECT_EQ(view()->startFrame(), NSMakeRect(390, 250, 60, 45));  // (500, 400) less the window's (100, 100) and (10, 50)
    delegate.thumbnailOnScreen = NSZeroRect;  // cannot tell: the start frame stays
    magnifier->showNextPhoto();
    EXPECT_EQ(view()->startFrame(), NSMakeRect(390, 250, 60, 45));
}

// Stepping, by hand over six photos (keys 100000 down to 99995) with the
// eligible ones (in the album or the exceptions) given per case.
TEST_F(MagnifierTest, SteppingFindsTheNextEligiblePhotoAndEndsAfterOnePass) {
    struct Case {
        const char *what;
        long start;
        std::set<int> shown, exceptions;
        bool next, increment;
        int steps;
        int expected;  // photo index, -1 none
    } cases[] = {
        {"next", 2, {0, 1, 2, 3, 4, 5}, {}, true, true, 1, 3},
        {"next wraps", 5, {0, 1, 2, 3, 4, 5}, {}, true, true, 1, 0},
        {"previous wraps", 0, {0, 1, 2, 3, 4, 5}, {}, false, true, 1, 5},
        {"skips the album's others", 0, {0, 4}, {}, true, true, 1, 4},
        {"only the start, moving", 2, {2}, {}, true, true, 1, 2},
        {"only the start, previous", 2, {2}, {}, false, true, 1, 2},
        {"only the start, looking ahead", 2, {2}, {}, true, false, 1, -1},
        {"none", 2, {}, {}, true, true, 1, -1},
        {"two steps", 0, {1, 3, 5}, {}, true, false, 2, 3},
        {"steps 0 count as 1", 0, {1, 3, 5}, {}, true, false, 0, 1},
        {"exceptions", 0, {}, {3}, true, true, 1, 3},
        {"from before the first", -1, {1, 4}, {}, true, true, 1, 1},
        {"from after the last", -1, {1, 4}, {}, false, true, 1, 4},
        {"from outside, none", -1, {}, {}, true, true, 1, -1},
        {"from outside, none back", -1, {}, {}, false, true, 3, -1},
        {"index 2^31", 2147483648L, {3}, {}, true, true, 1, 3},
        {"index 2^32 - 1", 4294967295L, {}, {}, false, true, 1, -1},
    };
    for (const Case &c : cases) {
        album.photos.clear();
        showAll({0, 1, 2, 3, 4, 5});  // every photo shown while opening
        open(c.start);
        album.photos.clear();
        for (int i : c.shown) album.photos.insert(photo(i));
        KRPhotoList exceptions;
        for (int i : c.exceptions) exceptions.insertPhoto(photo(i), false, exceptions.count(), false, false);
        magnifier->setExceptionList(c.exceptions.empty() ? nullptr : &exceptions);
        const int before = magnifier->index();
        KRPhotoInfo *found = c.next ? magnifier->nextPhotoAndIncrement(c.increment, c.steps)
                                    : magnifier->previousPhotoAndIncrement(c.increment, c.steps);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : photo(c.expected)) << c.what;
        if (found && c.increment) {
            EXPECT_EQ(magnifier->index(), c.expected) << c.what;
        }
        if (!c.increment) {
            EXPECT_EQ(magnifier->index(), before) << c.what;
        }
        exceptions.removeAll();
        magnifier->setExceptionList(nullptr);
        magnifier->cleanDismiss();
    }
}

// With nothing eligible the next photo closes the magnifier, also after a
// photo outside the list was shown (index -1).
TEST_F(MagnifierTest, NothingEligibleDismissesAlsoFromAPhotoOutsideTheList) {
    showAll({0, 1, 2, 3, 4, 5});
    open(1);
    KRPhotoInfo *outsider = library->photo(5);
    list.remove(outsider);
    open(0);  // the list copy without the last photo
    magnifier->showPhoto(outsider);
    EXPECT_EQ(magnifier->index(), -1);
    EXPECT_EQ(magnifier->currentPhoto(), nullptr);
    EXPECT_EQ(view()->photo(), outsider);
    album.photos.clear();
    EXPECT_EQ(magnifier->visibleCount(), 0);
    magnifier->showNextPhoto();
    EXPECT_FALSE(magnifier->isActive());
    EXPECT_EQ(log.back(), "closing");
    list.insertPhoto(outsider, false, list.count(), false, false);
}

// The magnifier's keys, typed on the virtual screen: arrows step, Return
// edits, Delete deletes, modified keys and others do nothing, Escape closes.
TEST_F(MagnifierTest, InjectedKeysStepEditDeleteAndClose) {
    showAll({0, 1, 3, 4, 5});  // photo 2 is not in the album
    open(1);
    magnifier->animateOn();
    log.clear();
    struct Case {
        std::string characters;
        unsigned long modifiers;
        Log expected;
    } cases[] = {
        {"\xEF\x9C\x83", 0, {"select 99997"}},                  // right arrow: 1 -> 3, skipping 2
        {"\xEF\x9C\x82", 0, {"select 99999"}},                  // left arrow: back to 1
        {"\xEF\x9C\x83", NSShiftKeyMask, {}},                   // modified: ignored
        {"\r", NSCommandKeyMask, {}},
        {"x", 0, {}},                                            // not a key of the magnifier
        {"\r", 0, {"edit 99999"}},
        {"\x03", 0, {"edit 99999"}},
        {"\x7F", 0, {"delete 99999"}},
        {"\x08", 0, {"delete 99999"}},
        {"\xEF\x9C\xA8", 0, {"delete 99999"}},                  // forward delete
        {"\x1B", 0, {"closing"}},
    };
    for (const Case &c : cases) {
        log.clear();
        screen()->key(c.characters, 0, c.modifiers);
        KRVirtualScreen::drain();
        EXPECT_EQ(log, c.expected) << c.characters;
    }
    EXPECT_FALSE(magnifier->isActive());
    open(4);
    magnifier->animateOn();
    log.clear();
    screen()->key(" ");
    KRVirtualScreen::drain();
    EXPECT_EQ(log, (Log{"closing"}));
}

// Clicked on the virtual screen: over the toolbar (beside the photo, in the
// guard view) the click goes to the toolbar and the magnifier stays; over the
// source list it goes there and the magnifier closes; on the photo it closes.
TEST_F(MagnifierTest, ClicksGoToTheToolbarOrTheSourceListOrClose) {
    showAll({0, 1, 2, 3, 4, 5});
    auto toolbar = makeRef<NSView>(NSMakeRect(10, 50, 600, 30));
    auto sources = makeRef<NSView>(NSMakeRect(620, 50, 170, 400));
    main->contentView()->addSubview(toolbar);
    main->contentView()->addSubview(sources);
    auto openOver = [&] {
        magnifier->showPhotoAtIndex(2, &list, NSMakeRect(110, 180, 500, 300), main.get(), NSMakeRect(300, 300, 40, 30),
                                    toolbar.get(), sources.get());
        magnifier->animateOn();
        log.clear();
    };
    struct Case {
        NSPoint at;  // in the window
        Log expected;
        bool staysOpen;
    } cases[] = {
        {{300, 60}, {"toolbar 99998"}, true},
        {{700, 300}, {"source list 99998", "closing"}, false},
        {{300, 200}, {"closing"}, false},
    };
    for (const Case &c : cases) {
        openOver();
        screen()->click(onScreen(c.at.x, c.at.y));
        KRVirtualScreen::drain();
        EXPECT_EQ(log, c.expected) << c.at.x << "," << c.at.y;
        EXPECT_EQ(magnifier->isActive(), c.staysOpen) << c.at.x << "," << c.at.y;
        if (magnifier->isActive()) magnifier->cleanDismiss();
    }
}

// The actions on the current photo reach the delegate with that photo.
TEST_F(MagnifierTest, ActionsReachTheDelegateWithTheCurrentPhoto) {
    showAll({0, 1, 2, 3, 4, 5});
    open(3);
    log.clear();
    magnifier->addToShelf(nullptr);
    magnifier->removeFromShelf(nullptr);
    magnifier->makePhotoEventKey(nullptr);
    magnifier->editPhoto(nullptr);
    magnifier->deleteCurrentPhoto();
    magnifier->showDetails(nullptr);
    auto drag = NSEvent::mouseEventWithType(NSLeftMouseDragged, NSMakePoint(5, 5), 0, 0, 0, nullptr, 0, 1, 1);
    magnifier->startDragOfPhoto(photo(1), drag.get());  // the photo and event given, passed on
    magnifier->clearShelf(nullptr);                    // does nothing
    EXPECT_EQ(log, (Log{"flag 99997", "unflag 99997", "key photo 99997", "edit 99997", "delete 99997",
                        "details 99997", "drag 99999 with its event"}));
    EXPECT_FALSE(magnifier->currentPhotoIsOnShelf());
    delegate.flagged.insert(photo(3));
    EXPECT_TRUE(magnifier->currentPhotoIsOnShelf());
    magnifier->showPhotoAtPercentage(1.0f);  // (6 - 1) x 1
    EXPECT_EQ(magnifier->currentPhoto(), photo(5));
    magnifier->showPhotoAtPercentage(0.5f);  // 2.5 rounds to 3
    EXPECT_EQ(magnifier->currentPhoto(), photo(3));
}

// Closed and opened again on the same photo, the magnifier loads its image
// again: a dismissal drops the images, not the means to load them.
TEST_F(MagnifierTest, ReopenedOnTheSamePhotoItLoadsItsImageAgain) {
    showAll({0, 1, 2, 3, 4, 5});
    const NSSize target = NSMakeSize(506, 380);
    for (int opening = 0; opening < 3; ++opening) {
        open(2);
        magnifier->animateOn();
        KROnscreenImageMgr *images = view()->onscreenImageMgr();
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return images->loadedImageForPhoto(photo(2), target) != nullptr; }, 20.0,
                                        NSDefaultRunLoopMode))
            << opening;
        magnifier->dismiss();
        EXPECT_EQ(images->numberOfImagesInCache(), 0u) << opening;
    }
}

// A delegate let go while the magnifier is open is forgotten: the steps,
// actions and image arrivals that follow reach nobody (ASan guards the rest).
TEST_F(MagnifierTest, ADelegateReleasedMidRequestIsForgotten) {
    showAll({0, 1, 2, 3, 4, 5});
    Log gone;
    auto owner = std::make_unique<LoggingDelegate>(&gone);
    owner->album = &album;
    magnifier->setDelegate(owner.get());
    open(1);
    magnifier->animateOn();
    magnifier->showPhoto(photo(5));  // not a neighbour of 1: not preloaded, requested now
    const size_t drawn = view()->frames.size();
    owner.reset();
    EXPECT_EQ(magnifier->delegate(), nullptr);
    magnifier->deleteCurrentPhoto();
    magnifier->editPhoto(nullptr);
    EXPECT_EQ(magnifier->visibleCount(), 0);  // no album without a delegate
    // The image of photo 5 arrives afterwards and is drawn.
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return view()->frames.size() > drawn; }, 20.0, NSDefaultRunLoopMode));
    magnifier->showNextPhoto();  // nothing eligible: closes, telling nobody
    EXPECT_FALSE(magnifier->isActive());
    magnifier->setDelegate(&delegate);
}

namespace {

// A library that tells its changes, and an album of it.
struct TellingStore : kr_test::FakeStore {
    TellingStore() { MessageSenderInit(&sender); }
    ~TellingStore() override { MessageSenderDispose(&sender); }
    MessageSender *messageSender() override { return &sender; }
    void send(uint32_t message, KRPhotoInfo *photo, uint64_t mask) {
        MessageSenderSend(&sender, message, SupportWord(photo), SupportWord(&mask), 0);
    }
    MessageSender sender{};
};

struct StoredAlbum : ShownAlbum {
    KRLibraryStore *db() const override { return store; }
    KRLibraryStore *store = nullptr;
};

}  // namespace

// Opened for a delegate, the magnifier's images hear the library of the
// browsed album (a photo hidden starts a deletion, the batch's end finishes
// it); dismissed, they hear nothing more. A clean dismissal keeps them
// listening and draws no zoom off.
TEST_F(MagnifierTest, WhileOpenTheImagesHearTheBrowsedLibraryAndAfterTheDismissalNoLonger) {
    auto store = makeRef<TellingStore>();
    StoredAlbum stored;
    stored.store = store.get();
    for (int i = 0; i < kPhotos; ++i) stored.photos.insert(photo(i));
    delegate.album = &stored;
    open(2);
    magnifier->animateOn();
    KROnscreenImageMgr *images = magnifier->onscreenImageMgr();
    ASSERT_NE(images, nullptr);
    store->send(kMsgPhotosChanged, photo(2), 0x20);
    EXPECT_TRUE(images->isProcessingDelete());
    store->send(kMsgDone, nullptr, 0);
    EXPECT_FALSE(images->isProcessingDelete());

    log.clear();
    view()->frames.clear();
    magnifier->cleanDismiss();
    EXPECT_FALSE(magnifier->isActive());
    EXPECT_TRUE(view()->frames.empty()) << "no zoom off";
    EXPECT_EQ(log, (Log{"closing"}));
    store->send(kMsgPhotosChanged, photo(2), 0x20);
    EXPECT_TRUE(images->isProcessingDelete()) << "still listening";
    store->send(kMsgDone, nullptr, 0);

    open(3);
    magnifier->animateOn();
    magnifier->dismiss();
    EXPECT_EQ(log.back(), "closing");
    store->send(kMsgPhotosChanged, photo(3), 0x20);
    EXPECT_FALSE(images->isProcessingDelete()) << "no longer listening";
    delegate.album = &album;
}

// The guard view takes the first click and the keys and is transparent grey.
TEST_F(MagnifierTest, TheGuardViewTakesClicksAndKeysOverAClearGrey) {
    showAll({0, 1});
    open(0);
    KRMagnifierGuardView *guard = magnifier->guardView();
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->acceptsFirstResponder());
    EXPECT_TRUE(guard->acceptsFirstMouse(nullptr));
    EXPECT_EQ(guard->photoView(), static_cast<NSView *>(view()));
    Ref<NSColor> grey = guard->backgroundColor();
    ASSERT_TRUE(grey);
    EXPECT_EQ(std::string(grey->colorSpaceName()->UTF8String()), "NSCalibratedWhiteColorSpace");
    EXPECT_FLOAT_EQ(float(grey->whiteComponent()), 64 / 255.0f);
    EXPECT_DOUBLE_EQ(grey->alphaComponent(), 0);
}
