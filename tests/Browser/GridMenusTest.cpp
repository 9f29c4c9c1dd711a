// The grid's menu items (enabled or not, retitled and re-targeted), its
// context menus, its help tags over titles and keyword lines, and the
// navigation commands its owners send it.
#include "tests/Browser/GridEditTestSupport.h"

#include "DB/OldArchiveRecords.h"
#include "Key/KeyMgr.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"

using namespace gridedit;

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

class GridMenusTest : public GridEditTest {
protected:
    // An item as the interface layout makes it.
    Ref<NSMenuItem> item(const char *action, const char *title = "Layout title", NSInteger tag = 0) {
        auto made = makeRef<NSMenuItem>(NSString::stringWithUTF8String(title), SEL(action), ""_ns);
        made->setTag(tag);
        return made;
    }
    bool enabled(const char *action) { return grid->validateMenuItem(item(action).get()); }
    std::string titleOf(NSMenuItem *i) { return i->title()->UTF8String(); }
    void putKeysOnPasteboard(const std::vector<Key> &keys) {
        auto list = KeyMgr::keyMgrWithKeys<DBKeyMgr>(keys.data(), keys.size());
        list->setDB(db);
        putDataOnPasteboard(NSArchiver::archivedDataWithRootObject(list));
    }
    void putDataOnPasteboard(const Ref<NSData> &data) {
        auto board = NSPasteboard::generalPasteboard();
        board->declareTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns), nullptr);
        board->setData(data, "KeyMgrPboardType"_ns);
    }
    Ref<NSEvent> rightClickAt(NSPoint gridPoint) {
        NSPoint inWindow = grid->convertPointToView(gridPoint, nullptr);
        return NSEvent::mouseEventWithType(NSRightMouseDown, inWindow, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    }
    NSPoint centre(uint32_t cell) {
        NSRect r = grid->msPhotos.at(cell).imageRect;
        return NSMakePoint(NSMidX(r), NSMidY(r));
    }
};

}  // namespace

TEST_F(GridMenusTest, ActionsNoRowNamesAreDisabled) {
    select({2});
    for (const char *action : {"editPhoto:", "showDetails:", "undo:", "frobnicate:"}) EXPECT_FALSE(enabled(action)) << action;
    EXPECT_TRUE(enabled("ignoreOrUnassignSelectedFaces:"));
}

TEST_F(GridMenusTest, HideAndShowItemsByTheSelection) {
    struct Case {
        std::vector<uint32_t> cells;
        std::vector<Key> hidden;
        const char *action, *title;
        bool enabled;
    } cases[] = {
        {{2}, {}, "hideUserHiddenPhotos:", "HidePhotoMenuItem", true},
        {{2, 3}, {}, "hideUserHiddenPhotos:", "HidePhotosMenuItem", true},
        {{2, 3}, {2}, "hideUserHiddenPhotos:", "HidePhotosMenuItem", true},  // photo 3 can still be hidden
        {{2}, {2}, "showUserHiddenPhotos:", "ShowPhotoMenuItem", true},
        {{2, 3}, {2, 3}, "showUserHiddenPhotos:", "ShowPhotosMenuItem", true},
        {{}, {}, "showUserHiddenPhotos:", "ShowPhotosMenuItem", false},
        {{0}, {}, "showUserHiddenPhotos:", "ShowPhotoMenuItem", false},  // a header has no photo
    };
    for (const Case &c : cases) {
        for (Key k : photos) setHidden(k, false);
        for (Key k : c.hidden) setHidden(k, true);
        select(c.cells);
        for (const char *layout : {"hideUserHiddenPhotos:", "showUserHiddenPhotos:"}) {
            auto i = item(layout);
            EXPECT_EQ(grid->validateMenuItem(i.get()), c.enabled) << c.title << " " << layout;
            EXPECT_EQ(i->action(), SEL(c.action)) << c.title;
            EXPECT_EQ(titleOf(i.get()), localized(c.title)->UTF8String());
        }
    }
    EXPECT_EQ(titleOf(item("x", "y").get()), "y");
}

