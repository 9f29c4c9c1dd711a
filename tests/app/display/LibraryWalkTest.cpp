// The library window walked on a real display (SDL2 under a virtual X
// server) as a person walks it, on the walk's library (tests/app/display/
// WalkLibrary.h): the window opened as the program opens it, driven through
// the X server by xdotool, read back by the pixels of the X server's
// screenshots (kept in the walk's folder) and by the system's python on the
// stored library. Where the clicks go comes from the window's own objects.
// Each test is one step of the walk (tests/app/display/walk-library).
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/WalkLibrary.h"
#include "tests/app/ToolRun.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Archive/search/KRArchiveSearcher.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "app/MainMenu.h"
#include "Edit/Adjust/EditHUDController.h"
#include "Edit/Views/EditMgr.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "ui/search/PopupSearchField.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

using display_test::runUntil;
using display_test::settle;
using display_test::xPointOf;

// A rectangle of the X screen (y down from the top of the screen).
struct XRect {
    int x = 0, y = 0, w = 0, h = 0;
    int midX() const { return x + w / 2; }
    int midY() const { return y + h / 2; }
};

XRect xRectOf(NSView *view, NSRect local)
{
    const NSRect r = view->convertRectToView(local, nullptr);
    const NSPoint topLeft = xPointOf(view->window(), NSMakePoint(NSMinX(r), NSMaxY(r)));
    return {int(std::lround(topLeft.x)), int(std::lround(topLeft.y)), int(std::lround(r.size.width)),
            int(std::lround(r.size.height))};
}

std::string at(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

bool differs(uint32_t a, uint32_t b, int by)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > by)
            return true;
    return false;
}

// The keys of the photos 1 to 200 of the walk's library that the rule picks
// (the fixture's own formulas, photo key k = i + 1).
std::set<Key> keysWhere(bool (*rule)(int i))
{
    std::set<Key> keys;
    for (int i = 0; i < walk::kPhotos; ++i)
        if (rule(i))
            keys.insert(Key(i + 1));
    return keys;
}

std::set<Key> shownKeys(PhotoViewer *grid)
{
    std::set<Key> keys;
    for (uint32_t i = 0; i < grid->cellCount(); ++i)
        if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && (cell->kind & kViewStructPhoto))
            keys.insert(cell->photo->key());
    return keys;
}

std::set<Key> keysOfLines(const std::string &lines)
{
    std::set<Key> keys;
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find('\n', at);
        keys.insert(Key(std::strtoul(lines.substr(at, end - at).c_str(), nullptr, 10)));
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return keys;
}

class LibraryWalkTest : public display_test::LibraryOnDisplayTest {
protected:
    LibraryWalkTest() : LibraryOnDisplayTest({"xdotool", "import", "convert", "identify"}) {}

    // The walk's library, written and upgraded in the test's HOME (mRoot);
    // whether it was. (A child's failures are gathered, not recorded as the
    // test's, so the test asks this instead of for its fatal failures.)
    bool makeLibrary()
    {
        mRoot = mHome + "/Walk Library";
        walk::makeUpgradedLibrary(mRoot);
        return std::filesystem::exists(mRoot + "/KestroMain.db");
    }
    // The library opened in its window on the display as the program opens
    // it (nothing chosen by the test); null when it does not open.
    ArchiveController *openAsTheProgramDoes(const std::string &root)
    {
        mWindow->setAppController(mDriver.get());
        fixtures::installRealDisplay();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        KRInstallMainMenu();  // as krtool browse: its Edit menu's keys undo and redo
        ArchiveDocument::setDefaultRootPath(NSSTR(root));
        ArchiveDocumentSetWindowHost(&mLaunched);
        mDocument = makeRef<ArchiveDocument>();
        mDocument->makeWindowControllers();
        auto *c = mDocument->window() ? dynamic_cast<ArchiveController *>(mDocument->controller()) : nullptr;
        EXPECT_NE(c, nullptr) << "the library's window";
        if (c) {
            mDocument->window()->display();
            settle(1.0);
        }
        return c;
    }
    AlbumMgr *albums() { return dynamic_cast<AlbumMgr *>(mDocument->albumMgr()); }
    NSWindow *window() { return mDocument->window(); }
    std::string database() const { return mRoot + "/KestroMain.db"; }
    // Runs xdotool's commands while the window handles their events, until
    // `done` or 10 seconds.
    bool drive(const std::string &commands, const std::function<bool()> &done)
    {
        fixtures::ShellCommands x("xdotool " + commands);
        const bool reached = runUntil(done, 10);
        EXPECT_EQ(x.finish(), 0) << commands;
        settle(0.4);
        return reached;
    }
    // A click on the source list's row of the album.
    bool clickRow(ArchiveController *c, Album *album)
    {
        NSOutlineView *list = c->albumView();
        const NSInteger row = list->rowForItem(id(album));
        EXPECT_GE(row, 0) << "the album's row";
        if (row < 0)
            return false;
        const XRect r = xRectOf(list, list->rectOfRow(row));
        return drive("mousemove " + at(r.midX(), r.midY()) + " sleep 0.2 click 1",
                     [&] { return mDocument->currentAlbum() == static_cast<DBAlbum *>(album); });
    }
    std::string mRoot;
};

// What a row of the source list shows on the screenshot: its background at
// the right end (the selection where chosen) and the extent of its icon:
// the first run of pixels that stand off that background on the row's
// middle line, followed up and down over the screen's whole height.
struct RowLook {
    uint32_t background = 0;
    int top = 0, bottom = -1, left = 0, right = -1;  // the icon's pixels, inclusive
    bool hasIcon() const { return bottom >= top && right >= left; }
};

