// The library window walked on a real display (SDL2 under a virtual X
// server) through the modes that make things of the library's photos, each
// on a library of 200 photos that the old-library builder writes as
// generation 3 (keywords, albums "Favourites" and "Holiday", events of six)
// and the program upgrades: the people mode after the face detection has
// run over photos holding real faces, a new album, a book, a themed
// slideshow and printing. xdotool drives the window as a person would; what
// the screen shows is read from the X server (import) and what is stored by
// programs of their own (python3's sqlite3 and plistlib, ffprobe, pdfinfo).
// After the library closed as on quit, krtool browse opens it again and
// lists what the walk made.
#include "tests/app/display/LibraryOnDisplay.h"
#include "tests/app/display/ProjectsWalk.h"
#include "tests/app/display/WalkLibrary.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Book/Editor/KRBookController.h"
#include "Browser/views/PhotoDisplay.h"
#include "People/mode/KRPeopleViewController.h"
#include "People/overlay/KRDefinePeopleView.h"
#include "People/overlay/KRFaceLayers.h"
#include "Browser/views/KRMagnifierController.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "app/MainMenu.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/AppKit/NSToolbar.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/hud/layers/LayerAdditions.h"
#include "People/grid/KRPeopleView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros the headers above do not expect.
#include "tests/platform/AppKit/display/XDisplaySupport.h"

namespace {

namespace fs = std::filesystem;

using display_test::runUntil;
using walk::xdo;
using walk::findView;
using walk::mainQuery;
using walk::shellQuoted;
using walk::xCentre;
using display_test::settle;

// A window point as xdotool's "x y".
std::string xPoint(NSWindow *window, NSPoint inWindow)
{
    const NSPoint p = display_test::xPointOf(window, inWindow);
    return std::to_string(int(std::lround(p.x))) + " " + std::to_string(int(std::lround(p.y)));
}

// The answer of a python3 program (run with the arguments), its standard
// error included.
std::string python(const std::string &program, const std::vector<std::string> &arguments = {})
{
    std::string command = "/usr/bin/python3 -c " + shellQuoted(program);
    for (const std::string &a : arguments)
        command += " " + shellQuoted(a);
    return fixtures::shellOutput(command + " 2>&1");
}


// The lines of the text in order.
std::vector<std::string> sortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// krtool browse on the virtual screen: the window's rows and main area, as
// the program lists them after opening the library anew (and closing it as
// on quit); its standard error follows.
std::string krtoolBrowse(const std::string &root)
{
    return fixtures::shellOutput("env TZ=UTC LC_ALL=C.UTF-8 " KR_KRTOOL " browse " + shellQuoted(root) + " 2>&1");
}

// The rows of a query of the library's face database (face.db, wherever the
// library keeps it), read by python's sqlite3.
std::string faceQuery(const std::string &root, const std::string &sql)
{
    return python("import sqlite3, sys, pathlib\n"
                  "path = next(pathlib.Path(sys.argv[1]).rglob('face.db'))\n"
                  "db = sqlite3.connect('file:%s?mode=ro' % path, uri=True)\n"
                  "for row in db.execute(sys.argv[2]): print('|'.join(str(v) for v in row))\n",
                  {root, sql});
}

// An address book of two cards (vCard 3.0), Ada Lovelace and Alan Turing,
// in the folder the program reads ("AddressBookFolder").
void writeAddressBook(const std::string &folder)
{
    fs::create_directories(folder);
    for (const auto &[file, given, family] : {std::tuple{"ada.vcf", "Ada", "Lovelace"}, std::tuple{"alan.vcf", "Alan", "Turing"}}) {
        std::ofstream card(folder + "/" + file, std::ios::binary);
        card << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << given << "\r\nN:" << family << ";" << given << ";;;\r\nFN:" << given
             << " " << family << "\r\nEND:VCARD\r\n";
    }
    NSUserDefaults::standardUserDefaults()->setObject(NSSTR(folder), "AddressBookFolder"_ns);
}

// The album's photo keys as the database joins them, in their order.
std::string albumPhotoRows(const std::string &root, const std::string &name)
{
    return mainQuery(root, "SELECT j.sqPhotoInfo FROM AlbumsPhotosJoin j JOIN SqAlbum a ON a.primaryKey = j.sqAlbum "
                           "WHERE a.name = '" + name + "' ORDER BY j.photosOrder");
}

// The lines "name:photo keys" of the export file's albums, read by plistlib.
std::string exportedAlbums(const std::string &root)
{
    return python("import plistlib, sys\n"
                  "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                  "for a in d['List of Albums']:\n"
                  "    keys = a['KeyListString'] if 'KeyListString' in a else ','.join(str(k) for k in a.get('KeyList', []))\n"
                  "    print('%s:%s' % (a['AlbumName'], keys))\n",
                  {root + "/AlbumData.xml"});
}

// The face test set's photo of a person (messi5.jpg, made by
// tools/make-face-testset) over the originals of the library's first two
// photos (the thumbnails stay): the face detection finds the face there.
void putFacesIntoPhotos(const std::string &root)
{
    const std::string set = KR_BINARY_DIR "/face-testset";
    ASSERT_EQ(std::system(("'" KR_SOURCE_DIR "/tools/make-face-testset' " + shellQuoted(set)).c_str()), 0);
    int replaced = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name == "IMG_0001.jpg" || name == "IMG_0002.jpg") &&
            entry.path().parent_path().filename() != "Thumbs") {
            fs::copy_file(set + "/images/messi5.jpg", entry.path(), fs::copy_options::overwrite_existing);
            ++replaced;
        }
    }
    ASSERT_EQ(replaced, 2) << "the originals of photos 1 and 2";
}

