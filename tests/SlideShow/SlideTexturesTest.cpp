// Slide textures made from library photos and from text, read back from the
// frame buffer on llvmpipe.
#include "SlideShow/KRXylaraStyle.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/TransitionManager.h"

#include "SlideShowGLSupport.h"

#include "Album/Album.h"
#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kW = 400, kH = 300;

// A PNG written by python's own zlib: the top half one colour, the bottom
// half another.
void WritePNG(const std::string &path, int width, int height, const char *top, const char *bottom) {
    const std::string script =
        "import struct, zlib, sys\n"
        "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
        "top, bottom = bytes((" + top + ")), bytes((" + bottom + "))\n"
        "rows = b''.join(b'\\x00' + (top if y < h // 2 else bottom) * w for y in range(h))\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
        "png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(png)\n";
    const std::string scriptPath = path + ".py";
    FILE *f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);
}

class SlideTexturesTest : public slidetest::GLSurfaceTest {
protected:
    void SetUp() override {
        GLSurfaceTest::SetUp();
        KRInstallImageServices();
        makeSurface(kW, kH);
        TransitionManager::sharedInstance().scanForPlugins();
        ASSERT_TRUE(controller().setupSessionWithRect(NSMakeRect(0, 0, kW, kH), false, nullptr, nullptr));
        controller().prepareForRendering(false, nullptr);
        controller().setZoom(1, 0, 0);
        controller().setAnimatePanAndZoom(false, 1, 0, 0);
        controller().setDrawFaceRect(false, NSZeroRect);
        controller().setFillScreen(false);
    }
    void TearDown() override {
        controller().finishedRendering();
        for (KRPhotoInfo *photo : mPhotos) photo->release();
        KRImageServices::setShared(nullptr);
        GLSurfaceTest::TearDown();
    }
    static TransitionController &controller() { return TransitionController::sharedInstance(); }

    // An 800 × 400 photo, red above and blue below.
    KRPhotoInfo *redOverBluePhoto() {
        const std::string path = mHome + "/photo" + std::to_string(mPhotos.size()) + ".png";
        WritePNG(path, 800, 400, "255, 0, 0", "0, 0, 255");
        return photoOfFile(path, FourCC("PNGf"));
    }
    // An 800 × 400 JPEG photo of one grey (no profile: sRGB).
    KRPhotoInfo *greyJPEGPhoto(uint8_t grey) {
        std::vector<uint8_t> pixels(800 * 400 * 4, grey), jpeg;
        EXPECT_TRUE(KREncodeJPEG({pixels.data(), 800, 400, 800 * 4}, 95, {}, jpeg));
        const std::string path = mHome + "/photo" + std::to_string(mPhotos.size()) + ".jpg";
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        if (f) std::fwrite(jpeg.data(), 1, jpeg.size(), f), std::fclose(f);
        return photoOfFile(path, FourCC("JPEG"));
    }
    KRPhotoInfo *photoOfFile(const std::string &path, uint32_t format) {
        auto *photo = new KRPhotoInfo(nullptr, nullptr);
        auto *image = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String(path.c_str()), format));
        image->setSize(CGSizeMake(800, 400));
        photo->storeImage(kKRImageCurrent, image);
        mPhotos.push_back(photo);
        return photo;
    }
    // Slot B drawn alone over black.
    void drawSlotB() {
        controller().renderBackImage();
        glFinish();
    }
    std::vector<KRPhotoInfo *> mPhotos;
};

TEST_F(SlideTexturesTest, APlainPhotoIsFittedIntoTheFrameUpright) {
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    ASSERT_TRUE(controller().imageB());
    EXPECT_EQ(controller().imageB()->rectSize().width, kW);
    EXPECT_EQ(controller().imageB()->rectSize().height, kH);
    drawSlotB();
    // 800 × 400 fits 400 × 300 as 400 × 200 at (0, 50): black bands of 50 rows.
    const auto black = slidetest::rgba(0, 0, 0);
    EXPECT_EQ(pixel(200, 20), black);
    EXPECT_EQ(pixel(200, 280), black);
    EXPECT_EQ(pixel(200, 225), slidetest::rgba(255, 0, 0)) << "the picture's top half at the top";
    EXPECT_EQ(pixel(200, 75), slidetest::rgba(0, 0, 255));
    EXPECT_EQ(pixel(5, 225), slidetest::rgba(255, 0, 0));
    EXPECT_EQ(pixel(395, 75), slidetest::rgba(0, 0, 255));
}

