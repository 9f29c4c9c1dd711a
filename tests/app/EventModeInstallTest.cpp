// The events mode through the program's installation, on a virtual screen:
// with the library window on its events, a click on the strip's Merge button
// merges the selected events and a click on Split splits the merged event by
// day again, as python's sqlite3 reads KestroMain.db, and when Merge asks
// first its sheet shows the whole question and message; naming the people of
// the selected events opens the window's people mode on its naming view; the
// window's Paste reaches the mode and leaving the Events album has the grid
// remember its scroll position there; the window's player opens a photo's
// file, and the grid hands it a photo without its full-size image instead of
// magnifying it. Each tile shows its event's key photo, as the photo's
// thumbnail file reads by ImageMagick.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "People/grid/KRPeopleNamingView.h"
#include "People/mode/KRPeopleNaming.h"
#include "People/mode/KRPeopleViewController.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/KRMagnifierHost.h"
#include "ui/controls/KRToolbarItem.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;

namespace {

class EventModeInstallTest : public LibraryWindowInstallTest {
protected:
    // The event of each photo, "key event" a line, in key order.
    std::string eventsOfPhotos()
    {
        return readerOutput("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
                            "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "for r in c.execute('SELECT primaryKey, event FROM SqPhotoInfo ORDER BY primaryKey'): print(*r)\" '" +
                            mRoot + "/KestroMain.db' 2>&1");
    }
    // How many events the photos are in, and whether photos a and b share one.
    static size_t eventCount(const std::string &rows, std::map<int, int> *byPhoto)
    {
        std::set<int> events;
        int photo = 0, event = 0;
        for (const char *s = rows.c_str(); std::sscanf(s, "%d %d", &photo, &event) == 2;) {
            (*byPhoto)[photo] = event;
            events.insert(event);
            s = std::strchr(s, '\n');
            if (!s)
                break;
            ++s;
        }
        return events.size();
    }
    // The library window of twelve photos switched to its events; the events
    // mode's controller (null after a failure).
    KREventViewController *openEventsMode(const std::string &name)
    {
        LibraryWindowInstallTest::openLibraryWindow(name, 12);
        ArchiveController *c = HasFatalFailure() ? nullptr : controller();
        EXPECT_NE(c, nullptr);
        if (!c)
            return nullptr;
        c->switchToOrganizeView();
        c->switchToEventView();
        return c->eventViewController();
    }
    // Each event's key photo's thumbnail file, "event path" a line, read by python's sqlite3.
    std::string keyThumbnailsOfEvents()
    {
        return readerOutput("LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
                            "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "for r in c.execute('SELECT e.primaryKey, f.relativePath FROM SqEvent e JOIN SqFileImage i "
                            "ON i.photoKey = e.keyPhotoKey AND i.imageType = 5 JOIN SqFileInfo f ON f.primaryKey = "
                            "i.sqFileInfo ORDER BY e.primaryKey'): print(*r)\" '" +
                            mRoot + "/KestroMain.db' 2>&1");
    }
    // The mean colour of an image file, as 0xRRGGBB, read by ImageMagick.
    static uint32_t meanColour(const std::string &path)
    {
        const std::string rgb = readerOutput("convert '" + path +
                                             "' -resize '1x1!' -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] "
                                             "%[fx:int(255*b+0.5)]' info: 2>/dev/null");
        unsigned r = 0, g = 0, b = 0;
        return std::sscanf(rgb.c_str(), "%u %u %u", &r, &g, &b) == 3 ? r << 16 | g << 8 | b : 0xffffffffu;
    }
    // The grid's first `count` tiles chosen by the user: a click and shift-clicks.
    void chooseFirstTiles(KREventView *grid, int32_t count)
    {
        ASSERT_GE(grid->cellCount(), count);
        for (int32_t i = 0; i < count; ++i) {
            const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(i)), nullptr);
            mScreen->click(grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p))),
                           i == 0 ? 0UL : static_cast<unsigned long>(NSShiftKeyMask));
            KRVirtualScreen::drain();
        }
        ASSERT_EQ(grid->selection().size(), size_t(count));
    }
    void click(KRToolbarItem *item)
    {
        NSView *button = item ? item->view() : nullptr;
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->window(), nullptr) << "the item stands in the strip";
        const NSRect r = button->convertRectToView(button->bounds(), nullptr);
        mScreen->click(button->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
};