RowLook lookOfRow(const walk::Screenshot &shot, NSOutlineView *list, NSInteger row)
{
    const XRect r = xRectOf(list, list->rectOfRow(row));
    RowLook look;
    look.background = shot.at(r.x + r.w - 4, r.midY());
    auto off = [&](int x, int y) { return differs(shot.at(x, y), look.background, 40); };
    int x = r.x + 1;
    while (x < r.x + r.w / 2 && !off(x, r.midY()))
        ++x;
    look.left = x;
    while (x < r.x + r.w / 2 && off(x, r.midY()))
        ++x;
    look.right = x - 1;
    look.top = r.midY(), look.bottom = r.midY();
    for (int column = look.left; column <= look.right; ++column) {
        for (int y = r.midY(); y >= 0 && off(column, y); --y)
            look.top = std::min(look.top, y);
        for (int y = r.midY(); y < shot.height() && off(column, y); ++y)
            look.bottom = std::max(look.bottom, y);
    }
    return look;
}

TEST_F(LibraryWalkTest, Step1_TheWindowOpensOnThePhotoBrowserOfTheLibrary)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        AlbumMgr *mgr = albums();
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView())) << "the photo browser";
        EXPECT_EQ(mDocument->currentAlbum(), static_cast<DBAlbum *>(mgr->archiveAlbum())) << "the library";
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(shownKeys(grid), keysWhere([](int) { return true; })) << "a cell for each of the 200 photos";

        const walk::Screenshot shot("step1-photo-browser");
        ASSERT_TRUE(shot.valid()) << shot.path();
        NSOutlineView *list = c->albumView();
        const NSInteger chosen = list->rowForItem(id(mgr->archiveAlbum()));
        ASSERT_GE(chosen, 0);
        EXPECT_EQ(list->selectedRow(), chosen);
        // Every album row's icon stands inside its row, clear of the row's
        // edges, at most 20 points with the large appearance, 16 otherwise.
        const int icon = static_cast<AlbumView *>(list)->largeAppearance() ? 20 : 16;
        std::vector<uint32_t> plain;
        int albumRows = 0;
        for (NSInteger row = 0; row < list->numberOfRows(); ++row) {
            if (!kr_cast<Album>(list->itemAtRow(row).get()))
                continue;
            ++albumRows;
            const RowLook look = lookOfRow(shot, list, row);
            const XRect r = xRectOf(list, list->rectOfRow(row));
            ASSERT_TRUE(look.hasIcon()) << "row " << row << " shows no icon";
            EXPECT_GT(look.top, r.y) << "row " << row << ": the icon reaches the row above";
            EXPECT_LT(look.bottom, r.y + r.h - 1) << "row " << row << ": the icon reaches the row below";
            EXPECT_LE(look.bottom - look.top + 1, icon) << "row " << row;
            EXPECT_LE(look.right - look.left + 1, icon + 1) << "row " << row << " (an edge of blended pixels)";
            if (row != chosen)
                plain.push_back(look.background);
        }
        EXPECT_GE(albumRows, 8) << "Events, Faces, Places, Photos, the recent albums, Favourites, Holiday";
        // The chosen row's selection: a colour of its own, bluer than it is red.
        ASSERT_FALSE(plain.empty());
        const uint32_t selection = lookOfRow(shot, list, chosen).background;
        for (uint32_t other : plain)
            EXPECT_TRUE(differs(selection, other, 30)) << std::hex << selection << " against " << other;
        EXPECT_GT(int(selection & 0xff), int(selection >> 16 & 0xff) + 20) << std::hex << selection;

        // The grid's cells show their photos: the middle of each cell in
        // view is its photo's colour, as ImageMagick reads the photo's file.
        int compared = 0;
        for (uint32_t i = 0; i < grid->cellCount() && compared < 6; ++i) {
            const ViewStruct *cell = grid->cellAtIndex(i);
            if (!cell->photo || !NSContainsRect(grid->visibleRect(), cell->imageRect))
                continue;
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04u.jpg", unsigned(cell->photo->key()));
            const std::string file = walk::output("find " + walk::shellQuoted(mRoot + "/2007") + " -name " + name + " | head -n 1");
            ASSERT_FALSE(file.empty()) << name;
            unsigned red = 0, green = 0, blue = 0;
            const std::string colour = walk::output("convert " + walk::shellQuoted(file.substr(0, file.size() - 1)) +
                                                    " -format '%[fx:int(255*p{4,4}.r)] %[fx:int(255*p{4,4}.g)] "
                                                    "%[fx:int(255*p{4,4}.b)]' info:");
            ASSERT_EQ(std::sscanf(colour.c_str(), "%u %u %u", &red, &green, &blue), 3) << colour;
            const XRect r = xRectOf(grid, cell->imageRect);
            EXPECT_FALSE(differs(shot.at(r.midX(), r.midY()), red << 16 | green << 8 | blue, 12))
                << "photo " << cell->photo->key() << " at " << r.midX() << "," << r.midY() << ": " << std::hex
                << shot.at(r.midX(), r.midY()) << " against " << colour;
            ++compared;
        }
        EXPECT_EQ(compared, 6) << "six photos in view";
    });
}