// A photo slide in a themed style: the 800 x 400 picture framed on the
// style's paper, at the places of the style's description (GL rows upward).
TEST_F(SlideTexturesTest, APhotoInAThemedStyleLiesInItsMatOnItsPaper) {
    struct Probe {
        int x, y, r, g, b, tolerance;
    };
    const struct {
        const char *style;
        std::vector<Probe> probes;
    } cases[] = {
        // Margin 30, mat 15, border 3: the picture at (48, 74) 304 x 152.
        {"Snapshots",
         {{200, 200, 255, 0, 0, 2}, {200, 100, 0, 0, 255, 2}, {41, 150, 255, 255, 255, 4},
          {31, 150, 179, 179, 173, 2}, {5, 291, 92, 71, 51, 10}}},
        // Margin 15, mat 6, four columns cut 9 wide at 103, 195 and 288; the
        // paper a third and two thirds down its gradient in the cuts.
        {"SlidingPanels",
         {{60, 200, 255, 0, 0, 2}, {107, 200, 48, 48, 52, 3}, {292, 100, 39, 39, 42, 3}, {18, 150, 51, 51, 54, 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style);
        auto style = KRXylaraStyle::styleForID(NSString::stringWithUTF8String(c.style));
        ASSERT_TRUE(style);
        controller().setSlideStyle(style);
        controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
        ASSERT_TRUE(controller().imageB());
        drawSlotB();
        for (const auto &p : c.probes) {
            const auto at = pixel(p.x, p.y);
            EXPECT_NEAR(at[0], p.r, p.tolerance) << "at " << p.x << "," << p.y;
            EXPECT_NEAR(at[1], p.g, p.tolerance) << "at " << p.x << "," << p.y;
            EXPECT_NEAR(at[2], p.b, p.tolerance) << "at " << p.x << "," << p.y;
        }
    }
    // Without a style the bare picture again, black bands above and below.
    controller().setSlideStyle(nullptr);
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    drawSlotB();
    EXPECT_EQ(pixel(200, 20), slidetest::rgba(0, 0, 0));
    EXPECT_EQ(pixel(5, 225), slidetest::rgba(255, 0, 0));
}

// The picture's sRGB greys are matched once into the slide's generic RGB
// (gamma 1.8): 128 is linear 0.2158, which gamma 1.8 writes as 108.8; twice
// matched it would be 89.7 (64: 49.0 once, 36.8 twice; 200: 188.0, 174.0).
TEST_F(SlideTexturesTest, APhotosColoursAreMatchedIntoTheSlideOnce) {
    const std::pair<uint8_t, int> greys[] = {{64, 49}, {128, 109}, {200, 188}};
    for (auto [grey, expected] : greys) {
        controller().loadPhoto(greyJPEGPhoto(grey), nullptr, false, false);
        ASSERT_TRUE(controller().imageB());
        drawSlotB();
        const auto p = pixel(200, 150);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected, 2) << "grey " << int(grey) << " channel " << i;
    }
}

TEST_F(SlideTexturesTest, AStaticPanMovesThePicturePixelsRight) {
    controller().setZoom(1, 0.1f, 0);
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    ASSERT_TRUE(controller().imageB());
    drawSlotB();
    // floor(400 × 0.1) = 40 columns right of the fitted place.
    EXPECT_EQ(pixel(20, 225), slidetest::rgba(0, 0, 0));
    EXPECT_EQ(pixel(38, 225), slidetest::rgba(0, 0, 0));
    EXPECT_EQ(pixel(42, 225), slidetest::rgba(255, 0, 0));
    EXPECT_EQ(pixel(399, 75), slidetest::rgba(0, 0, 255));
}

TEST_F(SlideTexturesTest, AnAnimatedSlideIsMadeAtItsLargestZoom) {
    controller().setAnimatePanAndZoom(true, 2.0f, 0, 0);
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    TexturedRectangle *b = controller().imageB();
    ASSERT_TRUE(b);
    // Fitted 400 × 200, zoom 2: 800 × 400, drawn at scale 1/2 centred.
    EXPECT_EQ(b->rectSize().width, 800);
    EXPECT_EQ(b->rectSize().height, 400);
    EXPECT_FLOAT_EQ(b->scale(), 0.5f);
    EXPECT_EQ(b->offset().x, 0);
    EXPECT_EQ(b->offset().y, 50);
    EXPECT_FLOAT_EQ(controller().transformB().mTextureZoom, 2.0f);
}

TEST_F(SlideTexturesTest, TheFaceOutlineIsStrokedInWhiteOverThePicture) {
    auto brightestGreen = [&] {
        int most = 0;
        for (int x = 95; x <= 105; ++x) most = std::max(most, pixel(x, 180)[1]);
        return most;
    };
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    drawSlotB();
    EXPECT_EQ(brightestGreen(), 0) << "no outline without the face flag";
    controller().finishedRendering();
    // The face's left edge at a quarter of the 400-pixel raster: column 100.
    controller().setDrawFaceRect(true, NSMakeRect(0.25f, 0.25f, 0.5f, 0.5f));
    controller().loadPhoto(redOverBluePhoto(), nullptr, false, false);
    drawSlotB();
    EXPECT_GE(brightestGreen(), 100);
    EXPECT_EQ(pixel(150, 180), slidetest::rgba(255, 0, 0)) << "inside the face the picture stays";
}

TEST_F(SlideTexturesTest, AThreadedLoadHoldsItsPhotoAfterTheCallerLetsGo) {
    KRPhotoInfo *photo = redOverBluePhoto();
    mPhotos.pop_back();
    photo->retain();  // the load's caller
    controller().loadPhoto(photo, nullptr, true, true);
    photo->release();
    photo->release();  // the list's: only the load holds it now
    controller().waitForSlidePreparation();
    ASSERT_TRUE(controller().imageB());
    mContext->makeCurrentContext();
    drawSlotB();
    EXPECT_EQ(pixel(200, 225), slidetest::rgba(255, 0, 0)) << "made in the work context, drawn in the session's";
    EXPECT_EQ(pixel(200, 75), slidetest::rgba(0, 0, 255));
    // The slots hold it too: slot A's texture is made again from it.
    controller().swapImages();
    controller().reloadImageA(nullptr);
    ASSERT_TRUE(controller().imageA());
    EXPECT_EQ(controller().photoA(), photo);
}

// An album that says when it goes.
class WatchedAlbum : public Album {
public:
    explicit WatchedAlbum(bool *gone) : mGone(gone) {}
    ~WatchedAlbum() override { *mGone = true; }

private:
    bool *mGone;
};

TEST_F(SlideTexturesTest, AThreadedLoadHoldsItsAlbumUntilItEnds) {
    bool gone = false;
    KRPhotoInfo *photo = redOverBluePhoto();
    {
        auto album = makeRef<WatchedAlbum>(&gone);
        controller().loadPhoto(photo, album.get(), true, false);
    }  // the caller lets go at once
    controller().waitForSlidePreparation();
    EXPECT_FALSE(gone) << "the slot's album";
    EXPECT_TRUE(controller().imageB());
    controller().finishedRendering();
    EXPECT_TRUE(gone) << "let go with the slides";
}

TEST_F(SlideTexturesTest, PicturesOfNoUsableSizeGiveNoTexture) {
    const CGSize sizes[] = {{0, 400}, {800, 0}, {NAN, 400}, {1e30f, 1e30f}, {2147483648.0f, 10}, {-5, 400}};
    KRPhotoInfo *photo = redOverBluePhoto();
    for (CGSize size : sizes) {
        photo->image(kKRImageCurrent)->setSize(size);
        controller().loadPhoto(photo, nullptr, false, false);
        if (size.width > 0 && size.height > 0 && std::isfinite(size.width)) continue;  // drawn letter-boxed: fine
        EXPECT_EQ(controller().imageB(), nullptr) << size.width << " x " << size.height;
    }
    controller().setZoom(NAN, 0, 0);
    photo->image(kKRImageCurrent)->setSize(CGSizeMake(800, 400));
    controller().loadPhoto(photo, nullptr, false, false);
    ASSERT_TRUE(controller().imageB()) << "a zoom that is no number counts as 1";
    drawSlotB();
    EXPECT_EQ(pixel(200, 225), slidetest::rgba(255, 0, 0));
}

TEST_F(SlideTexturesTest, WithoutAnImageOfTheNeededKindThereIsNoTexture) {
    controller().loadPhoto(nullptr, nullptr, false, false);
    EXPECT_EQ(controller().imageB(), nullptr);
    auto *photo = new KRPhotoInfo(nullptr, nullptr);
    mPhotos.push_back(photo);
    auto *missing = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String((mHome + "/none.png").c_str()),
                                               FourCC("PNGf")));
    missing->setSize(CGSizeMake(800, 400));
    photo->storeImage(kKRImageCurrent, missing);
    controller().loadPhoto(photo, nullptr, false, false);
    EXPECT_EQ(controller().imageB(), nullptr) << "a file that cannot be read";
    // In thumbnail mode only a file thumbnail will do.
    KRPhotoInfo *full = redOverBluePhoto();
    full->storeImage(kKRImageThumbnail, new KRCacheImage());
    controller().prepareForRendering(true, nullptr);
    controller().loadPhoto(full, nullptr, false, false);
    EXPECT_EQ(controller().imageB(), nullptr);
}

