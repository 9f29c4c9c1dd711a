// The bars along a thumbnail's bottom edge: a movie's bar with its running
// time at the right, and a web album's pending bar, which takes the movie
// bar's place while the photo waits to be uploaded.
#include "tests/Publish/Albums/PublishFakes.h"
#include "tests/Browser/GridEventsTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "model/KRImageServices.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <memory>
#include <set>
#include <string>

using namespace gridevents;

namespace {

// Every image format counts as a movie.
class MovieServices : public KRImageServices {
public:
    bool isMovieImageFormat(uint32_t) override { return true; }
};

// A web album still uploading the photos it was told of.
class PendingWebAlbum : public FakeWebAlbum {
public:
    bool photoWithUIDIsPending(const Ref<NSString> &uid) override {
        return uid && pending.count(uid->UTF8String());
    }
    std::set<std::string> pending;
};

// The publishing services hand out the pending web album.
class PendingServices : public FakeServices {
public:
    std::shared_ptr<AlbumWebAlbum> makeWebAlbum(const Ref<NSString> &, Album &) override {
        pendingWeb = std::make_shared<PendingWebAlbum>();
        pendingWeb->plugin = &plugin;
        return pendingWeb;
    }
    std::shared_ptr<PendingWebAlbum> pendingWeb;
};

// 200 x 160 pixels over white; the thumbnail at (20, 20, 160, 120), so its
// bottom bar covers rows 126 to 139.
struct Picture {
    static constexpr int kWidth = 200, kHeight = 160;
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xffffffffu);
    int red(int x, int row) const { return int((px[size_t(row) * kWidth + size_t(x)] >> 16) & 0xff); }
    // Pixels of the rect brighter than the half-dark bar.
    int bright(int x0, int x1, int row0, int row1) const {
        int n = 0;
        for (int row = row0; row <= row1; ++row)
            for (int x = x0; x <= x1; ++x) n += red(x, row) > 200;
        return n;
    }
};

class CellBadgesTest : public GridEventsTest {
protected:
    void TearDown() override {
        KRImageServices::setShared(nullptr);
        GridEventsTest::TearDown();
    }
    Picture draw(KRPhotoInfo *photo) {
        Picture pic;
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(pic.px.data(), Picture::kWidth, Picture::kHeight, 8,
                                                 Picture::kWidth * 4, rgb,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGContextTranslateCTM(ctx, 0, Picture::kHeight);
        CGContextScaleCTM(ctx, 1, -1);
        ViewStruct cell;
        cell.kind = kViewStructPhoto;
        cell.photo = photo;
        cell.imageRect = NSMakeRect(20, 20, 160, 120);
        grid->msGContext = ctx;
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
        KRDrawCellDecorations(&cell, false, grid.get(), false);
        NSGraphicsContext::restoreGraphicsState();
        grid->msGContext = nullptr;
        CGContextRelease(ctx);
        CGColorSpaceRelease(rgb);
        return pic;
    }
    KRPhotoInfo *movie(float seconds) {
        KRPhotoInfo *photo = db->photoForKey(photos[0]);
        db->beginWriteTransaction();
        photo->setDurationSeconds(seconds);
        db->endTransaction();
        return photo;
    }
    MovieServices movies;
};

}  // namespace

// A movie of 75.2 s ("1:16") over white: the bar is half black over the
// whole width, the time in white near its right end, nothing at its left.
TEST_F(CellBadgesTest, AMoviesBarShowsItsRunningTimeAtTheRight) {
    KRImageServices::setShared(&movies);
    KRPhotoInfo *photo = movie(75.2f);
    ASSERT_TRUE(photo->isMovie());
    const Picture pic = draw(photo);
    EXPECT_NEAR(pic.red(30, 133), 128, 3);   // the bar
    EXPECT_EQ(pic.red(30, 120), 255);        // above it, the photo's place is left alone
    EXPECT_GT(pic.bright(140, 177, 127, 138), 8) << "the time's white strokes";
    EXPECT_EQ(pic.bright(22, 120, 127, 138), 0);
    EXPECT_EQ(pic.bright(178, 179, 127, 138), 0) << "3 points of the bar stay clear at the right";
}

// The same photo waiting in a web album: the pending bar instead, with the
// pending text left of centre, and no running time.
TEST_F(CellBadgesTest, APendingPhotoShowsThePendingBarInsteadOfTheMovieBar) {
    KRImageServices::setShared(&movies);
    KRPhotoInfo *photo = movie(75.2f);
    PendingServices services;
    db->beginWriteTransaction();
    Ref<PublishedAlbum> web = PublishedAlbum::initWithDB(db, 500004, false);
    ASSERT_TRUE(web);
    web->setPublishServiceKey("vnd.test.Gallery"_ns);
    web->createPublishedAlbumAtLocation("harbour"_ns);
    db->endTransaction();
    ASSERT_TRUE(services.pendingWeb);
    auto service = services.pendingWeb;
    service->pending.insert(photo->uid()->UTF8String());
    grid->mCurrentAlbum = web;
    PhotoViewer::initialize();
    const NSSize text = PhotoViewer::publishPendingTextSize();
    ASSERT_GT(text.width, 0);
    ASSERT_LT(text.width + 8, 160) << "the text fits the bar";
    const Picture pic = draw(photo);
    EXPECT_NEAR(pic.red(24, 133), 128, 3);
    // The text starts 8 points in (no badge art) and ends where it measured.
    const int end = int(28 + text.width);
    EXPECT_GT(pic.bright(28, end, 126, 139), 8);
    EXPECT_EQ(pic.bright(21, 27, 126, 139), 0);
    EXPECT_EQ(pic.bright(end + 2, 179, 126, 139), 0) << "no running time";
    // Uploaded: the movie bar again.
    service->pending.clear();
    const Picture after = draw(photo);
    EXPECT_GT(after.bright(140, 177, 127, 138), 8);
    grid->mCurrentAlbum = album;
}

// A still photo has no bar at all.
TEST_F(CellBadgesTest, AStillPhotoHasNoBar) {
    const Picture pic = draw(db->photoForKey(photos[0]));
    EXPECT_EQ(pic.red(30, 133), 255);
    EXPECT_EQ(pic.red(170, 133), 255);
}
