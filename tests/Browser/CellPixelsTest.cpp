// Photo cells drawn by the grid's drawing pass over a converted sample
// library, compared pixel by pixel with a rendering made independently by
// cell_pixels_reference.py (cairo and djpeg): the thumbnail, its frame and
// the selection ring, 3 points wide at 100 points and 4 at 101. The shadow
// of an unselected cell is the shadow cache's edge tiles laid along it.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"

#include "tests/fixtures/VirtualScreenSession.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "images/ImageServices.h"
#include "images/ThumbCacheStats.h"
#include "images/ThumbnailManager.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace pvtest;

namespace {

class FirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

using Canvas = pvtest::FlippedCanvas<600, 200>;

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }

class CellPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pinEnvironment();
        ASSERT_TRUE(session.begin("cellpixels", NSMakeSize(1000, 600)));
        KRInstallImageServices();  // the program's decoders, as the program installs them
        DBSetAlertBackend(&alerts);
        AlbumMgr::installStoreFactories();
        ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "pixlib", root));
        oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
        ASSERT_TRUE(oldlib::writeImages(root, lib));
        ASSERT_TRUE(oldlib::writeGeneration3(root, lib));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root), true));
        db = doc->db();
        ASSERT_TRUE(db);
        db->beginTransaction();
        std::vector<Key> keys = db->allKeys()->keys();
        std::sort(keys.begin(), keys.end());
        for (Key k : keys)
            if (KRPhotoInfo *p = db->photoForKey(k)) photos.push_back(p);
        db->endTransaction();
        ASSERT_EQ(photos.size(), 3u);
    }
    void TearDown() override {
        if (doc) doc->close();
        doc = nullptr;
        DBSetAlertBackend(nullptr);
        KRImageServices::setShared(nullptr);
        session.finish(nullptr);
        kr::fs::removeItem(root);
    }
    // A grid with the three photos in cells of the given image rects.
    void placeCells(GridInScroll &g, const std::vector<NSRect> &rects, const std::vector<bool> &selected) {
        PhotoViewer *grid = g.grid.get();
        grid->loadPreferences(nullptr);
        grid->mgCurrentDB = db;
        grid->mThumbWidth = grid->mThumbHeight = 200;  // at rest: drawn from the thumbnail files
        if (!grid->mCurrentSelection) grid->mCurrentSelection = new UnsignedLongSet();
        for (size_t i = 0; i < rects.size(); ++i) {
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.photo = photos[i];
            photos[i]->retain();
            cell.imageRect = rects[i];
            cell.frameRect = NSInsetRect(rects[i], -4, -4);
            if (selected[i]) {
                cell.state |= kViewStateSelected;
                grid->currentSelection()->add(uint32_t(i));
            }
            grid->msPhotos.push_back(cell);
        }
        grid->msCellCount = uint32_t(grid->msPhotos.size());
        grid->mRowBreaks.emplace(0.0f, 0u);
        grid->mRowBreaks.emplace(float(Canvas::H), uint32_t(rects.size() - 1));
    }
    std::string thumbnailFile(KRPhotoInfo *photo) {
        Ref<NSString> relative = photo->thumbnailRelativePath(false, false);
        return relative ? root + "/" + relative->UTF8String() : std::string();
    }

    fixtures::VirtualScreenSession session;
    FirstButton alerts;
    std::string root;
    Ref<DBDocument> doc;
    ImageDB *db = nullptr;
    std::vector<KRPhotoInfo *> photos;
};

// Runs the reference renderer (with a deadline) and reads its pixels.
std::vector<uint32_t> referencePixels(const std::string &out, const std::string &cells, double grey) {
    char command[4096];
    std::snprintf(command, sizeof command, "timeout 60 python3 '%s/tests/Browser/cell_pixels_reference.py' '%s' %d %d %.8f %s",
                  KR_SOURCE_DIR, out.c_str(), Canvas::W, Canvas::H, grey, cells.c_str());
    if (std::system(command) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size_t(Canvas::W * Canvas::H * 4)) return {};
    std::vector<uint32_t> px(size_t(Canvas::W * Canvas::H));
    std::memcpy(px.data(), bytes.data(), bytes.size());
    return px;
}

}  // namespace

