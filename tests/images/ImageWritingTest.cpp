// Writing graphics worlds and packed RGB bytes as JPEG files, copying colour
// profiles and embedding the camera RGB profile into image files. The files
// are judged by readers of their own: a python reader of the JPEG markers
// (frame size, quantisation, EXIF orientation and thumbnail, ICC segments),
// libjpeg's decoder for the pixels, and the colour library's transicc for
// the profiles.
#include "images/ImageUserData.h"
#include "images/KRColorProfiles.h"
#include "images/QTUtils.h"
#include "tests/Backup/ChildProcess.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string run(const std::string &command) { return upgrade_test::commandOutput(command); }

// The JPEG's markers from their byte layout: "WxH q<first luminance
// quantiser> o<EXIF orientation or -> t<thumbnail JPEG in IFD1: 1/0>
// icc<bytes of the ICC segments>"; the ICC bytes go to argv[2] when given.
const char *kMarkerReader = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:2] == b'\xff\xd8'
i, size, q, orient, thumb, icc = 2, None, None, '-', 0, b''
def ifd(t, off, e):
    n = struct.unpack(e + 'H', t[off:off + 2])[0]
    tags = {}
    for k in range(n):
        tag, typ, cnt, val = struct.unpack(e + 'HHI4s', t[off + 2 + 12 * k: off + 14 + 12 * k])
        tags[tag] = (typ, val)
    nxt = struct.unpack(e + 'I', t[off + 2 + 12 * n: off + 6 + 12 * n])[0]
    return tags, nxt
while i < len(d):
    m = d[i + 1]; L = struct.unpack('>H', d[i + 2:i + 4])[0]; seg = d[i + 4:i + 2 + L]
    if m == 0xDB and q is None: q = seg[1]
    if m in (0xC0, 0xC1, 0xC2):
        h, w = struct.unpack('>HH', seg[1:5]); size = '%dx%d' % (w, h)
    if m == 0xE1 and seg[:6] == b'Exif\0\0':
        t = seg[6:]; e = '<' if t[:2] == b'II' else '>'
        tags, nxt = ifd(t, struct.unpack(e + 'I', t[4:8])[0], e)
        if 0x112 in tags: orient = str(struct.unpack(e + 'H', tags[0x112][1][:2])[0])
        if nxt:
            t1, _ = ifd(t, nxt, e)
            if 0x201 in t1:
                o = struct.unpack(e + 'I', t1[0x201][1])[0]
                thumb = int(t[o:o + 2] == b'\xff\xd8')
    if m == 0xE2 and seg[:12] == b'ICC_PROFILE\0': icc += seg[14:]
    if m == 0xDA: break
    i += 2 + L
if len(sys.argv) > 2 and icc: open(sys.argv[2], 'wb').write(icc)
print(size, 'q%d' % q, 'o' + orient, 't%d' % thumb, 'icc%d' % len(icc))
)PY";

// A TIFF written from its byte layout: argv[2] x argv[3] RGB pixels, 8 bits,
// one uncompressed strip, little-endian, no profile.
const char *kTIFFWriter = R"PY(
import struct, sys
w, h = int(sys.argv[2]), int(sys.argv[3])
pixels = bytes((x * 7 + y * 3 + c * 50) & 255 for y in range(h) for x in range(w) for c in range(3))
tags = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
        (273, 4, 1, None), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(pixels))]
ifd_at = 8
bps_at = ifd_at + 2 + 12 * len(tags) + 4
data_at = bps_at + 6
out = b'II' + struct.pack('<HI', 42, ifd_at) + struct.pack('<H', len(tags))
for tag, typ, count, value in tags:
    if tag == 258: out += struct.pack('<HHII', tag, typ, count, bps_at)
    elif tag == 273: out += struct.pack('<HHII', tag, typ, count, data_at)
    elif typ == 3: out += struct.pack('<HHIHH', tag, typ, count, value, 0)
    else: out += struct.pack('<HHII', tag, typ, count, value)
