#include "tests/fixtures/HandTiff.h"
#include "ImageTestPictures.h"
#include "ImagesTestSupport.h"
#include "images/KRImageIO.h"
#include "images/QTUtils.h"
#include "model/KRImageServices.h"
#include "support/SupportBase.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

TEST(QTUtilsTest, FormatsAndExtensions) {
    const std::pair<const char *, uint32_t> forExtension[] = {
        {" JPG ", FourCC("JPEG")}, {"Tiff", FourCC("TIFF")}, {"xyz", FourCC("xyz ")}, {"cr2", FourCC("cr2 ")},
        {"", FourCC("    ")},     {"mp4", FourCC("mpg4")},  {"JPEG", FourCC("JPEG")}, {"abcde", FourCC("abcd")},
    };
    for (auto [extension, code] : forExtension)
        EXPECT_EQ(QTUtils::getImageFormatForExtension(NSSTR(extension)), code) << extension;
    const std::pair<uint32_t, const char *> forCode[] = {
        {FourCC("MOV "), "mov"}, {FourCC("dvc!"), "mov"}, {0, nullptr}, {FourCC("cr2 "), "cr2"},
        {FourCC("xyz "), nullptr}, {FourCC("PICT"), "pct"}, {FourCC("dcr "), nullptr},
    };
    for (auto [code, extension] : forCode) {
        auto e = QTUtils::getExtensionForImageFormat(code);
        if (extension) EXPECT_EQ(kr::toStdString(e), extension) << code;
        else EXPECT_EQ(e, nullptr) << code;
    }
    EXPECT_EQ(QTUtils::mimeTypeForExtension("psd"_ns), nullptr);
    EXPECT_EQ(QTUtils::mimeTypeForExtension(" PNG"_ns)->UTF8String(), "image/png");
    EXPECT_TRUE(QTUtils::isMovieImageFormat(FourCC("dvc!")));
    EXPECT_FALSE(QTUtils::isMovieImageFormat(FourCC("JPEG")));
    EXPECT_TRUE(QTUtils::imageFormatSupportsTransparency(FourCC("8BPS")));
    EXPECT_EQ(QTUtils::supportedExtensions()->count(), 20u + 10u);
}

// The model's named format codes are the codes the format table gives the
// extensions; the bytes are the codes' four characters, high byte first.
TEST(QTUtilsTest, ModelFormatCodesAreTheTablesCodes) {
    const std::tuple<const char *, uint32_t, uint32_t> cases[] = {
        {"jpg", kKRFormatJPEG, 0x4A504547u}, {"png", kKRFormatPNG, 0x504E4766u},
        {"tif", kKRFormatTIFF, 0x54494646u}, {"pct", kKRFormatPICT, 0x50494354u},
    };
    for (auto [extension, code, bytes] : cases) {
        EXPECT_EQ(code, bytes) << extension;
        EXPECT_EQ(QTUtils::getImageFormatForExtension(NSSTR(extension)), code) << extension;
    }
}

TEST(QTUtilsTest, LoadableFormats) {
    kr_test::ScratchFolder folder;
    auto jpeg = kr_test::patternJPEG(40, 30, kr_test::Pattern::Gradient);
    for (const char *name : {"a.jpg", ".hidden.jpg", "..odd.jpg", "noext", "b.xyz", "c.db1"})
        kr_test::writeAll(folder.file(name), jpeg);
    kr_test::writeAll(folder.file("text.xyz"), {'h', 'e', 'l', 'l', 'o'});
    const std::pair<const char *, uint32_t> cases[] = {
        {"a.jpg", FourCC("JPEG")},   {".hidden.jpg", kQTUnknownFormat}, {"..odd.jpg", FourCC("JPEG")},
        {"noext", FourCC("JPEG")},   {"b.xyz", kQTUnknownFormat},       {"c.db1", kQTUnknownFormat},
        {"gone.jpg", kQTUnknownFormat}, {"text.xyz", kQTUnknownFormat},
    };
    for (auto [name, code] : cases) EXPECT_EQ(QTUtils::loadableImageFormatAtPath(folder / name), code) << name;
    NSSize size = QTUtils::bounds(folder / "a.jpg");
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 30);
    EXPECT_EQ(QTUtils::bounds(folder / "gone.jpg").width, 0);
}

