// Where the grid's areas meet: the menu items answered from the clipboard,
// stack, event and review members; the title editor closed by a reset, a
// layout pass and a size change; the review context menus; the shelf and
// edit commands selecting their photo; the way back from a split event.
#include "tests/Browser/GridEditTestSupport.h"

#include "Browser/KRInlineEditorTextField.h"
#include "Utils/StringUtil.h"
#include "ui/hud/flip/KRVezuzUzuz.h"
#include "model/KRHolders.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"

using namespace gridedit;

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

class GridJoinsTest : public GridEditTest {
protected:
    Ref<NSMenuItem> item(const char *action, NSInteger tag = 0) {
        auto made = makeRef<NSMenuItem>("Layout title"_ns, SEL(action), ""_ns);
        made->setTag(tag);
        return made;
    }
    bool enabled(const char *action) { return grid->validateMenuItem(item(action).get()); }
    std::string titleOf(NSMenuItem *i) { return i->title()->UTF8String(); }
    Ref<NSEvent> rightClickAt(NSPoint gridPoint) {
        NSPoint inWindow = grid->convertPointToView(gridPoint, nullptr);
        return NSEvent::mouseEventWithType(NSRightMouseDown, inWindow, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
    NSPoint centre(uint32_t cell) {
        NSRect r = grid->msPhotos.at(cell).imageRect;
        return NSMakePoint(NSMidX(r), NSMidY(r));
    }
    // The last import's album over the same photos: one that can split and
    // merge events. Cells stay 0 (event 13), 1-6, 7 (event 14), 8-13.
    void showEventAlbum() {
        db->beginWriteTransaction();
        events = Album::initWithDB(db, 999001, false);
        events->addWithArray(photos);
        events->sortBy(1, 0, 1, false);
        events->setShowRolls(true);
        db->endTransaction();
        grid->mCurrentAlbum = events;
        host.album = events.get();
        grid->resetAlbum();
        ASSERT_EQ(grid->cellCount(), 14u);
    }
    void openTitleEditor(uint32_t cell) {
        grid->setCaptionsVisible(true, true);
        window->makeKeyAndOrderFront(nullptr);
        grid->updateInlineCaptionEditor(id(KRPhotoObjCProxy::proxyWithPhotoInfo(grid->msPhotos.at(cell).photo)));
    }
    void TearDown() override {
        if (grid && events) {
            grid->mCurrentAlbum = album;
            host.album = album.get();
        }
        events = nullptr;
        GridEditTest::TearDown();
    }

    Ref<Album> events;
};

}  // namespace

// ---- Menu items answered by the other areas

TEST_F(GridJoinsTest, ClipboardItemsFollowTheSelectionAndTheBoard) {
    NSPasteboard::generalPasteboard()->declareTypes(NSArray::arrayWithObject("OtherType"_ns), nullptr);
    select({});
    EXPECT_FALSE(enabled("cut:"));
    EXPECT_FALSE(enabled("copy:"));
    select({2, 3});
    EXPECT_TRUE(enabled("cut:"));  // a plain album that allows changes
    EXPECT_TRUE(enabled("copy:"));
    EXPECT_FALSE(enabled("paste:"));  // nothing the grid can take
    NSPasteboard::generalPasteboard()->declareTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns), nullptr);
    EXPECT_TRUE(enabled("paste:"));

    // The review mode and a person's page turn all three off.
    grid->_personResetModeActive = true;
    for (const char *a : {"cut:", "copy:", "paste:"}) EXPECT_FALSE(enabled(a)) << a;
    grid->_personResetModeActive = false;
    db->beginWriteTransaction();
    Ref<Album> person = Album::initWithDB(db, 999045, false);
    person->addWithArray(photos);
    db->endTransaction();
    grid->mCurrentAlbum = person;
    for (const char *a : {"cut:", "copy:", "paste:"}) EXPECT_FALSE(enabled(a)) << a;
    grid->mCurrentAlbum = album;
}