TEST_F(GridMenusTest, HideIsDisabledInTheTrashForAnotherLibraryAndWhileAnimating) {
    select({2});
    EXPECT_TRUE(enabled("hideUserHiddenPhotos:"));
    grid->_eaAnimating = true;
    EXPECT_FALSE(enabled("hideUserHiddenPhotos:"));
    grid->_eaAnimating = false;
    application.host = nullptr;  // the main window shows no library
    EXPECT_FALSE(enabled("hideUserHiddenPhotos:"));
    application.host = &host;
    db->beginWriteTransaction();
    album->setGroup(0x10000);
    db->endTransaction();
    EXPECT_FALSE(enabled("hideUserHiddenPhotos:"));
}

TEST_F(GridMenusTest, FlagItemsByTheSelection) {
    // Photos 1 and 2 (cells 1 and 2) flagged.
    select({1, 2});
    grid->addSelectedPhotosToShelf(nullptr);
    struct Case {
        std::vector<uint32_t> cells;
        const char *action, *title;
        bool enabled;
    } cases[] = {
        {{3}, "addSelectedPhotosToShelf:", "FlagPhoto", true},
        {{3, 4}, "addSelectedPhotosToShelf:", "FlagPhotos", true},
        {{1, 3}, "addSelectedPhotosToShelf:", "FlagPhotos", true},
        {{1}, "removeSelectedPhotosFromShelf:", "UnflagPhoto", true},
        {{1, 2}, "removeSelectedPhotosFromShelf:", "UnflagPhotos", true},
        {{1, 0}, "removeSelectedPhotosFromShelf:", "UnflagPhoto", true},  // the header is no photo
    };
    for (const Case &c : cases)
        for (const char *layout : {"addSelectedPhotoToShelf:", "removeSelectedPhotoFromShelf:",
                                   "addSelectedPhotosToShelf:"}) {
            select(c.cells);
            auto i = item(layout);
            EXPECT_EQ(grid->validateMenuItem(i.get()), c.enabled) << c.title;
            EXPECT_EQ(i->action(), SEL(c.action)) << c.title << " " << layout;
            EXPECT_EQ(titleOf(i.get()), localized(c.title)->UTF8String());
        }
}

