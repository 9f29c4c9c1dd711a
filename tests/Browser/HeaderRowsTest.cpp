// Header rows and status drawing of the grid over a converted sample library
// (12 photos, events "Roll 1" (key 13) and "Roll 2" (key 14)): the event
// header's separator, key photo square and title rect, the split-point
// dots, the top-to-bottom gradient, and the damaged-thumbnail marker read
// and deleted at the first drawing with its alert answered on the screen.
#include "tests/fixtures/ResourcesWithoutArt.h"
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "images/ThumbnailManager.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

using namespace pvtest;

namespace {

class FirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

using Canvas = pvtest::FlippedCanvas<800, 200>;

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }
void expectGrey(uint32_t rgb, int grey, int tolerance = 1) {
    for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(rgb, shift), grey, tolerance) << std::hex << rgb;
}

// The visible button with the title, in any window.
NSButton *findButton(const char *title) {
    std::function<NSButton *(NSView *)> search = [&](NSView *v) -> NSButton * {
        if (auto *b = kr_cast<NSButton>(v); b && !v->isHiddenOrHasHiddenAncestor() &&
                                            b->title()->isEqualToString(NSString::stringWithUTF8String(title)))
            return b;
        for (auto &sub : v->subviewList())
            if (NSButton *found = search(sub.get())) return found;
        return nullptr;
    };
    Ref<NSArray> windows = NSApp->windows();
    for (const id &w : *windows) {
        auto *window = kr_cast<NSWindow>(w.get());
        if (window && window->isVisible())
            if (NSButton *b = search(window->frameView())) return b;
    }
    return nullptr;
}

class HeaderRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pinEnvironment();
        ASSERT_TRUE(session.begin("headerrows", NSMakeSize(1000, 600)));
        KRInstallImageServices();
        DBSetAlertBackend(&alerts);
        AlbumMgr::installStoreFactories();
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "headerlib", root));
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        ASSERT_TRUE(oldlib::writeImages(root, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root), true));
        db = doc->db();
        ASSERT_TRUE(db);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, 500001, false);
        album->addWithArray(db->allKeys()->keys());
        db->endTransaction();
    }
    void TearDown() override {
        album = nullptr;
        if (doc) doc->close();
        doc = nullptr;
        DBSetAlertBackend(nullptr);
        KRImageServices::setShared(nullptr);
        session.finish(nullptr);
        kr::fs::removeItem(root);
    }
    std::string marker() const { return root + "/AskThumbRebuild"; }
    // A grid over the library with a background of the given grey.
    void prepare(GridInScroll &g, float grey) {
        PhotoViewer *grid = g.grid.get();
        grid->loadPreferences(nullptr);
        grid->mgCurrentDB = db;
        grid->mCurrentAlbum = album;
        grid->msBackgroundColor = NSColor::colorWithCalibratedWhite(grey, 1);
    }
    // The first event's header row drawn into the canvas, 50 points high at y.
    static void drawFirstEventHeader(PhotoViewer *grid, Canvas &canvas, CGFloat y) {
        grid->msGContext = canvas.ctx;
        KRDrawEventHeaderRow(NSMakeRect(0, y, Canvas::W, 50), false, &grid->msPhotos[0], false, grid);
        grid->msGContext = nullptr;
    }

    fixtures::VirtualScreenSession session;
    FirstButton alerts;
    std::string root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    Ref<Album> album;
};

}  // namespace