TEST_F(SlideTexturesTest, TitlesAreWhiteTextInABlackFrameAndAnEmptyTitleHasNone) {
    controller().createTextureWithTitle(""_ns);
    EXPECT_EQ(controller().titleImage(), nullptr);
    controller().setFontSize(24);
    controller().createTextureWithTitle("HH"_ns);
    TexturedRectangle *title = controller().titleImage();
    ASSERT_TRUE(title);
    const NSSize size = title->rectSize();
    EXPECT_GT(size.width, 20);
    EXPECT_LT(size.width, 120);
    EXPECT_GT(size.height, 24);
    glClear(GL_COLOR_BUFFER_BIT);
    title->drawAtOpacity(1.0f, 1.0f, NSZeroPoint, true);
    // Drawn at the frame's top-left corner: rows counted down from the top.
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    int brightest = 0;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) brightest = std::max(brightest, pixel(x, kH - 1 - y)[0]);
    EXPECT_GE(brightest, 200);
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(pixel(x, kH - 2), slidetest::rgba(0, 0, 0)) << "the 5-pixel margin is black, column " << x;
        EXPECT_EQ(pixel(x, kH - h + 1), slidetest::rgba(0, 0, 0)) << x;
    }
}

TEST_F(SlideTexturesTest, ACaptionStripTakesItsPlaceAndANilCaptionNone) {
    ASSERT_TRUE(controller().setupSessionWithRect(NSMakeRect(0, 0, 800, 600), false, nullptr, nullptr));
    auto caption = NSAttributedString::attributedStringWithString(
        "Beach"_ns, NSDictionary::dictionaryWithObjectsAndKeys(NSColor::whiteColor(), NSForegroundColorAttributeName,
                                                               NSFont::labelFontOfSize(20), NSFontAttributeName));
    controller().createTextureWithCaption(caption, 1, 0.25f);
    ASSERT_TRUE(controller().captionImageB());
    EXPECT_EQ(controller().captionImageB()->rectSize().width, 800);
    EXPECT_EQ(controller().captionImageB()->rectSize().height, 150);
    EXPECT_EQ(controller().captionOffsetB().x, 0);
    EXPECT_EQ(controller().captionOffsetB().y, 450);
    controller().createTextureWithCaption(nullptr, 4, 0.25f);
    EXPECT_EQ(controller().captionImageB(), nullptr);
    EXPECT_EQ(controller().captionOffsetB().x, 600) << "the right strip of 200 columns";
}