out += struct.pack('<I', 0) + struct.pack('<HHH', 8, 8, 8) + pixels
open(sys.argv[1], 'wb').write(out)
)PY";

// A TIFF's first image from its byte layout: "WxH icc<bytes of tag 34675>
// <md5 of the strips' bytes>"; the profile goes to argv[2].
const char *kTIFFReader = R"PY(
import hashlib, struct, sys
d = open(sys.argv[1], 'rb').read()
e = '<' if d[:2] == b'II' else '>'
off = struct.unpack(e + 'I', d[4:8])[0]
n = struct.unpack(e + 'H', d[off:off + 2])[0]
sizes = {1: 1, 2: 1, 3: 2, 4: 4, 7: 1}
tags = {}
for k in range(n):
    tag, typ, cnt = struct.unpack(e + 'HHI', d[off + 2 + 12 * k: off + 10 + 12 * k])
    raw = d[off + 10 + 12 * k: off + 14 + 12 * k]
    size = sizes[typ] * cnt if typ in sizes else 0
    body = raw[:size] if size <= 4 else d[struct.unpack(e + 'I', raw)[0]:][:size]
    if typ == 3: tags[tag] = list(struct.unpack(e + 'H' * cnt, body))
    elif typ == 4: tags[tag] = list(struct.unpack(e + 'I' * cnt, body))
    else: tags[tag] = body
strips = b''.join(d[o:o + c] for o, c in zip(tags[273], tags[279]))
icc = tags.get(34675, b'')
if icc: open(sys.argv[2], 'wb').write(icc)
print('%dx%d' % (tags[256][0], tags[257][0]), 'icc%d' % len(icc), hashlib.md5(strips).hexdigest())
)PY";

class ImageWritingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-image-writing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mDir = pattern;
        std::ofstream(mDir + "/markers.py") << kMarkerReader;
        std::ofstream(mDir + "/tiffwrite.py") << kTIFFWriter;
        std::ofstream(mDir + "/tiffread.py") << kTIFFReader;
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string markers(const std::string &file, const std::string &iccOut = "")
    {
        std::string line = run("python3 '" + mDir + "/markers.py' '" + file + "' " +
                               (iccOut.empty() ? "" : "'" + iccOut + "'") + " 2>&1");
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    void save(const Ref<NSData> &data, const std::string &file)
    {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(data->bytes()),
                                                    std::streamsize(data->length()));
    }
    // What transicc answers for one RGB colour through the profile to XYZ.
    std::string toXYZ(const std::string &profile, const char *rgb)
    {
        return run(std::string("printf '") + rgb + "\\n' | transicc -n -t1 '-i" + profile + "' '-o*XYZ' 2>/dev/null");
    }
    std::string mDir;
};

// Decodes with libjpeg itself: the R, G, B bytes of the pixel at (x, y).
std::vector<int> pixelAt(const std::string &file, int x, int y)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(info.output_width * 3);
    std::vector<int> rgb;
    while (info.output_scanline < info.output_height) {
        unsigned char *rows[] = {row.data()};
        const int line = int(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        if (line == y)
            rgb = {row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]};
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// Three vertical bands of pure red, green and blue.
Ref<NSData> bands(size_t width, size_t height)
{
    std::vector<uint8_t> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t band = x * 3 / width;
            rgb[(y * width + x) * 3 + band] = 255;
        }
    return NSData::dataWithBytes(rgb.data(), rgb.size());
}

bool near(const std::vector<int> &got, const std::vector<int> &want)
{
    if (got.size() != 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 6)
            return false;
    return true;
}