TEST_F(HeaderRowsTest, EventHeaderSeparatorLinesByBackground) {
    struct Case {
        const char *name;
        float background;
        int first, second;  // the two separator lines, 0..255
    } cases[] = {{"light", 0.9f, 140, 204}, {"dark", 0.2f, 115, 51}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridInScroll g(Canvas::W, 600);
        prepare(g, c.background);
        g.photoCells({1.0f});  // a cell before the header: the header is not the first
        g.header(kViewStructRoll, 13);
        PhotoViewer *grid = g.grid.get();
        Canvas canvas;
        grid->msGContext = canvas.ctx;
        const NSRect row = NSMakeRect(0, 100, Canvas::W, 50);
        KRDrawEventHeaderRow(row, false, &grid->msPhotos[1], false, grid);
        grid->msGContext = nullptr;
        expectGrey(canvas.at(400, 100), c.first);
        expectGrey(canvas.at(400, 101), c.second);
        EXPECT_EQ(canvas.at(400, 98), 0u) << "nothing above the row";
        // The title's rectangle starts 56 points right of the row (no triangle art width here).
        const NSRect caption = grid->msPhotos[1].captionRect;
        EXPECT_EQ(caption.origin.x, 56 + grid->msDiclosureWidth);
        EXPECT_EQ(caption.origin.y, 106);
        EXPECT_GT(caption.size.width, 0);
        EXPECT_TRUE(NSEqualRects(grid->msPhotos[1].keywordRect, NSZeroRect));
    }
}

TEST_F(HeaderRowsTest, FirstCellHasNoSeparatorAndAMissingEventDrawsNothing) {
    GridInScroll g(Canvas::W, 600);
    prepare(g, 0.9f);
    g.header(kViewStructRoll, 13);
    g.header(kViewStructRoll, 9999);  // no such event
    PhotoViewer *grid = g.grid.get();
    grid->msPhotos[1].captionRect = NSMakeRect(1, 2, 3, 4);
    Canvas canvas;
    grid->msGContext = canvas.ctx;
    KRDrawEventHeaderRow(NSMakeRect(0, 0, Canvas::W, 50), false, &grid->msPhotos[0], false, grid);
    EXPECT_EQ(canvas.at(400, 0), 0u);
    EXPECT_EQ(canvas.at(400, 1), 0u);
    KRDrawEventHeaderRow(NSMakeRect(0, 100, Canvas::W, 50), false, &grid->msPhotos[1], false, grid);
    grid->msGContext = nullptr;
    for (int y = 100; y < 150; ++y)
        for (int x = 0; x < Canvas::W; x += 7) ASSERT_EQ(canvas.at(x, y), 0u) << x << ", " << y;
    EXPECT_TRUE(NSEqualRects(grid->msPhotos[1].captionRect, NSMakeRect(1, 2, 3, 4)));
}

TEST_F(HeaderRowsTest, KeyPhotoFillsTheSquareFromItsThumbnailFile) {
    // Resources without the key photo's frame art, which the program's carry
    // (it is drawn around the square, over the pixels read beside it).
    fixtures::ResourcesWithoutArt noArt;
    ASSERT_TRUE(noArt.made());
    // Named images are read once and kept: the frame art an earlier drawing
    // read leaves the cache, to be looked up again (here in the empty folder,
    // afterwards in the program's).
    for (const char *name : {"event-headerInlineKeyframe", "event-headerInlineKeyframe-selected"})
        if (Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(name))) art->setName(nullptr);
    GridInScroll g(Canvas::W, 600);
    prepare(g, 0.9f);
    g.header(kViewStructRoll, 13);
    PhotoViewer *grid = g.grid.get();
    Canvas canvas;
    drawFirstEventHeader(grid, canvas, 40);
    // The square is (12, 54, 32, 32). The sample's thumbnails are flat
    // (shade, 90, 200) JPEGs: green and blue show through the JPEG's rounding.
    for (auto [x, y] : {std::pair{28, 70}, {14, 56}, {42, 84}}) {
        const uint32_t px = canvas.at(x, y);
        EXPECT_NEAR(channel(px, 8), 90, 4) << x << ", " << y;
        EXPECT_NEAR(channel(px, 0), 200, 4) << x << ", " << y;
    }
    EXPECT_EQ(canvas.at(10, 70), 0u) << "left of the square";
    EXPECT_EQ(canvas.at(28, 88), 0u) << "below the square";
}

