// A JPEG that carries a colour profile lands on a PDF page (and in an sRGB
// bitmap) in its real colours: readers take a page's RGB as sRGB, so the
// pixels must reach it matched from the file's profile. The files are made
// by cjpeg, the expected colours come from lcms's transicc and the pages are
// drawn by poppler.
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

std::vector<uint8_t> fileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using RGB = std::array<int, 3>;

class PDFImageColourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"cjpeg", "transicc", "pdftoppm"})
            ASSERT_FALSE(run(std::string("command -v ") + tool).empty()) << tool << " is needed";
        dir = fs::temp_directory_path() / ("kr-pdfcolour-" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (const char *name : {kKRColorSpaceCameraRGB, kCGColorSpaceSRGB}) {
            CGColorSpaceRef space = CGColorSpaceCreateWithName(name);
            ASSERT_NE(space, nullptr);
            const std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(space);
            CGColorSpaceRelease(space);
            ASSERT_FALSE(icc.empty());
            std::ofstream(profilePath(name), std::ios::binary)
                .write(reinterpret_cast<const char *>(icc.data()), std::streamsize(icc.size()));
        }
    }
    fs::path profilePath(const char *name) const { return dir / (std::string(name) + ".icc"); }
    void TearDown() override { fs::remove_all(dir); }

    // A flat 32 x 32 JPEG of the colour, the named space's profile embedded or none.
    std::vector<uint8_t> flatJPEG(RGB colour, const char *profile)
    {
        {
            std::ofstream ppm(dir / "flat.ppm", std::ios::binary);
            ppm << "P6 32 32 255\n";
            for (int i = 0; i < 32 * 32; ++i)
                for (int c : colour) ppm.put(char(c));
        }
        const std::string icc = profile ? " -icc '" + profilePath(profile).string() + "'" : "";
        run("cjpeg -quality 100 -sample 1x1" + icc + " '" + (dir / "flat.ppm").string() + "' > '" +
            (dir / "flat.jpg").string() + "'");
        return fileBytes(dir / "flat.jpg");
    }

    // The colour in sRGB as lcms's own tool matches it from the camera profile.
    RGB inSRGB(RGB colour)
    {
        std::ostringstream in;
        in << colour[0] << "\n" << colour[1] << "\n" << colour[2] << "\n";
        std::ofstream(dir / "in.txt") << in.str();
        std::istringstream out(run("transicc -t0 -q -s -i'" + profilePath(kKRColorSpaceCameraRGB).string() +
                                   "' -o*sRGB < '" +
                                   (dir / "in.txt").string() + "' 2>/dev/null"));
        RGB got{-1, -1, -1};
        std::string word;
        while (out >> word)  // R=228.0000 G=168.0000 B=70.0000
            for (size_t c = 0; c < 3; ++c)
                if (word.size() > 2 && word[0] == "RGB"[c] && word[1] == '=') got[c] = int(std::stod(word.substr(2)) + 0.5);
        return got;
    }

    // The middle pixel of a 32 x 32 point page on which the image fills the page.
    RGB throughPDF(CGImageRef image)
    {
        const fs::path pdf = dir / "page.pdf", ppm = dir / "page";
        CGRect box = CGRectMake(0, 0, 32, 32);
        CGContextRef c = KRPDFContextCreateWithPath(pdf.c_str(), &box, nullptr);
        CGPDFContextBeginPage(c, nullptr);
        CGContextDrawImage(c, box, image);
        CGPDFContextEndPage(c);
        CGContextRelease(c);
        pageBytes = fileBytes(pdf);
        run("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + ppm.string() + "'");
        std::ifstream in(ppm.string() + ".ppm", std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
        in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
        if (magic != "P6" || w != 32 || h != 32 || !in) return {-1, -1, -1};
        const size_t at = (16 * 32 + 16) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }

    // The middle pixel of a 32 x 32 sRGB bitmap the image fills.
    static RGB throughSRGBBitmap(CGImageRef image)
    {
        std::vector<uint8_t> px(32 * 32 * 4);
        CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        CGContextRef c = CGBitmapContextCreate(px.data(), 32, 32, 8, 32 * 4, srgb, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(srgb);
        CGContextDrawImage(c, CGRectMake(0, 0, 32, 32), image);
        CGContextRelease(c);
        const size_t at = (16 * 32 + 16) * 4;
        return {px[at], px[at + 1], px[at + 2]};
    }

    static CGImageRef decode(const std::vector<uint8_t> &jpeg)
    {
        CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(jpeg.data(), jpeg.size());
        CGImageRef image = CGImageCreateWithJPEGDataProvider(p, nullptr, true, kCGRenderingIntentDefault);
        CGDataProviderRelease(p);
        return image;
    }

    bool pageStoresAJPEG() const
    {
        return std::string(pageBytes.begin(), pageBytes.end()).find("/DCTDecode") != std::string::npos;
    }

    fs::path dir;
    std::vector<uint8_t> pageBytes;
};

void expectNear(RGB got, RGB want, int within, const std::string &what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], within) << what << " component " << c << ": " << got[0] << " " << got[1] << " "
                                             << got[2] << " for " << want[0] << " " << want[1] << " " << want[2];
}

}  // namespace