TEST_F(LibraryWalkTest, Step2_AnAlbumRowShowsItsPhotosAndASearchWordTheMatchingOnes)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        AlbumMgr *mgr = albums();
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        NSOutlineView *list = c->albumView();

        // "Holiday" holds the even keys; the database says the same.
        Album *holiday = nullptr;
        for (NSInteger row = 0; row < list->numberOfRows(); ++row)
            if (auto *album = kr_cast<Album>(list->itemAtRow(row).get()); album && album->name() &&
                                                                          album->name()->isEqualToString("Holiday"_ns))
                holiday = album;
        ASSERT_NE(holiday, nullptr) << "the Holiday row";
        const std::set<Key> even = keysWhere([](int i) { return (i + 1) % 2 == 0; });
        EXPECT_EQ(keysOfLines(walk::sql(database(), "SELECT j.sqPhotoInfo FROM AlbumsPhotosJoin j JOIN SqAlbum a "
                                                    "ON a.primaryKey = j.sqAlbum WHERE a.name = 'Holiday'")),
                  even);
        ASSERT_TRUE(clickRow(c, holiday)) << "a click chooses the Holiday row";
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->organizeView()));
        EXPECT_TRUE(runUntil([&] { return shownKeys(grid) == even; }, 10)) << "exactly the album's photos";
        {
            const walk::Screenshot shot("step2-holiday");
            ASSERT_TRUE(shot.valid());
            const uint32_t chosen = lookOfRow(shot, list, list->rowForItem(id(holiday))).background;
            const uint32_t library = lookOfRow(shot, list, list->rowForItem(id(mgr->archiveAlbum()))).background;
            EXPECT_TRUE(differs(chosen, library, 30)) << "the selection moved to the Holiday row";
        }

        // A search word typed into the field, over the library: the search
        // album with the photos the keyword "Travel" is on (every fourth
        // photo from the second), as the database's join says too.
        ASSERT_TRUE(clickRow(c, mgr->archiveAlbum()));
        const std::set<Key> travel = keysWhere([](int i) { return i % 4 == 1; });
        EXPECT_EQ(keysOfLines(walk::sql(database(), "SELECT j.sqPhotoInfo FROM KeywordsPhotosJoin j JOIN SqKeyword k "
                                                    "ON k.primaryKey = j.sqKeyword WHERE k.title = 'Travel'")),
                  travel);
        PopupSearchField *field = c->searchField();
        ASSERT_NE(field, nullptr);
        const XRect f = xRectOf(field, field->bounds());
        KRArchiveSearcher *searcher = c->krArchiveSearcher();
        EXPECT_TRUE(drive("mousemove " + at(f.midX(), f.midY()) + " sleep 0.2 click 1 sleep 0.3 type --delay 60 Travel",
                          [&] {
                              return searcher->filterAlbum() &&
                                     mDocument->currentAlbum() == static_cast<DBAlbum *>(searcher->filterAlbum()) &&
                                     shownKeys(grid) == travel;
                          }))
            << "the search album shows the Travel photos: " << shownKeys(grid).size() << " shown";
        EXPECT_EQ(searcher->filterAlbum() ? searcher->filterAlbum()->key() : 0u, 999024u) << "the temporary search album";
        EXPECT_TRUE(walk::Screenshot("step2-search-travel").valid());
    });
}

// The search of step 2 by an event's name, typed after the search of a
// keyword: the grid, still on the search album, shows the event's photos
// instead of the keyword's.
TEST_F(LibraryWalkTest, Step2_ASearchWordFindsTheEventItNames)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        KRArchiveSearcher *searcher = c->krArchiveSearcher();
        PopupSearchField *field = c->searchField();
        ASSERT_TRUE(grid && searcher && field);
        const XRect f = xRectOf(field, field->bounds());
        ASSERT_TRUE(drive("mousemove " + at(f.midX(), f.midY()) + " sleep 0.2 click 1 sleep 0.3 type --delay 60 Travel",
                          [&] { return searcher->filterAlbum() && shownKeys(grid).size() == 50; }));
        // An event's name: "Roll 33" names the event of the photos 193 to 198
        // (events of six); no caption, comment or keyword holds both words.
        const std::set<Key> roll33 = keysWhere([](int i) { return i / 6 == 32; });
        EXPECT_EQ(keysOfLines(walk::sql(database(), "SELECT p.primaryKey FROM SqPhotoInfo p JOIN SqEvent e "
                                                    "ON e.primaryKey = p.event WHERE e.name = 'Roll 33'")),
                  roll33);
        EXPECT_TRUE(drive("key --repeat 8 --delay 40 BackSpace type --delay 60 \"Roll 33\"", [&] {
            return mDocument->currentAlbum() == static_cast<DBAlbum *>(searcher->filterAlbum()) && shownKeys(grid) == roll33;
        })) << "the search album shows the event's photos: " << shownKeys(grid).size() << " shown";
        EXPECT_TRUE(walk::Screenshot("step2-search-event").valid());
    });
}

// The control of the edit mode's bar that sends the action, where the
// window shows it.
NSView *shownControl(NSView *view, SEL action)
{
    if (!view || view->isHiddenOrHasHiddenAncestor())
        return nullptr;
    if (auto *control = kr_cast<NSControl>(view); control && control->action() == action && view->window())
        return view;
    for (const Ref<NSView> &sub : std::vector<Ref<NSView>>(view->subviewList()))
        if (NSView *found = shownControl(sub.get(), action))
            return found;
    return nullptr;
}

