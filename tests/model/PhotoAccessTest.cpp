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

}  // namespace