TEST_F(EventModeInstallTest, TheStripsMergeAndSplitButtonsActOnTheSelectedEvents)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        KREventViewController *events = openEventsMode("Strip Library");
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(controller()->currentDisplay(), static_cast<KRViewController *>(events));
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        // Photos 1-6 on 1 June 2007, 7-12 on 4 June (days counted from 2000-01-01).
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        for (Key k = 1; k <= 12; ++k) {
            KRPhotoInfo *photo = db->photoForKey(k);
            ASSERT_NE(photo, nullptr);
            photo->setPhotoDate(2708 + (k <= 6 ? 0 : 3) + 0.25 + double(k) / 100, true);
            if (KRRoll *event = photo->roll())
                event->invalidateDateRange();
        }
        db->endTransaction();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(true, "DontAskAboutDragMerge"_ns);
        defaults->setInteger(0, "AutoSplitGranularity"_ns);

        std::map<int, int> before;
        ASSERT_GE(eventCount(eventsOfPhotos(), &before), 2u);
        // The user selects the two events with a click and a shift-click on their tiles.
        ASSERT_NO_FATAL_FAILURE(chooseFirstTiles(grid, 2));
        ASSERT_TRUE(events->mMergeItem->isEnabled());
        ASSERT_NO_FATAL_FAILURE(click(events->mMergeItem.get()));
        std::map<int, int> merged;
        EXPECT_EQ(eventCount(eventsOfPhotos(), &merged), 1u) << eventsOfPhotos();
        ASSERT_EQ(grid->selection().size(), 1u) << "the merged event stays selected";

        ASSERT_TRUE(events->mSplitItem->isEnabled());
        ASSERT_NO_FATAL_FAILURE(click(events->mSplitItem.get()));
        std::map<int, int> split;
        EXPECT_EQ(eventCount(eventsOfPhotos(), &split), 2u) << eventsOfPhotos();
        for (int k = 2; k <= 12; ++k)
            EXPECT_EQ(split[k] == split[1], k <= 6) << "photo " << k;
    });
}

// Merge asks first, in a sheet whose question is longer than a line of its
// field: the question wraps onto a second line instead of ending in an
// ellipsis, as the virtual screen shows it (the rows its text covers).
TEST_F(EventModeInstallTest, TheMergeSheetShowsItsWholeQuestion)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        KREventViewController *events = openEventsMode("Sheet Library");
        ASSERT_NE(events, nullptr);
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        NSUserDefaults::standardUserDefaults()->setBool(false, "DontAskAboutDragMerge"_ns);
        ASSERT_NO_FATAL_FAILURE(chooseFirstTiles(grid, 2));
        ASSERT_NO_FATAL_FAILURE(click(events->mMergeItem.get()));
        NSWindow *sheet = grid->window()->attachedSheet();
        ASSERT_NE(sheet, nullptr) << "the merge question";
        const Ref<NSString> question = StringUtil::localizedString("DragMergeEvents_Title"_ns);
        NSTextField *field = nullptr;
        Ref<NSArray> views = sheet->contentView()->subviews();
        for (NSUInteger i = 0; i < views->count(); ++i)
            if (auto *text = kr_cast<NSTextField>(views->objectAtIndex(i).get());
                text && text->stringValue()->isEqualToString(question))
                field = text;
        ASSERT_NE(field, nullptr) << question->UTF8String();
        sheet->display();
        KRVirtualScreen::drain();
        const NSRect r = sheet->convertRectToScreen(field->convertRectToView(field->bounds(), nullptr));
        const ScreenPixels screen;
        // The rows of the field that hold dark (text) pixels: one line of
        // 13-point text spans about 13 of them, two lines more than 20.
        int top = -1, bottom = -1;
        for (int y = int(NSMinY(r)); y < int(NSMaxY(r)); ++y)
            for (int x = int(NSMinX(r)); x < int(NSMaxX(r)); ++x)
                if (const uint32_t c = screen.at(x, y); (c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff) < 3 * 100) {
                    bottom = bottom < 0 ? y : bottom;
                    top = y;
                    break;
                }
        ASSERT_GE(bottom, 0) << "the question is drawn";
        EXPECT_GT(top - bottom + 1, 20) << "the question on two lines, not cut off after one";
        // The message, on two lines too, ends above the check box under it.
        NSView *message = nullptr, *option = nullptr;
        for (NSUInteger i = 0; i < views->count(); ++i) {
            NSView *view = kr_cast<NSView>(views->objectAtIndex(i).get());
            if (auto *text = kr_cast<NSTextField>(view); text && text != field && text->stringValue()->length() > 0)
                message = text;
            else if (auto *box = kr_cast<NSButton>(view); box && box->title()->isEqualToString(
                         StringUtil::localizedString("DragMergeEvents_Option"_ns)))
                option = box;
        }
        ASSERT_TRUE(message && option) << "the message and the check box";
        EXPECT_GE(NSMinY(message->frame()), NSMaxY(option->frame())) << "the message clear of the check box";
        EXPECT_GE(NSMinY(field->frame()), NSMaxY(message->frame())) << "the question clear of the message";
        mScreen->key("\x1b", KRKeyCodeEscape);
        KRVirtualScreen::drain();
        EXPECT_EQ(grid->window()->attachedSheet(), nullptr) << "Escape cancels the merge";
    });
}