// A photo's edit state and the exposure of its edit list ("exposure" /
// "exposure"; "none" without one), as python reads them from the byte
// layouts with an independent reader of sequential archives: from the
// library's databases (the state in the main one, the edit list in the
// auxiliary one) or from the photo's file of the metadata backup (a binary
// property list). "unreadable: ..." when the row or the file is not there.
std::string storedEdit(const std::string &from, const std::string &path, Key key)
{
    return walk::python(
        "import plistlib, sqlite3, sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import typedstream_reader\n"
        "def numbered(v, into):\n"
        "    if isinstance(v, dict):\n"
        "        if '_number' in v: into[v['_number']] = v\n"
        "        for x in v.values(): numbered(x, into)\n"
        "    elif isinstance(v, list):\n"
        "        for x in v: numbered(x, into)\n"
        "    return into\n"
        "def plain(v, objects):\n"
        "    if isinstance(v, dict):\n"
        "        if 'ref' in v: return plain(objects[v['ref']], objects)\n"
        "        if 'string' in v: return v['string']\n"
        "        if 'value' in v: return v['value']\n"
        "        if 'entries' in v: return {plain(k, objects): plain(x, objects) for k, x in v['entries']}\n"
        "    return v\n"
        "def exposure(blob):\n"
        "    if not blob: return 'none'\n"
        "    archive = typedstream_reader.Reader(bytes(blob)).read_all()\n"
        "    root = plain(archive['groups'][0]['values'][0], numbered(archive, {}))\n"
        "    e = root.get('exposure')\n"
        "    return 'none' if e is None else '%.2f' % e['exposure']\n"
        "source, path, key = sys.argv[2], sys.argv[3], int(sys.argv[4])\n"
        "try:\n"
        "    if source == 'database':\n"
        "        main = sqlite3.connect('file:' + path + '/KestroMain.db?mode=ro', uri=True)\n"
        "        aux = sqlite3.connect('file:' + path + '/KestroAux.db?mode=ro', uri=True)\n"
        "        state = main.execute('SELECT editState FROM SqPhotoInfo WHERE primaryKey = ?', (key,)).fetchone()[0]\n"
        "        blob = aux.execute('SELECT editListDictionary FROM SqPhotoInfoEdit WHERE primaryKey = ?', (key,)).fetchone()[0]\n"
        "    else:\n"
        "        with open(path, 'rb') as f:\n"
        "            photo = plistlib.load(f)['SqPhotoInfo']\n"
        "        state, blob = photo['editState'], photo.get('editListDictionary')\n"
        "    print('editState %d, exposure %s' % (state, exposure(blob)), end='')\n"
        "except Exception as e:\n"
        "    print('unreadable: %r' % e, end='')\n",
        {std::string(KR_SOURCE_DIR) + "/tests/platform/Foundation/data", from, path, std::to_string(key)});
}

// The photo's file of the library's metadata backup: two folder levels by
// key / 10000 and key / 100.
std::string backupFileOf(const std::string &root, Key key)
{
    char name[96];
    std::snprintf(name, sizeof name, "/Metadata Backup/Photos/%02u/%04u/Photo.%06u.krmeta", unsigned(key / 10000),
                  unsigned(key / 100), unsigned(key));
    return root + name;
}

// The exposure of a "editState N, exposure X" line; NAN for none.
float exposureOf(const std::string &edit)
{
    const size_t at = edit.find("exposure ");
    return at == std::string::npos || edit.compare(at + 9, 4, "none") == 0 ? NAN : std::strtof(edit.c_str() + at + 9, nullptr);
}