// The mean luminance of n bands of a screen rectangle (x, y its top left
// corner), from its top band down.
std::vector<double> bandProfile(const walk::Screenshot &shot, NSRect r, int n)
{
    std::vector<double> bands(size_t(n), 0);
    const int w = int(r.size.width), h = int(r.size.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = shot.at(int(r.origin.x) + x, int(r.origin.y) + y);
            bands[size_t(std::min(n - 1, y * n / std::max(h, 1)))] +=
                0.299 * (c >> 16 & 0xff) + 0.587 * (c >> 8 & 0xff) + 0.114 * (c & 0xff);
        }
    for (double &b : bands)
        b /= std::max(1, w * h / n);
    return bands;
}

// Pearson's correlation of two profiles of the same length.
double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const double n = double(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i] / n, mb += b[i] / n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// A view's rectangle as a screen rectangle: its origin the top left corner
// as xdotool counts.
NSRect screenRect(NSView *view, NSRect local)
{
    const NSRect r = view->convertRectToView(local, nullptr);
    const NSPoint topLeft = display_test::xPointOf(view->window(), NSMakePoint(NSMinX(r), NSMaxY(r)));
    return NSMakeRect(topLeft.x, topLeft.y, r.size.width, r.size.height);
}

class ProjectsWalkTest : public walk::SharedFolderWalkTest {
protected:
    ProjectsWalkTest()
        : SharedFolderWalkTest({"xdotool", "import", "python3", "ffprobe", "pdfinfo"}, "KR_WALK_PROJECTS_FOLDER",
                               "kr-walk-projects")
    {
    }

    // The whole screen as the X server shows it, kept in the walk's folder.
    static walk::Screenshot screenshot(const std::string &name) { return walk::Screenshot("projects-" + name); }

    // The editor's page on the screen: the X server's picture of its book
    // view is not one flat colour (an empty main area would be).
    void expectEditorOnScreen(KRBookController *editor, const std::string &name)
    {
        ASSERT_NE(editor, nullptr);
        NSView *page = editor->bookView();
        ASSERT_NE(page, nullptr);
        NSWindow *window = page->window();
        window->display();
        settle(0.3);
        const walk::Screenshot shot = screenshot(name);
        ASSERT_TRUE(shot.valid());
        const NSRect r = page->convertRectToView(page->visibleRect(), nullptr);
        const NSPoint topLeft = display_test::xPointOf(window, NSMakePoint(NSMinX(r), NSMaxY(r)));
        std::set<uint32_t> colours;
        for (int y = 4; y < int(r.size.height) - 4; y += 7)
            for (int x = 4; x < int(r.size.width) - 4; x += 7)
                colours.insert(shot.at(int(topLeft.x) + x, int(topLeft.y) + y));
        EXPECT_GT(colours.size(), 3u) << "the book view draws a page (" << shot.path() << ")";
    }