TEST_F(ImageWritingTest, PackedRGBBytesBecomeAJPEGAtTheHighestQualityWithTheRecordAndItsProfile)
{
    auto record = ImageUserData::imageUserData();
    record->setOrientation(6, true);
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    ASSERT_TRUE(camera);
    const std::string file = mDir + "/bands.jpg", icc = mDir + "/embedded.icc";
    ASSERT_TRUE(QTUtils::write24RGBData(bands(640, 480), NSMakeRect(0, 0, 640, 480), NSSTR(file), record.get(), camera));
    EXPECT_EQ(markers(file, icc), "640x480 q1 o6 t1 icc" + std::to_string(camera->length()));
    EXPECT_TRUE(near(pixelAt(file, 50, 240), {255, 0, 0}));
    EXPECT_TRUE(near(pixelAt(file, 320, 10), {0, 255, 0}));
    EXPECT_TRUE(near(pixelAt(file, 600, 470), {0, 0, 255}));
    // The EXIF thumbnail, as the exiv2 program takes it out, is the picture
    // at 100 x 75, its bands where the picture has them.
    EXPECT_EQ(run("exiv2 -et -l '" + mDir + "' '" + file + "' >/dev/null 2>&1; identify -format '%w %h' '" + mDir +
                  "/bands-thumb.jpg'"),
              "100 75");
    const std::string thumb = mDir + "/bands-thumb.jpg";
    EXPECT_TRUE(near(pixelAt(thumb, 8, 37), {255, 0, 0}));
    EXPECT_TRUE(near(pixelAt(thumb, 50, 5), {0, 255, 0}));
    EXPECT_TRUE(near(pixelAt(thumb, 92, 70), {0, 0, 255}));
    // The embedded profile is the one given, whole, and the colour library
    // reads it: white goes to the D50 white of the connection space.
    save(camera, mDir + "/camera.icc");
    EXPECT_EQ(run("cmp '" + icc + "' '" + mDir + "/camera.icc' && echo same"), "same\n");
    EXPECT_EQ(toXYZ(icc, "255 255 255").substr(0, 5), "96.42") << toXYZ(icc, "255 255 255");
    EXPECT_TRUE(camera->length() > 0);  // the caller's profile stays usable
}

TEST_F(ImageWritingTest, AProfileWithoutARecordIsNotWritten)
{
    const std::string file = mDir + "/plain.jpg";
    ASSERT_TRUE(QTUtils::write24RGBData(bands(30, 20), NSMakeRect(0, 0, 30, 20), NSSTR(file), nullptr,
                                        KRColorProfiles::cameraRGBProfile()));
    EXPECT_EQ(markers(file), "30x20 q1 o- t1 icc0");
}

