// Picture devices through libgphoto2 without hardware: a folder with a DCIM
// tree taken as a camera volume (its mass-storage driver on a "disk:" port).
// The files are made by ImageMagick, the exiv2 program and ffmpeg; the
// device's dates, lock, thumbnail, downloads and deletes are read back from
// the folder itself. EXIF blocks laid out by python are read within their
// length.
#include "Import/ICDeviceExif.h"
#include "Import/ICImportSpec.h"
#include "tests/Import/CameraCardFixture.h"

#include <gio/gio.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using import_test::CameraCardTest;
using import_test::sh;
using import_test::text;
using ICGphotoBackendTest = CameraCardTest;

TEST_F(ICGphotoBackendTest, ACardArrivesWithItsPicturesDatesAndLock) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isCamera());
    EXPECT_EQ(device->getName(false)->UTF8String(), fs::path(card).filename().string());
    auto capabilities = ICController::deviceCapabilities(device.get());
    ASSERT_TRUE(capabilities);
    std::vector<uint32_t> codes;
    for (NSUInteger i = 0; i < capabilities->count(); ++i)
        codes.push_back(kr_cast<NSNumber>(capabilities->objectAtIndex(i))->unsignedIntValue());
    EXPECT_EQ(codes, (std::vector<uint32_t>{FourCC("del1"), FourCC("ejec")}));

    auto items = media(device);
    ASSERT_EQ(items.size(), 4u);
    // The movie has no EXIF: its date is its modification time (TZ=UTC).
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        {"IMG_0001.JPG", {"2008:06:14 17:03:22", false}},
        {"IMG_0002.JPG", {"2009:01:02 03:04:05", false}},
        {"MVI_0003.MP4", {"2011:02:03 04:05:06", false}},
        {"IMG_0004.JPG", {"2010:05:06 07:08:09", true}}};
    for (const auto &[name, facts] : expected) {
        ASSERT_TRUE(items.count(name)) << name;
        Ref<NSDictionary> d = items[name]->getPropertyDictionary(false);
        EXPECT_EQ(text(d, "9003"), facts.first) << name;
        EXPECT_EQ(items[name]->isLocked(), facts.second) << name;
        EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("isiz"_ns))->unsignedLongLongValue(),
                  fs::file_size(dcim + "/" + name))
            << name;
    }
    EXPECT_TRUE(items["MVI_0003.MP4"]->isMovie());
    EXPECT_EQ(kr_cast<NSNumber>(items["IMG_0002.JPG"]->getPropertyDictionary(false)->objectForKey("0112"_ns))->intValue(), 6);
    EXPECT_EQ(device->countImages(false), 4u);
}

TEST_F(ICGphotoBackendTest, TheThumbnailIsTheOneInTheFilesEXIF) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    auto items = media(device);
    import_test::ScratchFolder extracted;
    const std::string out = extracted.path()->UTF8String();
    bool ok = false;
    // (the program answers 1 even when it wrote the thumbnail)
    auto expected = sh("exiv2 -et -l '" + out + "' '" + dcim + "/IMG_0001.JPG'; od -v -An -tx1 '" + out +
                           "/IMG_0001-thumb.jpg' | tr -d ' \\n'",
                       &ok);
    ASSERT_TRUE(ok);
    Ref<NSData> thumbnail = items["IMG_0001.JPG"]->thumbnailData(false);
    ASSERT_TRUE(thumbnail);
    std::string hex;
    char byte[3];
    for (NSUInteger i = 0; i < thumbnail->length(); ++i) {
        snprintf(byte, sizeof byte, "%02x", static_cast<const uint8_t *>(thumbnail->bytes())[i]);
        hex += byte;
    }
    EXPECT_EQ(hex, expected);
    EXPECT_TRUE(items["IMG_0001.JPG"]->getThumbnail(false));
    EXPECT_FALSE(items["IMG_0002.JPG"]->thumbnailData(false));  // no EXIF thumbnail
}

TEST_F(ICGphotoBackendTest, DownloadsAreByteIdenticalAndDeletesSpareTheLockedFile) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    import_test::ScratchFolder into;
    for (auto &[name, object] : media(device)) {
        int16_t error = 1;
        auto path = object->downloadFile(into.path(), &error);
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(import_test::readAll(path->UTF8String()), import_test::readAll(dcim + "/" + name)) << name;
        auto spec = ICImportSpec::importSpecWithICObject(object, path, true);
        EXPECT_EQ(spec->deleteIfNeeded(), name != "IMG_0004.JPG") << name;
    }
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dcim)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"IMG_0004.JPG"});
}