    // The walk's library open on the display, two photos of "Holiday"
    // chosen in its grid, Command-P and the print sheet's Print (Return):
    // the print project of the two photos in the editor, one page a photo.
    void printProjectOfTwoPhotos(const std::string &root, KRBookController **shown)
    {
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        KRInstallMainMenu();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        mDocument->window()->display();
        settle(0.5);
        Album *holiday = mgr->find("Holiday"_ns);
        ASSERT_NE(holiday, nullptr);
        ASSERT_TRUE(walk::clickAlbumRow(c, holiday, [&] { return c->currentAlbum() == holiday; }));
        settle(0.6);
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        std::vector<uint32_t> cells;
        for (uint32_t i = 0; i < grid->cellCount() && cells.size() < 2; ++i)
            if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && NSContainsRect(grid->visibleRect(), cell->imageRect))
                cells.push_back(i);
        ASSERT_EQ(cells.size(), 2u);
        auto at = [&](uint32_t i) { return xCentre(grid, grid->cellAtIndex(i)->imageRect); };
        ASSERT_TRUE(xdo("mousemove " + at(cells[0]) + " sleep 0.2 click 1 sleep 0.6 keydown ctrl mousemove " + at(cells[1]) +
                            " sleep 0.2 click 1 keyup ctrl",
                        [&] { return display_test::selectedCells(grid) == cells; }));
        settle(0.6);
        auto sheetUp = [&] { return NSApp->keyWindow() && NSApp->keyWindow()->isSheet(); };
        ASSERT_TRUE(xdo("key ctrl+p", sheetUp, 15)) << "Command-P brings the print sheet up";
        settle(1.0);
        screenshot("print-started");
        NSWindow *sheet = NSApp->keyWindow();
        auto editing = [&] {
            auto *editor = kr_cast<KRBookController>(c->currentDisplay());
            return editor && editor->album() == mgr->printerAlbum() && editor->book() && !sheet->isVisible();
        };
        ASSERT_TRUE(xdo("key Return", editing, 20)) << "the print project opens in the editor";
        settle(1.0);
        auto *editor = kr_cast<KRBookController>(c->currentDisplay());
        EXPECT_EQ(editor->pageCount(), 2u) << "one page a photo";
        expectEditorOnScreen(editor, "print-project-page");
        *shown = editor;
    }
};

