// Temporary images: mail copies and the sprite sheet, read back by identify,
// exiv2 and ImageMagick.
#include "Export/TempImageManager.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "images/ImageServices.h"
#include "tests/Export/ExportTestSupport.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

using namespace export_test;

namespace {

constexpr uint32_t kJPEG = 'JPEG', kPNG = 'PNGf';

bool exists(const Ref<NSString> &path) {
    struct stat st;
    return path && ::lstat(path->UTF8String().c_str(), &st) == 0;
}

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

// "r g b" of one pixel (0-255), as ImageMagick reads it.
std::string pixelAt(const std::string &file, int x, int y) {
    std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    return run("convert " + shellQuoted(file) + " -format '%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at +
               ".g+0.5)] %[fx:int(255*" + at + ".b+0.5)]' info:");
}

bool nearColour(const std::string &rgb, int r, int g, int b) {
    int pr = -1, pg = -1, pb = -1;
    if (std::sscanf(rgb.c_str(), "%d %d %d", &pr, &pg, &pb) != 3) return false;
    return std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40;
}

class TempImageManagerTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        KRInstallImageServices();
        makeRef<PreferenceKeys>()->assureDefaults();  // the registered defaults, as at start-up
    }

    // A photo over a picture of the size (its thumbnail absent: the model's 360 x 360 stands in).
    KRPhotoInfo *photoOf(uint32_t key, const std::string &rel, int width, int height, double latitude = 1000,
                         double longitude = 1000) {
        makePicture(rel, width, height);
        KRPhotoInfo *p = addPhoto(key, rel, rel.ends_with(".png") ? kPNG : kJPEG, "", {}, latitude, longitude);
        setPicture(p, kKRImageCurrent, rel, 0, width, height);
        return p;
    }

    // A photo whose full-size picture and thumbnail are one solid colour.
    KRPhotoInfo *solidPhoto(uint32_t key, const char *colour, int width, int height) {
        const std::string name = std::string(colour) + std::to_string(key);
        for (const std::string &rel : {"Originals/" + name + ".jpg", "Thumbs/" + name + ".jpg"}) {
            run("mkdir -p " + shellQuoted(path(rel.substr(0, rel.find('/')))));
            EXPECT_EQ(run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + colour +
                          " " + shellQuoted(path(rel)) + " && echo ok"),
                      "ok\n");
        }
        KRPhotoInfo *p = addPhoto(key, "Originals/" + name + ".jpg", kJPEG);
        setPicture(p, kKRImageCurrent, "", 0, width, height);
        setPicture(p, kKRImageThumbnail, "Thumbs/" + name + ".jpg", kJPEG, width, height);
        return p;
    }
};

TEST_F(TempImageManagerTest, MailCopiesAreNamedAfterTheirPhotosAndFitTheBound) {
    KRPhotoInfo *photos[] = {photoOf(1, "Originals/harbour.jpg", 1600, 1200), photoOf(2, "Originals/tower.jpg", 800, 1000),
                             photoOf(3, "Originals/small.png", 300, 200)};
    auto manager = makeRef<TempImageManager>();
    for (KRPhotoInfo *p : photos) manager->addPhoto(p, kJPEG, 640);
    ASSERT_TRUE(manager->preparePhotosForEmailWithProgressTitle("Preparing photos for Mail"_ns, nullptr, false));
    EXPECT_EQ(manager->nbValidPhotos(), 3u);
    const char *names[] = {"harbour.jpg", "tower.jpg", "small.jpg"};
    const char *seen[] = {"640 480 75 JPEG", "512 640 75 JPEG", "300 200 75 JPEG"};  // quality: the registered 0.75
    const CGSize sizes[] = {{640, 480}, {512, 640}, {300, 200}};
    const std::string folder = str(FilePath::temporaryDirectory());
    for (uint32_t i = 0; i < 3; ++i) {
        Ref<NSString> copy = manager->pathForIndex(i);
        ASSERT_TRUE(exists(copy)) << i;
        EXPECT_EQ(str(copy), folder + "/" + names[i]);
        EXPECT_EQ(identify(str(copy)), seen[i]);
        EXPECT_EQ(manager->sizeForIndex(i).width, sizes[i].width);
        EXPECT_EQ(manager->sizeForIndex(i).height, sizes[i].height);
    }
    EXPECT_FALSE(manager->pathForIndex(3));
    EXPECT_EQ(manager->sizeForIndex(3).width, 0);
    std::vector<Ref<NSString>> copies = {manager->pathForIndex(0), manager->pathForIndex(1), manager->pathForIndex(2)};
    manager = nullptr;  // releasing the manager keeps the mail copies
    for (const Ref<NSString> &copy : copies) {
        EXPECT_TRUE(exists(copy));
        ::unlink(copy->UTF8String().c_str());
    }
}