TEST_F(GridMenusTest, AFlagItemWithoutPhotosKeepsItsLayout) {
    // No selection, a header only, a set naming no cell (-1), no set at all.
    for (int round = 0; round < 4; ++round) {
        select(round == 1 ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
        if (round == 2) grid->currentSelection()->add(kNoCell);
        UnsignedLongSet *kept = grid->mCurrentSelection;
        if (round == 3) grid->mCurrentSelection = nullptr;
        auto i = item("addSelectedPhotoToShelf:", "Flag from layout");
        EXPECT_FALSE(grid->validateMenuItem(i.get())) << round;
        EXPECT_EQ(i->action(), SEL("addSelectedPhotoToShelf:"));
        EXPECT_EQ(titleOf(i.get()), "Flag from layout");
        auto hide = item("hideUserHiddenPhotos:");
        EXPECT_FALSE(grid->validateMenuItem(hide.get())) << round;
        grid->mCurrentSelection = kept;
    }
}

TEST_F(GridMenusTest, APersonsPageDisablesSelectionHideAndFlagItems) {
    select({2});
    for (const char *a : {"selectAll:", "selectNone:", "hideUserHiddenPhotos:", "addSelectedPhotoToShelf:"})
        EXPECT_TRUE(enabled(a)) << a;
    db->beginWriteTransaction();
    Ref<Album> person = Album::initWithDB(db, 999045, false);
    person->addWithArray(photos);
    db->endTransaction();
    grid->mCurrentAlbum = person;
    for (const char *a : {"selectAll:", "selectNone:", "hideUserHiddenPhotos:", "showUserHiddenPhotos:",
                          "addSelectedPhotoToShelf:", "removeSelectedPhotosFromShelf:"})
        EXPECT_FALSE(enabled(a)) << a;
    grid->mCurrentAlbum = album;
}

TEST_F(GridMenusTest, SelectAllFollowsTheSelectionCount) {
    select({});
    EXPECT_TRUE(enabled("selectAll:"));
    EXPECT_FALSE(enabled("selectNone:"));
    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    EXPECT_FALSE(enabled("selectAll:"));
    EXPECT_TRUE(enabled("selectNone:"));
    EXPECT_TRUE(enabled("stackPhotosAction:"));
    select({3});
    EXPECT_FALSE(enabled("stackPhotosAction:"));
    EXPECT_TRUE(enabled("openAllStacksAction:"));
    EXPECT_TRUE(enabled("closeAllStacksAction:"));
}

TEST_F(GridMenusTest, ClearFlagsNeedsAFlaggedPhoto) {
    EXPECT_FALSE(enabled("clearShelf:"));
    select({4});
    grid->addSelectedPhotosToShelf(nullptr);
    EXPECT_TRUE(enabled("clearShelf:"));
    grid->clearShelf(nullptr);
    EXPECT_FALSE(enabled("clearShelf:"));
}

TEST_F(GridMenusTest, MakeKeyPhotoCases) {
    KRPhotoInfo *key13 = db->rollForKey(13)->effectiveKeyPhoto();
    ASSERT_TRUE(key13);
    const uint32_t keyCell = grid->indexOfPhoto(key13);
    const uint32_t other = keyCell == 2 ? 3 : 2;
    select({other});
    EXPECT_TRUE(enabled("makePhotoEventKey:"));
    select({keyCell});
    EXPECT_FALSE(enabled("makePhotoEventKey:"));  // already the key photo
    select({2, 3});
    EXPECT_FALSE(enabled("makePhotoEventKey:"));
    select({0});
    EXPECT_FALSE(enabled("makePhotoEventKey:"));
    select({other});
    grid->mgViewState &= ~kPVShowRolls;  // no event rows: not in this album
    EXPECT_FALSE(enabled("makePhotoEventKey:"));
    grid->mgViewState |= kPVShowRolls;
    db->beginWriteTransaction();
    album->setGroup(0x100);
    db->endTransaction();
    EXPECT_FALSE(enabled("makePhotoEventKey:"));
}

TEST_F(GridMenusTest, PasteLocationReadsTheBoardsKeyList) {
    select({2});
    db->beginWriteTransaction();
    photo(5)->setGpsLatitude(48.85, false);
    photo(5)->setGpsLongitude(2.35, false);
    db->endTransaction();
    ASSERT_TRUE(photo(5)->hasValidGPS());
    putKeysOnPasteboard({5});
    EXPECT_TRUE(enabled("pasteLocation:"));
    select({});
    EXPECT_FALSE(enabled("pasteLocation:"));
    select({2});
    putKeysOnPasteboard({5, 6});
    EXPECT_FALSE(enabled("pasteLocation:"));
    db->beginWriteTransaction();
    photo(6)->setGpsLatitude(200, false);  // outside -90 to 90: no location
    db->endTransaction();
    putKeysOnPasteboard({6});
    EXPECT_FALSE(enabled("pasteLocation:"));
    putKeysOnPasteboard({999999});  // no such photo
    EXPECT_FALSE(enabled("pasteLocation:"));
    const char junk[] = "not an archive at all";
    putDataOnPasteboard(NSData::dataWithBytes(junk, sizeof junk));
    EXPECT_FALSE(enabled("pasteLocation:"));
    NSPasteboard::generalPasteboard()->declareTypes(NSArray::arrayWithObject("OtherType"_ns), nullptr);
    EXPECT_FALSE(enabled("pasteLocation:"));
}

TEST_F(GridMenusTest, ContextMenusByWhatIsUnderThePointer) {
    auto image = makeRef<NSMenu>("image"_ns), empty = makeRef<NSMenu>("none"_ns);
    grid->mImageContextMenu = image.get();
    grid->mNoCellContextMenu = empty.get();
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(3)).get()), image.get());
    EXPECT_EQ(grid->menuForEvent(rightClickAt(centre(0)).get()), image.get());  // a header cell
    // Right of the last photo of event 14's row is empty space.
    NSRect last = grid->msPhotos.at(13).imageRect;
    EXPECT_EQ(grid->menuForEvent(rightClickAt(NSMakePoint(NSMaxX(last) + 5, NSMaxY(last) + 5)).get()), empty.get());
}