TEST_F(ICGphotoBackendTest, ARemovedCardIsAnnouncedAndACardThatIsNoVolumeIsNotEjected) {
    Ref<ICObject> device = insertCard();
    ASSERT_TRUE(device);
    EXPECT_NE(device->eject(), 0);  // a folder, not a drive: nothing to eject
    bool removed = false;
    id gone = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICRemovedDeviceNotification"_ns, nullptr, [&](NSNotification *n) {
            removed = kr_cast<ICObject>(n->object())->isEqual(device);
            KRPerformOnMainThread([] {}, false);
        });
    backend().removeVolume(card);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return removed; }, 20));
    NSNotificationCenter::defaultCenter()->removeObserver(gone.get());
}

// The devices' own hot-plug route makes the application the desktop's
// default for camera cards ("x-content/image-dcf", in the test's own
// configuration folder); an empty path forgets it.
TEST_F(ICGphotoBackendTest, TheCameraApplicationBecomesTheDesktopsDefault) {
    auto defaultExecutable = [] {
        GAppInfo *app = g_app_info_get_default_for_type("x-content/image-dcf", FALSE);
        std::string exe = app && g_app_info_get_executable(app) ? g_app_info_get_executable(app) : "";
        if (app) g_object_unref(app);
        return exe;
    };
    ASSERT_EQ(ICObject::setHotPlugAction("/usr/bin/true"_ns), 0);
    EXPECT_EQ(fs::path(defaultExecutable()).filename(), "true");
    ASSERT_EQ(ICObject::setHotPlugAction(""_ns), 0);
    EXPECT_EQ(defaultExecutable(), "");
}

// EXIF blocks written by python from the byte layout: a date and an
// orientation found, offsets and counts past the end ignored.
TEST(ICDeviceExifTest, BlocksAreReadWithinTheirLength) {
    const char *script = R"PY(
import struct, sys
def block(order, thumb_len_claim=4, date_offset=None):
    e = '<' if order == b'II' else '>'
    # IFD0 at 8: orientation, ExifIFD pointer; next IFD (IFD1) after the data.
    ifd0 = 8
    exif = ifd0 + 2 + 2*12 + 4
    date_at = exif + 2 + 12 + 4
    ifd1 = date_at + 20
    thumb_at = ifd1 + 2 + 2*12 + 4
    out = order + struct.pack(e+'HI', 42, ifd0)
    out += struct.pack(e+'H', 2)
    out += struct.pack(e+'HHIHH', 0x0112, 3, 1, 6, 0)
    out += struct.pack(e+'HHII', 0x8769, 4, 1, exif)
    out += struct.pack(e+'I', ifd1)
    out += struct.pack(e+'H', 1)
    out += struct.pack(e+'HHII', 0x9003, 2, 20, date_offset if date_offset is not None else date_at)
    out += struct.pack(e+'I', 0)
    out += b'2008:06:14 17:03:22\0'
    out += struct.pack(e+'H', 2)
    out += struct.pack(e+'HHII', 0x0201, 4, 1, thumb_at)
    out += struct.pack(e+'HHII', 0x0202, 4, 1, thumb_len_claim)
    out += struct.pack(e+'I', 0)
    out += b'\xff\xd8\xff\xd9'
    return out
for name, data in [('little', b'Exif\0\0' + block(b'II')), ('big', block(b'MM')),
                   ('longthumb', block(b'II', thumb_len_claim=5)), ('baddate', block(b'MM', date_offset=0xFFFFFFF0))]:
    sys.stdout.write(name + ' ' + data.hex() + '\n')
)PY";
    import_test::ScratchFolder folder;
    const std::string file = folder.path()->UTF8String() + "/blocks.py";
    import_test::writeAll(file, std::vector<uint8_t>(script, script + strlen(script)));
    bool ok = false;
    auto out = sh("python3 '" + file + "'", &ok);
    ASSERT_TRUE(ok);
    std::map<std::string, std::vector<uint8_t>> blocks;
    for (const std::string &line : import_test::lines(out)) {
        auto space = line.find(' ');
        std::vector<uint8_t> bytes;
        for (size_t i = space + 1; i + 1 < line.size(); i += 2) bytes.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
        blocks[line.substr(0, space)] = bytes;
    }
    const struct {
        const char *name;
        const char *date;
        int orientation;
        size_t thumbnail;
    } cases[] = {{"little", "2008:06:14 17:03:22", 6, 4},
                 {"big", "2008:06:14 17:03:22", 6, 4},
                 {"longthumb", "2008:06:14 17:03:22", 6, 0},
                 {"baddate", "", 6, 4}};
    for (const auto &c : cases) {
        const std::vector<uint8_t> &b = blocks.at(c.name);
        ICDeviceExif exif = ICReadDeviceExif(b.data(), b.size());
        EXPECT_EQ(exif.dateTimeOriginal, c.date) << c.name;
        EXPECT_EQ(exif.orientation, c.orientation) << c.name;
        EXPECT_EQ(exif.thumbnail.size(), c.thumbnail) << c.name;
        // Every cut of the block stays within it.
        for (size_t n = 0; n < b.size(); ++n) ICReadDeviceExif(b.data(), n);
    }
}

}  // namespace