// The photo browser's Option double click opens edit mode on the photo; the
// exposure dragged in the adjust panel and Done store the photo's edit list
// in the databases and its backup file and draw its thumbnail anew; Revert
// to Original in edit mode brings back the original's edit list, backup and
// thumbnail.
TEST_F(LibraryWalkTest, Step3_TheExposureDraggedInEditModeIsStoredAndDrawnAndRevertGoesBack)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        uint32_t index = kNoCell;
        for (uint32_t i = 0; i < grid->cellCount() && index == kNoCell; ++i)
            if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && NSContainsRect(grid->visibleRect(), cell->imageRect))
                index = i;
        ASSERT_NE(index, kNoCell);
        KRPhotoInfo *photo = grid->cellAtIndex(index)->photo;
        const std::string key = std::to_string(photo->key());
        const std::string state = "SELECT editState FROM SqPhotoInfo WHERE primaryKey = " + key;
        EXPECT_EQ(walk::sql(database(), state), "0\n") << "not edited yet";
        const std::string unedited = "editState 0, exposure none";
        const std::string backup = backupFileOf(mRoot, photo->key());
        EXPECT_EQ(storedEdit("database", mRoot, photo->key()), unedited);
        EXPECT_EQ(storedEdit("backup", backup, photo->key()), unedited) << backup;
        const XRect cell = xRectOf(grid, grid->cellAtIndex(index)->imageRect);
        const uint32_t before = walk::Screenshot("step3-before").at(cell.midX(), cell.midY());

        // The photo chosen by a click, edit mode opened by a double click
        // with Option (Alt) held (a plain double click magnifies, as the
        // preferences have it by default).
        drive("mousemove " + at(cell.midX(), cell.midY()) + " sleep 0.2 click 1",
              [&] { return display_test::selectedCells(grid) == std::vector<uint32_t>{index}; });
        settle(0.6);
        ASSERT_TRUE(drive("keydown alt click --repeat 2 --delay 80 1 keyup alt",
                          [&] { return dynamic_cast<EditMgr *>(c->currentDisplay()) != nullptr; }))
            << "an Option double click opens edit mode";
        auto *edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        settle(1.5);
        // In this width the bar keeps Rotate to Retouch and moves Adjust (and
        // Effects where it does not fit) into the menu of the indicator at the
        // end of its left group; Adjust is chosen there by typing its name.
        KRToolbarView *bar = edit->toolbar();
        ASSERT_NE(bar, nullptr);
        for (const char *action : {"rotateImage", "crop", "straighten", "applyEnhance", "redEye:", "changeBlemishMode:",
                                   "done", "previousImage", "nextImage"})
            EXPECT_NE(shownControl(bar, SEL(action)), nullptr) << action << " in the bar";
        ToolbarClippedItemsIndicator *more = bar->clipMenu();
        ASSERT_TRUE(more && more->superview() == bar) << "the clipped items' indicator";
        std::vector<std::string> clipped;
        for (const Ref<KRToolbarItem> &item : more->clippedItems())
            clipped.push_back(item->action().name());
        EXPECT_NE(std::find(clipped.begin(), clipped.end(), "showToolPanel:"), clipped.end()) << "Adjust in the menu";
        EXPECT_EQ(shownControl(bar, SEL("showToolPanel:")), nullptr) << "Adjust is not in the bar itself";
        auto *hud = dynamic_cast<EditHUDController *>(edit->hudController());
        ASSERT_NE(hud, nullptr);
        const XRect m = xRectOf(more, more->bounds());
        ASSERT_TRUE(drive("mousemove " + at(m.midX(), m.midY()) + " sleep 0.2 click 1 sleep 0.5 key --delay 60 a d j u s t sleep 0.2 key Return", [&] {
            return hud->exposureSlider() && hud->exposureSlider()->window() && hud->exposureSlider()->window()->isVisible();
        })) << "the adjust panel, chosen from the indicator's menu";
        HUDSlider *exposure = hud->exposureSlider();
        const float start = exposure->floatValue();
        const XRect track = xRectOf(exposure, exposure->bounds());
        drive("mousemove " + at(track.midX(), track.midY()) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                  at(track.midX() + track.w / 6, track.midY()) + " sleep 0.2 mousemove " +
                  at(track.midX() + track.w / 3, track.midY()) + " sleep 0.3 mouseup 1",
              [&] { return exposure->floatValue() > start; });
        EXPECT_GT(exposure->floatValue(), start) << "the exposure slider dragged to the right";
        const float dragged = exposure->floatValue();
        EXPECT_TRUE(walk::Screenshot("step3-adjust").valid());
        // The panel stands over the bar's right end: closed by its own button.
        NSView *close = shownControl(exposure->window()->contentView(), SEL("closeHUD:"));
        ASSERT_NE(close, nullptr) << "the adjust panel's close button";
        const XRect x = xRectOf(close, close->bounds());
        EXPECT_TRUE(drive("mousemove " + at(x.midX(), x.midY()) + " sleep 0.2 click 1",
                          [&] { return !exposure->window()->isVisible(); })) << "the adjust panel closed";
        NSView *done = shownControl(window()->contentView(), SEL("done"));
        ASSERT_NE(done, nullptr) << "the Done button";
        const XRect d = xRectOf(done, done->bounds());
        ASSERT_TRUE(drive("mousemove " + at(d.midX(), d.midY()) + " sleep 0.2 click 1",
                          [&] { return c->currentDisplay() == static_cast<KRViewController *>(c->organizeView()); }))
            << "Done goes back to the photo browser";
        EXPECT_TRUE(walk::Screenshot("step3-done").valid());
        EXPECT_TRUE(runUntil([&] { return walk::sql(database(), state) != "0\n"; }, 30))
            << "the photo's stored edit state: " << walk::sql(database(), state);
        EXPECT_TRUE(runUntil([&] {
            window()->display();
            return differs(walk::Screenshot("step3-after").at(cell.midX(), cell.midY()), before, 10);
        }, 30)) << "the grid's thumbnail is drawn anew";
        // The edit list stored with the slider's exposure, in the databases
        // and, once the library has saved, in the photo's backup file.
        const std::string edited = storedEdit("database", mRoot, photo->key());
        EXPECT_NEAR(exposureOf(edited), dragged, 0.01) << edited;
        EXPECT_GT(exposureOf(edited), 0.5f) << edited;
        EXPECT_TRUE(runUntil([&] { return storedEdit("backup", backup, photo->key()) == edited; }, 90))
            << "the backup file: " << storedEdit("backup", backup, photo->key()) << ", the databases: " << edited;

        // Revert to Original from edit mode's contextual menu (its item
        // chosen by typing its first letters), the alert's OK by Return (an
        // Escape after it would leave edit mode).
        ASSERT_TRUE(drive("mousemove " + at(cell.midX(), cell.midY()) +
                              " sleep 0.2 keydown alt click --repeat 2 --delay 80 1 keyup alt",
                          [&] { return dynamic_cast<EditMgr *>(c->currentDisplay()) != nullptr; }))
            << "edit mode again";
        edit = dynamic_cast<EditMgr *>(c->currentDisplay());
        settle(1.5);
        NSView *shown = edit->editView() ? edit->editView()->view() : nullptr;
        ASSERT_NE(shown, nullptr) << "the edit view";
        const XRect e = xRectOf(shown, shown->bounds());
        EXPECT_TRUE(drive("mousemove " + at(e.midX(), e.midY()) + " sleep 0.2 click 3 sleep 0.5 key --delay 60 r e v e r t "
                          "sleep 0.3 key Return sleep 1.5 key Return",
                          [&] { return storedEdit("database", mRoot, photo->key()) == unedited; }))
            << "reverted: " << storedEdit("database", mRoot, photo->key());
        // The edit view shows the original again.
        EXPECT_TRUE(runUntil([&] {
            window()->display();
            return !differs(walk::Screenshot("step3-reverted").at(e.midX(), e.midY()), before, 10);
        }, 10)) << "the edit view shows the original: " << std::hex << before;
        done = shownControl(window()->contentView(), SEL("done"));
        ASSERT_NE(done, nullptr) << "the Done button";
        const XRect d2 = xRectOf(done, done->bounds());
        ASSERT_TRUE(drive("mousemove " + at(d2.midX(), d2.midY()) + " sleep 0.2 click 1",
                          [&] { return c->currentDisplay() == static_cast<KRViewController *>(c->organizeView()); }))
            << "Done goes back to the photo browser";
        EXPECT_TRUE(runUntil([&] {
            window()->display();
            return !differs(walk::Screenshot("step3-original").at(cell.midX(), cell.midY()), before, 10);
        }, 30)) << "the grid's thumbnail shows the original again: " << std::hex << before;
        EXPECT_TRUE(runUntil([&] { return storedEdit("backup", backup, photo->key()) == unedited; }, 30))
            << "the backup file: " << storedEdit("backup", backup, photo->key());
    });
}