std::vector<uint8_t> tiff(std::vector<std::array<uint32_t, 4>> entries, const std::vector<uint8_t> &data) {
    return kr_test::handTiff(entries, data);
}

TEST(QTUtilsTest, RawFilesNamedTif) {
    kr_test::ScratchFolder folder;
    // A minimal DNG: 32 x 32 CFA, 16 bits, uncompressed, DNGVersion 1.1.
    const uint32_t dataOffset = 8 + 2 + 15 * 12 + 4;
    std::vector<uint8_t> pixels(32 * 32 * 2, 0x20);
    auto dng = tiff({{254, 4, 1, 0},          {256, 3, 1, 32},       {257, 3, 1, 32},          {258, 3, 1, 16},
                     {259, 3, 1, 1},          {262, 3, 1, 32803},    {271, 2, 4, 0x00414141},  {273, 4, 1, dataOffset},
                     {277, 3, 1, 1},          {278, 3, 1, 32},       {279, 4, 1, 2048},         {33421, 3, 2, 0x00020002},
                     {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000101}, {50708, 2, 4, 0x00414141}},
                    pixels);
    kr_test::writeAll(folder.file("raw.tif"), dng);
    // An ordinary 16 x 16 RGB TIFF.
    std::vector<uint8_t> rgb(16 * 16 * 3, 0x80);
    auto plain = tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
                       {273, 4, 1, 8 + 2 + 9 * 12 + 4}, {277, 3, 1, 3}, {278, 3, 1, 16}, {279, 4, 1, 768}},
                      rgb);
    kr_test::writeAll(folder.file("plain.tif"), plain);
    auto io = KRImageIO::sharedImageIO();
    EXPECT_TRUE(io->isExtension("tif"_ns, kKRCameraRawType, folder / "raw.tif"));
    EXPECT_FALSE(io->isExtension("tif"_ns, kKRCameraRawType, folder / "plain.tif"));
    EXPECT_FALSE(io->isExtension("tif"_ns, kKRCameraRawType, nullptr));
    EXPECT_TRUE(QTUtils::isRawImageFormat(FourCC("TIFF"), folder / "raw.tif"));
    EXPECT_FALSE(QTUtils::isRawImageFormat(FourCC("TIFF"), folder / "plain.tif"));
}

TEST(QTUtilsTest, ImageIOExtensionRules) {
    auto io = KRImageIO::sharedImageIO();
    EXPECT_EQ(io->supportedExtensionsOfType(kKRCameraRawType)->count(), 10u);
    EXPECT_FALSE(io->isSupportedExtension("dcr"_ns, kKRCameraRawType));
    EXPECT_TRUE(io->isSupportedExtension("NEF"_ns, kKRCameraRawType));
    EXPECT_EQ(io->copyTypeExtensions(kKRCameraRawType), nullptr);
    EXPECT_FALSE(io->copyTypeExtensions("public.tiff"_ns)->containsObject("tif"_ns));
    EXPECT_EQ(io->formatForExtension("JPEG"_ns), FourCC("jpeg"));
    EXPECT_EQ(io->formatForExtension("TIF"_ns), FourCC("tif "));
    EXPECT_EQ(io->formatForExtension(nullptr), kQTUnknownFormat);
    EXPECT_EQ(io->formatForExtension(NSString::stringWithUTF8String("é")), FourCC("?   "));
    EXPECT_EQ(kr::toStdString(io->extensionForFormat(FourCC("nef "), kKRCameraRawType)), "nef");
    EXPECT_EQ(io->extensionForFormat(FourCC("jpeg"), kKRCameraRawType), nullptr);
}