TEST_F(GridMenusTest, HelpTagsOverTitlesAndKeywordLines) {
    grid->setCaptionsVisible(true, true);
    grid->setKeywordsVisible(true, true);
    db->beginWriteTransaction();
    photo(2)->setCaption("Harbour"_ns, false, true);
    photo(3)->setCaption(""_ns, false, true);
    db->endTransaction();
    grid->_resetToolTips();
    // Each photo cell in view has a title tag and a keyword tag, each event
    // header a title tag.
    uint32_t photosInView = 0, headersInView = 0;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (NSIntersectsRect(grid->msPhotos[i].frameRect, grid->visibleRect()))
            ++(grid->msPhotos[i].photo ? photosInView : headersInView);
    ASSERT_GT(photosInView, 0u);
    EXPECT_GE(grid->toolTipRectCount(), 2 * photosInView + headersInView);

    NSRect title2 = grid->msPhotos[2].captionRect, title3 = grid->msPhotos[3].captionRect;
    NSRect kw2 = grid->msPhotos[2].keywordRect;
    auto at = [&](NSRect r) {
        NSRect got;
        Ref<NSString> s = grid->toolTipAtPoint(NSMakePoint(NSMidX(r), NSMidY(r)), &got);
        return std::string(s ? s->UTF8String() : "(nil)");
    };
    EXPECT_EQ(at(title2), "Harbour");
    EXPECT_EQ(at(title3), "");
    Ref<NSArray> words = photo(2)->keywordStrings();
    std::string joined;
    for (NSUInteger i = 0; words && i < words->count(); ++i)
        joined += (i ? ", " : "") + std::string(kr_cast<NSString>(words->objectAtIndex(i))->UTF8String());
    EXPECT_EQ(at(kw2), joined);
    // Headers and indexes past the cells have no text.
    EXPECT_EQ(grid->view_stringForToolTip_point_userData(grid.get(), 0, NSZeroPoint, reinterpret_cast<void *>(0))
                  ->length(), 0u);
    for (uintptr_t data : {uintptr_t(14), uintptr_t(0x80000000u), uintptr_t(0xffffffffu), uintptr_t(0x7fffffffu)})
        EXPECT_EQ(grid->view_stringForToolTip_point_userData(grid.get(), 0, NSZeroPoint, reinterpret_cast<void *>(data))
                      ->length(), 0u) << data;

    NSUserDefaults::standardUserDefaults()->setBool(false, "ToolTipsEnabled"_ns);
    grid->_resetToolTips();
    EXPECT_EQ(grid->toolTipRectCount(), 0u);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("ToolTipsEnabled"_ns);
}

TEST_F(GridMenusTest, NavigationCommands) {
    select({2, 3});
    grid->editPhoto(photo(5));
    EXPECT_EQ(grid->currentSelection()->values(), (std::set<uint32_t>{5}));
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back(), "editImageUsingPreference");

    host.calls.clear();
    grid->_backToEventView();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"selectAll", "switchToEventView"}));
    host.calls.clear();
    grid->_backToPeopleView();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"switchToPeopleView"}));
    EXPECT_EQ(grid->mDefeatKeepSelectionVisible, 0);
}