// The number of events that hold photos, as the database has it.
std::string eventsWithPhotos(const std::string &database)
{
    return walk::sql(database, "SELECT count(DISTINCT event) FROM SqPhotoInfo WHERE event > 0");
}

TEST_F(LibraryWalkTest, Step4_TheEventsGridSkimsATileMergesAndSplitsEventsWithUndoAndRedo)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        AlbumMgr *mgr = albums();
        // 200 photos in events of six: 34 events.
        EXPECT_EQ(eventsWithPhotos(database()), "34\n");
        ASSERT_TRUE(clickRow(c, mgr->eventsAlbum())) << "a click on the Events row";
        KREventViewController *events = c->eventViewController();
        ASSERT_NE(events, nullptr);
        EXPECT_TRUE(runUntil([&] { return c->currentDisplay() == static_cast<KRViewController *>(events); }, 10))
            << "the events grid";
        KREventView *grid = events->eventView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->cellCount(), 2);
        settle(0.5);
        EXPECT_TRUE(walk::Screenshot("step4-events").valid());

        // Skimming: the pointer over the first tile's left and then its right
        // part shows two photos of the event (each photo a colour of its own).
        const XRect tile = xRectOf(grid, grid->photoRectFromCellRect(grid->cellRectForIndex(0)));
        auto shownAt = [&](int x) {
            fixtures::ShellCommands move("xdotool mousemove " + at(x, tile.midY()) + " sleep 0.3 mousemove " +
                                         at(x + 1, tile.midY()));
            runUntil([] { return false; }, 1.0);
            EXPECT_EQ(move.finish(), 0);
            window()->display();
            settle(0.3);
            const walk::Screenshot shot("step4-skim-" + std::to_string(x));
            return std::make_pair(grid->cellAtIndex(0)->currentIndex, shot.at(tile.midX(), tile.y + tile.h / 3));
        };
        const auto left = shownAt(tile.x + tile.w / 8), right = shownAt(tile.x + tile.w * 7 / 8);
        EXPECT_NE(left.first, right.first) << "another photo of the event under the pointer";
        EXPECT_TRUE(differs(left.second, right.second, 20)) << std::hex << left.second << " " << right.second;

        // Two tiles chosen (a click, a shift-click) and merged from the strip,
        // then Command-Z and Shift-Command-Z (Control on the keyboard).
        for (int32_t i = 0; i < 2; ++i) {
            const XRect t = xRectOf(grid, grid->photoRectFromCellRect(grid->cellRectForIndex(i)));
            const std::string key = i == 0 ? "" : "keydown shift ";
            drive("mousemove " + at(t.midX(), t.midY()) + " sleep 0.2 " + key + "click 1" + (i ? " keyup shift" : ""),
                  [&] { return grid->selection().size() == size_t(i + 1); });
            settle(0.6);
        }
        ASSERT_EQ(grid->selection().size(), 2u);
        NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutDragMerge"_ns);
        NSView *merge = events->mMergeItem ? events->mMergeItem->view() : nullptr;
        ASSERT_TRUE(merge && merge->window()) << "the strip's Merge button";
        const XRect m = xRectOf(merge, merge->bounds());
        auto stored = [&](const char *count) { return eventsWithPhotos(database()) == count; };
        // What the library logs from here on: no change outside a write transaction.
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(drive("mousemove " + at(m.midX(), m.midY()) + " sleep 0.2 click 1", [&] { return stored("33\n"); }))
            << "merged: " << eventsWithPhotos(database());
        EXPECT_TRUE(walk::Screenshot("step4-merged").valid());
        EXPECT_TRUE(drive("key ctrl+z", [&] { return stored("34\n"); })) << "undone: " << eventsWithPhotos(database());
        EXPECT_TRUE(drive("key ctrl+shift+z", [&] { return stored("33\n"); })) << "redone: " << eventsWithPhotos(database());

        // The merged event (twelve photos, each of a day of its own) split
        // from the strip by day, and the split undone.
        NSUserDefaults::standardUserDefaults()->setInteger(0, "AutoSplitGranularity"_ns);
        const Key mergedEvent = grid->cellAtIndex(0)->key;
        const std::string inMerged = walk::sql(database(), "SELECT count(*) FROM SqPhotoInfo WHERE event = " +
                                                               std::to_string(mergedEvent));
        EXPECT_EQ(inMerged, "12\n") << "the first tile is the merged event";
        const XRect first = xRectOf(grid, grid->photoRectFromCellRect(grid->cellRectForIndex(0)));
        drive("mousemove " + at(first.midX(), first.midY()) + " sleep 0.2 click 1",
              [&] { return grid->selection().size() == 1; });
        NSView *split = events->mSplitItem ? events->mSplitItem->view() : nullptr;
        ASSERT_TRUE(split && split->window()) << "the strip's Split button";
        const XRect b = xRectOf(split, split->bounds());
        EXPECT_TRUE(drive("mousemove " + at(b.midX(), b.midY()) + " sleep 0.2 click 1",
                          [&] { return std::atoi(eventsWithPhotos(database()).c_str()) > 33; }))
            << "split: " << eventsWithPhotos(database());
        EXPECT_TRUE(walk::Screenshot("step4-split").valid());
        EXPECT_TRUE(drive("key ctrl+z", [&] { return stored("33\n"); })) << "split undone: " << eventsWithPhotos(database());
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find("Transaction Warning"), std::string::npos)
            << "an event emptied by a redo or an undo leaves the library within its write transaction:\n" << logged;
    });
}