// The window's Paste, sent while the source list has the focus, reaches the
// events mode: the photos cut from one event join the selected one. Leaving
// the Events album, the events grid remembers its scroll position there.
TEST_F(EventModeInstallTest, TheWindowsPasteAndAlbumSwitchReachTheEventsMode)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(LibraryWindowInstallTest::openLibraryWindow("Paste Library", 12));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        c->switchToOrganizeView();
        c->returnToEvents();  // the events chosen: the window opens on the photo browser
        KREventViewController *events = c->eventViewController();
        ASSERT_NE(events, nullptr);
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(events));
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        std::map<int, int> before;
        ASSERT_GE(eventCount(eventsOfPhotos(), &before), 2u) << eventsOfPhotos();
        ASSERT_GE(grid->cellCount(), 2);
        const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(0)), nullptr);
        mScreen->click(grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p))), 0);
        KRVirtualScreen::drain();
        ASSERT_EQ(grid->selection().size(), 1u);
        const int target = int(grid->selection().front());
        int moved = 0;
        for (const auto &[photo, event] : before)
            if (event != target && moved == 0)
                moved = photo;
        ASSERT_NE(moved, 0);
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        db->addPhotoToCutList(db->photoForKey(Key(uint32_t(moved))));
        db->endTransaction();
        c->documentWindow()->makeFirstResponder(c->albumView());
        ASSERT_TRUE(c->respondsToSelector(SEL("paste:"))) << "the window takes Paste";
        c->performSelector(SEL("paste:"), id());
        std::map<int, int> after;
        eventCount(eventsOfPhotos(), &after);
        EXPECT_EQ(after[moved], target) << eventsOfPhotos();

        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->eventsAlbum()));
        const float shownAt = float(grid->visibleRect().origin.y);
        ASSERT_NE(mgr->eventsAlbum()->lastScrollFloat(), shownAt);
        mDocument->setCurrentAlbum(mgr->archiveAlbum());
        EXPECT_EQ(mgr->eventsAlbum()->lastScrollFloat(), shownAt);
    });
}

// A window opened on the photo browser makes its events grid when it is
// first asked for, not before: then it has a tile for each event of the
// library's photos (python's sqlite3 reads them) and the stored size, and
// the library's store finds it too.
TEST_F(EventModeInstallTest, AnEventsGridNotShownYetIsMadeWhole)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        // The library left in its library album on the photo browser.
        const std::string root = mHome + "/Unshown Events Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(root, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
        ASSERT_EQ(readerOutput("python3 -c \"import sqlite3,sys\n"
                               "c = sqlite3.connect(sys.argv[1])\n"
                               "c.execute('UPDATE SqGlobals SET lastAlbum = 999000, lastViewerType = 0')\n"
                               "c.commit()\" '" + root + "/KestroMain.db' 2>&1"),
                  "");
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(root));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(kr_cast<PhotoDisplay>(c->currentDisplay()), nullptr) << "the window opens on the photo browser";
        KREventViewController *events = c->eventViewController();
        ASSERT_NE(events, nullptr);
        EXPECT_FALSE(events->loadNibDone());
        // The stored size, set again as the activation sets it, waits for the grid.
        const float stored = NSUserDefaults::standardUserDefaults()->floatForKey("EventThumbnailSize"_ns);
        events->setSizeIncrement(double(stored) * 100);
        EXPECT_FALSE(events->loadNibDone());
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        std::map<int, int> byPhoto;
        const size_t eventsInLibrary = eventCount(eventsOfPhotos(), &byPhoto);
        ASSERT_GE(eventsInLibrary, 2u) << eventsOfPhotos();
        EXPECT_EQ(size_t(grid->cellCount()), eventsInLibrary);
        EXPECT_NEAR(grid->sizeIncrement(), stored, 0.02);
        const float asked = stored < 0.5f ? 0.8f : 0.2f;
        events->setSizeIncrement(double(asked) * 100);
        EXPECT_NEAR(grid->sizeIncrement(), asked, 0.02);
        ASSERT_NE(DBMainWindow(), nullptr);
        EXPECT_NE(DBMainWindow()->eventView(), nullptr);
    });
}