TEST_F(GridJoinsTest, StackItemsWithoutStacks) {
    select({2, 3});
    for (const char *layout : {"openStackAction:", "closeStackAction:"}) {
        auto i = item(layout);
        EXPECT_FALSE(grid->validateMenuItem(i.get())) << layout;  // no stack among the photos
        EXPECT_EQ(i->action(), SEL("openStackAction:")) << layout;
        EXPECT_EQ(titleOf(i.get()), localized("OpenStackMenuItem")->UTF8String());
    }
    EXPECT_FALSE(enabled("unstackPhotosAction:"));
    EXPECT_FALSE(enabled("removePhotosFromStackAction:"));
    EXPECT_FALSE(enabled("setStackKeyPhotoAction:"));
    EXPECT_TRUE(enabled("stackPhotosAction:"));
}

TEST_F(GridJoinsTest, StackItemsOverAStack) {
    // Photos 2, 3 and 4 stacked, photo 2 the key photo; closed, it alone shows.
    KRPhotoList *list = KRPhotoListNew();
    for (Key k : {2u, 3u, 4u}) KRPhotoListAddPhoto(list, photo(k));
    db->beginWriteTransaction();
    const uint32_t stack = db->createStackFromListOfPhotos(list, true)->key();
    album->setStackOpen(false, stack);
    db->endTransaction();
    KRPhotoListDelete(list);
    grid->clearSelection();
    grid->resetAlbum();
    const uint32_t keyCell = grid->indexOfPhoto(photo(2));
    ASSERT_LT(keyCell, grid->cellCount());
    select({keyCell});
    auto i = item("closeStackAction:");
    EXPECT_TRUE(grid->validateMenuItem(i.get()));
    EXPECT_EQ(i->action(), SEL("openStackAction:"));
    EXPECT_EQ(titleOf(i.get()), localized("OpenStackMenuItem")->UTF8String());
    EXPECT_TRUE(enabled("unstackPhotosAction:"));
    EXPECT_TRUE(enabled("removePhotosFromStackAction:"));
    EXPECT_FALSE(enabled("setStackKeyPhotoAction:"));  // already the key photo

    // Opened, the same item closes it.
    db->beginWriteTransaction();
    album->setStackOpen(true, stack);
    db->endTransaction();
    grid->clearSelection();
    grid->resetAlbum();
    const uint32_t member = grid->indexOfPhoto(photo(3));
    ASSERT_LT(member, grid->cellCount());
    select({member});
    i = item("openStackAction:");
    EXPECT_TRUE(grid->validateMenuItem(i.get()));
    EXPECT_EQ(i->action(), SEL("closeStackAction:"));
    EXPECT_EQ(titleOf(i.get()), localized("CloseStackMenuItem")->UTF8String());
    EXPECT_TRUE(enabled("setStackKeyPhotoAction:"));
}