TEST_F(CellPixelsTest, SelectedCellsMatchTheReferenceRendering) {
    GridInScroll g(Canvas::W, Canvas::H);
    const std::vector<NSRect> rects = {NSMakeRect(20, 20, 100, 100), NSMakeRect(200, 20, 101, 101)};
    placeCells(g, rects, {true, true});
    PhotoViewer *grid = g.grid.get();
    ASSERT_TRUE(grid->msBackgroundColor);
    const double grey = grid->msBackgroundColor->greenComponent();
    std::string cells;
    for (size_t i = 0; i < rects.size(); ++i) {
        const std::string file = thumbnailFile(photos[i]);
        ASSERT_TRUE(kr::fs::exists(file)) << file;
        char arg[1200];
        std::snprintf(arg, sizeof arg, " '%g,%g,%g,%g,%s'", rects[i].origin.x, rects[i].origin.y,
                      rects[i].size.width, rects[i].size.height, file.c_str());
        cells += arg;
    }
    Canvas canvas;
    grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    const std::vector<uint32_t> ref = referencePixels(root + "/reference.raw", cells, grey);
    ASSERT_FALSE(ref.empty()) << "python3 with cairo (ctypes) and djpeg are needed";
    // Every pixel of the bands through the left and right rings, the top and
    // bottom rings and the middle, except the photo's outermost pixels (the
    // scaling of an 8-pixel thumbnail may blend them differently).
    int compared = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const NSRect r = rects[i];
        const int x0 = int(r.origin.x), y0 = int(r.origin.y), x1 = x0 + int(r.size.width), y1 = y0 + int(r.size.height);
        const int midY = (y0 + y1) / 2, midX = (x0 + x1) / 2;
        auto edge = [&](int x, int y) { return x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1; };
        auto compare = [&](int x, int y) {
            if (edge(x, y)) return;
            const uint32_t got = canvas.at(x, y), want = ref[size_t(y * Canvas::W + x)] & 0xffffff;
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(channel(got, shift), channel(want, shift), 1)
                    << "cell " << i << " at (" << x << ", " << y << ") " << std::hex << got << " vs " << want;
            ++compared;
        };
        for (int x = x0 - 10; x < x1 + 10; ++x) compare(x, midY);
        for (int y = y0 - 10; y < y1 + 10; ++y) compare(midX, y);
    }
    EXPECT_GT(compared, 400);
    // The ring's width in whole pixels left of each photo: 100 -> 2 full and
    // 2 half pixels (3 wide), 101 -> 4 full.
    auto ringPixels = [&](const NSRect &r, double *coverage) {
        const uint32_t bg = canvas.at(2, 2);
        const int y = int(NSMidY(r));
        *coverage = 0;
        int full = 0;
        for (int x = int(r.origin.x) - 8; x < int(r.origin.x) - 1; ++x) {
            const double share = double(channel(canvas.at(x, y), 0) - channel(bg, 0)) / (209 - channel(bg, 0));
            *coverage += share;
            if (share > 0.97) ++full;
        }
        return full;
    };
    double coverage = 0;
    EXPECT_EQ(ringPixels(rects[0], &coverage), 2);
    EXPECT_NEAR(coverage, 3.0, 0.05);
    EXPECT_EQ(ringPixels(rects[1], &coverage), 4);
    EXPECT_NEAR(coverage, 4.0, 0.05);
    // Both renderings were kept, in the selected slot.
    for (size_t i = 0; i < rects.size(); ++i) {
        CGImageRef image = nullptr;
        EXPECT_TRUE(grid->mRenderCache->getImage(RenderCacheKey(photos[i]->key()), 1, &image, nullptr) && image);
    }
}

