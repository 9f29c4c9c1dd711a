// Decoded images of photos and photos still on a camera.
#include "tests/model/ModelTestSupport.h"

#include "model/KRModelServices.h"

#include "platform/Foundation/NSValue.h"

namespace {

class CameraItems : public KRImportServices {
public:
    Ref<NSDictionary> cameraItemProperties(const id &item) override { return kr_cast<NSDictionary>(item); }
};

TEST_F(ModelTest, CameraImagesTakeSizeNameAndDateFromTheItem) {
    CameraItems items;
    KRImportServices::setShared(&items);
    struct Case {
        const char *taken;
        bool dated;
    } cases[] = {{"2009:07:14 10:11:12", true}, {"", false}};
    uint32_t key = 1;
    for (const auto &c : cases) {
        KRPhotoInfo *p = addPhoto(key++, 0);
        auto item = NSMutableDictionary::dictionary();
        item->setObject(NSNumber::numberWithInt(64), "0100"_ns);
        item->setObject(NSNumber::numberWithInt(48), "0101"_ns);
        item->setObject(NSNumber::numberWithUnsignedLongLong(1234), "isiz"_ns);
        item->setObject("/DCIM/100/IMG_7.JPG"_ns, "ifil"_ns);
        item->setObject(NSSTR(c.taken), "9003"_ns);
        mStore->beginWriteTransaction();
        p->setCameraImage(item);
        EXPECT_EQ(p->imageSize(kKRImageCurrent, false).width, 64);
        EXPECT_EQ(p->imageFileSize(kKRImageCurrent, false), 1234u);
        EXPECT_TRUE(p->caption()->isEqualToString("IMG_7.JPG"_ns));
        int32_t y, m, d;
        PhotoDateGetYearMonthDay(p->photoDate(), &y, &m, &d);
        if (c.dated) EXPECT_EQ(y * 10000 + m * 100 + d, 20090714);
        else EXPECT_GE(y, 2026);
        mStore->endTransaction();
    }
    KRImportServices::setShared(nullptr);
}

TEST_F(ModelTest, RequestImageFallsBackToTheThumbnail) {
    KRPhotoInfo *p = addPhoto(1, 100);
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("t.jpg"), 6, 4));
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "missing.jpg"_ns, kKRFormatJPEG)), false, false);
    p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "t.jpg"_ns, kKRFormatJPEG)), false, false);
    mStore->endTransaction();
    int32_t *request = nullptr;
    EXPECT_TRUE(p->ensureDrawableKind(kKRImageCurrent, &request));
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, kKRImageThumbnail);
    EXPECT_TRUE(p->isImageAvailable(kKRImageThumbnail));
    p->releaseDrawableKind(request, true);
    EXPECT_FALSE(p->isImageAvailable(kKRImageThumbnail));
    mStore->beginTransaction();
    CGImageRef thumb = p->createImageSource(true);
    mStore->endTransaction();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(CGImageGetWidth(thumb), 6u);
    CGImageRelease(thumb);
}

TEST_F(ModelTest, OtherImageIsSizedAndHandedToTheFullSizeLoader) {
    struct LoaderServices : fixtures::FakeImageServices {
        void loadFullSizePhoto(KRPhotoInfo *photo) override { loaded.push_back(photo); }
        std::vector<KRPhotoInfo *> loaded;
    } services;
    KRPhotoInfo *bare = addPhoto(1, 100), *p = addPhoto(2, 100);
    mStore->beginWriteTransaction();
    bare->requestOtherImage(640, 480);  // no current file: nothing to load
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG)), false, false);
    p->requestOtherImage(640, 480);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    EXPECT_EQ(services.loaded, std::vector<KRPhotoInfo *>{p});
    EXPECT_FALSE(bare->image(kKRImageOther));
    KRFileImage *other = p->fileImage(kKRImageOther);
    ASSERT_TRUE(other);
    EXPECT_NE(other, p->fileImage(kKRImageCurrent));
    EXPECT_TRUE(other->fileInfo().path(kKRPathRaw)->hasSuffix("/a.jpg"_ns));
    EXPECT_EQ(other->size(false).width, 640);
    EXPECT_EQ(other->size(false).height, 480);
}