// A modal panel run over the window (an alert here; the print panel is one
// too) takes the key and main window's standing while it runs. Once Return
// ends it, the library window has both again: its title bar is drawn as it
// was before the panel, active, and the modes that look for the main window
// (the magnifier, the information panels) find it.
TEST_F(LibraryWalkTest, Step8_AModalPanelEndedOverTheWindowLeavesItActive)
{
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_TRUE(makeLibrary());
        ArchiveController *c = openAsTheProgramDoes(mRoot);
        ASSERT_NE(c, nullptr);
        NSWindow *w = window();
        ASSERT_EQ(NSApp->mainWindow(), w);
        const NSSize size = w->frame().size;
        const NSPoint left = xPointOf(w, NSMakePoint(size.width * 0.3, size.height - 2));
        const NSPoint right = xPointOf(w, NSMakePoint(size.width * 0.7, size.height - 2));
        const walk::Screenshot before("step8-panel-before");
        Ref<NSAlert> alert = NSAlert::alertWithMessageText("Printed"_ns, "OK"_ns, nullptr, nullptr, ""_ns);
        fixtures::ShellCommands typed("xdotool sleep 1 key Return");
        EXPECT_EQ(alert->runModal(), NSAlertDefaultReturn) << "Return ends the panel";
        EXPECT_EQ(typed.finish(), 0);
        settle(0.5);
        w->display();
        settle(0.3);
        EXPECT_EQ(NSApp->keyWindow(), w);
        EXPECT_EQ(NSApp->mainWindow(), w) << "the library window is the main window again";
        // The title bar (its top 20 rows, from 30 % to 70 % of its width, title included).
        const walk::Screenshot after("step8-panel-after");
        int changed = 0;
        for (int y = int(left.y); y < int(left.y) + 20; y += 2)
            for (int x = int(left.x); x < int(right.x); x += 3)
                changed += differs(before.at(x, y), after.at(x, y), 8);
        EXPECT_EQ(changed, 0) << "the title bar drawn as before the panel (" << after.path() << ")";
    });
}

// ---- The program as a whole: krtool browse on the display, as its own process

// The X window of the browse run (the only one shown) and its geometry.
struct XWindow {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};

XWindow shownWindow()
{
    XWindow window;
    const std::string ids = walk::output("timeout 20 xdotool search --sync --onlyvisible --name . 2>/dev/null");
    window.id = ids.substr(0, ids.find('\n'));
    std::map<std::string, int> g;
    std::istringstream lines(walk::output("xdotool getwindowgeometry --shell " + window.id));
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    window.x = g["X"], window.y = g["Y"], window.w = g["WIDTH"], window.h = g["HEIGHT"];
    return window;
}

int shell(const std::string &commands) { return std::system(("timeout 30 sh -c " + walk::shellQuoted(commands)).c_str()); }

// The window's close button, the first of the three at its top left corner.
std::string closeButtonOf(const XWindow &w) { return at(w.x + 14, w.y + 14); }

// The bottom bar's new-album button, at its left end.
std::string newAlbumButtonOf(const XWindow &w) { return at(w.x + 28, w.y + w.h - 16); }

app_test::ToolSetup onTheDisplay(const std::string &root, std::function<void(const std::string &)> then)
{
    app_test::ToolSetup setup;
    setup.realDisplay = true;
    setup.cues = {{"browse: " + root + " is open", std::move(then)}};
    return setup;
}

TEST_F(LibraryWalkTest, Step9_ClosedAndBrowsedAgainTheLibraryKeepsWhereItWasLeftAndAnotherStillUpgrades)
{
    ASSERT_TRUE(makeLibrary());
    EXPECT_EQ(walk::sql(database(), "SELECT lastAlbum FROM SqGlobals"), "0\n") << "nothing kept by the upgrade";
    int closed = -1;
    const app_test::ToolRun run = app_test::krtool(
        {"browse", mRoot, "--display"}, std::chrono::seconds(120), onTheDisplay(mRoot, [&](const std::string &) {
            const XWindow w = shownWindow();
            shell("sleep 1");
            EXPECT_TRUE(walk::Screenshot("step9-browse").valid());
            closed = shell("xdotool mousemove " + closeButtonOf(w) + " sleep 0.2 click 1");
        }));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("browse: " + mRoot + " closed\n"), std::string::npos) << run.output;
    // Closed as on quit: the album it showed is the one kept (the library's).
    EXPECT_EQ(walk::sql(database(), "SELECT lastAlbum FROM SqGlobals"), "999000\n");
    EXPECT_EQ(walk::sql(database(), "PRAGMA integrity_check"), "ok\n");

    const app_test::ToolRun again = app_test::krtool({"browse", mRoot}, std::chrono::seconds(60));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("main area: photo browser, 200 photos\n"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("row:   Holiday\n"), std::string::npos) << again.output;

    // Another library of the older generation still upgrades, as tools/run-upgrade runs the tool.
    const std::string other = mHome + "/Another Library";
    walk::makeUpgradedLibrary(other);
    EXPECT_EQ(walk::sql(other + "/KestroMain.db", "SELECT count(*) FROM SqPhotoInfo"), "200\n");
}