TEST_F(CellPixelsTest, ShadowOfAnUnselectedCellIsTheCachedEdgeTiles) {
    GridInScroll g(Canvas::W, Canvas::H);
    const NSRect r = NSMakeRect(40, 30, 120, 90);
    placeCells(g, {r}, {false});
    PhotoViewer *grid = g.grid.get();
    ASSERT_TRUE(grid->msShadowCache);
    ASSERT_TRUE(grid->mgViewState & kPVDrawShadow);
    Canvas canvas;
    grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    const KRShadowCache *cache = grid->msShadowCache;
    // The left and right strips are one pixel high: the shadow beside the
    // photo at any row away from the corners. The frame covers the pixel
    // right next to the photo.
    const std::vector<uint8_t> left = KRImageARGBPixels(cache->leftEdgeImage);
    const std::vector<uint8_t> right = KRImageARGBPixels(cache->rightEdgeImage);
    ASSERT_EQ(left.size(), size_t(4 * cache->leftExtent));
    ASSERT_EQ(right.size(), size_t(4 * cache->rightExtent));
    const uint32_t bg = canvas.at(2, 2);
    auto over = [&](const std::vector<uint8_t> &tile, int column, int shift) {
        // Premultiplied ARGB words in host order: over the background.
        uint32_t word = 0;
        std::memcpy(&word, tile.data() + 4 * column, 4);
        const int a = int(word >> 24), c = int((word >> shift) & 0xff);
        return c + channel(bg, shift) * (255 - a) / 255;
    };
    for (int y : {int(r.origin.y) + 20, int(NSMidY(r)), int(NSMaxY(r)) - 20}) {
        for (int k = 2; k <= cache->leftExtent; ++k) {  // k pixels left of the photo
            const uint32_t got = canvas.at(int(r.origin.x) - k, y);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(channel(got, shift), over(left, cache->leftExtent - k, shift), 1) << "left " << k << " row " << y;
        }
        for (int k = 2; k <= cache->rightExtent; ++k) {  // k pixels right of the photo
            const uint32_t got = canvas.at(int(NSMaxX(r)) - 1 + k, y);
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(channel(got, shift), over(right, k - 1, shift), 1) << "right " << k << " row " << y;
        }
    }
    // The unselected rendering is kept in slot 0.
    CGImageRef image = nullptr;
    EXPECT_TRUE(grid->mRenderCache->getImage(RenderCacheKey(photos[0]->key()), 0, &image, nullptr) && image);
}

TEST_F(CellPixelsTest, FaceBoxesSwitchDrawsNothingOverAPhotoWithoutFaces) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "FaceBoxes"_ns);
    GridInScroll g(Canvas::W, Canvas::H);
    const NSRect r = NSMakeRect(40, 30, 100, 100);
    placeCells(g, {r}, {false});
    Canvas canvas;
    g.grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("FaceBoxes"_ns);
    // The sample's first thumbnail is a flat (37, 90, 200) JPEG: every inner
    // pixel keeps it.
    for (int y = 32; y < 128; y += 8)
        for (int x = 42; x < 138; x += 8) {
            const uint32_t px = canvas.at(x, y);
            ASSERT_NEAR(channel(px, 8), 90, 4) << x << ", " << y;
            ASSERT_NEAR(channel(px, 0), 200, 4) << x << ", " << y;
        }
}

TEST_F(CellPixelsTest, DropMarkerRingGreyOrRedOnAStack) {
    struct Case {
        const char *name;
        bool onStack;
        int r, g, b;  // grey 0.33, or (1.0, 0.33, 0.33)
    } cases[] = {{"between photos", false, 84, 84, 84}, {"on a stack", true, 255, 84, 84}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridInScroll g(Canvas::W, Canvas::H);
        PhotoViewer *grid = g.grid.get();
        grid->loadPreferences(nullptr);
        grid->msBackgroundColor = NSColor::colorWithCalibratedRed(0, 0, 1, 1);
        g.photoCells({1.0f});  // a cell without a photo: the pass runs, draws no photo
        grid->mInsertionRect = NSMakeRect(100.4, 50.7, 10, 80);  // floored to (100, 50, 10, 80)
        grid->mInsertionOnStack = c.onStack;
        Canvas canvas;
        grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
        // A 2-point ring inside the rectangle; the inside keeps the background.
        for (auto [x, y] : {std::pair{100, 90}, {101, 90}, {108, 90}, {109, 90}, {105, 50}, {105, 51}, {105, 129}}) {
            const uint32_t px = canvas.at(x, y);
            EXPECT_NEAR(channel(px, 16), c.r, 1) << x << ", " << y;
            EXPECT_NEAR(channel(px, 8), c.g, 1) << x << ", " << y;
            EXPECT_NEAR(channel(px, 0), c.b, 1) << x << ", " << y;
        }
        for (auto [x, y] : {std::pair{102, 90}, {107, 90}, {105, 52}, {99, 90}, {110, 90}, {105, 130}})
            EXPECT_EQ(canvas.at(x, y), 0x0000ffu) << x << ", " << y;
    }
}