// What each kind asks of the image store: an available kind is drawn as it
// is; a missing current or other image falls back to the thumbnail, which a
// request holds only when it had to be loaded for the call.
TEST_F(ModelTest, DrawableKindFallsBackToTheThumbnailAndHoldsOnlyWhatItLoaded) {
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("c.jpg"), 8, 6));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("t.jpg"), 4, 3));
    struct Case {
        const char *what;
        const char *current, *thumbnail;
        bool loadCurrent, loadThumbnail;
        int32_t kind;
        bool drawable;
        int32_t held;  // 0: no request
    } cases[] = {
        {"current loaded", "c.jpg", "t.jpg", true, false, kKRImageCurrent, true, 0},
        {"current missing, thumbnail loaded", "missing.jpg", "t.jpg", false, true, kKRImageCurrent, true, 0},
        {"current missing, thumbnail loaded here", "missing.jpg", "t.jpg", false, false, kKRImageCurrent, true,
         kKRImageThumbnail},
        {"other missing, thumbnail loaded here", "missing.jpg", "t.jpg", false, false, kKRImageOther, true,
         kKRImageThumbnail},
        {"thumbnail loaded here", "c.jpg", "t.jpg", false, false, kKRImageThumbnail, true, kKRImageThumbnail},
        {"no thumbnail file", "missing.jpg", "gone.jpg", false, false, kKRImageCurrent, false, 0},
        {"thumbnail asked, no file", "c.jpg", "gone.jpg", false, false, kKRImageThumbnail, false, 0},
    };
    uint32_t key = 1;
    for (const Case &c : cases) {
        KRPhotoInfo *p = addPhoto(key++, 100);
        mStore->beginWriteTransaction();
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(c.current), kKRFormatJPEG)),
                    false, false);
        p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(c.thumbnail), kKRFormatJPEG)),
                    false, false);
        mStore->endTransaction();
        if (c.loadCurrent) p->loadImage(kKRImageCurrent, false, false, false);
        if (c.loadThumbnail) p->loadImage(kKRImageThumbnail, false, false, false);
        int32_t *request = reinterpret_cast<int32_t *>(1);
        EXPECT_EQ(p->ensureDrawableKind(c.kind, &request), c.drawable) << c.what;
        EXPECT_EQ(request ? *request : 0, c.held) << c.what;
        EXPECT_EQ(p->ensureDrawableKind(c.kind, nullptr), c.drawable) << c.what;  // no record wanted
        p->releaseDrawableKind(request, true);
        p->releaseDrawableKind(nullptr, true);
        if (c.held) {
            EXPECT_FALSE(p->isImageAvailable(kKRImageThumbnail)) << c.what;
        }
        if (c.loadThumbnail) {
            EXPECT_TRUE(p->isImageAvailable(kKRImageThumbnail)) << c.what;
        }
    }
}