// The camera-profiled file shows its sRGB colours on the page and in an sRGB
// bitmap, and the page still stores a JPEG; a file in sRGB, with its profile
// or without one, is embedded as it is.
TEST_F(PDFImageColourTest, AProfiledJPEGShowsItsColoursOnThePage)
{
    struct Case {
        RGB colour;
        const char *profile;
    } cases[] = {{{183, 158, 76}, kKRColorSpaceCameraRGB},
                 {{40, 120, 200}, kKRColorSpaceCameraRGB},
                 {{183, 158, 76}, nullptr},
                 {{183, 158, 76}, kCGColorSpaceSRGB}};
    for (const Case &c : cases) {
        const std::vector<uint8_t> jpeg = flatJPEG(c.colour, c.profile);
        ASSERT_GT(jpeg.size(), 100u);
        const bool camera = c.profile == kKRColorSpaceCameraRGB;
        const RGB want = camera ? inSRGB(c.colour) : c.colour;
        ASSERT_GE(want[0], 0) << "transicc's answer";
        if (camera) EXPECT_GT(std::abs(want[0] - c.colour[0]) + std::abs(want[2] - c.colour[2]), 12);
        CGImageRef image = decode(jpeg);
        ASSERT_NE(image, nullptr);
        const std::string what = c.profile ? c.profile : "no profile";
        expectNear(throughPDF(image), want, 3, what + " on the page");
        EXPECT_TRUE(pageStoresAJPEG()) << what;
        const bool asItIs = std::string(pageBytes.begin(), pageBytes.end())
                                .find(std::string(jpeg.begin(), jpeg.begin() + 64)) != std::string::npos;
        EXPECT_EQ(asItIs, !camera) << what;
        expectNear(throughSRGBBitmap(image), want, 2, what + " in an sRGB bitmap");
        CGImageRelease(image);
    }
}

// An image of camera RGB with opaque rows and rows at half alpha, drawn into
// an empty sRGB bitmap: each row lands matched in its own colour, the
// half-transparent ones at half that colour (premultiplied), not as the match
// of their darker premultiplied levels.
TEST_F(PDFImageColourTest, RowsShortOfOpaqueAreMatchedByTheirOwnColour)
{
    constexpr int kW = 8, kH = 8, kHalf = 128;
    const RGB colour = {200, 150, 60};
    std::vector<uint8_t> rgba(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t *p = &rgba[size_t(y * kW + x) * 4];
            const int a = y < kH / 2 ? 255 : kHalf;  // the top rows opaque
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((colour[c] * a + 127) / 255);
            p[3] = uint8_t(a);
        }
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGColorSpaceRef camera = CGColorSpaceCreateWithName(kKRColorSpaceCameraRGB);
    CGImageRef image = CGImageCreate(kW, kH, 8, 32, kW * 4, camera, kCGImageAlphaPremultipliedLast, provider, nullptr,
                                     false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(camera);
    CGDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);

    std::vector<uint8_t> px(kW * kH * 4, 0);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef c = CGBitmapContextCreate(px.data(), kW, kH, 8, kW * 4, srgb, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(srgb);
    ASSERT_NE(c, nullptr);
    CGContextDrawImage(c, CGRectMake(0, 0, kW, kH), image);
    CGContextRelease(c);
    CGImageRelease(image);

    const RGB want = inSRGB(colour);
    ASSERT_GE(want[0], 0) << "transicc's answer";
    auto at = [&](int row) {
        const uint8_t *p = &px[size_t(row * kW + kW / 2) * 4];
        return RGB{p[0], p[1], p[2]};
    };
    expectNear(at(1), want, 2, "an opaque row");  // bitmap rows from the top: the image's top rows
    EXPECT_EQ(px[size_t(1 * kW) * 4 + 3], 255);
    const RGB half = {(want[0] * kHalf + 127) / 255, (want[1] * kHalf + 127) / 255, (want[2] * kHalf + 127) / 255};
    expectNear(at(kH - 2), half, 3, "a row at half alpha");
    EXPECT_EQ(px[size_t((kH - 2) * kW) * 4 + 3], kHalf);
}

// A picture large enough to be matched in bands: every row, at the edges of
// the bands and between them, lands in its own matched colour.
TEST_F(PDFImageColourTest, ALargePictureIsMatchedInEveryRow)
{
    constexpr int kSide = 1024;
    const RGB colours[2] = {{200, 150, 60}, {40, 120, 200}};
    auto colourOfRow = [&](int y) { return colours[(y / 256) % 2]; };  // quarters in turn
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t *p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(colourOfRow(y)[c]);
            p[3] = 255;
        }
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGColorSpaceRef camera = CGColorSpaceCreateWithName(kKRColorSpaceCameraRGB);
    CGImageRef image = CGImageCreate(kSide, kSide, 8, 32, kSide * 4, camera, kCGImageAlphaNoneSkipLast, provider,
                                     nullptr, false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(camera);
    CGDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);

    std::vector<uint8_t> px(size_t(kSide) * kSide * 4, 0);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef c = CGBitmapContextCreate(px.data(), kSide, kSide, 8, kSide * 4, srgb, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(srgb);
    ASSERT_NE(c, nullptr);
    CGContextDrawImage(c, CGRectMake(0, 0, kSide, kSide), image);
    CGContextRelease(c);
    CGImageRelease(image);

    const RGB want[2] = {inSRGB(colours[0]), inSRGB(colours[1])};
    ASSERT_GE(want[0][0], 0) << "transicc's answer";
    ASSERT_GE(want[1][0], 0) << "transicc's answer";
    for (int y : {0, 1, 255, 256, 511, 512, 513, 767, 768, 1022, 1023}) {
        const int kind = (y / 256) % 2;  // bitmap rows from the top, as the image's
        for (int x : {0, kSide / 2, kSide - 1}) {
            const uint8_t *p = &px[(size_t(y) * kSide + size_t(x)) * 4];
            expectNear(RGB{p[0], p[1], p[2]}, want[kind], 2, "row " + std::to_string(y));
        }
    }
}