TEST_F(GridJoinsTest, SplitAndMergeItemsAreRetitled) {
    showEventAlbum();
    if (HasFatalFailure()) return;
    struct Case {
        std::vector<uint32_t> cells;
        NSInteger layoutTag;
        bool enabled;
        const char *action, *title;
        NSInteger tag;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, 0, true, "mergeBasedOnSelectionAction:", "MIMergeEventDown", 1},  // the top event
        {{8, 9, 10, 11, 12, 13}, 1, true, "mergeBasedOnSelectionAction:", "MIMergeEventUp", 0},  // the bottom one
        {{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}, 0, true, "mergeBasedOnSelectionAction:", "MIMergeEvents", 2},
        {{8}, 1, true, "mergeBasedOnSelectionAction:", "MIMergeEventUp", 0},  // first photo of the lower event
        {{4}, 5, true, "splitBasedOnSelectionAction:", "MISplitEvents", 5},     // inside an event
        {{1}, 5, false, "splitBasedOnSelectionAction:", "MISplitEvents", 5},    // the album's first photo
    };
    for (const Case &c : cases) {
        select(c.cells);
        auto i = item("splitBasedOnSelectionAction:", c.layoutTag);
        EXPECT_EQ(grid->validateMenuItem(i.get()), c.enabled) << c.title << " from " << c.cells[0];
        EXPECT_EQ(i->action(), SEL(c.action)) << c.title;
        EXPECT_EQ(titleOf(i.get()), localized(c.title)->UTF8String());
        EXPECT_EQ(i->tag(), c.tag) << c.title;
        // The layout's tag is kept beside the item.
        Ref<NSNumber> kept = kr_cast<NSNumber>(i->representedObject());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->intValue(), c.layoutTag);
    }
    // Another library's window: retitled all the same, never enabled.
    select({4});
    application.host = nullptr;
    auto i = item("mergeBasedOnSelectionAction:");
    EXPECT_FALSE(grid->validateMenuItem(i.get()));
    EXPECT_EQ(i->action(), SEL("splitBasedOnSelectionAction:"));
    application.host = &host;
    // Automatic splitting is offered for more than one photo of this library.
    select({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(enabled("autoSplitSelectedEvents:"));
    select({4});
    EXPECT_FALSE(enabled("autoSplitSelectedEvents:"));
    select({1, 2, 3, 4, 5, 6});
    application.host = nullptr;
    EXPECT_FALSE(enabled("autoSplitSelectedEvents:")) << "another library's window";
    application.host = &host;
}

TEST_F(GridJoinsTest, ReviewTileItems) {
    // No context click yet.
    for (const char *a : {"comfirmModeConfirm:", "comfirmModeReject:", "comfirmModeName:"}) EXPECT_FALSE(enabled(a)) << a;
    grid->setFacesLikeThisHeaderIndex(7);
    struct Case {
        int32_t cell;
        bool confirm, reject, name;
    } cases[] = {
        {3, true, true, false},   // above the section header
        {9, true, true, true},    // below it
        {7, false, false, false}, // a header has no photo
        {14, false, false, false}, {-1, false, false, false},
    };
    for (const Case &c : cases) {
        grid->setConfirmModeContextMenuCelllIndex(c.cell);
        EXPECT_EQ(enabled("comfirmModeConfirm:"), c.confirm) << c.cell;
        EXPECT_EQ(enabled("comfirmModeReject:"), c.reject) << c.cell;
        EXPECT_EQ(enabled("comfirmModeName:"), c.name) << c.cell;
    }
    // Cell 9 shows photo 8: once confirmed, only reject is left; once
    // rejected, only confirm.
    grid->setConfirmModeContextMenuCelllIndex(9);
    grid->_personResetConfirmedPhotoKeys->addObject(NSNumber::numberWithUnsignedInt(8));
    EXPECT_FALSE(enabled("comfirmModeConfirm:"));
    EXPECT_TRUE(enabled("comfirmModeReject:"));
    grid->_personResetConfirmedPhotoKeys->removeAllObjects();
    grid->_personResetRejectedPhotoKeys->addObject(NSNumber::numberWithUnsignedInt(8));
    EXPECT_TRUE(enabled("comfirmModeConfirm:"));
    EXPECT_FALSE(enabled("comfirmModeReject:"));
}

TEST_F(GridJoinsTest, SelectionItemsAreOffInTheReviewMode) {
    select({2});
    EXPECT_TRUE(enabled("selectAll:"));
    EXPECT_TRUE(enabled("selectNone:"));
    EXPECT_TRUE(enabled("hideUserHiddenPhotos:"));
    EXPECT_TRUE(enabled("addSelectedPhotosToShelf:"));
    grid->_personResetModeActive = true;
    for (const char *a : {"selectAll:", "selectNone:", "hideUserHiddenPhotos:", "addSelectedPhotosToShelf:"})
        EXPECT_FALSE(enabled(a)) << a;
    EXPECT_TRUE(enabled("ignoreOrUnassignSelectedFaces:"));
    grid->_personResetModeActive = false;
}

// ---- Context menus

TEST_F(GridJoinsTest, ContextMenusInTheReviewMode) {
    auto image = makeRef<NSMenu>("image"_ns), empty = makeRef<NSMenu>("none"_ns), review = makeRef<NSMenu>("review"_ns);
    grid->mImageContextMenu = image.get();
    grid->mNoCellContextMenu = empty.get();
    grid->mConfirmModeContextMenu = review;
    grid->_personResetModeActive = true;
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(3)).get()), review.get());
    EXPECT_EQ(grid->confirmModeContextMenuCelllIndex(), 3);
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(7)).get()), review.get());  // a header too
    EXPECT_EQ(grid->confirmModeContextMenuCelllIndex(), 7);
    NSRect last = grid->msPhotos.at(13).imageRect;
    const NSPoint nothing = NSMakePoint(NSMaxX(last) + 5, NSMaxY(last) + 5);
    EXPECT_EQ(grid->menuForEvent(rightClickAt(nothing).get()), nullptr);
    EXPECT_EQ(grid->confirmModeContextMenuCelllIndex(), -1);
    grid->_personResetModeActive = false;
    grid->setConfirmModeContextMenuCelllIndex(4);
    EXPECT_EQ(grid->menuForEvent(rightClickAt(nothing).get()), empty.get());
    EXPECT_EQ(grid->confirmModeContextMenuCelllIndex(), -1);
}