// Step 5: after krtool detect-faces on the walk's library whose first two
// photos hold the face test set's photo of a person, a click on the Faces
// row shows the people grid with its toolbar, whose items lie side by side
// inside the strip (the Slideshow and Search items do not overlap). In the
// photo browser the first photo's People button opens the naming overlay;
// a click on the face's flag and the typed "Ada" complete to the address
// book's "Ada Lovelace", whom face.db holds, also after quit.
TEST_F(ProjectsWalkTest, Step5_PeopleGridAndAFaceNamedFromTheAddressBook)
{
    const std::string root = sharedFolder() + "/Walk Library";
    // The naming overlay is a window of its own that lets the library
    // window show through: as on a person's desktop, a compositor blends it.
    xdisplay::Compositor compositor;
    ASSERT_EQ(compositor.start(), "");
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ASSERT_NO_FATAL_FAILURE(putFacesIntoPhotos(root));
        const std::string detected = fixtures::shellOutput("env TZ=UTC LC_ALL=C.UTF-8 " KR_KRTOOL " detect-faces " +
                                                           shellQuoted(root) + " 2>&1");
        ASSERT_NE(detected.find("detect-faces: done; 0 photos wait"), std::string::npos) << detected;
        writeAddressBook(mHome + "/contacts");
        EXPECT_EQ(faceQuery(root, "SELECT count(DISTINCT image_key) FROM detected_face WHERE ignore = 0 AND image_key IN (1, 2)"),
                  "2\n")
            << "the face is found in both photos";
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        KRInstallMainMenu();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        NSWindow *window = mDocument->window();
        window->display();
        settle(0.5);
        Album *people = mgr->albumWithKey(kPeopleAlbumKey);
        ASSERT_NE(people, nullptr);
        auto grid = [&] {
            auto *mode = kr_cast<KRPeopleViewController>(c->currentDisplay());
            return mode && mode->currentMain() == 0;
        };
        ASSERT_TRUE(walk::clickAlbumRow(c, people, grid)) << "a click on the Faces row shows the people grid";
        settle(1.0);
        screenshot("people-grid");
        auto *mode = kr_cast<KRPeopleViewController>(c->currentDisplay());
        KRToolbarView *strip = mode->toolbar();
        ASSERT_NE(strip, nullptr);
        std::vector<std::pair<std::string, NSRect>> shown;
        for (const Ref<KRToolbarItem> &item : strip->items())
            if (NSView *view = item->view(); view && !view->isHiddenOrHasHiddenAncestor() && view->superview())
                shown.push_back({item->label() ? item->label()->UTF8String() : "", view->convertRectToView(view->bounds(), strip)});
        ASSERT_GE(shown.size(), 2u);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(NSContainsRect(strip->bounds(), shown[i].second))
                << shown[i].first << " " << NSStringFromRect(shown[i].second)->UTF8String();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(NSIntersectsRect(shown[i].second, shown[j].second))
                    << shown[i].first << " " << NSStringFromRect(shown[i].second)->UTF8String() << " and " << shown[j].first
                    << " " << NSStringFromRect(shown[j].second)->UTF8String();
        }

        // The first photo in the photo browser, its People button: the
        // naming overlay over it; the face's flag clicked, "Ada" typed, the
        // address book's "Ada Lovelace" taken from the completion menu.
        Album *library = mgr->archiveAlbum();
        ASSERT_TRUE(walk::clickAlbumRow(c, library, [&] { return c->currentAlbum() == library && c->currentDisplayIsOrganizeView(); }));
        settle(0.8);
        PhotoViewer *photos = c->photoDisplay()->photoViewer();
        const uint32_t first = photos->indexWithImageRecKey(1);
        ASSERT_NE(first, kNoCell);
        photos->scrollRectToVisible(photos->cellAtIndex(first)->frameRect);
        settle(0.3);
        ASSERT_TRUE(xdo("mousemove " + xCentre(photos, photos->cellAtIndex(first)->imageRect) + " sleep 0.2 click 1",
                        [&] { return display_test::selectedCells(photos) == std::vector<uint32_t>{first}; }));
        settle(0.6);
        NSView *peopleButton = nullptr;
        for (const Ref<KRToolbarItem> &item : c->photoDisplay()->toolbar()->items())
            if (item->action() == SEL("startPeopleMode:") && item->view())
                peopleButton = item->view();
        ASSERT_NE(peopleButton, nullptr) << "the photo browser's People button";
        KRMagnifierController *magnifier = KRMagnifierController::magnifier();
        auto overlay = [&] { return magnifier->inPeopleMode() ? dynamic_cast<KRDefinePeopleView *>(magnifier->peopleView()) : nullptr; };
        ASSERT_TRUE(xdo("mousemove " + xCentre(peopleButton, peopleButton->bounds()) + " sleep 0.2 click 1",
                        [&] { return overlay() && overlay()->faceList() && overlay()->faceList()->count() > 0; }, 20))
            << "the People button opens the naming overlay with the photo's face";
        settle(1.0);
        const walk::Screenshot magnified = screenshot("people-naming");
        KRDefinePeopleView *naming = overlay();
        {
            // The magnified photo under the overlay: the face test set's
            // photo of many colours, not one flat backdrop.
            const NSRect r = naming->convertRectToView(naming->photoRect(), nullptr);
            const NSPoint topLeft = display_test::xPointOf(naming->window(), NSMakePoint(NSMinX(r), NSMaxY(r)));
            std::set<uint32_t> colours;
            for (int y = 4; y < int(r.size.height) - 4; y += 9)
                for (int x = 4; x < int(r.size.width) - 4; x += 9)
                    colours.insert(magnified.at(int(topLeft.x) + x, int(topLeft.y) + y));
            EXPECT_GT(colours.size(), 50u) << "the photo is drawn under the overlay (" << magnified.path() << ")";
        }
        auto *face = kr_cast<KRPersonToolTipContent>(naming->faceList()->objectAtIndex(0).get());
        ASSERT_NE(face, nullptr);
        KRFaceFlagLayer *flag = naming->flagLayerForFaceIndex(face->faceIndex());
        ASSERT_NE(flag, nullptr);
        const CGRect fb = flag->bounds();
        const CGPoint centre = flag->convertPointToLayer(CGPointMake(CGRectGetMidX(fb), CGRectGetMidY(fb)), naming->baseLayer());
        const std::string at = xPoint(naming->window(), naming->convertPointToView(NSMakePoint(centre.x, centre.y), nullptr));
        const int key = face->faceIndex();
        // The face as the magnified photo shows it, for the people grid's tile.
        const CGRect unit = face->faceRect();
        const NSRect pr = naming->photoRect();
        const std::vector<double> faceBands = bandProfile(
            magnified, screenRect(naming, NSMakeRect(pr.origin.x + unit.origin.x * pr.size.width,
                                                     pr.origin.y + unit.origin.y * pr.size.height,
                                                     unit.size.width * pr.size.width, unit.size.height * pr.size.height)),
            8);
        xdo("mousemove " + at + " sleep 0.2 click 1 sleep 0.8; xdotool type --delay 60 Ada; sleep 1.2; xdotool key Down "
            "sleep 0.3 key Return",
            [&] { return face->faceName() && face->faceName()->isEqualToString("Ada Lovelace"_ns); }, 20);
        settle(0.5);
        const walk::Screenshot named = screenshot("people-named");
        EXPECT_TRUE(face->faceName() && face->faceName()->isEqualToString("Ada Lovelace"_ns))
            << "the face takes the address book's name";
        {
            // The flag "Ada Lovelace is now in Faces" starts over the Faces
            // row and lies whole in the overlay, its left end drawn on screen.
            Ref<CALayer> banner = sublayerNamed(*naming->baseLayer(), "newPerson"_ns);
            ASSERT_NE(banner, nullptr) << "the new-person flag is shown";
            const CGRect bf = banner->frame();
            EXPECT_TRUE(CGRectContainsRect(naming->baseLayer()->bounds(), bf))
                << NSStringFromRect(NSRectFromCGRect(bf))->UTF8String() << " in "
                << NSStringFromRect(naming->bounds())->UTF8String();
            const NSPoint left = display_test::xPointOf(
                naming->window(), naming->convertPointToView(NSMakePoint(CGRectGetMinX(bf) + 3, CGRectGetMidY(bf)), nullptr));
            const uint32_t colour = named.at(int(left.x), int(left.y));
            EXPECT_TRUE((colour >> 16 & 0xff) > 150 && (colour >> 8 & 0xff) < 110 && (colour & 0xff) < 110)
                << "the flag's art at its left end, not the source list: " << std::hex << colour << " (" << named.path()
                << ")";
        }
        EXPECT_EQ(faceQuery(root, "SELECT n.name FROM detected_face d JOIN face_name n ON n.face_key = d.face_key "
                                  "WHERE d.image_key = 1 AND d.face_index = " + std::to_string(key)),
                  "Ada Lovelace\n");

        // A click on the Faces row leaves the overlay for the people grid,
        // which shows the named person's tile: its name read from the grid's
        // cells and drawn on the screen under it.
        auto adaTile = [&]() -> int32_t {
            auto *m = kr_cast<KRPeopleViewController>(c->currentDisplay());
            KRPeopleView *g = m && m->currentMain() == 0 ? m->peopleMainView() : nullptr;
            for (int32_t i = 0; g && i < g->cellCount(); ++i) {
                Ref<NSString> shown = g->metaStringForCell(g->cellAtIndex(i), 1, false, false, false, nullptr);
                if (shown && shown->isEqualToString("Ada Lovelace"_ns))
                    return i;
            }
            return -1;
        };
        ASSERT_TRUE(walk::clickAlbumRow(c, people, [&] { return !magnifier->isActive() && adaTile() >= 0; }))
            << "the people grid shows a tile named \"Ada Lovelace\"";
        settle(1.0);
        KRPeopleView *peopleGrid = kr_cast<KRPeopleViewController>(c->currentDisplay())->peopleMainView();
        peopleGrid->window()->display();
        settle(0.3);
        const walk::Screenshot grid2 = screenshot("people-grid-named");
        const int32_t tile = adaTile();
        ASSERT_GE(tile, 0);
        const NSRect cellRect = peopleGrid->cellRectForIndex(tile);
        const NSRect nameRect = peopleGrid->metaRectForCell(peopleGrid->cellAtIndex(tile), tile, cellRect, 1);
        EXPECT_TRUE(NSContainsRect(peopleGrid->visibleRect(), nameRect)) << "the tile's name is in view";
        const NSRect onWindow = peopleGrid->convertRectToView(nameRect, nullptr);
        const NSPoint nameTopLeft =
            display_test::xPointOf(peopleGrid->window(), NSMakePoint(NSMinX(onWindow), NSMaxY(onWindow)));
        std::set<uint32_t> inName;
        std::map<uint32_t, int> counts;
        for (int y = 0; y < int(onWindow.size.height); ++y)
            for (int x = 0; x < int(onWindow.size.width); ++x) {
                inName.insert(grid2.at(int(nameTopLeft.x) + x, int(nameTopLeft.y) + y));
                ++counts[grid2.at(int(nameTopLeft.x) + x, int(nameTopLeft.y) + y)];
            }
        EXPECT_GT(inName.size(), 2u) << "the name is drawn under the tile (" << grid2.path() << ")";
        // Behind the name lies the frame's foot: a light colour, neither the
        // photo nor the cork board.
        const uint32_t behind =
            std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
        EXPECT_TRUE((behind >> 16 & 0xff) > 200 && (behind >> 8 & 0xff) > 200 && (behind & 0xff) > 200)
            << "the name is written on the tile's frame: " << std::hex << behind << " (" << grid2.path() << ")";
        // Above the name the tile shows the person's face, the photo's many
        // colours inside the tile's frame.
        const NSRect picture = peopleGrid->convertRectToView(peopleGrid->photoRectFromCellRect(cellRect), nullptr);
        const NSPoint pictureTopLeft =
            display_test::xPointOf(peopleGrid->window(), NSMakePoint(NSMinX(picture), NSMaxY(picture)));
        std::set<uint32_t> inPicture;
        for (int y = 2; y < int(picture.size.height) - 2; y += 3)
            for (int x = 2; x < int(picture.size.width) - 2; x += 3)
                inPicture.insert(grid2.at(int(pictureTopLeft.x) + x, int(pictureTopLeft.y) + y));
        EXPECT_GT(inPicture.size(), 50u) << "the tile shows the face (" << grid2.path() << ")";
        // The face stands upright in the tile: the light and dark bands of
        // its middle (the padded face less its padding) follow the
        // magnified photo's from top to bottom, not the other way round.
        const NSRect tileRect = screenRect(peopleGrid, peopleGrid->photoRectFromCellRect(cellRect));
        const NSRect middle = NSMakeRect(tileRect.origin.x + tileRect.size.width * 0.2,
                                         tileRect.origin.y + tileRect.size.height * 0.125, tileRect.size.width * 0.6,
                                         tileRect.size.height * 0.75);
        const std::vector<double> tileBands = bandProfile(grid2, middle, 8);
        const std::vector<double> upsideDown(faceBands.rbegin(), faceBands.rend());
        EXPECT_GT(correlation(tileBands, faceBands), 0.5) << grid2.path();
        EXPECT_GT(correlation(tileBands, faceBands), correlation(tileBands, upsideDown)) << grid2.path();
    });
    ASSERT_FALSE(HasFailure());
    // Quit and open again: the person is still in the face store.
    const std::string browse = krtoolBrowse(root);
    EXPECT_NE(browse.find("browse: " + root + " closed"), std::string::npos) << browse;
    EXPECT_EQ(faceQuery(root, "SELECT DISTINCT n.name FROM detected_face d JOIN face_name n ON n.face_key = d.face_key "
                              "WHERE d.image_key = 1"),
              "Ada Lovelace\n");
}

