// People review on a person's page: entering marks the person's photos
// confirmed and nothing else, clicks cycle the marks (option the other
// way), a pending name holds a face, drags restore the marks they no longer
// cover and register no undo, every click and name is one undo step that
// redo repeats, names are cut at a line break and at 150 characters without
// halving a character, the bar's label by state and width, and Continue
// writes the marks into the face store (Cancel writes nothing).
#include "tests/Browser/GridFacesTestSupport.h"

#include "Browser/PeopleViewHost.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSIndexSet.h"

#include <algorithm>
#include <chrono>
#include <string>

using namespace facestest;

namespace {

class PeopleReviewTest : public PersonPageTest {
protected:
    void enter() {
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 9u);
        grid->togglePeopleReviewMode();
        ASSERT_TRUE(grid->personResetModeActive());
    }
    // "confirmed", "rejected" or "-".
    std::string mark(Key photo) {
        const bool c = grid->isPersonConfirmedForPhotoKey(photo), r = grid->isPersonRejectedForPhotoKey(photo);
        return c && r ? "both" : c ? "confirmed" : r ? "rejected" : "-";
    }
    void click(uint32_t index, bool option) {
        grid->setPersonResetHoverAlt(option);
        grid->handlePersonResetEvent(nullptr, index, grid->msPhotos.at(index).imageRect);
    }
    std::string pending(Key photo) {
        auto *name = kr_cast<NSString>(grid->personResetRenameQueue()->objectForKey(NSNumber::numberWithUnsignedInt(photo)).get());
        return name ? name->UTF8String() : "none";
    }
    // A text of n code units: 'a' repeated, then `tail`.
    static Ref<NSString> text(size_t n, const char *tail = "") {
        return NSString::stringWithUTF8String(std::string(n, 'a') + tail);
    }
};

}  // namespace

TEST_F(PeopleReviewTest, EnteringConfirmsThePersonsPhotosOnlyAndCancelWritesNothing) {
    enter();
    for (Key p = 1; p <= 4; ++p) EXPECT_EQ(mark(p), "confirmed") << p;
    for (Key p = 5; p <= 8; ++p) EXPECT_EQ(mark(p), "-") << p;
    EXPECT_EQ(grid->personResetString()->UTF8String(), std::string("Ann"));
    EXPECT_EQ(grid->personResetNotString()->UTF8String(), std::string("Not Ann"));
    click(6, false);
    click(1, false);
    grid->clearPeopleReviewMode();
    EXPECT_FALSE(grid->personResetModeActive());
    EXPECT_EQ(grid->personResetConfirmedPhotoKeys()->count(), 0u);
    EXPECT_EQ(faceKeyOn(2), annKey);
    EXPECT_EQ(faceKeyOn(6), ownKeys[6]);
    EXPECT_FALSE(undo()->canUndo());  // leaving drops the review's steps
}

TEST_F(PeopleReviewTest, ClickCycles) {
    enter();
    struct Case {
        bool option;
        std::vector<std::string> marks;
    };
    const Case cases[] = {{false, {"confirmed", "rejected", "confirmed"}}, {true, {"rejected", "confirmed", "rejected"}}};
    for (const Case &c : cases) {
        grid->setPersonConfirmed(false, 7);
        grid->setPersonRejected(false, 7);
        ASSERT_EQ(mark(7), "-");
        for (const std::string &expected : c.marks) {
            click(7, c.option);
            EXPECT_EQ(mark(7), expected) << (c.option ? "option" : "plain");
        }
    }
}

TEST_F(PeopleReviewTest, UndoAndRedoOfConfirmAndReject) {
    enter();
    undo()->removeAllActions();
    click(5, false);
    EXPECT_EQ(mark(5), "confirmed");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Confirm Face"));
    click(5, false);
    EXPECT_EQ(mark(5), "rejected");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Reject Face"));
    undo()->undo();
    EXPECT_EQ(mark(5), "confirmed");
    undo()->undo();
    EXPECT_EQ(mark(5), "-");
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    EXPECT_EQ(mark(5), "confirmed");
    undo()->redo();
    EXPECT_EQ(mark(5), "rejected");
    EXPECT_FALSE(undo()->canRedo());
    undo()->undo();
    undo()->undo();
    EXPECT_EQ(mark(5), "-");
}

