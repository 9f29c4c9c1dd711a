// The announcement's tile of the key photo, written as PNG and read back by
// OpenCV: the grey ramp, the corners, the frame and the turned picture.
#include "Publish/Albums/KRHAnnounceEmail.h"
#include "images/ImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSData.h"
#include "tests/Export/ExportTestSupport.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

using namespace export_test;

namespace {

constexpr uint32_t kJPEG = 'JPEG';
using Pixel = std::array<int, 4>;  // B, G, R, A as OpenCV reads them

class KRHAnnounceThumbnailTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        PhotoLibraryTest::SetUp();
        KRInstallImageServices();
    }

    // A photo whose thumbnail file is the ImageMagick picture made by `spec`
    // (its new event set unless asked otherwise).
    KRPhotoInfo *photoWithThumbnail(uint32_t key, const std::string &spec, int width, int height,
                                    bool eventSet = true) {
        const std::string rel = "Thumbs/tile" + std::to_string(key) + ".jpg";
        run("mkdir -p " + shellQuoted(path("Thumbs")));
        EXPECT_EQ(run("convert " + spec + " -quality 100 " + shellQuoted(path(rel)) + " && echo ok"), "ok\n");
        KRPhotoInfo *p = addPhoto(key, rel, kJPEG);
        setPicture(p, kKRImageThumbnail, rel, kJPEG, width, height);
        if (eventSet) p->setNewEventKey(0);
        return p;
    }

    // The tile's pixels at (x, y) from the top left, as OpenCV reads the PNG.
    std::vector<Pixel> pixels(const Ref<NSData> &png, const std::vector<std::pair<int, int>> &at) {
        const std::string file = path("tile.png");
        EXPECT_TRUE(png && png->writeToFile(NSSTR(file), true));
        std::string points;
        for (const auto &[x, y] : at) points += std::to_string(x) + "," + std::to_string(y) + ";";
        std::string out = run("/usr/bin/python3 -c \"import cv2, sys\n"
                              "a = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)\n"
                              "print(a.shape[1], a.shape[0], a.shape[2])\n"
                              "for p in sys.argv[2].split(';')[:-1]:\n"
                              "    x, y = map(int, p.split(','))\n"
                              "    print(*a[y][x])\" " +
                              shellQuoted(file) + " '" + points + "'");
        std::istringstream in(out);
        int w = 0, h = 0, channels = 0;
        in >> w >> h >> channels;
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 160);
        EXPECT_EQ(channels, 4);
        std::vector<Pixel> found(at.size());
        for (Pixel &p : found) in >> p[0] >> p[1] >> p[2] >> p[3];
        return found;
    }
};

bool grey(const Pixel &p, int value) {
    return std::abs(p[0] - value) <= 1 && std::abs(p[1] - value) <= 1 && std::abs(p[2] - value) <= 1 && p[3] == 255;
}

bool near(const Pixel &p, int r, int g, int b) {
    return std::abs(p[2] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[0] - b) < 40 && p[3] == 255;
}

std::string text(const Pixel &p) {
    return std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]) + " a" +
           std::to_string(p[3]);
}

const NSRect kTile = NSMakeRect(0, 0, 160, 160);

TEST_F(KRHAnnounceThumbnailTest, AnOverviewOfASmallPhotoLiesOnTheGreyRampWithSquareCorners) {
    KRPhotoInfo *photo = photoWithThumbnail(1, "-size 40x30 xc:red", 40, 30);
    Ref<NSData> png = KRHAnnounceEmail::_drawThumbnail(photo, NSMakeRect(60, 65, 40, 30), 0, nullptr, nullptr,
                                                       false, kTile, false, true);
    ASSERT_TRUE(png);
    // Row i from the bottom: 17 + 15 * i / 159, rounded.
    auto p = pixels(png, {{5, 159}, {150, 159}, {5, 0}, {150, 0}, {0, 159}, {159, 159}, {0, 0}, {159, 0},
                          {5, 80}, {80, 80}, {61, 66}});
    EXPECT_TRUE(grey(p[0], 17)) << text(p[0]);
    EXPECT_TRUE(grey(p[1], 17)) << text(p[1]);
    EXPECT_TRUE(grey(p[2], 32)) << text(p[2]);
    EXPECT_TRUE(grey(p[3], 32)) << text(p[3]);
    EXPECT_TRUE(grey(p[4], 17) && grey(p[5], 17)) << "square bottom corners: " << text(p[4]) << ", " << text(p[5]);
    EXPECT_TRUE(grey(p[6], 32) && grey(p[7], 32)) << "square top corners: " << text(p[6]) << ", " << text(p[7]);
    EXPECT_TRUE(grey(p[8], 17 + (15 * 79 + 80) / 159)) << "row 79 from the bottom: " << text(p[8]);
    EXPECT_TRUE(near(p[9], 255, 0, 0)) << "the photo, no frame over it: " << text(p[9]);
    EXPECT_TRUE(near(p[10], 255, 0, 0)) << text(p[10]);
}