TEST_F(CellPixelsTest, DrawingInMotionArmsBothBackfillTimers) {
    GridInScroll g(Canvas::W, Canvas::H);
    PhotoViewer *grid = g.grid.get();
    grid->loadPreferences(nullptr);
    g.photoCells({1.0f});
    grid->mLastScrollPosition = 300;  // the view was elsewhere: this pass is a scroll
    Canvas canvas;
    grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    ASSERT_TRUE(grid->mHiResScrollTimer);
    ASSERT_TRUE(grid->mHiResEventScrollTimer);
    EXPECT_TRUE(grid->mHiResScrollTimer->isValid());
    EXPECT_TRUE(grid->mHiResEventScrollTimer->isValid());
    EXPECT_TRUE(grid->mLastDrawWasScroll);
    EXPECT_FALSE(grid->mgViewState & kPVBackfillPending);
    // A pass at rest while the pair is pending marks the backfill pending,
    // which counts as motion: the pair is dropped and armed anew.
    Ref<NSTimer> first = grid->mHiResScrollTimer;
    grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    EXPECT_FALSE(grid->mLastDrawWasScroll);
    EXPECT_FALSE(first->isValid());
    ASSERT_TRUE(grid->mHiResScrollTimer);
    EXPECT_NE(grid->mHiResScrollTimer, first);
    EXPECT_TRUE(grid->mHiResScrollTimer->isValid());
    EXPECT_FALSE(grid->mgViewState & kPVBackfillPending);
    // A forced full-quality pass clears the motion and arms nothing.
    Ref<NSTimer> second = grid->mHiResScrollTimer;
    grid->mForceHighResDraw = true;
    grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
    EXPECT_FALSE(grid->mForceHighResDraw);
    EXPECT_EQ(grid->mHiResScrollTimer, second);
    grid->mHiResScrollTimer->invalidate();
    grid->mHiResEventScrollTimer->invalidate();
}

// Around an event animation: while the grid's drawing is diverted a pass
// draws nothing and leaves the thumbnail statistics panel as it was; under
// the animation's cover it fills the background only; otherwise the photo is
// drawn (the sample's flat (37, 90, 200) thumbnail) and the panel shows the
// library's cache figures.
TEST_F(CellPixelsTest, DivertedPassesDrawNothingAndACoveredPassOnlyTheBackground) {
    GridInScroll g(Canvas::W, Canvas::H);
    const NSRect r = NSMakeRect(40, 30, 100, 100);
    placeCells(g, {r}, {false});
    PhotoViewer *grid = g.grid.get();
    grid->msBackgroundColor = NSColor::colorWithCalibratedRed(1, 0, 0, 1);
    ThumbnailManager::openThumbCacheStatsPanel();
    ThumbCacheStatsController *panel = ThumbCacheStatsController::shared();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->mCacheCapacityText.get(), nullptr);
    auto shownCapacity = [&] { return panel->mCacheCapacityText->intValue(); };
    ThumbnailManager::statistics().cacheCapacity = 123456;
    panel->displayStats(nullptr);
    ASSERT_EQ(shownCapacity(), 123456);
    struct Case {
        const char *what;
        bool diverted, covered;
        int cornerR, cornerB;  // at (2, 2): untouched (black) or the red background
        int photoR, photoB;    // inside the photo
        bool refreshed;
    } cases[] = {
        {"diverted", true, false, 0, 0, 0, 0, false},
        {"covered", false, true, 255, 0, 255, 0, true},
        {"plain", false, false, 255, 0, 37, 200, true},
    };
    for (const Case &c : cases) {
        ThumbnailManager::statistics().cacheCapacity = 123456;
        panel->displayStats(nullptr);
        grid->setCapturingAnimationDrawDivert(c.diverted);
        grid->setDoingAnimationCover(c.covered);
        Canvas canvas;
        grid->drawRect(NSMakeRect(0, 0, Canvas::W, Canvas::H));
        canvas.expectColour(2, 2, c.cornerR, 0, c.cornerB);
        canvas.expectColour(90, 80, c.photoR, c.photoR == 37 ? 90 : 0, c.photoB);
        ThumbnailManager *manager = db->thumbnailManager();
        const int32_t capacity = manager && manager->objectCache() ? manager->objectCache()->capacity() : 0;
        EXPECT_EQ(shownCapacity(), c.refreshed ? capacity : 123456) << c.what;
    }
    grid->setCapturingAnimationDrawDivert(false);
    grid->setDoingAnimationCover(false);
}