// Without a menu given, the grid makes its review menu: the three review
// commands, sent to the grid itself.
TEST_F(GridJoinsTest, TheReviewMenuHoldsTheThreeReviewCommands) {
    grid->_personResetModeActive = true;
    NSMenu *menu = grid->menuForEvent(rightClickAt(centre(3)).get());
    grid->_personResetModeActive = false;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->numberOfItems(), 3);
    const char *actions[] = {"comfirmModeConfirm:", "comfirmModeReject:", "comfirmModeName:"};
    for (NSInteger i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->itemAtIndex(i)->action(), SEL(actions[i])) << i;
        EXPECT_EQ(menu->itemAtIndex(i)->target(), static_cast<NSObject *>(grid.get())) << i;
    }
}

TEST_F(GridJoinsTest, TheImageMenuIsPreparedForTheCell) {
    // The trash offers no "show the event" item: a stale one goes.
    db->beginWriteTransaction();
    album->setGroup(0x10000);
    db->endTransaction();
    auto image = makeRef<NSMenu>("image"_ns);
    auto anchor = makeRef<NSMenuItem>("anchor"_ns, SEL("frobnicate:"), ""_ns);
    anchor->setTag(1111);
    image->addItem(anchor);
    auto stale = makeRef<NSMenuItem>("stale"_ns, SEL("showEventAction:"), ""_ns);
    stale->setTag(3333);
    image->addItem(stale);
    grid->mImageContextMenu = image.get();
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(3)).get()), image.get());
    EXPECT_EQ(image->itemWithTag(3333), nullptr);
    EXPECT_NE(image->itemWithTag(1111), nullptr);
    // A plain album of the library offers it.
    db->beginWriteTransaction();
    album->setGroup(0x1);
    db->endTransaction();
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(3)).get()), image.get());
    EXPECT_NE(image->itemWithTag(3333), nullptr);
}

// ---- The title editor closes with the cells

TEST_F(GridJoinsTest, TheTitleEditorClosesOnResetLayoutAndSizeChange) {
    auto slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
    slider->setMinValue(0);
    slider->setMaxValue(100);
    grid->setThumbnailSizer(slider.get());
    for (int route = 0; route < 3; ++route) {
        openTitleEditor(2);
        ASSERT_NE(grid->inlineEditor(), nullptr) << route;
        if (route == 0) grid->resetAlbum();
        if (route == 1) grid->rebuildViewChangingFrameNow(true);
        if (route == 2) grid->setSizeIncrement(50, true);
        EXPECT_EQ(grid->inlineEditor(), nullptr) << route;
    }
    grid->setThumbnailSizer(nullptr);
}