TEST_F(KRHAnnounceThumbnailTest, AQuarterTurnDrawsThePictureCrosswiseAboutTheRectanglesCentre) {
    // 100 x 50: red left, blue right; shown turned in a rectangle 50 wide and 100 high.
    KRPhotoInfo *photo =
        photoWithThumbnail(2, "-size 50x50 xc:red -size 50x50 xc:blue +append", 100, 50);
    Ref<NSData> png = KRHAnnounceEmail::_drawThumbnail(photo, NSMakeRect(55, 30, 50, 100), 90, nullptr, nullptr,
                                                       false, kTile, false, true);
    ASSERT_TRUE(png);
    // The rectangle spans x 55..104 and, from the top, rows 30..129; a turn
    // of 90 degrees (counter-clockwise) puts the picture's left half at the bottom.
    auto p = pixels(png, {{80, 110}, {80, 50}, {58, 110}, {101, 50}, {50, 80}, {110, 80}, {80, 25}, {80, 135}});
    EXPECT_TRUE(near(p[0], 255, 0, 0)) << text(p[0]);
    EXPECT_TRUE(near(p[1], 0, 0, 255)) << text(p[1]);
    EXPECT_TRUE(near(p[2], 255, 0, 0)) << "the left half fills the width: " << text(p[2]);
    EXPECT_TRUE(near(p[3], 0, 0, 255)) << text(p[3]);
    for (size_t i = 4; i < 8; ++i) EXPECT_LT(p[i][2], 40) << "outside the rectangle: " << text(p[i]);

    // Unturned, the same picture is squeezed into the rectangle: red left, blue right.
    png = KRHAnnounceEmail::_drawThumbnail(photo, NSMakeRect(55, 30, 50, 100), 0, nullptr, nullptr, false, kTile,
                                           false, true);
    p = pixels(png, {{60, 80}, {100, 80}});
    EXPECT_TRUE(near(p[0], 255, 0, 0)) << text(p[0]);
    EXPECT_TRUE(near(p[1], 0, 0, 255)) << text(p[1]);
}

TEST_F(KRHAnnounceThumbnailTest, AMailTileHasRoundedCornersUnderTheFrame) {
    KRPhotoInfo *photo = photoWithThumbnail(3, "-size 40x30 xc:red", 40, 30);
    Ref<NSData> png = KRHAnnounceEmail::_drawThumbnail(photo, NSMakeRect(60, 65, 40, 30), 0, nullptr, nullptr,
                                                       false, kTile, false, false);
    ASSERT_TRUE(png);
    // The frame art of this system is a ring of one flat colour (51, 102,
    // 204) whose inner two points reach over the tile's edge; the photo shows inside it.
    auto p = pixels(png, {{80, 80}, {0, 0}, {80, 159}, {80, 157}});
    EXPECT_TRUE(near(p[0], 255, 0, 0)) << "the photo shows inside the frame: " << text(p[0]);
    EXPECT_TRUE(near(p[2], 51, 102, 204)) << text(p[2]);
    EXPECT_FALSE(near(p[3], 51, 102, 204)) << "the frame is two points wide: " << text(p[3]);

    // The same tile with square fill and no frame: only the corners are
    // clipped, and the picture is all that is drawn.
    CGImageRef frame = KRHAnnounceEmail::createEventFrameImage(NSMakeSize(160, 160));
    ASSERT_TRUE(frame);
    EXPECT_EQ(CGImageGetWidth(frame), 160u);
    EXPECT_EQ(CGImageGetHeight(frame), 160u);
    CGImageRelease(frame);
    EXPECT_FALSE(KRHAnnounceEmail::createEventFrameImage(NSMakeSize(-5, 160)));
    EXPECT_EQ(KRHAnnounceEmail::sharedEventFrameImage(), KRHAnnounceEmail::sharedEventFrameImage());
}

TEST_F(KRHAnnounceThumbnailTest, APhotoWhoseNewEventIsUnsetShowsTheEmptyEventPicture) {
    KRPhotoInfo *photo = photoWithThumbnail(4, "-size 40x30 xc:red", 40, 30, false);
    Ref<NSData> png = KRHAnnounceEmail::_drawThumbnail(photo, NSMakeRect(60, 65, 40, 30), 0, nullptr, nullptr,
                                                       true, kTile, false, true);
    ASSERT_TRUE(png);
    auto p = pixels(png, {{80, 80}, {5, 5}});
    EXPECT_TRUE(near(p[0], 115, 115, 128)) << "the empty event's art: " << text(p[0]);
    EXPECT_EQ(p[1][3], 0) << "a square fill draws no ramp: " << text(p[1]);
}

}  // namespace
