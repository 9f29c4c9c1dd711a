// The images a published album's sync uploads: JPEG copies made by the
// export manager and the sprite sheet, read back by identify and exiv2.
#include "Publish/Albums/PublishUploadImages.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "images/ImageServices.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Export/ExportTestSupport.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>

using namespace export_test;

namespace {

constexpr uint32_t kJPEG = 'JPEG';

bool exists(const Ref<NSString> &path) {
    struct stat st;
    return path && ::lstat(path->UTF8String().c_str(), &st) == 0;
}

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

// Gallery utilities whose qualities are told apart by their kind (nil when unset).
class QualityUtilities : public NSObject, public KRHNimboUtilsProtocol {
public:
    id thumbnail, image, best, sprite, poster;
    Ref<NSString> galleryHostName() override { return nullptr; }
    void setApplicationFolder(const Ref<NSString> &) override {}
    Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &, const Ref<NSString> &) override { return nullptr; }
    Ref<NSString> lumiflowPath() override { return nullptr; }
    Ref<NSURL> downloadURLForAlbumNamed(const Ref<NSString> &) override { return nullptr; }
    Ref<NSURL> galleryUploadHostWithUsername() override { return nullptr; }
    Ref<NSURL> galleryUploadURL() override { return nullptr; }
    int scrubSpriteFrameCount() override { return 10; }
    void getNimboLogin(Ref<NSString> *, Ref<NSString> *) override {}
    bool canTalkToNimbo(Ref<NSError> *) override { return true; }
    id nimboAnnounceDictionary(id *) override { return nullptr; }
    id thumbnailQuality() override { return thumbnail; }
    id imageQuality() override { return image; }
    id bestQuality() override { return best; }
    id scrubSpriteQuality() override { return sprite; }
    id posterFrameQuality() override { return poster; }
    void clearUpsellSuppress() override {}
    void openNimboPrefPane() override {}
    void displayNimboNotConfiguredAlert() override {}
};

class PublishUploadImagesTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        PhotoLibraryTest::SetUp();
        // No publisher plug-in of the machine is found: no gallery utilities.
        setenv("XDG_DATA_HOME", path("data").c_str(), 1);
        setenv("XDG_DATA_DIRS", path("data-dirs").c_str(), 1);
        KRInstallImageServices();
        makeRef<PreferenceKeys>()->assureDefaults();
    }

    KRPhotoInfo *photoOf(uint32_t key, const std::string &rel, int width, int height, double latitude = 1000,
                         double longitude = 1000) {
        makePicture(rel, width, height);
        KRPhotoInfo *p = addPhoto(key, rel, kJPEG, "", {}, latitude, longitude);
        setPicture(p, kKRImageCurrent, rel, 0, width, height);
        return p;
    }

    KRPhotoInfo *solidPhoto(uint32_t key, const char *colour, int width, int height) {
        const std::string rel = "Originals/" + std::string(colour) + std::to_string(key) + ".jpg";
        run("mkdir -p " + shellQuoted(path("Originals")));
        EXPECT_EQ(run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + colour + " " +
                      shellQuoted(path(rel)) + " && echo ok"),
                  "ok\n");
        KRPhotoInfo *p = addPhoto(key, rel, kJPEG);
        setPicture(p, kKRImageCurrent, "", 0, width, height);
        return p;
    }

    void setPlaceInfo(bool on) { NSUserDefaults::standardUserDefaults()->setBool(on, "PublishPlaceInfo"_ns); }
};