TEST_F(GridJoinsTest, AClosingEditorCommitsItsText) {
    openTitleEditor(2);
    ASSERT_NE(grid->inlineEditor(), nullptr);
    grid->inlineEditor()->setStringValue("Pier at dusk"_ns);
    grid->resetAlbum();
    EXPECT_EQ(grid->inlineEditor(), nullptr);
    Ref<NSString> caption = photo(2)->caption(true);
    ASSERT_TRUE(caption);
    EXPECT_EQ(std::string(caption->UTF8String()), "Pier at dusk");
}

// ---- Commands that select their photo first

TEST_F(GridJoinsTest, ShelfCommandsOfOnePhotoKeepTheSelection) {
    select({8, 9});
    grid->addToShelf(photo(3));
    EXPECT_TRUE(flagged()->hasPhoto(3));
    EXPECT_FALSE(flagged()->hasPhoto(7));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{8, 9}));
    grid->removeFromShelf(photo(3));
    EXPECT_FALSE(flagged()->hasPhoto(3));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{8, 9}));
}

TEST_F(GridJoinsTest, EditSelectsOnlyThePhoto) {
    select({2, 3});
    grid->editPhoto(photo(9));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{10}));  // photo 9 is in cell 10
    EXPECT_EQ(host.calls.back(), "editImageUsingPreference");
}

// ---- Back to the events

TEST_F(GridJoinsTest, BackFromASplitSelectsTheNewEvent) {
    grid->_eventCreatedBySplit = 14;  // event 14 holds photos 7-12, cells 8-13
    grid->_backToEventView();
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"switchToEventView"}));
    EXPECT_EQ(grid->_eventCreatedBySplit, 0xFFFFFFFFu);

    // An event that is gone selects nothing, still switches.
    host.calls.clear();
    select({2});
    grid->_eventCreatedBySplit = 4242;
    grid->_backToEventView();
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{2}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"switchToEventView"}));
    EXPECT_EQ(grid->_eventCreatedBySplit, 0xFFFFFFFFu);

    // Without a split the main window selects all.
    host.calls.clear();
    grid->_backToEventView();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"selectAll", "switchToEventView"}));
}

// ---- The selection in the review mode, ranges over event headers

TEST_F(GridJoinsTest, TheReviewModeHidesTheSelection) {
    select({2, 3});
    EXPECT_TRUE(grid->hasSelection());
    grid->_personResetModeActive = true;
    EXPECT_FALSE(grid->hasSelection());
    KRSelectionList *list = grid->retrieveSelection();
    EXPECT_EQ(KRSelectionListCount(list), 0);
    KRSelectionListDelete(list);
    grid->_personResetModeActive = false;
    list = grid->retrieveSelection();
    EXPECT_EQ(KRSelectionListCount(list), 2);
    KRSelectionListDelete(list);
}

TEST_F(GridJoinsTest, ARangeOverAnEventHeaderTakesItsPhotos) {
    select({});
    grid->selectFromIndex(7, 7, false);  // the header of event 14 alone
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{7, 8, 9, 10, 11, 12, 13}));
    select({});
    grid->selectFromIndex(5, 7, false);
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// ---- The overlay closes when the window stops being key