// The middle of each tile on the screen is its event's key photo, as the
// photo's thumbnail file reads (within what JPEG and the colour match take),
// not the frame art drawn over the tiles.
TEST_F(EventModeInstallTest, EachTileShowsItsEventsKeyPhoto)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        KREventViewController *events = openEventsMode("Tile Library");
        ASSERT_NE(events, nullptr);
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        std::map<int, uint32_t> expected;
        const std::string rows = keyThumbnailsOfEvents();
        int event = 0;
        char path[1024];
        for (const char *s = rows.c_str(); std::sscanf(s, "%d %1023[^\n]", &event, path) == 2;) {
            expected[event] = meanColour(mRoot + "/" + path);
            s = std::strchr(s, '\n');
            if (!s)
                break;
            ++s;
        }
        ASSERT_GE(expected.size(), 2u) << rows;
        ASSERT_NE(expected.begin()->second, expected.rbegin()->second) << "the key photos differ";
        ASSERT_EQ(size_t(grid->cellCount()), expected.size());
        grid->window()->display();
        KRVirtualScreen::drain();
        const ScreenPixels screen;
        const auto channel = [](uint32_t rgb, int shift) { return int(rgb >> shift & 0xff); };
        for (int32_t i = 0; i < grid->cellCount(); ++i) {
            const int key = int(grid->cellAtIndex(i)->key);
            SCOPED_TRACE("event " + std::to_string(key));
            ASSERT_EQ(expected.count(key), 1u);
            const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(i)), nullptr);
            const NSPoint mid = grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p)));
            const uint32_t shown = screen.at(int(mid.x), int(mid.y));
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(channel(shown, shift), channel(expected[key], shift), 6)
                    << std::hex << "shown " << shown << ", thumbnail " << expected[key];
        }
    });
}

// The pointer moved over a tile from its left edge towards its right one
// skims the event: the tile's middle shows another of the event's photos,
// as that photo's thumbnail file reads, also while the source list has the
// keyboard.
TEST_F(EventModeInstallTest, ThePointerSkimmingATileShowsAnotherPhotoOfItsEvent)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        KREventViewController *events = openEventsMode("Skim Library");
        ASSERT_NE(events, nullptr);
        // The Events row chosen by a click: the source list keeps the keyboard.
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(albums, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums->eventsAlbum()));
        ASSERT_EQ(controller()->currentDisplay(), static_cast<KRViewController *>(events));
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->cellCount(), 1);
        const int key = int(grid->cellAtIndex(0)->key);
        // The thumbnails of the event's photos, key photo first.
        std::vector<uint32_t> colours;
        const std::string paths = readerOutput(
            "LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
            "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
            "for r in c.execute('SELECT f.relativePath FROM SqPhotoInfo p JOIN SqEvent e ON e.primaryKey = p.event "
            "JOIN SqFileImage i ON i.photoKey = p.primaryKey AND i.imageType = 5 JOIN SqFileInfo f ON f.primaryKey = "
            "i.sqFileInfo WHERE p.event = ? ORDER BY p.primaryKey != e.keyPhotoKey, p.primaryKey', (int(sys.argv[2]),)): "
            "print(r[0])\" '" + mRoot + "/KestroMain.db' " + std::to_string(key) + " 2>&1");
        for (size_t at = 0, end; (end = paths.find('\n', at)) != std::string::npos; at = end + 1)
            colours.push_back(meanColour(mRoot + "/" + paths.substr(at, end - at)));
        ASSERT_GE(colours.size(), 3u) << paths;
        const NSRect p = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(0)), nullptr);
        const auto shown = [&] {
            grid->window()->display();
            KRVirtualScreen::drain();
            const NSPoint mid = grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(p), NSMidY(p)));
            return ScreenPixels().at(int(mid.x), int(mid.y));
        };
        const auto near = [](uint32_t a, uint32_t b) {
            for (int shift : {16, 8, 0})
                if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 6)
                    return false;
            return true;
        };
        ASSERT_TRUE(near(shown(), colours[0])) << "the key photo before the pointer comes";
        // In at the left edge, a pause past the grid's hover delay, then steps of 8 points.
        const auto moveTo = [&](CGFloat x) {
            mScreen->mouseMove(grid->window()->convertBaseToScreen(NSMakePoint(x, NSMidY(p))));
            KRVirtualScreen::drain();
        };
        moveTo(NSMinX(p) + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (CGFloat x = NSMinX(p) + 10; x < NSMaxX(p) - 2; x += 8)
            moveTo(x);
        const uint32_t skimmed = shown();
        bool another = false;
        for (size_t i = 1; i < colours.size(); ++i)
            another = another || near(skimmed, colours[i]);
        EXPECT_TRUE(another) << std::hex << "shown " << skimmed << ", key photo " << colours[0];
    });
}