// Quit typed on the keyboard (Command-Q, Control on this keyboard) ends the
// browse as the close button does: the library closed as on quit.
TEST_F(LibraryWalkTest, Step9_QuitTypedOnTheKeyboardClosesTheLibraryAsOnQuit)
{
    ASSERT_TRUE(makeLibrary());
    int typed = -1;
    const app_test::ToolRun run = app_test::krtool(
        {"browse", mRoot, "--display"}, std::chrono::seconds(60), onTheDisplay(mRoot, [&](const std::string &) {
            const XWindow w = shownWindow();
            typed = shell("sleep 1; xdotool mousemove " + at(w.x + w.w / 2, w.y + w.h / 2) + " sleep 0.2 key ctrl+q");
        }));
    EXPECT_EQ(typed, 0);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("browse: " + mRoot + " closed\n"), std::string::npos) << run.output;
    EXPECT_EQ(walk::sql(database(), "SELECT lastAlbum FROM SqGlobals"), "999000\n");
}

TEST_F(LibraryWalkTest, Step10_ASecondBrowseOfAHeldLibraryIsRefusedAndTheFirstEndsWell)
{
    ASSERT_TRUE(makeLibrary());
    app_test::ToolRun second;
    const app_test::ToolRun run = app_test::krtool(
        {"browse", mRoot, "--display"}, std::chrono::seconds(120), onTheDisplay(mRoot, [&](const std::string &) {
            const XWindow w = shownWindow();
            second = app_test::krtool({"browse", mRoot}, std::chrono::seconds(60));
            shell("xdotool mousemove " + closeButtonOf(w) + " sleep 0.2 click 1");
        }));
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("krtool: " + mRoot + " is held by another process\n"), std::string::npos) << second.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(walk::sql(database(), "PRAGMA integrity_check"), "ok\n");
}

// The library's folder removed while its window is open (removed again while
// the open's background work still writes into a folder being removed, as a
// person removes what is left): once the window is closed the run ends by
// itself, and nothing of the library is made again at its place.
TEST_F(LibraryWalkTest, Step10_ALibraryRemovedWhileItsWindowIsOpenIsNotMadeAgain)
{
    ASSERT_TRUE(makeLibrary());
    bool removed = false;
    const app_test::ToolRun run = app_test::krtool(
        {"browse", mRoot, "--display"}, std::chrono::seconds(60), onTheDisplay(mRoot, [&](const std::string &) {
            const XWindow w = shownWindow();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::error_code ec;
            while (std::filesystem::exists(mRoot) && std::chrono::steady_clock::now() < deadline)
                if (std::filesystem::remove_all(mRoot, ec); ec)
                    shell("sleep 0.1");
            removed = !std::filesystem::exists(mRoot);
            shell("sleep 0.5; xdotool mousemove " + closeButtonOf(w) + " sleep 0.2 click 1");
        }));
    EXPECT_TRUE(removed);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << "the run ends by itself, without a signal: " << run.status << "\n"
                                                    << run.output;
    EXPECT_FALSE(std::filesystem::exists(mRoot)) << "nothing of the library is written at its old place again: "
                                                 << walk::output("find " + walk::shellQuoted(mRoot) + " 2>/dev/null | head -n 20");
}

TEST_F(LibraryWalkTest, Step10_AKillWhileAnAlbumIsMadeLeavesTheLibrarySoundWithTheAlbumMadeOrNot)
{
    ASSERT_TRUE(makeLibrary());
    int killed = -1;
    const app_test::ToolRun run = app_test::krtool(
        {"browse", mRoot, "--display"}, std::chrono::seconds(120), onTheDisplay(mRoot, [&](const std::string &) {
            const XWindow w = shownWindow();
            shell("xdotool mousemove " + newAlbumButtonOf(w) + " sleep 0.2 click 1 sleep 1 type --delay 40 Killed");
            shell("xdotool key Return sleep 0.3");
            killed = shell("kill -KILL $(xdotool getwindowpid " + w.id + ")");
        }));
    EXPECT_EQ(killed, 0);
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.output;
    EXPECT_EQ(walk::sql(database(), "PRAGMA integrity_check"), "ok\n");
    const app_test::ToolRun again = app_test::krtool({"browse", mRoot}, std::chrono::seconds(60));
    EXPECT_EQ(again.status, 0) << "the next open finds the library sound: " << again.output;
    const bool listed = again.output.find("row:   Killed\n") != std::string::npos;
    const std::string stored = walk::sql(database(), "SELECT count(*) FROM SqAlbum WHERE name = 'Killed'");
    EXPECT_EQ(stored, listed ? "1\n" : "0\n") << "the album is made, or not, in the database and the window alike: "
                                                << again.output;
    std::printf("the killed run's album was %s\n", listed ? "made" : "not made");
}

}  // namespace