TEST_F(ImageWritingTest, BytesShortOfTheRectangleOrAnEmptyRectangleWriteNothing)
{
    struct Case {
        const char *name;
        size_t bytes;
        NSRect rect;
        bool written;
    } cases[] = {
        {"exact", 16 * 8 * 3, NSMakeRect(0, 0, 16, 8), true},
        {"more than needed", 16 * 8 * 3 + 5, NSMakeRect(0, 0, 16, 8), true},
        {"one byte short", 16 * 8 * 3 - 1, NSMakeRect(0, 0, 16, 8), false},
        {"a row short", 16 * 7 * 3, NSMakeRect(0, 0, 16, 8), false},
        {"fractional rectangle widened", 17 * 9 * 3 - 1, NSMakeRect(0.5, 0.5, 16, 8), false},
        {"empty rectangle", 48, NSMakeRect(0, 0, 0, 8), false},
        {"huge rectangle", 48, NSMakeRect(0, 0, 1e6, 1e6), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = mDir + "/case.jpg";
        std::filesystem::remove(file);
        std::vector<uint8_t> bytes(c.bytes, 0x80);
        EXPECT_EQ(QTUtils::write24RGBData(NSData::dataWithBytes(bytes.data(), bytes.size()), c.rect, NSSTR(file),
                                          nullptr, nullptr),
                  c.written);
        EXPECT_EQ(std::filesystem::exists(file), c.written);
    }
}

TEST_F(ImageWritingTest, AGraphicsWorldIsWrittenAtTheGivenQualityAndOnlyAsJPEG)
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef gworld = CGBitmapContextCreate(nullptr, 40, 30, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    ASSERT_NE(gworld, nullptr);
    CGContextSetRGBFillColor(gworld, 0, 0, 1, 1);
    CGContextFillRect(gworld, CGRectMake(0, 0, 40, 30));
    struct Case {
        uint32_t format;
        int32_t quality;
        bool written;
        std::string markers;
    } cases[] = {
        {0x4A504547, 1023, true, "40x30 q1 o- t1 icc0"},
        {0x4A504547, 512, true, "40x30 q16 o- t1 icc0"},  // libjpeg quality 50: the standard table's 16
        {0x4A504547, 2000, false, ""},
        {0x504E4766, 1023, false, ""},  // 'PNGf': no exporter
    };
    for (const Case &c : cases) {
        const std::string file = mDir + "/world.jpg";
        std::filesystem::remove(file);
        EXPECT_EQ(QTUtils::writeGWorld(gworld, NSSTR(file), c.format, c.quality, nullptr, nullptr), c.written);
        if (c.written) {
            EXPECT_EQ(markers(file), c.markers);
            EXPECT_TRUE(near(pixelAt(file, 20, 15), {0, 0, 255}));
        }
    }
    CGContextRelease(gworld);
}

// A raster of 32-bit A, R, G, B pixels with rowBytes a row (padding 0x77):
// the three bands of bands(), alpha 0 as the writer of packed bytes leaves it.
std::vector<uint8_t> argbBands(size_t width, size_t height, size_t rowBytes)
{
    std::vector<uint8_t> raster(rowBytes * height, 0x77);
    Ref<NSData> rgb = bands(width, height);
    auto *p = static_cast<const uint8_t *>(rgb->bytes());
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            uint8_t *q = &raster[y * rowBytes + x * 4];
            q[0] = 0;
            std::copy(p + (y * width + x) * 3, p + (y * width + x) * 3 + 3, q + 1);
        }
    return raster;
}