TEST_F(TempImageManagerTest, TheLocationGoesInOnlyWhenAskedForAndKnown) {
    KRPhotoInfo *south = photoOf(1, "Originals/rio.jpg", 120, 90, -22.9519, -43.2105);
    KRPhotoInfo *nowhere = photoOf(2, "Originals/nowhere.jpg", 120, 90);
    struct Case {
        KRPhotoInfo *photo;
        bool includeGPS;
        const char *latitudeRef, *longitudeRef;
    } cases[] = {{south, true, "S", "W"}, {south, false, nullptr, nullptr}, {nowhere, true, nullptr, nullptr}};
    for (const Case &c : cases) {
        auto manager = makeRef<TempImageManager>();
        manager->addPhoto(c.photo, kJPEG, 0);
        ASSERT_TRUE(manager->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, c.includeGPS));
        ASSERT_EQ(manager->nbValidPhotos(), 1u);
        const std::string copy = str(manager->pathForIndex(0));
        EXPECT_EQ(identify(copy).substr(0, 6), "120 90");  // bound 0: full size
        auto items = metadataOf(copy);
        if (c.latitudeRef) {
            EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLatitudeRef"), std::vector<std::string>{c.latitudeRef});
            EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLongitudeRef"), std::vector<std::string>{c.longitudeRef});
            EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLatitude"), std::vector<std::string>{"22/1 57/1 68400/10000"});
        } else {
            for (const auto &[key, value] : items) EXPECT_EQ(key.find("GPS"), std::string::npos) << key;
        }
        manager->removeTempPhotos(true);
    }
}

TEST_F(TempImageManagerTest, APhotoWithoutACopyHasNoPathAndIsNotCounted) {
    KRPhotoInfo *good = photoOf(1, "Originals/good.jpg", 100, 80);
    ASSERT_TRUE(fixtures::writeBytes(path("Originals/junk.jpg"), "not a picture"));
    KRPhotoInfo *junk = addPhoto(2, "Originals/junk.jpg", kJPEG);
    setPicture(junk, kKRImageCurrent, "", 0, 100, 80);
    auto manager = makeRef<TempImageManager>();
    manager->addPhoto(junk, kJPEG, 640);
    manager->addPhoto(good, kJPEG, 640);
    ASSERT_TRUE(manager->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, false));
    EXPECT_EQ(manager->nbValidPhotos(), 1u);
    EXPECT_FALSE(manager->pathForIndex(0));
    EXPECT_TRUE(exists(manager->pathForIndex(1)));
    manager->removeTempPhotos(true);
}

TEST_F(TempImageManagerTest, APhotoWithoutAFullSizeImageFailsThePreparationAndRemovesEveryCopy) {
    KRPhotoInfo *good = photoOf(1, "Originals/good.jpg", 100, 80);
    KRPhotoInfo *missing = photoOf(2, "Originals/missing.jpg", 100, 80);
    ::unlink(path("Originals/missing.jpg").c_str());  // a missing file: no copy, and the preparation goes on
    KRPhotoInfo *none = addPhoto(3, "", kJPEG);        // no full-size image at all
    auto manager = makeRef<TempImageManager>();
    manager->addPhoto(good, kJPEG, 0);
    manager->addPhoto(missing, kJPEG, 0);
    ASSERT_TRUE(manager->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, false));
    EXPECT_EQ(manager->nbValidPhotos(), 1u);
    Ref<NSString> copy = manager->pathForIndex(0);
    ASSERT_TRUE(exists(copy));
    EXPECT_FALSE(manager->pathForIndex(1));
    manager->removeTempPhotos(true);

    auto failing = makeRef<TempImageManager>();
    failing->addPhoto(good, kJPEG, 0);
    failing->addPhoto(none, kJPEG, 0);
    const Ref<NSString> expected = NSSTR(str(FilePath::temporaryDirectory()) + "/good.jpg");  // the first copy's name
    EXPECT_FALSE(failing->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, false));
    EXPECT_FALSE(exists(expected));
    EXPECT_FALSE(failing->pathForIndex(0));
    EXPECT_EQ(failing->nbValidPhotos(), 0u);
}

TEST_F(TempImageManagerTest, RemovedCopiesAreGoneAndASecondPreparationWritesNothing) {
    KRPhotoInfo *p = photoOf(1, "Originals/a.jpg", 100, 80);
    auto manager = makeRef<TempImageManager>();
    manager->addPhoto(p, kJPEG, 0);
    ASSERT_TRUE(manager->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, false));
    Ref<NSString> copy = manager->pathForIndex(0);
    ASSERT_TRUE(exists(copy));
    manager->removeTempPhotos(true);
    EXPECT_FALSE(exists(copy));
    EXPECT_FALSE(manager->pathForIndex(0));
    EXPECT_TRUE(manager->preparePhotosForEmailWithProgressTitle(nullptr, nullptr, false));
    EXPECT_EQ(manager->nbValidPhotos(), 0u);
    EXPECT_FALSE(exists(copy));
}