// Step 6: the bottom bar's new-album button opens the new-album sheet, the
// typed name and Return make the album; three photos dragged from the grid
// onto its row join it; a double click on the row and a typed name rename
// it, Command-Z and Shift-Command-Z undo and redo the name. The database
// holds the album and its three photos (python's sqlite3), and after the
// library closed as on quit (krtool browse) so does the album export file
// (plistlib) and krtool browse lists the album again.
TEST_F(ProjectsWalkTest, Step6_NewAlbumFromTheSheetTakesDraggedPhotosAndIsRenamedWithUndo)
{
    const std::string root = sharedFolder() + "/Walk Library";
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnDisplay(root);
        ASSERT_NE(c, nullptr);
        KRInstallMainMenu();  // as the program does: its Edit menu undoes
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        NSWindow *window = mDocument->window();
        window->display();
        settle(0.5);

        // The sheet, by the bottom bar's button; the name typed; Return.
        NSButton *add = walk::visibleButtonWithAction(window->contentView(), "addAlbum:");
        ASSERT_NE(add, nullptr) << "the bottom bar's new-album button";
        ASSERT_TRUE(xdo("mousemove " + xCentre(add, add->bounds()) + " sleep 0.2 click 1",
                        [&] { return window->attachedSheet() != nullptr; }))
            << "the button opens the new-album sheet";
        settle(0.6);
        screenshot("new-album-sheet");
        auto made = [&] { return mgr->find("Walk Trip"_ns); };
        NSWindow *sheet = window->attachedSheet();
        auto *field = kr_cast<NSTextField>(findView(sheet->contentView(), [](NSView *v) {
            auto *f = kr_cast<NSTextField>(v);
            return f && f->isEditable() && !v->isHiddenOrHasHiddenAncestor();
        }));
        ASSERT_NE(field, nullptr) << "the sheet's name field";
        ASSERT_TRUE(xdo("mousemove " + xCentre(field, field->bounds()) + " sleep 0.2 click 1 sleep 0.3 key ctrl+a; "
                        "xdotool type --delay 40 \"Walk Trip\"; sleep 0.2; xdotool key Return",
                        [&] { return made() != nullptr && !window->attachedSheet(); }))
            << "the typed name and Return (the sheet's default button) make the album";
        Album *album = made();
        settle(0.5);

        // Three photos of the library chosen in the grid and dragged onto the row.
        Album *library = mgr->archiveAlbum();
        ASSERT_TRUE(walk::clickAlbumRow(c, library, [&] { return c->currentAlbum() == library; }));
        PhotoViewer *grid = c->photoDisplay()->photoViewer();
        settle(0.6);
        std::vector<uint32_t> cells;
        std::vector<Key> chosen;
        for (uint32_t i = 0; i < grid->cellCount() && cells.size() < 3; ++i)
            if (const ViewStruct *cell = grid->cellAtIndex(i); cell->photo && NSContainsRect(grid->visibleRect(), cell->imageRect)) {
                cells.push_back(i);
                chosen.push_back(cell->photo->key());
            }
        ASSERT_EQ(cells.size(), 3u);
        auto at = [&](uint32_t i) { return xCentre(grid, grid->cellAtIndex(i)->imageRect); };
        ASSERT_TRUE(xdo("mousemove " + at(cells[0]) + " sleep 0.2 click 1 sleep 0.6 keydown ctrl mousemove " + at(cells[1]) +
                            " sleep 0.2 click 1 sleep 0.6 mousemove " + at(cells[2]) + " sleep 0.2 click 1 keyup ctrl",
                        [&] { return display_test::selectedCells(grid) == cells; }))
            << "a click and two Command-clicks choose three photos";
        settle(0.6);
        NSOutlineView *list = c->albumView();
        const NSInteger row = list->rowForItem(id(album));
        ASSERT_GE(row, 0);
        const std::string target = xCentre(list, list->rectOfRow(row));
        const NSRect from = grid->convertRectToView(grid->cellAtIndex(cells[0])->imageRect, nullptr);
        ASSERT_TRUE(xdo("mousemove " + at(cells[0]) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                            xPoint(window, NSMakePoint(NSMidX(from) + 30, NSMidY(from))) + " sleep 0.3 mousemove " + target +
                            " sleep 0.4 mousemove_relative 2 0 sleep 0.4 mouseup 1",
                        [&] { return album->count() == 3; }))
            << "the three photos dropped on the album's row join it";
        settle(0.5);

        // Renamed by a double click on the row and the typed name; undo, redo.
        ASSERT_TRUE(xdo("mousemove " + target + " sleep 0.2 click --repeat 2 --delay 80 1 sleep 0.5 key ctrl+a; "
                        "xdotool type --delay 40 \"Walk Renamed\"; sleep 0.2; xdotool key Return",
                        [&] { return album->name() && album->name()->isEqualToString("Walk Renamed"_ns); }))
            << "the typed name renames the album";
        settle(0.5);
        screenshot("new-album-renamed");
        auto named = [&](const char *name) { return [album, name] { return album->name() && album->name()->isEqualToString(NSSTR(name)); }; };
        EXPECT_TRUE(xdo("key ctrl+z", named("Walk Trip"))) << "Command-Z undoes the name";
        settle(0.3);
        EXPECT_TRUE(xdo("key shift+ctrl+z", named("Walk Renamed"))) << "Shift-Command-Z redoes it";
        settle(0.3);

        std::string keys;
        for (Key k : chosen)
            keys += std::to_string(k) + "\n";
        EXPECT_EQ(mainQuery(root, "SELECT count(*) FROM SqAlbum WHERE name = 'Walk Renamed'"), "1\n");
        EXPECT_EQ(mainQuery(root, "SELECT count(*) FROM SqAlbum WHERE name = 'Walk Trip'"), "0\n");
        std::string rows = albumPhotoRows(root, "Walk Renamed");
        EXPECT_EQ(sortedLines(rows), sortedLines(keys)) << rows;
    });
    ASSERT_FALSE(HasFailure());
    // Quit and open again: the album is listed, and the export file has it.
    const std::string browse = krtoolBrowse(root);
    EXPECT_NE(browse.find("row:   Walk Renamed"), std::string::npos) << browse;
    const std::string exported = exportedAlbums(root);
    EXPECT_NE(exported.find("Walk Renamed:"), std::string::npos) << exported;
}