TEST_F(ImageWritingTest, ARasterIsExportedAtTheHighestQualityWithTheRecordTheProfileAndAThumbnail)
{
    std::vector<uint8_t> raster = argbBands(640, 480, 640 * 4 + 32);
    auto record = ImageUserData::imageUserData();
    record->setOrientation(6, true);
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    ASSERT_TRUE(camera);
    const std::string size = std::to_string(camera->length());
    struct Case {
        const char *name;
        bool record, profile;
        std::string markers;
    } cases[] = {
        {"record and profile", true, true, "640x480 q1 o6 t1 icc" + size},
        {"profile alone", false, true, "640x480 q1 o- t1 icc" + size},  // unlike a graphics world's
        {"record alone", true, false, "640x480 q1 o6 t1 icc0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = mDir + "/export.jpg";
        auto writer = makeRef<QTUtils>(NSSTR(file), 0x4A504547);
        writer->setRasterInfo(raster.data(), CGSizeMake(640, 480), 640 * 4 + 32);
        writer->setUserData(c.record ? record.get() : nullptr);
        writer->setColorProfile(c.profile ? camera : nullptr);
        ASSERT_EQ(writer->exportQT(), 0);
        EXPECT_EQ(markers(file), c.markers);
        EXPECT_EQ(writer->bytesWritten(), std::filesystem::file_size(file));
        EXPECT_TRUE(near(pixelAt(file, 50, 240), {255, 0, 0}));
        EXPECT_TRUE(near(pixelAt(file, 320, 10), {0, 255, 0}));
        EXPECT_TRUE(near(pixelAt(file, 600, 470), {0, 0, 255}));
    }
    save(camera, mDir + "/camera.icc");  // the owner's profile is whole after the exports
    EXPECT_EQ(camera->length(), KRColorProfiles::copyColorProfile(camera)->length());
}

TEST_F(ImageWritingTest, AnExportThatCannotBeMadeReportsItAndLeavesTheFileAlone)
{
    std::vector<uint8_t> raster = argbBands(16, 8, 64);
    const std::string file = mDir + "/kept.jpg";
    std::ofstream(file) << "the old file";
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    struct Case {
        const char *name;
        std::string path;
        uint32_t format;
        void *raster;
        CGSize size;
        int32_t rowBytes;
        int32_t status;
    } cases[] = {
        {"no raster", file, 0x4A504547, nullptr, CGSizeMake(16, 8), 64, -50},
        {"rows shorter than the width", file, 0x4A504547, raster.data(), CGSizeMake(16, 8), 60, -50},
        {"empty size", file, 0x4A504547, raster.data(), CGSizeMake(0, 8), 64, -50},
        {"a folder that is not there", mDir + "/none/kept.jpg", 0x4A504547, raster.data(), CGSizeMake(16, 8), 64, -50},
        {"no encoder for the format", file, 0x504E4766, raster.data(), CGSizeMake(16, 8), 64, -2003},
        {"a folder in the file's place", mDir, 0x4A504547, raster.data(), CGSizeMake(16, 8), 64, -36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char needsMain = 0;
        uint32_t written = 99;
        EXPECT_EQ(QTUtils::threadsafeExport(NSSTR(c.path), c.format, c.raster, c.rowBytes, c.size, nullptr, camera,
                                            false, &needsMain, &written),
                  c.status);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(needsMain, 0);
    }
    EXPECT_EQ(run("cat '" + file + "'"), "the old file");
    EXPECT_FALSE(std::filesystem::exists(mDir + "/none"));
    EXPECT_TRUE(KRColorProfiles::copyColorProfile(camera));  // still the owner's, still whole
}

TEST(ImageWritingThreadTest, AnExportOnAnotherThreadNeedsNoMainThread)
{
    char pattern[] = "/tmp/kr-image-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/thread.jpg";
    std::vector<uint8_t> raster = argbBands(64, 48, 64 * 4);
    char needsMain = 0;
    uint32_t written = 0;
    int32_t status = 1;
    std::thread([&] {
        status = QTUtils::threadsafeExport(NSSTR(file), 0x4A504547, raster.data(), 64 * 4, CGSizeMake(64, 48),
                                           nullptr, nullptr, false, &needsMain, &written);
    }).join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(needsMain, 0);
    EXPECT_EQ(written, std::filesystem::file_size(file));
    EXPECT_TRUE(near(pixelAt(file, 60, 40), {0, 0, 255}));
    std::filesystem::remove_all(pattern);
}

TEST_F(ImageWritingTest, AProfileCopyIsReadByTheColourLibraryAsTheOriginal)
{
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    ASSERT_TRUE(camera);
    Ref<NSData> copy = KRColorProfiles::copyColorProfile(camera);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), camera.get());
    save(camera, mDir + "/original.icc");
    save(copy, mDir + "/copy.icc");
    for (const char *rgb : {"255 0 0", "0 255 0", "10 128 250"}) {
        const std::string want = toXYZ(mDir + "/original.icc", rgb);
        EXPECT_EQ(toXYZ(mDir + "/copy.icc", rgb), want) << rgb;
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(std::sscanf(want.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << want;
    }
    EXPECT_FALSE(KRColorProfiles::copyColorProfile(nullptr));
    EXPECT_FALSE(KRColorProfiles::copyColorProfile(NSData::dataWithBytes("not a profile", 13)));
    EXPECT_FALSE(KRColorProfiles::copyColorProfile(NSData::dataWithBytes(camera->bytes(), 100)));  // cut short
}

TEST_F(ImageWritingTest, TheCameraProfileReplacesAnEmbeddedOneInPlace)
{
    const std::string file = mDir + "/photo.jpg";
    ASSERT_TRUE(QTUtils::write24RGBData(bands(64, 48), NSMakeRect(0, 0, 64, 48), NSSTR(file),
                                        ImageUserData::imageUserData().get(),
                                        KRColorProfiles::colorProfileFromCGColorSpace(KRColorProfiles::srgbColorSpace())));
    const std::string before = markers(file);
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    save(camera, mDir + "/camera.icc");
    ASSERT_TRUE(KRColorProfiles::addCameraRGBColorProfileToImageAtPath(NSSTR(file)));
    const std::string icc = mDir + "/after.icc";
    EXPECT_EQ(markers(file, icc), "64x48 q1 o- t1 icc" + std::to_string(camera->length())) << before;
    EXPECT_EQ(run("cmp '" + icc + "' '" + mDir + "/camera.icc' && echo same"), "same\n");
    EXPECT_TRUE(near(pixelAt(file, 5, 5), {255, 0, 0}));  // the pixels were not touched

    // No file, a folder, a link (not followed) and a file that is no image.
    std::filesystem::create_directory(mDir + "/folder");
    std::filesystem::create_symlink(file, mDir + "/link.jpg");
    std::ofstream(mDir + "/text.jpg") << "no image";
    const std::string linkTarget = run("md5sum < '" + file + "'");
    for (const char *name : {"missing.jpg", "folder", "link.jpg", "text.jpg"})
        EXPECT_FALSE(KRColorProfiles::addCameraRGBColorProfileToImageAtPath(NSSTR(mDir + "/" + name))) << name;
    EXPECT_EQ(run("md5sum < '" + file + "'"), linkTarget);
    EXPECT_TRUE(std::filesystem::is_symlink(mDir + "/link.jpg"));
    EXPECT_EQ(run("cat '" + mDir + "/text.jpg'"), "no image");
}

TEST_F(ImageWritingTest, TheCameraProfileGoesIntoATIFFWithoutTouchingItsPixels)
{
    const std::string file = mDir + "/scan.tif", icc = mDir + "/after.icc";
    ASSERT_EQ(run("python3 '" + mDir + "/tiffwrite.py' '" + file + "' 12 5 2>&1"), "");
    const std::string before = run("python3 '" + mDir + "/tiffread.py' '" + file + "' '" + icc + "'");
    ASSERT_EQ(before.substr(0, 10), "12x5 icc0 ");
    Ref<NSData> camera = KRColorProfiles::cameraRGBProfile();
    save(camera, mDir + "/camera.icc");
    ASSERT_TRUE(KRColorProfiles::addCameraRGBColorProfileToImageAtPath(NSSTR(file)));
    const std::string after = run("python3 '" + mDir + "/tiffread.py' '" + file + "' '" + icc + "'");
    EXPECT_EQ(after, "12x5 icc" + std::to_string(camera->length()) + before.substr(9));  // the same strips
    EXPECT_EQ(run("cmp '" + icc + "' '" + mDir + "/camera.icc' && echo same"), "same\n");
    // The colour library's own TIFF tool reads the embedded profile.
    EXPECT_NE(run("tiffinfo '" + file + "' 2>&1").find("ICC Profile: <present>, " + std::to_string(camera->length())),
              std::string::npos);
    // The colour library converts through it: the pixels come out otherwise
    // than when it is ignored for the default sRGB.
    const std::string reader = "python3 '" + mDir + "/tiffread.py' '";
    run("tificc '" + file + "' '" + mDir + "/embedded.tif' 2>/dev/null; tificc -n '" + file + "' '" + mDir +
        "/ignored.tif' 2>/dev/null");
    const std::string embedded = run(reader + mDir + "/embedded.tif' /dev/null");
    const std::string plain = run(reader + mDir + "/ignored.tif' /dev/null");
    EXPECT_EQ(embedded.substr(0, 5), "12x5 ") << embedded;
    EXPECT_EQ(plain.substr(0, 5), "12x5 ") << plain;
    EXPECT_NE(embedded, plain);
    // No temporary is left beside the file.
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(mDir))
        entries += entry.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(entries, 0u);
}

}  // namespace
