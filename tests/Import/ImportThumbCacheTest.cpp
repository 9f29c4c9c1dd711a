// The library's cached thumbnails of imported photos: a solid-colour picture
// and a movie made by ImageMagick and ffmpeg come in; python reads each
// photo's slot (stored by the sqlite3 program) out of both segment files by
// their byte layout, and ImageMagick measures the small JPEG.
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using import_test::sh;

// An sRGB component in generic RGB's 1.8 gamma: the published sRGB curve to
// linear light, then the power 1 / 1.8.
double genericRGB(int srgb) {
    const double v = srgb / 255.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return 255.0 * std::pow(linear, 1 / 1.8);
}

// The JPEG of slot i (a 4-byte length, then the bytes) goes to the given
// path; printed: its length, whether it starts as a JPEG, and A R G B of
// the middle pixel of the 64 x 64 square of slot i.
const char *const kSlots = R"(
import sys
i = int(sys.argv[3])
jpg = open(sys.argv[1], 'rb').read()[4096 + i * 8192:4096 + (i + 1) * 8192]
n = int.from_bytes(jpg[:4], 'big')
open(sys.argv[4], 'wb').write(jpg[4:4 + n])
sq = open(sys.argv[2], 'rb').read()[4096 + i * 16384:4096 + (i + 1) * 16384]
p = 32 * 256 + 32 * 4
print(n, int(jpg[4:6] == b'\xff\xd8'), len(sq), *sq[p:p + 4])
)";

class ImportThumbCacheTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        import_test::writeAll(outside.file("slots.py"), std::vector<uint8_t>(kSlots, kSlots + std::strlen(kSlots)));
    }
    std::string segmentFile(const char *name) {
        for (const auto &e : fs::recursive_directory_iterator(root))
            if (e.path().filename() == name) return e.path().string();
        return {};
    }
    std::string thumbnailFileOf(const std::string &name) {
        auto rel = query("SELECT f.relativePath FROM SqFileImage i JOIN SqFileInfo f ON f.primaryKey = i.sqFileInfo "
                         "JOIN SqPhotoInfo p ON p.primaryKey = i.photoKey WHERE i.imageType = 5 AND "
                         "p.archiveFilename = '" + name + "'");
        return rel.size() == 1 ? root + "/" + rel[0] : std::string();
    }
    // ImageMagick's 8-bit red, green and blue in the middle of a picture.
    static std::vector<int> middleColour(const std::string &path) {
        std::istringstream in(sh("convert " + path + " -gravity center -crop 1x1+0+0 -depth 8 txt:- | tail -n 1 | "
                                 "sed 's/.*(\\([0-9]*\\),\\([0-9]*\\),\\([0-9]*\\).*/\\1 \\2 \\3/'"));
        std::vector<int> out;
        for (int v; in >> v;) out.push_back(v);
        return out;
    }
    int slotOf(const std::string &name) {
        auto slot = query("SELECT thumbCacheIndex FROM SqPhotoInfo WHERE archiveFilename = '" + name + "'");
        return slot.size() == 1 ? std::stoi(slot[0]) : -2;
    }

    import_test::ScratchFolder outside;
};

TEST_F(ImportThumbCacheTest, EachPhotoGetsASmallJPEGAndASquareInTheCaches) {
    const std::string folder = outside.file("C");
    fs::create_directories(folder);
    bool ok = false;
    sh("/usr/bin/convert -size 300x200 xc:'#c08040' -quality 95 " + folder + "/solid.jpg && "
       "ffmpeg -v error -f lavfi -i color=c=0x4080c0:size=320x240:rate=10:duration=1 -pix_fmt yuv420p -y " +
           folder + "/clip.mp4",
       &ok);
    ASSERT_TRUE(ok) << "ImageMagick and ffmpeg make the sources";
    ASSERT_TRUE(runImport({folder}, {}));
    const std::string jpg = segmentFile("ThumbJPGSegment.data"), square = segmentFile("Thumb64Segment.data");
    ASSERT_FALSE(jpg.empty());
    ASSERT_FALSE(square.empty());

    struct Case {
        const char *name;
        int height;  // 128 wide, the aspect kept: 128 x 200 / 300, 128 x 240 / 320
    };
    std::vector<int> slots;
    for (Case c : {Case{"solid.jpg", 85}, Case{"clip.mp4", 96}}) {
        const int slot = slotOf(c.name);
        ASSERT_GE(slot, 0) << c.name;
        slots.push_back(slot);
        const std::string small = outside.file(std::string(c.name) + ".small.jpg");
        std::istringstream out(sh("python3 " + outside.file("slots.py") + " " + jpg + " " + square + " " +
                                  std::to_string(slot) + " " + small));
        int length = 0, isJPEG = 0, squareBytes = 0, a = 0, r = 0, g = 0, b = 0;
        out >> length >> isJPEG >> squareBytes >> a >> r >> g >> b;
        EXPECT_GT(length, 0) << c.name;
        EXPECT_LE(length, 8188) << c.name;
        EXPECT_EQ(isJPEG, 1) << c.name;
        EXPECT_EQ(squareBytes, 16384) << c.name;
        // Opaque; the colour ImageMagick reads in the middle of the photo's
        // thumbnail file and of the small JPEG, the square holding it in
        // generic RGB (a few steps of JPEG rounding).
        EXPECT_EQ(a, 255) << c.name;
        for (const std::string &file : {thumbnailFileOf(c.name), small}) {
            auto rgb = middleColour(file);
            ASSERT_EQ(rgb.size(), 3u) << file;
            EXPECT_NEAR(r, genericRGB(rgb[0]), 4) << file;
            EXPECT_NEAR(g, genericRGB(rgb[1]), 4) << file;
            EXPECT_NEAR(b, genericRGB(rgb[2]), 4) << file;
        }
        int width = 0, height = 0;
        std::istringstream(sh("identify -format '%w %h' " + small)) >> width >> height;
        EXPECT_EQ(width, 128) << c.name;
        EXPECT_NEAR(height, c.height, 1) << c.name;
    }
    EXPECT_NE(slots[0], slots[1]);
    // Hidden while they were being committed, the new photos are shown.
    EXPECT_EQ(query("SELECT group_concat(isVisible) FROM SqPhotoInfo WHERE archiveFilename IN ('solid.jpg', "
                    "'clip.mp4')").at(0),
              "1,1");
}

}  // namespace