// Step 7: the new-album sheet's Book kind makes a book of the chosen album
// "Holiday" on the theme picked in the sheet, and the window shows it in the
// print project editor with its pages; the book's row chosen again opens the
// editor again (not the photo grid). After the library closed as on quit,
// the book's stored project (SqBookAlbumOffline) is read back by python.
TEST_F(ProjectsWalkTest, Step7_BookFromTheSheetOpensInTheEditor)
{
    const std::string root = sharedFolder() + "/Walk Library";
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        ASSERT_NO_FATAL_FAILURE(walk::makeUpgradedLibrary(root));
        ArchiveController *c = openOnHoliday(root);
        ASSERT_NE(c, nullptr);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        NSWindow *window = mDocument->window();
        Album *holiday = c->currentAlbum();

        ASSERT_TRUE(walk::newAlbumSheetOfKind(window, "Book"));
        settle(1.0);
        screenshot("book-sheet");
        auto book = [&] { return dynamic_cast<BookAlbum *>(mgr->find("Holiday Book"_ns)); };
        auto editing = [&] {
            auto *editor = kr_cast<KRBookController>(c->currentDisplay());
            return editor && book() && editor->album() == book() && editor->book() && editor->pageCount() > 0;
        };
        ASSERT_TRUE(xdo("key Return", editing, 30)) << "OK makes the book and the editor shows its pages";
        settle(1.5);
        auto *editor = kr_cast<KRBookController>(c->currentDisplay());
        expectEditorOnScreen(editor, "book-editor");

        // Another album, then the book's row again: the editor, not the grid.
        ASSERT_TRUE(walk::clickAlbumRow(c, holiday, [&] { return c->currentAlbum() == holiday && c->currentDisplayIsOrganizeView(); }));
        settle(0.8);
        ASSERT_TRUE(walk::clickAlbumRow(c, book(), [&] { return c->currentAlbum() == book(); }));
        EXPECT_TRUE(runUntil(editing, 15)) << "the book's row opens the print project editor";
        settle(1.0);
        expectEditorOnScreen(kr_cast<KRBookController>(c->currentDisplay()), "book-editor-again");
        EXPECT_EQ(mainQuery(root, "SELECT count(*) FROM SqAlbum WHERE name = 'Holiday Book' AND albumGroup = 16384"), "1\n");
    });
    ASSERT_FALSE(HasFailure());
    // Quit and open again: the book is listed with its stored project.
    const std::string browse = krtoolBrowse(root);
    EXPECT_NE(browse.find("row:   Holiday Book"), std::string::npos) << browse;
    // The project is an archive of its own (no plist): its bytes name the
    // theme chosen in the sheet (the hardcover picture book) and its pages.
    EXPECT_EQ(mainQuery(root, "SELECT instr(o.bookData, CAST('PictureBook-Hardcover' AS BLOB)) > 0, "
                              "instr(o.bookData, CAST('Pages' AS BLOB)) > 0 "
                              "FROM aux.SqBookAlbumOffline o JOIN SqAlbum a ON a.primaryKey = o.primaryKey "
                              "WHERE a.name = 'Holiday Book'"),
              "1|1\n");
}

// Step 8 (printing), its first part: Print (Command-P, the File menu's) in
// the library window on two photos chosen in an album's grid starts the
// window's print command, whose sheet comes up and takes the keyboard; its
// Print (Return) makes the library's print project of the two photos, one
// page a photo, and the window shows it in the print project editor.
TEST_F(ProjectsWalkTest, Step8_CommandPMakesThePrintProjectOfTheChosenPhotos)
{
    const std::string root = sharedFolder() + "/Walk Library";
    app_test::expectInChildProcess([&] {
        ChildEnd closed{this, nullptr};
        KRBookController *editor = nullptr;
        ASSERT_NO_FATAL_FAILURE(printProjectOfTwoPhotos(root, &editor));
    });
}

}  // namespace