// The key photo drawn again after its thumbnail changed shows the new
// thumbnail, not the rendering the earlier drawing made.
TEST_F(HeaderRowsTest, KeyPhotoFollowsItsCachedThumbnailWhenItChanges) {
    GridInScroll g(Canvas::W, 600);
    prepare(g, 0.9f);
    g.header(kViewStructRoll, 13);
    PhotoViewer *grid = g.grid.get();
    ThumbnailManager *manager = db->thumbnailManager();
    ASSERT_TRUE(manager && manager->hasCaches());
    db->beginTransaction();
    KRPhotoInfo *key = KREventShownKeyPhoto(db->rollForKey(13));
    db->endTransaction();
    ASSERT_TRUE(key);
    const std::string file = key->thumbnailPath(0, false)->UTF8String();
    struct Case {
        uint8_t b, g, r;  // the thumbnail's one colour
    };
    for (const Case &c : {Case{20, 30, 220}, Case{30, 210, 20}, Case{200, 40, 40}}) {
        std::vector<uint8_t> px(size_t(360) * 240 * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = c.b, px[i + 1] = c.g, px[i + 2] = c.r, px[i + 3] = 255;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(KREncodeJPEG({px.data(), 360, 240, 360 * 4}, 90, {}, jpeg));
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
        manager->generateThumbnailsForPhoto2(key, false);
        Canvas canvas;
        drawFirstEventHeader(grid, canvas, 40);
        const uint32_t mid = canvas.at(28, 70);  // the square (12, 54, 32, 32)
        EXPECT_NEAR(channel(mid, 16), c.r, 6) << std::hex << mid;
        EXPECT_NEAR(channel(mid, 8), c.g, 6) << std::hex << mid;
        EXPECT_NEAR(channel(mid, 0), c.b, 6) << std::hex << mid;
    }
}

TEST_F(HeaderRowsTest, SplitPointDotsInAColumn) {
    GridInScroll g(Canvas::W, 600);
    prepare(g, 0.9f);  // green above 0.5: dark dots of grey 0.25
    PhotoViewer *grid = g.grid.get();
    Canvas canvas;
    grid->msGContext = canvas.ctx;
    // Height 50: n = 38, three dots, the first at 20 + (38 mod 18) / 2 = 21,
    // then 39 and 57, each 12 high.
    grid->_drawSplitPointIndicator(NSMakeRect(10, 20, 8, 50));
    grid->msGContext = nullptr;
    for (int y : {27, 45, 63}) expectGrey(canvas.at(14, y), 64);
    for (int y : {20, 35, 53, 70}) EXPECT_EQ(canvas.at(14, y), 0u) << y;
    EXPECT_EQ(canvas.at(20, 27), 0u);
}

TEST_F(HeaderRowsTest, GradientRunsFromTheTopToTheBottom) {
    GridInScroll g(Canvas::W, 600);
    PhotoViewer *grid = g.grid.get();
    Canvas canvas;
    grid->drawGradient(NSMakeRect(100, 0, 20, 100), NSColor::colorWithCalibratedRed(1, 0, 0, 1).get(),
                       NSColor::colorWithCalibratedRed(0, 0, 1, 1).get(), canvas.ctx);
    const uint32_t top = canvas.at(110, 0), middle = canvas.at(110, 50), bottom = canvas.at(110, 99);
    EXPECT_NEAR(channel(top, 16), 255, 4);
    EXPECT_NEAR(channel(top, 0), 0, 4);
    EXPECT_NEAR(channel(bottom, 16), 0, 4);
    EXPECT_NEAR(channel(bottom, 0), 255, 4);
    EXPECT_NEAR(channel(middle, 16), 127, 5);
    EXPECT_NEAR(channel(middle, 0), 127, 5);
    EXPECT_EQ(canvas.at(99, 50), 0u) << "clipped to the rectangle";
    EXPECT_EQ(canvas.at(110, 100), 0u);
}

TEST_F(HeaderRowsTest, MarkerIsReadDeletedAndTheAlertShownOnce) {
    GridInScroll g(600, 400);
    g.grid->mgCurrentDB = db;
    { std::ofstream(marker()) << "x"; }
    // The alert offers the rebuild beside its default button; OK is chosen.
    session.screen->script([] { return findButton("Rebuild Now") != nullptr; }, "the rebuild button");
    session.screen->scriptClick([] { return findButton("OK"); }, "OK");
    g.grid->missingThumbnailWarning();
    EXPECT_TRUE(session.screen->scriptFinished()) << session.screen->scriptFailure();
    EXPECT_TRUE(session.screen->scriptFailure().empty()) << session.screen->scriptFailure();
    EXPECT_EQ(g.grid->mNeedMissingThumbnailWarning, 1);
    EXPECT_TRUE(g.grid->mHaveDoneMissingThumbnailWarning);
    struct stat st;
    EXPECT_NE(lstat(marker().c_str(), &st), 0);
    // Once shown it is not shown again, and a new marker is not read.
    { std::ofstream(marker()) << "x"; }
    g.grid->missingThumbnailWarning();
    EXPECT_EQ(lstat(marker().c_str(), &st), 0);
    EXPECT_EQ(NSApp->modalWindow(), nullptr);
}

TEST_F(HeaderRowsTest, MarkerThatIsALinkGoesItselfNeverItsTarget) {
    const std::string outside = root + "-outside";
    { std::ofstream(outside) << "keep"; }
    ASSERT_EQ(symlink(outside.c_str(), marker().c_str()), 0);
    GridInScroll g(600, 400);
    g.grid->mgCurrentDB = db;
    session.screen->scriptClick([] { return findButton("OK"); }, "OK");
    g.grid->missingThumbnailWarning();
    EXPECT_TRUE(session.screen->scriptFinished()) << session.screen->scriptFailure();
    struct stat st;
    EXPECT_NE(lstat(marker().c_str(), &st), 0);
    EXPECT_EQ(stat(outside.c_str(), &st), 0);
    std::ifstream in(outside);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    unlink(outside.c_str());
}

// The header's title: an event that keeps its generated default name ("Roll"
// and its roll ID, as the old libraries store it, or none) is "Untitled
// Event"; "Roll" with another number is a name of the user's, shown as it is.
TEST_F(HeaderRowsTest, AnEventOfItsDefaultRollNameIsTitledUntitledAndAnotherRollNameShowsItself) {
    const auto widthOf = [](const char *text) {
        Ref<NSFont> font = NSFont::fontWithName("Helvetica Neue Bold"_ns, 17);
        if (!font) font = NSFont::boldSystemFontOfSize(17);
        auto attrs = NSMutableDictionary::dictionary();
        attrs->setObject(font, NSFontAttributeName);
        return NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(text), attrs)->size().width;
    };
    struct Case {
        const char *stored;  // nullptr: as the upgrade left it ("Roll 1", roll ID 1)
        const char *title;
    } cases[] = {{nullptr, "Untitled Event"}, {"Roll 5", "Roll 5"}, {"", "Untitled Event"}, {"Roll 1", "Untitled Event"}};
    KRRoll *roll = db->rollForKey(13);
    ASSERT_TRUE(roll);
    ASSERT_EQ(roll->rollID(), 1u);
    ASSERT_EQ(std::string(roll->name(true, false)->UTF8String()), "Roll 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "as upgraded");
        if (c.stored) {
            db->beginWriteTransaction();
            roll->setName(NSString::stringWithUTF8String(c.stored));
            db->endTransaction();
        }
        GridInScroll g(Canvas::W, 600);
        prepare(g, 0.9f);
        g.header(kViewStructRoll, 13);
        PhotoViewer *grid = g.grid.get();
        Canvas canvas;
        drawFirstEventHeader(grid, canvas, 0);
        EXPECT_NEAR(grid->msPhotos[0].captionRect.size.width, widthOf(c.title), 0.5) << c.title;
        EXPECT_GT(std::abs(widthOf("Untitled Event") - widthOf("Roll 5")), 5) << "the titles tell apart";
    }
}