TEST_F(PeopleReviewTest, NamingIsOneUndoStepWithTheRejection) {
    enter();
    undo()->removeAllActions();
    grid->storePersonResetName(pvtest::ns("Bea"), nullptr, 6);
    EXPECT_EQ(pending(6), "Bea");
    EXPECT_EQ(mark(6), "rejected");
    EXPECT_EQ(undo()->undoActionName()->UTF8String(), std::string("Name Face"));
    grid->storePersonResetName(pvtest::ns("Cy"), nullptr, 6);
    EXPECT_EQ(pending(6), "Cy");
    undo()->undo();
    EXPECT_EQ(pending(6), "Bea");
    EXPECT_EQ(mark(6), "rejected");
    undo()->undo();
    EXPECT_EQ(pending(6), "none");
    EXPECT_EQ(mark(6), "-");
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    EXPECT_EQ(pending(6), "Bea");
    EXPECT_EQ(mark(6), "rejected");
    undo()->redo();
    EXPECT_EQ(pending(6), "Cy");
}

TEST_F(PeopleReviewTest, NamesAreCutAtLineBreaksAndNeverInsideACharacter) {
    struct Case {
        Ref<NSString> in;
        size_t units;  // code units kept
    };
    const Case cases[] = {
        {text(150), 150},
        {text(151), 150},
        {text(149, "\xF0\x9F\x98\x80"), 149},      // the pair at 149-150 would be halved
        {text(148, "\xF0\x9F\x98\x80" "b"), 150},  // the pair ends at 150
        {text(3, "\nsecond line"), 3},
        {text(4, "\rnext"), 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PhotoViewerCutPersonName(c.in)->length(), c.in->rangeOfString(pvtest::ns("\n")).location == NSNotFound &&
                                                                   c.in->rangeOfString(pvtest::ns("\r")).location == NSNotFound
                                                               ? c.units
                                                               : c.in->length());
        enter();
        grid->storePersonResetName(c.in, nullptr, 6);
        auto *name = kr_cast<NSString>(grid->personResetRenameQueue()->objectForKey(NSNumber::numberWithUnsignedInt(6)).get());
        ASSERT_TRUE(name);
        EXPECT_EQ(name->length(), c.units) << c.in->UTF8String();
        // The kept text is valid UTF-16: it reads back as UTF-8 of the same length.
        EXPECT_EQ(NSString::stringWithUTF8String(name->UTF8String())->length(), c.units);
        grid->clearPeopleReviewMode();
    }
    // Empty, unchanged or all-line-break text changes nothing.
    enter();
    grid->storePersonResetName(pvtest::ns(""), nullptr, 6);
    grid->storePersonResetName(pvtest::ns("\nx"), nullptr, 6);
    grid->storePersonResetName(pvtest::ns("Ann"), pvtest::ns("Ann"), 6);
    EXPECT_EQ(pending(6), "none");
    EXPECT_EQ(mark(6), "-");
}

TEST_F(PeopleReviewTest, PendingNameHoldsClicksMenuConfirmDropsItRejectKeepsIt) {
    enter();
    grid->storePersonResetName(pvtest::ns("Bea"), nullptr, 7);
    click(7, false);
    EXPECT_EQ(mark(7), "rejected");
    EXPECT_EQ(pending(7), "Bea");
    grid->setConfirmModeContextMenuCelllIndex(7);
    grid->comfirmModeReject(nullptr);
    EXPECT_EQ(pending(7), "Bea");
    grid->comfirmModeConfirm(nullptr);
    EXPECT_EQ(mark(7), "confirmed");
    EXPECT_EQ(pending(7), "none");
    // A stale menu index does nothing.
    grid->setConfirmModeContextMenuCelllIndex(99);
    grid->comfirmModeReject(nullptr);
    grid->setConfirmModeContextMenuCelllIndex(4);  // the header
    grid->comfirmModeReject(nullptr);
    EXPECT_EQ(grid->personResetRejectedPhotoKeys()->count(), 0u);
}