TEST_F(GridJoinsTest, ResigningKeyClosesTheOverlay) {
    grid->setup();
    grid->mOverlayCloseTimer = NSTimer::timerWithTimeInterval(60, id(grid), SEL("resizeView:"), nullptr, false);
    auto other = makeRef<NSWindow>(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSNotificationCenter::defaultCenter()->postNotificationName("NSWindowDidResignKeyNotification"_ns, other);
    EXPECT_NE(grid->mOverlayCloseTimer, nullptr);  // another window's
    NSNotificationCenter::defaultCenter()->postNotificationName("NSWindowDidResignKeyNotification"_ns, window);
    EXPECT_EQ(grid->mOverlayCloseTimer, nullptr);
    other->close();
}

// ---- Hiding and showing animate the photos out and in

TEST_F(GridJoinsTest, HidingAnimatesThePhotosOut) {
    select({2, 3});
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_TRUE(grid->isEventAnimationPrepared());
    grid->stopEventAnimation();
    // The cells were made again at once: two photos fewer.
    EXPECT_EQ(grid->cellCount(), 12u);
    EXPECT_TRUE(photo(2)->isUserHidden());
    EXPECT_TRUE(photo(3)->isUserHidden());

    // Shown again (selected through their event's header).
    select({0});
    grid->showUserHiddenPhotos(nullptr);
    EXPECT_TRUE(grid->isEventAnimationPrepared());
    grid->stopEventAnimation();
    EXPECT_EQ(grid->cellCount(), 14u);
    EXPECT_FALSE(photo(2)->isUserHidden());
}

TEST_F(GridJoinsTest, HidingWhileHiddenPhotosShowNeedsNoAnimation) {
    grid->mgViewState |= kPVShowHidden;
    grid->resetAlbum();
    select({2});
    grid->hideUserHiddenPhotos(nullptr);
    EXPECT_FALSE(grid->isEventAnimationPrepared());
    EXPECT_EQ(grid->cellCount(), 14u);
}

// ---- Stepping with the info panel open shows the new photo in it

TEST_F(GridJoinsTest, NextAndPreviousRefreshTheOpenInfoPanel) {
    auto panel = makeRef<KRVezuzUzuz>();
    panel->buildContent();
    grid->setVezuzUzuzInfo(panel);
    window->makeKeyAndOrderFront(nullptr);
    window->makeMainWindow();  // the panel flips over the main window
    select({2});
    grid->toggleFlip();
    ASSERT_TRUE(grid->flipIsActive());
    ASSERT_TRUE(panel->photoList());
    EXPECT_TRUE(panel->photoList()->contains(photo(2)));
    grid->nextPrevImageWithOptions(false, true, false);
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{3}));
    EXPECT_EQ(panel->photoList()->count(), 1);
    EXPECT_TRUE(panel->photoList()->contains(photo(3)));
    grid->nextPrevImageWithOptions(false, false, false);
    EXPECT_TRUE(panel->photoList()->contains(photo(2)));
    // Closed, stepping leaves the panel alone.
    grid->closingFlipInfo();
    grid->nextPrevImageWithOptions(false, true, false);
    EXPECT_TRUE(panel->photoList()->contains(photo(2)));
    EXPECT_FALSE(panel->photoList()->contains(photo(3)));
    panel->close(nullptr);
}

// ---- The modifier keys change what the review strips offer

TEST_F(GridJoinsTest, ModifierKeysRedrawTheReviewStrips) {
    auto strip = [&](uint32_t cell) {
        NSRect f = grid->msPhotos.at(cell).frameRect;
        return NSMakeRect(f.origin.x, NSMaxY(f) - 21, f.size.width, 21);
    };
    ASSERT_TRUE(NSIntersectsRect(grid->msPhotos.at(8).frameRect, grid->visibleRect()));
    grid->clearInvalidRect();
    grid->_modifiersChanged(nullptr);
    EXPECT_FALSE(NSContainsRect(grid->invalidRect(), strip(1)));  // outside the review mode
    grid->_personResetModeActive = true;
    grid->clearInvalidRect();
    grid->_modifiersChanged(nullptr);
    EXPECT_TRUE(NSContainsRect(grid->invalidRect(), strip(1)));
    EXPECT_TRUE(NSContainsRect(grid->invalidRect(), strip(8)));
    grid->_personResetModeActive = false;
}