// The decoded image of the thumbnail or of the current file, as the image
// store hands it over, except that generic RGB pixels become camera RGB.
TEST_F(ModelTest, DecodedImageOfGenericRGBIsReadAsCameraRGB) {
    struct TaggingServices : fixtures::FakeImageServices {
        bool importImage(const KRImageImportRequest &request, KRImageImportResult &result) override {
            imports.push_back(request);
            if (!request.path || request.path->hasSuffix("/missing.tif"_ns)) return false;
            CGColorSpaceRef space = spaceByProfile ? CGColorSpaceCreateWithICCProfile(profile.data(), profile.size())
                                                   : CGColorSpaceCreateWithName(spaceName);
            CGContextRef bitmap = CGBitmapContextCreate(nullptr, 3, 2, 8, 12, space, kCGImageAlphaPremultipliedLast);
            CGContextSetRGBFillColor(bitmap, 0.5, 0.25, 0.75, 1);
            CGContextFillRect(bitmap, CGRectMake(0, 0, 3, 2));
            result.image = CGBitmapContextCreateImage(bitmap);
            CGContextRelease(bitmap);
            CGColorSpaceRelease(space);
            return result.image != nullptr;
        }
        const char *spaceName = kCGColorSpaceSRGB;
        bool spaceByProfile = false;
        std::vector<uint8_t> profile;
    } services;
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    services.profile = KRColorSpaceCopyICCProfile(generic);
    CGColorSpaceRelease(generic);
    ASSERT_FALSE(services.profile.empty());

    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "a.tif"_ns, kKRFormatTIFF)), false, false);
    p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG)), false, false);
    mStore->endTransaction();
    struct Case {
        const char *what;
        bool thumbnail;
        const char *space;
        bool byProfile;
        const char *expected;
    } cases[] = {
        {"generic RGB thumbnail", true, kCGColorSpaceGenericRGB, false, kKRColorSpaceCameraRGB},
        {"generic RGB current file", false, kCGColorSpaceGenericRGB, false, kKRColorSpaceCameraRGB},
        {"the generic RGB profile", false, nullptr, true, kKRColorSpaceCameraRGB},
        {"sRGB stays", false, kCGColorSpaceSRGB, false, kCGColorSpaceSRGB},
        {"Adobe RGB stays", true, kCGColorSpaceAdobeRGB1998, false, kCGColorSpaceAdobeRGB1998},
    };
    for (const Case &c : cases) {
        services.spaceName = c.space;
        services.spaceByProfile = c.byProfile;
        services.imports.clear();
        mStore->beginTransaction();
        CGImageRef image = p->createImageSource(c.thumbnail);
        mStore->endTransaction();
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(KRColorSpaceGetName(CGImageGetColorSpace(image)), c.expected) << c.what;
        EXPECT_EQ(CGImageGetWidth(image), 3u) << c.what;
        uint8_t argb[4] = {};
        ASSERT_TRUE(KRImageGetPixelARGB(image, 1, 1, argb)) << c.what;  // the same pixel values, only retagged
        EXPECT_NEAR(argb[1], 0.5 * 255, 1) << c.what;
        EXPECT_NEAR(argb[2], 0.25 * 255, 1) << c.what;
        EXPECT_NEAR(argb[3], 0.75 * 255, 1) << c.what;
        CGImageRelease(image);
        ASSERT_EQ(services.imports.size(), 1u) << c.what;
        const KRImageImportRequest &asked = services.imports[0];
        EXPECT_TRUE(asked.path->hasSuffix(c.thumbnail ? "/a.jpg"_ns : "/a.tif"_ns)) << c.what;
        EXPECT_EQ(asked.format, c.thumbnail ? kKRFormatJPEG : kKRFormatTIFF) << c.what;
    }

    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "missing.tif"_ns, kKRFormatTIFF)), false,
                false);
    mStore->endTransaction();
    mStore->beginTransaction();
    EXPECT_EQ(p->createImageSource(false), nullptr);  // the file cannot be read
    mStore->endTransaction();
}

// A face's tile lies beside the photo's thumbnail, "_face" and the face
// number before the extension, and is read as JPEG.
TEST_F(ModelTest, FaceFileLiesBesideTheThumbnail) {
    struct Case {
        const char *thumbnail;
        int32_t face;
        const char *expected;
    } cases[] = {
        {"Data/2008/Trip/photo12.jpg", 2, "/Data/2008/Trip/photo12_face2.jpg"},
        {"Data/2008/Trip/photo12.jpg", 10, "/Data/2008/Trip/photo12_face10.jpg"},
        {"Data/2008/Trip/IMG_1.thumb.jpg", 0, "/Data/2008/Trip/IMG_1.thumb_face0.jpg"},
        {"Data/plain", 1, "/Data/plain_face1"},
    };
    uint32_t key = 1;
    for (const Case &c : cases) {
        KRPhotoInfo *p = addPhoto(key++, 100);
        mStore->beginWriteTransaction();
        p->setImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(mStore->root(), NSSTR(c.thumbnail), kKRFormatJPEG)),
                    false, false);
        mStore->endTransaction();
        mStore->beginTransaction();
        KRFileImage *file = p->newFaceFileInfo(c.face);
        mStore->endTransaction();
        ASSERT_TRUE(file) << c.thumbnail;
        EXPECT_EQ(file->fileInfo().path(kKRPathRaw)->UTF8String(), mRoot + c.expected);
        EXPECT_EQ(file->fileInfo().format(), kKRFormatJPEG) << c.thumbnail;
        EXPECT_NE(file, p->fileImage(kKRImageThumbnail));
        file->release();  // the caller's only reference
    }
}

}  // namespace