namespace {

// The people views' naming menu, as the photo browser asks for it: records
// each request and commits the name it is given.
class NamingHost : public PeopleViewHost {
public:
    void nameReviewFace(PhotoViewer *grid, uint32_t photoKey, NSRect rect, const Ref<NSString> &previousName) override {
        requests.push_back({photoKey, rect, previousName ? previousName->UTF8String() : "none"});
        if (commit) grid->storePersonResetName(commit, previousName, photoKey);
    }
    struct Request {
        uint32_t photoKey;
        NSRect rect;
        std::string previous;
    };
    std::vector<Request> requests;
    Ref<NSString> commit;
};

// Installed for the length of a test.
struct InstalledHost {
    explicit InstalledHost(PeopleViewHost *host) { PeopleViewHost::setShared(host); }
    ~InstalledHost() { PeopleViewHost::setShared(nullptr); }
};

}  // namespace

// The tile menu of a context click offers confirm, reject and name; its
// name item (section faces only) asks the people views for the name menu
// over the bottom 19 points of the face square, widened to 200 about its
// centre, with the name already queued; what the menu commits is queued.
TEST_F(PeopleReviewTest, TheNameItemAsksForTheNameMenuOverTheTilesBottom) {
    enter();
    NamingHost host;
    host.commit = pvtest::ns("Bea");
    InstalledHost installed(&host);
    auto contextClick = [&](uint32_t index) {
        const NSRect r = grid->msPhotos.at(index).imageRect;
        const NSPoint base = grid->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr);
        return grid->menuForEvent(
            NSEvent::mouseEventWithType(NSRightMouseDown, base, 0, 0, window->windowNumber(), nullptr, 0, 1, 1).get());
    };
    Ref<NSMenu> menu(contextClick(7));
    ASSERT_TRUE(menu) << "a context click on a tile shows the tile menu";
    ASSERT_EQ(menu->numberOfItems(), 3);
    NSMenuItem *name = menu->itemAtIndex(2);
    EXPECT_EQ(name->action(), SEL("comfirmModeName:"));
    EXPECT_EQ(name->title()->UTF8String(), std::string("Name Face"));
    EXPECT_TRUE(grid->validateMenuItem(name));
    ASSERT_EQ(contextClick(2), menu.get());
    EXPECT_FALSE(grid->validateMenuItem(name)) << "a face of the person's own photos";

    ASSERT_EQ(contextClick(7), menu.get());
    menu->performActionForItemAtIndex(2);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].photoKey, 7u);
    EXPECT_EQ(host.requests[0].previous, "none");
    const NSRect square = grid->personSquareRectForImageAtIndex(7);
    ASSERT_TRUE(NSEqualRects(square, NSMakeRect(420, 236, 160, 160))) << NSStringFromRect(square)->UTF8String();
    // The square's bottom 19 points (y 396 - 19), 160 wide, widened by 20 on each side.
    EXPECT_TRUE(NSEqualRects(host.requests[0].rect, NSMakeRect(400, 377, 200, 19)))
        << NSStringFromRect(host.requests[0].rect)->UTF8String();
    EXPECT_EQ(pending(7), "Bea");
    EXPECT_EQ(mark(7), "rejected");
    EXPECT_TRUE(grid->personResetHoverLatch());
    // Again: the menu starts from the queued name.
    host.commit = pvtest::ns("Cy");
    menu->performActionForItemAtIndex(2);
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests[1].previous, "Bea");
    EXPECT_EQ(pending(7), "Cy");
    // Without the people views nothing opens and nothing changes.
    PeopleViewHost::setShared(nullptr);
    menu->performActionForItemAtIndex(2);
    EXPECT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(pending(7), "Cy");
}