TEST_F(EventModeInstallTest, NamingPeopleOfTheSelectedEventsShowsThePeopleModesNamingView)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        KREventViewController *events = openEventsMode("Naming Library");
        ASSERT_NE(events, nullptr);
        ArchiveController *c = controller();
        ArchiveControllerHost *host = c;
        auto *people = dynamic_cast<KRPeopleViewController *>(host->peopleViewController());
        ASSERT_NE(people, nullptr) << "the window's people mode answers the slot";
        settle();  // the people mode shows the face upgrade until it is done
        c->selectAll(nullptr);
        ASSERT_FALSE(events->eventView()->selection().empty());
        events->performSelector(SEL("personAddAction:"), id());

        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(people));
        EXPECT_EQ(people->currentMain(), 1) << "the naming view";
        ASSERT_NE(people->peopleNamingController(), nullptr);
        auto *point = kr_cast<NSNumber>(people->peopleNamingController()->returnPoint().get());
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->intValue(), 1);
    });
}

TEST_F(EventModeInstallTest, TheWindowsPlayerOpensAPhotoAndTheGridHandsItThoseWithoutAFullSizeImage)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        // The player: a script that writes the file it is given.
        const std::string player = mHome + "/player.sh", played = mHome + "/played.txt";
        {
            std::ofstream script(player);
            script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << played << ".part' && mv '" << played << ".part' '"
                   << played << "'\n";
        }
        ASSERT_EQ(std::system(("chmod +x '" + player + "'").c_str()), 0);
        NSWorkspace::setOpenCommand(player);
        KREventViewController *events = openEventsMode("Player Library");
        ASSERT_NE(events, nullptr);
        ArchiveController *c = controller();
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->cellCount(), 1);
        DayRange *cell = grid->cellAtIndex(0);
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        KRPhotoInfo *shown = cell->photos->photoAtIndex(0), *bare = cell->photos->photoAtIndex(1);
        // The player opens a photo's source file: the shown photo's file is its source too.
        if (shown)
            shown->setImage(kKRImageSource,
                            new KRFileImage(KRFileInfo(db->root(), shown->imageRelativePath(false), kKRFormatJPEG)),
                            false, false);
        Ref<NSString> path = shown ? shown->originalPath(false, kKRPathResolve) : nullptr;
        Ref<KRPhotoObjCProxy> proxy = KRPhotoObjCProxy::proxyWithPhotoInfo(shown);
        db->endTransaction();
        ASSERT_NE(path, nullptr);
        ASSERT_NE(bare, nullptr);
        const std::string expected = path->UTF8String();
        // The window's slot plays the photo's file.
        ArchiveControllerHost *host = c;
        host->showMovie(proxy);
        std::string got;
        NSRunLoop::runUntil([&] {
            std::ifstream in(played);
            std::stringstream all;
            all << in.rdbuf();
            got = all.str();
            return !got.empty();
        }, 10);
        EXPECT_EQ(got, expected);
        // The grid hands a photo without its full-size image to it, not to the magnifier.
        db->beginWriteTransaction();
        bare->setImage(kKRImageCurrent, nullptr, false, false);
        db->endTransaction();
        grid->showMagnifierForPhotoAtIndex(1, 0);
        KRMagnifierHost *magnifier = KRMagnifierHost::magnifier();
        EXPECT_FALSE(magnifier && magnifier->isActive()) << "no magnifier for it";
        NSWorkspace::setOpenCommand("xdg-open");
    });
}

}  // namespace