KRPhotoList *ListOf(std::initializer_list<KRPhotoInfo *> photos) {
    KRPhotoList *list = KRPhotoListNew();
    for (KRPhotoInfo *photo : photos) KRPhotoListAddPhoto(list, photo);
    return list;
}

TEST_F(SlideTexturesTest, APhotoPreviewCutsFromTheFirstPhotoToTheSecondAtItsMiddle) {
    KRScopedFakeClock clock;
    KRPhotoInfo *first = redOverBluePhoto();
    KRPhotoInfo *second = redOverBluePhoto();
    for (KRPhotoInfo *photo : {first, second}) {  // previews draw thumbnails
        photo->storeImage(kKRImageThumbnail, new KRFileImage(photo->fileImage(kKRImageCurrent)->fileInfo()));
        photo->image(kKRImageThumbnail)->setSize(CGSizeMake(800, 400));
    }
    WritePNG(mHome + "/photo1.png", 800, 400, "0, 255, 0", "0, 255, 0");  // the second photo all green
    KRPhotoList *one = ListOf({first});
    controller().playSamplePreview(one, "test.Nobody"_ns, 1.0f, 0, nullptr, mView.get());
    EXPECT_FALSE(controller().previewIsPlaying()) << "one photo is too few";
    controller().updateSamplePreview(one, nullptr, mView.get());
    EXPECT_EQ(pixel(200, 225), slidetest::rgba(255, 0, 0)) << "the still slide";
    KRPhotoList *two = ListOf({first, second});
    controller().playSamplePreview(two, "test.Nobody"_ns, 1.0f, 0, nullptr, mView.get());
    ASSERT_TRUE(controller().previewIsPlaying());
    controller().updateSamplePreview(one, nullptr, mView.get());  // nothing while it plays
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    std::vector<std::pair<double, std::array<int, 4>>> seen;
    for (int pass = 0; pass < 400 && controller().previewIsPlaying(); ++pass) {
        clock.clock().advance(0.01);
        loop->runMode(NSDefaultRunLoopMode, clock.now());
        if (controller().previewStartTime() > 0)
            seen.emplace_back((clock.now() - controller().previewStartTime()) * 100.0, pixel(200, 225));
    }
    ASSERT_FALSE(controller().previewIsPlaying());
    ASSERT_GT(seen.size(), 90u);
    for (const auto &[frame, colour] : seen) {
        if (std::abs(frame - 50) < 0.5) continue;
        EXPECT_EQ(colour, frame <= 50 ? slidetest::rgba(255, 0, 0) : slidetest::rgba(0, 255, 0)) << frame;
    }
    KRPhotoListDelete(one);
    KRPhotoListDelete(two);
}

}  // namespace