// The row the menu committed gives the queued name its spelling: a typed
// name that equals a row ignoring case takes the row's name, a chosen row
// its own; text matching no row is queued as typed.
TEST_F(PeopleReviewTest, TheCommittedRowSpellsTheQueuedName) {
    enter();
    auto row = [](const char *name, int32_t faceKey) {
        auto item = makeRef<PersonCompletionItem>();
        item->initWithName(pvtest::ns(name), faceKey);
        return id(item);
    };
    Ref<NSMutableArray> rows = NSMutableArray::array();
    rows->addObject(row("Ann", annKey));
    rows->addObject(row("Bea Lind", 0));
    grid->storePersonResetName(pvtest::ns("ann"), pvtest::ns(""), 5, rows.get(), -1);
    EXPECT_EQ(pending(5), "Ann");
    grid->storePersonResetName(pvtest::ns("Bea Lind"), pvtest::ns(""), 6, rows.get(), 1);
    EXPECT_EQ(pending(6), "Bea Lind");
    grid->storePersonResetName(pvtest::ns("Annette"), pvtest::ns(""), 7, rows.get(), -1);
    EXPECT_EQ(pending(7), "Annette");
}

TEST_F(PeopleReviewTest, DragMarksWhatItCoversAndGivesBackTheRest) {
    enter();
    undo()->removeAllActions();
    Ref<NSSet> baseC = NSSet::setWithArray(grid->personResetConfirmedPhotoKeys()->allObjects());
    Ref<NSSet> baseR = NSSet::setWithArray(grid->personResetRejectedPhotoKeys()->allObjects());
    const NSRect a = grid->msPhotos[0].imageRect, b = grid->msPhotos[1].imageRect;
    // Rejecting across the first two tiles, then only the first.
    NSRect both = NSUnionRect(a, b), one = NSInsetRect(a, 10, 10);
    grid->markReviewDrag(both, NSZeroRect, true, baseC.get(), baseR.get());
    EXPECT_EQ(mark(1), "rejected");
    EXPECT_EQ(mark(2), "rejected");
    EXPECT_EQ(mark(3), "confirmed");
    grid->markReviewDrag(one, both, true, baseC.get(), baseR.get());
    EXPECT_EQ(mark(1), "rejected");
    EXPECT_EQ(mark(2), "confirmed");
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(PeopleReviewTest, BarLabelByStateAndWidth) {
    pvtest::pinEnvironment();
    Ref<NSString> ann = pvtest::ns("Ann"), notAnn = pvtest::ns("Not Ann");
    struct Case {
        bool confirmed, rejected, hovered, option, section;
        float width;
        const char *label;
        PhotoViewerReviewBar::Art art;
    };
    const Case cases[] = {
        {true, false, false, false, true, 120, "Ann", PhotoViewerReviewBar::confirmed},
        {false, true, false, false, true, 120, "Not Ann", PhotoViewerReviewBar::rejected},
        {true, false, true, false, true, 120, "Click to reject", PhotoViewerReviewBar::background},
        {false, true, true, false, true, 120, "Click to confirm", PhotoViewerReviewBar::background},
        {false, false, false, false, true, 120, "Click to confirm", PhotoViewerReviewBar::background},
        {false, false, false, true, true, 120, "Click to reject", PhotoViewerReviewBar::background},
        {false, false, true, false, false, 120, "Click to reject", PhotoViewerReviewBar::background},
        {false, false, false, false, true, 80, "Click to confirm", PhotoViewerReviewBar::background},
        {false, false, false, false, true, 79, "Confirm", PhotoViewerReviewBar::background},
        {false, false, false, false, true, 40, "Confirm", PhotoViewerReviewBar::background},
        {false, false, false, false, true, 39, nullptr, PhotoViewerReviewBar::background},
        {true, false, true, false, true, 60, "Reject", PhotoViewerReviewBar::background},
    };
    for (const Case &c : cases) {
        PhotoViewerReviewBar bar = PhotoViewerReviewBarFor(c.confirmed, c.rejected, c.hovered, false, c.option, c.section,
                                                           c.width, nullptr, false, ann, notAnn);
        EXPECT_EQ(bar.label ? bar.label->UTF8String() : std::string("none"), c.label ? c.label : "none")
            << c.width << " " << c.confirmed << c.rejected << c.hovered;
        EXPECT_EQ(bar.art, c.art);
    }
    // A latched hover counts as none; a pending name replaces the label and stops the hover.
    EXPECT_EQ(PhotoViewerReviewBarFor(true, false, true, true, false, true, 120, nullptr, false, ann, notAnn).art,
              PhotoViewerReviewBar::confirmed);
    PhotoViewerReviewBar named =
        PhotoViewerReviewBarFor(false, true, true, false, false, true, 120, pvtest::ns("Bea"), false, ann, notAnn);
    EXPECT_EQ(named.label->UTF8String(), std::string("Bea"));
    EXPECT_EQ(named.art, PhotoViewerReviewBar::rejected);
    EXPECT_EQ(PhotoViewerReviewBarFor(false, true, false, false, false, true, 120, ann, true, ann, notAnn).art,
              PhotoViewerReviewBar::confirmed);
}

TEST_F(PeopleReviewTest, HoverFollowsTheFaceSquare) {
    enter();
    const NSRect square = grid->personSquareRectForImageAtIndex(5);
    const NSPoint inside = NSMakePoint(NSMidX(square), NSMidY(square));
    grid->updatePersonResetHoverAt(inside, false, true);
    EXPECT_EQ(grid->personResetHoverIndex(), 5u);
    click(5, false);
    EXPECT_TRUE(grid->personResetHoverLatch());
    grid->updatePersonResetHoverAt(inside, true, true);  // the option key changed
    EXPECT_FALSE(grid->personResetHoverLatch());
    grid->updatePersonResetHoverAt(inside, true, false);  // the program is not active
    EXPECT_EQ(grid->personResetHoverIndex(), kNoCell);
}

TEST_F(PeopleReviewTest, ContinueWritesConfirmRejectAndNames) {
    enter();
    click(5, false);                                            // section face confirmed: to Ann
    click(6, true);                                             // section face rejected: ignored for Ann
    click(0, false);                                            // Ann's photo 1 rejected: unassigned
    const int32_t next = nextPersonKeyOnDisk();
    grid->storePersonResetName(pvtest::ns("Dee"), nullptr, 7);  // a new person, made once
    grid->storePersonResetName(pvtest::ns("Dee"), nullptr, 8);
    grid->finalizePeopleReviewMode();
    EXPECT_FALSE(grid->personResetModeActive());
    EXPECT_EQ(faceKeyOn(5), annKey);
    EXPECT_EQ(faceKeyOn(6), ownKeys[6]);
    Ref<NSMutableDictionary> ignores6 = store->loadSimilarFaceIgnoresForImageKey(6);
    EXPECT_TRUE(ignores6 && ignores6->count() > 0);
    EXPECT_EQ(faceQuery("SELECT face_index, face_key FROM similar_faces WHERE ignored = 1 AND image_key = 6 AND "
                        "seed_face_key = " + std::to_string(annKey)),
              "1 " + std::to_string(ownKeys[6]) + "\n")
        << "the rejected section face is ignored for Ann, as sqlite3 reads the face database";
    EXPECT_EQ(faceKeyOn(2), annKey);  // unmarked own photos stay
    // Two new persons: the rejected photo 1's own, unnamed, and Dee.
    const int32_t unassigned = faceKeyOn(1), dee = faceKeyOn(7);
    EXPECT_EQ(std::minmax(unassigned, dee), std::minmax(next, next + 1));
    EXPECT_EQ(faceQuery("SELECT face_key, name FROM face_name WHERE face_key >= " + std::to_string(next) +
                        " ORDER BY face_key"),
              unassigned < dee ? std::to_string(unassigned) + " None\n" + std::to_string(dee) + " Dee\n"
                               : std::to_string(dee) + " Dee\n" + std::to_string(unassigned) + " None\n");
    EXPECT_EQ(faceKeyOn(8), dee);
    NewFaceDetector::FaceNameInfo info;
    store->faceNameInfo(&info, dee);
    ASSERT_TRUE(info.name);
    EXPECT_EQ(info.name->UTF8String(), std::string("Dee"));
    EXPECT_FALSE(undo()->canUndo());
}

namespace {

// The same page in a window on the virtual screen, clicked and dragged
// through the screen's own events.
class PeopleReviewEventsTest : public PeopleReviewTest {
protected:
    void SetUp() override {
        PeopleReviewTest::SetUp();
        if (HasFatalFailure()) return;
        window->makeKeyAndOrderFront(nullptr);
        enter();
        KRVirtualScreen::drain();
    }
    KRVirtualScreen *screen() { return KRVirtualScreen::current(); }
    NSPoint onScreen(NSPoint inGrid) { return window->convertBaseToScreen(grid->convertPointToView(inGrid, nullptr)); }
    NSPoint centreOf(uint32_t i) {
        NSRect s = grid->personSquareRectForImageAtIndex(int32_t(i));
        return NSMakePoint(NSMidX(s), NSMidY(s));
    }
    Ref<NSEvent> downAt(NSPoint inGrid, unsigned long modifiers = 0) {
        NSPoint base = grid->convertPointToView(inGrid, nullptr);
        return NSEvent::mouseEventWithType(NSLeftMouseDown, base, modifiers, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
};

}  // namespace

TEST_F(PeopleReviewEventsTest, ReleaseInsideMarksReleaseOutsideDoesNot) {
    const NSRect rect = grid->personSquareRectForImageAtIndex(5);
    // Pressed and released on the tile: confirmed.
    screen()->mouseDown(onScreen(centreOf(5)));
    screen()->mouseUp(onScreen(centreOf(5)));
    grid->handlePersonResetEvent(downAt(centreOf(5)).get(), 5, rect);
    EXPECT_EQ(mark(5), "confirmed");
    EXPECT_FALSE(grid->msPhotos[5].state & kViewStatePressed);
    // Dragged off the tile before the release: nothing.
    screen()->mouseDown(onScreen(centreOf(6)));
    screen()->mouseMove(onScreen(centreOf(7)), true);
    screen()->mouseUp(onScreen(centreOf(7)));
    grid->handlePersonResetEvent(downAt(centreOf(6)).get(), 6, grid->personSquareRectForImageAtIndex(6));
    EXPECT_EQ(mark(6), "-");
    // The option key on the release rejects.
    screen()->mouseDown(onScreen(centreOf(7)), NSAlternateKeyMask);
    screen()->mouseUp(onScreen(centreOf(7)), NSAlternateKeyMask);
    grid->handlePersonResetEvent(downAt(centreOf(7), NSAlternateKeyMask).get(), 7, grid->personSquareRectForImageAtIndex(7));
    EXPECT_EQ(mark(7), "rejected");
}

TEST_F(PeopleReviewEventsTest, LostReleaseEndsTheTracking) {
    screen()->mouseDown(onScreen(centreOf(8)));
    screen()->loseMouseUp();
    const auto start = std::chrono::steady_clock::now();
    grid->handlePersonResetEvent(downAt(centreOf(8)).get(), 8, grid->personSquareRectForImageAtIndex(8));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(mark(8), "confirmed");  // the pointer stayed on the tile
}

TEST_F(PeopleReviewEventsTest, DragAcrossTilesRejectsWithOptionAndEnds) {
    undo()->removeAllActions();
    const NSPoint from = NSMakePoint(grid->msPhotos[0].imageRect.origin.x + 2, grid->msPhotos[0].imageRect.origin.y + 2);
    const NSPoint to = centreOf(1);
    screen()->mouseDown(onScreen(from), NSAlternateKeyMask);
    screen()->mouseMove(onScreen(to), true);
    screen()->mouseUp(onScreen(to), NSAlternateKeyMask);
    const auto start = std::chrono::steady_clock::now();
    grid->trackDragSelectForReviewMode(downAt(from, NSAlternateKeyMask).get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(mark(1), "rejected");
    EXPECT_EQ(mark(2), "rejected");
    EXPECT_EQ(mark(3), "confirmed");
    EXPECT_FALSE(undo()->canUndo());
}