TEST(QTUtilsTest, PixelFormatTables) {
    EXPECT_EQ(QTUtils::bitsPerPixelForFormat(32), 32);
    EXPECT_EQ(QTUtils::bitsPerPixelForFormat(FourCC("b48r")), 48);
    EXPECT_EQ(QTUtils::bitsPerPixelForFormat(35), 0);
    EXPECT_EQ(QTUtils::bitsPerComponentForFormat(16), 5);
    EXPECT_EQ(QTUtils::bitsPerComponentForFormat(36), 4);
    EXPECT_EQ(QTUtils::bitsPerComponentForFormat(FourCC("RGBA")), 8);
    EXPECT_EQ(QTUtils::alphaInfoForFormat(32), kCGImageAlphaFirst);
    EXPECT_EQ(QTUtils::alphaInfoForFormat(35), kCGImageAlphaNone);
    EXPECT_EQ(QTUtils::colorModelPixelFormat("RGB"_ns, 16, true), FourCC("b64a"));
    EXPECT_EQ(QTUtils::colorModelPixelFormat("Gray"_ns, 2, false), 34u);
    EXPECT_EQ(QTUtils::colorModelPixelFormat("Lab"_ns, 8, false), kQTUnknownFormat);
}

TEST(QTUtilsTest, PixelConversions) {
    const uint8_t red[4] = {255, 255, 0, 0};
    uint8_t out[4] = {};
    QTUtils::copyBitsFrom(red, 4, 32, {0, 0}, out, 2, 16, {0, 0}, {1, 1});
    EXPECT_EQ(out[0] << 8 | out[1], 0xF800);
    QTUtils::copyBitsFrom(red, 4, 32, {0, 0}, out, 3, 24, {0, 0}, {1, 1});
    EXPECT_EQ((std::array<uint8_t, 3>{out[0], out[1], out[2]}), (std::array<uint8_t, 3>{255, 0, 0}));
    QTUtils::copyBitsFrom(red, 4, 32, {0, 0}, out, 4, FourCC("RGBA"), {0, 0}, {1, 1});
    EXPECT_EQ((std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    const uint8_t word[2] = {0xF8, 0x00};
    QTUtils::copyBitsFrom(word, 2, 16, {0, 0}, out, 4, 32, {0, 0}, {1, 1});
    EXPECT_EQ((std::array<uint8_t, 4>{out[0], out[1], out[2], out[3]}), (std::array<uint8_t, 4>{255, 248, 0, 0}));
    QTUtils::copyBitsFrom(word, 2, 16, {0, 0}, out, 2, FourCC("4444"), {0, 0}, {1, 1});
    EXPECT_EQ(out[0] << 8 | out[1], 0xF00F);

    // Same format: rows are cut at the end of the source row.
    std::vector<uint8_t> source(100 * 2, 7), dest(200 * 2, 0);
    QTUtils::copyBitsFrom(source.data(), 100, 32, {10, 0}, dest.data(), 200, 32, {0, 0}, {20, 2});
    EXPECT_EQ(std::count(dest.begin(), dest.begin() + 200, 7), 60);
    EXPECT_EQ(std::count(dest.begin() + 200, dest.end(), 7), 60);

    std::vector<uint8_t> argb(4 * 4 * 3, 0);
    EXPECT_TRUE(QTUtils::does32ARGBBufferContainAllZerosAlphaChannel(argb.data(), 3, 4, 12));
    QTUtils::fill32ARGBBufferWithOpaqueAlphaChannel(argb.data(), 3, 4, 12);
    EXPECT_FALSE(QTUtils::does32ARGBBufferContainAllZerosAlphaChannel(argb.data(), 3, 4, 12));
    EXPECT_EQ(argb[12], 255);
}

// A 2 s movie of 20 frames (MJPEG in a QuickTime container) with a title and location.
bool writeMovie(const std::string &path) {
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mov", path.c_str()) < 0) return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVStream *stream = avformat_new_stream(out, nullptr);
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    enc->width = 64, enc->height = 48, enc->pix_fmt = AV_PIX_FMT_YUVJ420P, enc->time_base = {1, 10};
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    stream->time_base = enc->time_base;
    av_dict_set(&out->metadata, "title", "Harbour", 0);
    av_dict_set(&out->metadata, "location", "+37.7749-122.4194/", 0);
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVFrame *frame = av_frame_alloc();
    frame->format = enc->pix_fmt, frame->width = 64, frame->height = 48;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket *packet = av_packet_alloc();
    for (int i = 0; ok && i <= 20; ++i) {
        if (i < 20) {
            av_frame_make_writable(frame);
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < (p ? 24 : 48); ++y)
                    memset(frame->data[p] + y * frame->linesize[p], p ? 128 : 60 + i * 5, size_t(p ? 32 : 64));
            frame->pts = i;
        }
        ok = avcodec_send_frame(enc, i < 20 ? frame : nullptr) >= 0;
        while (ok && avcodec_receive_packet(enc, packet) == 0) {
            packet->duration = 1;
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = 0;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
    }
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

TEST(QTUtilsTest, MovieFacts) {
    kr_test::ScratchFolder folder;
    ASSERT_TRUE(writeMovie(folder.file("clip.mov")));
    auto path = folder / "clip.mov";
    EXPECT_DOUBLE_EQ(QTUtils::movieDurationSeconds(path), 2.0);
    EXPECT_TRUE(QTUtils::movieHasVideo(path));
    EXPECT_EQ(QTUtils::getSongTitleForPath(path)->UTF8String(), "Harbour");
    float lat = 0, lon = 0;
    ASSERT_TRUE(QTUtils::getMovieLocation(path, &lat, &lon));
    EXPECT_NEAR(lat, 37.7749, 1e-4);
    EXPECT_NEAR(lon, -122.4194, 1e-4);
    CGImageRef poster = QTUtils::createMoviePosterImage(path);
    ASSERT_TRUE(poster);
    EXPECT_EQ(CGImageGetWidth(poster), 64u);
    EXPECT_EQ(CGImageGetHeight(poster), 48u);
    CGImageRelease(poster);
    EXPECT_EQ(QTUtils::loadableImageFormatAtPath(path), FourCC("MooV"));
    kr_test::writeAll(folder.file("song.xyz"), {1, 2, 3});
    EXPECT_EQ(QTUtils::getSongTitleForPath(folder / "song.xyz")->UTF8String(), "song");
    EXPECT_EQ(QTUtils::movieDurationSeconds(folder / "song.xyz"), 0);
}

TEST(QTUtilsTest, ISO6709) {
    double lat, lon;
    EXPECT_TRUE(KRParseISO6709Location("+37.7749-122.4194/", &lat, &lon));
    EXPECT_NEAR(lat, 37.7749, 1e-9);
    EXPECT_TRUE(KRParseISO6709Location("+4030-07358/", &lat, &lon));
    EXPECT_NEAR(lat, 40.5, 1e-9);
    EXPECT_NEAR(lon, -73.9666666, 1e-6);
    EXPECT_FALSE(KRParseISO6709Location("north", &lat, &lon));
    EXPECT_EQ(lat, 0);
}

}  // namespace

// Sound files are told by their extension, in any case; a name without one,
// an empty path and no path are none.
TEST(QTUtilsSoundFiles, TheExtensionDecidesInAnyCase) {
    const struct {
        const char *path;
        bool sound;
    } cases[] = {{"/m/a.mp3", true}, {"/m/b.AIFF", true}, {"/m/c.M4a", true}, {"/m/d.wav", true},
                 {"/m/e.jpg", false}, {"/m/mp3", false}, {"/m/f.mp3.txt", false}, {"", false}};
    for (const auto &c : cases) EXPECT_EQ(QTUtils::isSoundFile(NSSTR(c.path)), c.sound) << c.path;
    EXPECT_FALSE(QTUtils::isSoundFile(nullptr));
}