TEST_F(TempImageManagerTest, TemporaryPathsTakeTheFormatsExtensionAndStayUnique) {
    KRPhotoInfo *p = photoOf(1, "Originals/scan.png", 10, 10);
    const std::string folder = str(FilePath::temporaryDirectory());
    EXPECT_EQ(str(TempImageManager::tempPathForPhoto(p, kJPEG)), folder + "/scan.jpg");
    EXPECT_EQ(str(TempImageManager::tempPathForPhoto(p, kTempImageOwnFormat)), folder + "/scan.png");
    ASSERT_TRUE(fixtures::writeBytes(folder + "/scan.jpg", "taken"));
    Ref<NSString> next = TempImageManager::tempPathForPhoto(p, kJPEG);
    EXPECT_EQ(str(next), folder + "/scan_2.jpg");
    EXPECT_FALSE(exists(next));
    ::unlink((folder + "/scan.jpg").c_str());
    EXPECT_FALSE(TempImageManager::tempPathForPhoto(nullptr, kJPEG));
}

TEST_F(TempImageManagerTest, TheSpriteStacksSquareCellsFromTheTopInEntryOrder) {
    KRPhotoInfo *photos[] = {solidPhoto(1, "red", 400, 300), solidPhoto(2, "lime", 300, 400),
                             solidPhoto(3, "blue", 400, 400)};
    auto manager = makeRef<TempImageManager>();
    for (KRPhotoInfo *p : photos) manager->addPhoto(p, 75);
    ASSERT_TRUE(manager->prepareSpriteWithQuality(0.9f));
    EXPECT_EQ(manager->nbValidPhotos(), 3u);
    Ref<NSString> sprite = manager->spritePath();
    ASSERT_TRUE(exists(sprite));
    EXPECT_EQ(sprite->lastPathComponent()->UTF8String(), std::string("sprite.jpg"));
    const std::string file = str(sprite);
    EXPECT_EQ(identify(file).substr(0, 7), "75 225 ");
    for (int x : {2, 37, 72}) {  // every cell is filled across
        EXPECT_TRUE(nearColour(pixelAt(file, x, 30), 255, 0, 0)) << x << " " << pixelAt(file, x, 30);
        EXPECT_TRUE(nearColour(pixelAt(file, x, 110), 0, 255, 0)) << x << " " << pixelAt(file, x, 110);
        EXPECT_TRUE(nearColour(pixelAt(file, x, 190), 0, 0, 255)) << x << " " << pixelAt(file, x, 190);
    }
    manager = nullptr;  // releasing the manager removes its sprite
    EXPECT_FALSE(exists(sprite));
}

// The sprite's entries are named in the temporary folder like mail copies,
// but only the one sheet is written.
TEST_F(TempImageManagerTest, SpriteEntriesAreNamedButGetNoFileOfTheirOwn) {
    KRPhotoInfo *photos[] = {solidPhoto(1, "red", 400, 300), solidPhoto(2, "lime", 300, 400)};
    auto manager = makeRef<TempImageManager>();
    for (KRPhotoInfo *p : photos) manager->addPhoto(p, 75);
    ASSERT_TRUE(manager->prepareSpriteWithQuality(0.75f));
    const std::string folder = str(FilePath::temporaryDirectory());
    const struct {
        uint32_t index;
        const char *path;  // nil: none
    } cases[] = {{0, "/red1.jpg"}, {1, "/lime2.jpg"}, {2, nullptr}, {0xFFFFFFFFu, nullptr}};
    for (const auto &c : cases) {
        Ref<NSString> named = manager->pathForIndex(c.index);
        if (!c.path) {
            EXPECT_FALSE(named) << c.index;
            continue;
        }
        EXPECT_EQ(str(named), folder + c.path) << c.index;
        EXPECT_FALSE(exists(named)) << c.index;
    }
    Ref<NSString> sprite = manager->spritePath();
    ASSERT_TRUE(exists(sprite));
    manager->removeTempPhotos(true);
    EXPECT_FALSE(manager->pathForIndex(0));
    EXPECT_FALSE(exists(sprite));
    EXPECT_TRUE(manager->spritePath());  // the name stays
}

TEST_F(TempImageManagerTest, ASpriteTallerThanAJPEGHoldsIsRefused) {
    KRPhotoInfo *p = solidPhoto(1, "red", 40, 30);
    auto manager = makeRef<TempImageManager>();
    EXPECT_FALSE(manager->prepareSpriteWithQuality(0.9f));  // no entries
    for (int i = 0; i < 874; ++i) manager->addPhoto(p, 75);  // 874 x 75 = 65550 rows
    EXPECT_FALSE(manager->prepareSpriteWithQuality(0.9f));
    EXPECT_FALSE(manager->spritePath());
}

}  // namespace
