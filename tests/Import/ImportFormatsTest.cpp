#include "tests/fixtures/HandTiff.h"
#include "Import/ImportUtils.h"
#include "support/SupportBase.h"
#include "tests/Import/ImportTestSupport.h"
#include "tests/images/ImageTestPictures.h"

#include <array>

namespace {

using import_test::ScratchFolder;
using import_test::writeAll;

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

TEST(ImportFormatsTest, ExtensionsGiveFormats) {
    const std::pair<const char *, uint32_t> cases[] = {
        {" JPG ", FourCC("JPEG")}, {"jpeg  ", FourCC("JPEG")}, {"Jpeg", FourCC("JPEG")}, {"cr2", FourCC("cr2 ")},
        {"abcdef", FourCC("abcd")}, {"", FourCC("    ")},       {"mp4", FourCC("mpg4")}, {"PCT", FourCC("PICT")},
        {"3g2", FourCC("3GP2")},    {"jp2", FourCC("JP2 ")},    {"jpe", FourCC("jpe ")}, {"xyz", FourCC("xyz ")},
    };
    for (auto [extension, code] : cases)
        EXPECT_EQ(ImportUtils::getImageFormatForExtension(NSString::stringWithUTF8String(extension)), code)
            << "'" << extension << "'";
}

TEST(ImportFormatsTest, FormatsGiveExtensions) {
    const std::pair<uint32_t, const char *> cases[] = {
        {FourCC("JPEG"), "jpg"}, {FourCC("MOV "), "mov"}, {FourCC("dvc!"), "mov"}, {FourCC("cr2 "), "cr2"},
        {FourCC("nef "), "nef"}, {FourCC("xyz "), "(nil)"}, {0, "(nil)"},         {FourCC("JP2 "), "jp2"},
        {FourCC("KRrl"), "(nil)"},
    };
    for (auto [code, extension] : cases) EXPECT_EQ(text(ImportUtils::getExtensionForImageFormat(code)), extension);
    EXPECT_TRUE(ImportUtils::isMovieImageFormat(FourCC("3GP2")));
    EXPECT_FALSE(ImportUtils::isMovieImageFormat(FourCC("JPEG")));
    EXPECT_EQ(ImportUtils::bitsPerPixelForFormat(FourCC("b64a")), 64);
    EXPECT_EQ(ImportUtils::bitsPerComponentForFormat(33), 1);
}

TEST(ImportFormatsTest, LoadableFiles) {
    ScratchFolder folder;
    auto jpeg = kr_test::patternJPEG(24, 16, kr_test::Pattern::Gradient);
    for (const char *name : {"a.jpg", ".x.jpg", "..x.jpg", "noext", "c.db1", "c.db2", "shot.CR2", "b.xyz", "e.roll"})
        writeAll(folder.file(name), jpeg);
    writeAll(folder.file("note.txt"), {'h', 'i'});
    writeAll(folder.file("plain"), {'h', 'e', 'l', 'l', 'o'});
    const std::pair<const char *, uint32_t> cases[] = {
        {"a.jpg", FourCC("JPEG")},   {".x.jpg", kImportUnknownFormat}, {"..x.jpg", FourCC("JPEG")},
        {"noext", FourCC("JPEG")},   {"c.db1", kImportUnknownFormat},  {"c.db2", kImportUnknownFormat},
        {"shot.CR2", FourCC("cr2 ")}, {"b.xyz", kImportUnknownFormat},  {"e.roll", kImportUnknownFormat},
        {"note.txt", kImportUnknownFormat}, {"plain", kImportUnknownFormat},
    };
    for (auto [name, code] : cases) EXPECT_EQ(ImportUtils::loadableImageFormatAtPath(folder / name), code) << name;
}

// A hand-laid TIFF with `pixelBytes` bytes of pixel data after its directory.
std::vector<uint8_t> tiff(const std::vector<std::array<uint32_t, 4>> &entries, size_t pixelBytes) {
    return kr_test::handTiff(entries, std::vector<uint8_t>(pixelBytes, 0x30));
}

TEST(ImportFormatsTest, RawFileNamedTif) {
    ScratchFolder folder;
    // 32 x 32 CFA samples of 16 bits, uncompressed, with DNGVersion 1.1.
    const uint32_t pixels = 8 + 2 + 15 * 12 + 4;
    writeAll(folder.file("camera.tif"),
             tiff({{254, 4, 1, 0}, {256, 3, 1, 32}, {257, 3, 1, 32}, {258, 3, 1, 16}, {259, 3, 1, 1},
                   {262, 3, 1, 32803}, {271, 2, 4, 0x00414141}, {273, 4, 1, pixels}, {277, 3, 1, 1},
                   {278, 3, 1, 32}, {279, 4, 1, 2048}, {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100},
                   {50706, 1, 4, 0x00000101}, {50708, 2, 4, 0x00414141}},
                  2048));
    // 16 x 16 RGB of 8 bits.
    writeAll(folder.file("scan.tif"), tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                            {262, 3, 1, 2}, {273, 4, 1, 8 + 2 + 9 * 12 + 4}, {277, 3, 1, 3},
                                            {278, 3, 1, 16}, {279, 4, 1, 768}},
                                           768));
    EXPECT_TRUE(ImportUtils::imageIOIsRawImageFormat(FourCC("TIFF"), folder / "camera.tif"));
    EXPECT_FALSE(ImportUtils::imageIOIsRawImageFormat(FourCC("TIFF"), folder / "scan.tif"));
    EXPECT_TRUE(ImportUtils::imageIOIsRawImageFormat(FourCC("cr2 "), nullptr));
    EXPECT_FALSE(ImportUtils::imageIOIsRawImageFormat(FourCC("JPEG"), folder / "camera.tif"));
    EXPECT_FALSE(ImportUtils::imageIOIsRawImageFormat(0, folder / "camera.tif"));
    EXPECT_EQ(ImportUtils::loadableImageFormatAtPath(folder / "camera.tif"), FourCC("TIFF"));
}

}  // namespace