TEST(PublishUploadQualityTest, EachKindTakesItsQualityFromTheGalleryUtilities) {
    auto utilities = makeRef<QualityUtilities>();
    utilities->thumbnail = NSNumber::numberWithFloat(0.25f);
    utilities->image = NSNumber::numberWithFloat(0.5f);
    utilities->sprite = NSNumber::numberWithFloat(0.75f);
    utilities->poster = NSNumber::numberWithFloat(0.125f);
    utilities->best = NSNumber::numberWithFloat(1.0f);
    const struct {
        int kind;
        float quality;
    } cases[] = {{0, 0.25f}, {1, 0.5f}, {2, 0.75f}, {3, 0.125f}, {4, 1.0f}, {5, 0.6f}, {-1, 0.6f}};
    for (const auto &c : cases) {
        EXPECT_FLOAT_EQ(PublishUploadImages::qualityForKind(c.kind, utilities.get()), c.quality) << c.kind;
        EXPECT_FLOAT_EQ(PublishUploadImages::qualityForKind(c.kind, nullptr), 0.6f) << c.kind << " without utilities";
    }
    utilities->image = "fine"_ns;  // no number
    EXPECT_FLOAT_EQ(PublishUploadImages::qualityForKind(1, utilities.get()), 0.6f);
    utilities->image = nullptr;
    EXPECT_FLOAT_EQ(PublishUploadImages::qualityForKind(1, utilities.get()), 0.6f);
}

TEST_F(PublishUploadImagesTest, MetadataBitsByKindAndPlaceSetting) {
    // IPTC 2 + sRGB 4 + 1 (7); the image and best kinds 3; the place 8 on top.
    const int32_t withoutPlace[] = {7, 3, 7, 7, 3, 7};
    for (bool place : {false, true}) {
        setPlaceInfo(place);
        for (int kind = 0; kind < 6; ++kind)
            EXPECT_EQ(PublishUploadImages::metadataForKind(kind), withoutPlace[kind] + (place ? 8 : 0))
                << kind << " place " << place;
    }
}

TEST_F(PublishUploadImagesTest, AnUploadIsABoundedTemporaryJPEGCopyThatGoesWithItsReference) {
    KRPhotoInfo *photo = photoOf(1, "Originals/upload-harbour.jpg", 1600, 1200, -22.9519, -43.2105);
    setPlaceInfo(false);
    Ref<TBPhotoRefImpl> ref = PublishUploadImages::refForPhoto(photo, "UID-1"_ns, kUploadImageQuality, 640);
    ASSERT_TRUE(ref);
    EXPECT_EQ(str(ref->uid()), "UID-1");
    EXPECT_TRUE(ref->isTemporary());
    EXPECT_FLOAT_EQ(ref->imageSize().width, 640);
    EXPECT_FLOAT_EQ(ref->imageSize().height, 480);
    const std::string file = str(ref->path());
    EXPECT_EQ(file, str(FilePath::temporaryDirectory()) + "/upload-harbour.jpg");
    // No gallery utilities: quality 0.6.
    EXPECT_EQ(identify(file), "640 480 60 JPEG");
    for (const auto &[key, value] : metadataOf(file)) EXPECT_EQ(key.find("GPS"), std::string::npos) << key;
    ref = nullptr;
    EXPECT_FALSE(exists(NSSTR(file))) << "the reference deletes its copy";

    setPlaceInfo(true);
    ref = PublishUploadImages::refForPhoto(photo, "UID-1"_ns, kUploadThumbnailQuality, 100);
    ASSERT_TRUE(ref);
    EXPECT_EQ(identify(str(ref->path())).substr(0, 7), "100 75 ");
    EXPECT_EQ(valuesOf(metadataOf(str(ref->path())), "Exif.GPSInfo.GPSLatitudeRef"), std::vector<std::string>{"S"});
}