TEST_F(GridMenusTest, AddFlaggedPhotosToAnEventsDetailAlbum) {
    const char *action = "addFlaggedPhotosToSelectedEvent:";
    EXPECT_FALSE(enabled(action));  // not an event's detail album
    db->beginWriteTransaction();
    Ref<Album> detail = Album::initWithDB(db, 999039, false);
    detail->addWithArray({1, 2, 3, 4, 5, 6});  // the photos of event 13
    db->endTransaction();
    grid->mCurrentAlbum = detail;
    host.album = detail.get();
    EXPECT_FALSE(enabled(action));  // nothing flagged yet
    db->beginWriteTransaction();
    flagged()->addPhoto(9, true);
    db->endTransaction();
    EXPECT_TRUE(enabled(action));
    application.host = nullptr;  // another library's window
    EXPECT_FALSE(enabled(action));
    application.host = &host;
    // Photos of two events: no single event to add to.
    db->beginWriteTransaction();
    detail->addWithArray({8});
    db->endTransaction();
    EXPECT_FALSE(enabled(action));
    grid->mCurrentAlbum = album;
    host.album = album.get();
}

TEST_F(GridMenusTest, TheMenuAsksTheGridInTheResponderChain) {
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(grid.get()));
    auto menu = makeRef<NSMenu>("Photos"_ns);
    menu->addItemWithTitle("Hide"_ns, SEL("hideUserHiddenPhotos:"), ""_ns);
    menu->addItemWithTitle("Clear Flags"_ns, SEL("clearShelf:"), ""_ns);
    grid->mgViewState |= kPVShowHidden;  // the hidden photo keeps its cell
    select({2});
    menu->update();
    EXPECT_TRUE(menu->itemAtIndex(0)->isEnabled());
    EXPECT_EQ(titleOf(menu->itemAtIndex(0)), localized("HidePhotoMenuItem")->UTF8String());
    EXPECT_FALSE(menu->itemAtIndex(1)->isEnabled());  // nothing flagged
    menu->performActionForItemAtIndex(0);
    EXPECT_TRUE(photo(2)->isUserHidden());
    menu->update();
    EXPECT_EQ(menu->itemAtIndex(0)->action(), SEL("showUserHiddenPhotos:"));
    EXPECT_EQ(titleOf(menu->itemAtIndex(0)), localized("ShowPhotoMenuItem")->UTF8String());
    menu->performActionForItemAtIndex(0);
    EXPECT_FALSE(photo(2)->isUserHidden());
}

// A drawing pass at a new place sets the help tags of the cells in view; a
// pass at the same place leaves them as they are.
TEST_F(GridMenusTest, ADrawingPassAtANewPlaceSetsTheHelpTags) {
    grid->setCaptionsVisible(true, true);
    grid->setKeywordsVisible(true, true);
    window->orderFront(nullptr);
    grid->display();
    const size_t tags = grid->toolTipRectCount();
    EXPECT_GT(tags, 0u);
    grid->removeAllToolTips();
    grid->display();  // same place: not set again
    EXPECT_EQ(grid->toolTipRectCount(), 0u);
    ASSERT_GT(NSHeight(grid->frame()), NSHeight(grid->visibleRect()) + 40);
    grid->scrollPoint(NSMakePoint(0, 40));
    grid->display();
    EXPECT_GT(grid->toolTipRectCount(), 0u);
    // Each tag of the new place is a title or keyword line of a cell that meets the view.
    const NSRect visible = grid->visibleRect();
    uint32_t meeting = 0;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        meeting += grid->msPhotos[i].photo && NSIntersectsRect(grid->msPhotos[i].frameRect, visible) ? 1 : 0;
    EXPECT_GE(grid->toolTipRectCount(), 2 * meeting);
}
