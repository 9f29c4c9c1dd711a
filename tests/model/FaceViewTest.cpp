// The photo as the face detector sees it.
#include "tests/model/ModelTestSupport.h"

namespace {

CGPoint apply(const CGAffineTransform &t, float x, float y) {
    return CGPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

TEST_F(ModelTest, FaceViewOfUneditedAndRotatedPhotos) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG)), false, false);
    CGPoint q = apply(p->faceTransform(true), 0.2f, 0.1f);
    EXPECT_NEAR(q.x, 0.2, 1e-6);
    EXPECT_NEAR(q.y, 0.9, 1e-6);
    EXPECT_EQ(p->faceDetectionImage(), p->fileImage(kKRImageCurrent));
    EXPECT_FALSE(p->faceDetectionFromCached());
    // Rotated by 90 degrees, not yet written into the file.
    p->setImageRotation(kKRImageCurrent, 90, false);
    EXPECT_EQ(p->editState(), 4);
    q = apply(p->faceTransform(false), 1, 0);
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
    EXPECT_TRUE(p->faceDetectionImage());
    EXPECT_FLOAT_EQ(p->faceDetectionRotationFromOriginal(), 0);
    EXPECT_EQ(p->faceThumbnailImage(), nullptr);
    // States 0 and 2 leave the faces as in the original, whatever the edit
    // list holds; back in state 4 the rotation applies again.
    for (int32_t state : {2, 0, 4}) {
        p->setEditState(state, false);
        q = apply(p->faceTransform(false), 1, 0);
        const double y = state == 4 ? 1 : 0;  // (1, 0) turned a quarter: (1, 1)
        EXPECT_NEAR(q.x, 1, 1e-6) << state;
        EXPECT_NEAR(q.y, y, 1e-6) << state;
    }
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

}  // namespace