TEST_F(PublishUploadImagesTest, APhotoWithoutPictureOrUIDGivesNoUpload) {
    KRPhotoInfo *bare = addPhoto(2, "", kJPEG);
    KRPhotoInfo *gone = addPhoto(3, "Originals/upload-missing.jpg", kJPEG);
    EXPECT_FALSE(PublishUploadImages::refForPhoto(bare, "UID-2"_ns, kUploadImageQuality, 640));
    EXPECT_FALSE(PublishUploadImages::refForPhoto(gone, "UID-3"_ns, kUploadImageQuality, 640));
    EXPECT_FALSE(exists(NSSTR(str(FilePath::temporaryDirectory()) + "/upload-missing.jpg"))) << "nothing left behind";
    KRPhotoInfo *good = photoOf(4, "Originals/good.jpg", 100, 80);
    EXPECT_FALSE(PublishUploadImages::refForPhoto(good, nullptr, kUploadImageQuality, 640));
    EXPECT_FALSE(PublishUploadImages::refForPhoto(nullptr, "UID-5"_ns, kUploadImageQuality, 640));
}

TEST_F(PublishUploadImagesTest, TheSpriteSheetStaysUntilTheNextOneOrTheImagesGo) {
    auto images = std::make_unique<PublishUploadImages>();
    KRPhotoInfo *red = solidPhoto(1, "red", 400, 300), *lime = solidPhoto(2, "lime", 300, 400);
    Ref<NSString> first = images->prepareSpriteForPhotos({red, lime, nullptr}, 0.9f, 75);
    ASSERT_TRUE(exists(first));
    EXPECT_EQ(identify(str(first)).substr(0, 7), "75 150 ") << "one cell per known photo";
    Ref<NSString> second = images->prepareSpriteForPhotos({lime}, 0.9f, 50);
    ASSERT_TRUE(exists(second));
    EXPECT_EQ(identify(str(second)).substr(0, 6), "50 50 ");
    EXPECT_FALSE(second->isEqualToString(first)) << "made while the earlier sheet stood";
    EXPECT_FALSE(exists(first)) << "the earlier sheet went";
    EXPECT_FALSE(images->prepareSpriteForPhotos({}, 0.9f, 50)) << "no photos: no sheet";
    EXPECT_FALSE(exists(second));
    Ref<NSString> third = images->prepareSpriteForPhotos({red}, 0.9f, 40);
    ASSERT_TRUE(exists(third));
    images = nullptr;
    EXPECT_FALSE(exists(third));
}

// The program's own open of an upgraded library: an upload copy carries the
// photo's caption and keywords as the old library held them (the sample
// library: "Photo n", Family on every third photo from the first, Travel on
// every fourth from the second), read back by exiv2.
class PublishUploadFromLibraryTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        setenv("XDG_DATA_HOME", root.file("data").c_str(), 1);
        setenv("XDG_DATA_DIRS", root.file("data-dirs").c_str(), 1);
        KRInstallImageServices();
        makeRef<PreferenceKeys>()->assureDefaults();
        NSUserDefaults::standardUserDefaults()->setBool(false, "PublishPlaceInfo"_ns);
        openLibrary(6);
    }
};

TEST_F(PublishUploadFromLibraryTest, AnUploadCopyCarriesTheLibrarysCaptionAndKeywords) {
    const struct {
        size_t photo;
        const char *caption;
        std::vector<std::string> keywords;
    } cases[] = {{0, "Photo 1", {"Family"}}, {1, "Photo 2", {"Travel"}}, {2, "Photo 3", {}}, {3, "Photo 4", {"Family"}}};
    for (const auto &c : cases) {
        KRPhotoInfo *photo = db->photoForKey(photos[c.photo]);
        ASSERT_TRUE(photo) << c.caption;
        Ref<TBPhotoRefImpl> ref = PublishUploadImages::refForPhoto(photo, "UID"_ns, kUploadImageQuality, 640);
        ASSERT_TRUE(ref) << c.caption;
        const auto items = metadataOf(str(ref->path()));
        EXPECT_EQ(valuesOf(items, "Iptc.Application2.ObjectName"), std::vector<std::string>{c.caption});
        EXPECT_EQ(valuesOf(items, "Iptc.Application2.Keywords"), c.keywords) << c.caption;
    }
}

}  // namespace
