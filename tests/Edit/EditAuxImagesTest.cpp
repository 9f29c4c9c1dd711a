// The effect buttons' picture, the blurred picture from the thumbnail and the
// edge blur's blurred copy. Expected sizes and colours worked out by hand.
#include "tests/Edit/EditTestSupport.h"

#include "platform/Foundation/NSNull.h"

#include <cmath>
#include <vector>

namespace {
using namespace edit_test;

// A w x h photo, grey but for red margins at the left and right.
std::vector<uint8_t> greyMiddle(size_t w, size_t h, size_t margin) {
    std::vector<uint8_t> argb(w * h * 4);
    for (size_t r = 0; r < h; ++r)
        for (size_t c = 0; c < w; ++c) {
            uint8_t *p = &argb[4 * (r * w + c)];
            bool edge = c < margin || c >= w - margin;
            p[0] = 255, p[1] = edge ? 220 : 120, p[2] = edge ? 20 : 120, p[3] = edge ? 20 : 120;
        }
    return argb;
}

// Whether every pixel is a neutral grey (within a level).
bool neutral(const std::vector<uint8_t> &argb) {
    for (size_t i = 0; i < argb.size(); i += 4)
        if (std::abs(argb[i + 1] - argb[i + 3]) > 1 || std::abs(argb[i + 1] - argb[i + 2]) > 1) return false;
    return true;
}

class EditIconTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        KRPhotoInfo *p = showPhoto(1, 720, 480);
        // Scaled by 72 / 480 = 0.15 the photo is 108 x 72; the centre square leaves 18 columns each side,
        // 120 of the photo's: red there, grey inside.
        KRImage *image = argbImage(greyMiddle(720, 480, 110), 720, 480);
        mImages.push_back(image);
        mEdit->setCurrentPhoto(p, image);
    }
};

TEST_F(EditIconTest, ALandscapePhotoGivesTheCentreSquareAt72Pixels) {
    Ref<CIImage> icon = mEdit->imageForEffectsIconsWithEffects(false, false);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->extent(), (CGRect{{0, 0}, {72, 72}}));
    EXPECT_TRUE(neutral(rendered(icon, 72, 72)));
    EXPECT_EQ(mEdit->imageForEffectsIconsWithEffects(false, false)->extent(), icon->extent());
}

TEST_F(EditIconTest, EffectsShowOnlyWhenAskedAndTonesCanBeLeftOut) {
    mEdit->performApplyEffect(EditEffect::sepia, 1, false, false);
    EXPECT_TRUE(neutral(rendered(mEdit->imageForEffectsIconsWithEffects(false, false), 72, 72)));
    EXPECT_TRUE(neutral(rendered(mEdit->imageForEffectsIconsWithEffects(true, true), 72, 72)));
    std::vector<uint8_t> toned = rendered(mEdit->imageForEffectsIconsWithEffects(true, false), 72, 72);
    EXPECT_GT(toned[4 * 36 * 72 + 4 * 36 + 1], toned[4 * 36 * 72 + 4 * 36 + 3] + 20);  // sepia: red above blue
}

TEST_F(EditIconTest, AdjustmentsShowAndACropMovesTheSquare) {
    mEdit->performContrastChange(0.4f, false, false);
    ASSERT_TRUE(mEdit->imageForEffectsIconsWithEffects(false, false));
    // A crop of the left third (centre at a sixth) is all red edge and grey.
    mEdit->performCropChange(NSMakeRect(1.0f / 6, 0.5f, 1.0f / 3, 1), false, false);
    mEdit->freeCachedIconImage();
    EXPECT_FALSE(neutral(rendered(mEdit->imageForEffectsIconsWithEffects(false, false), 72, 72)));
}

TEST_F(EditTest, TheEdgeBlursCopyIsMadeAt240AndScaledBack) {
    showPhoto(1, 1200, 800);
    Ref<CIImage> blur = mEdit->setBlur(false);
    ASSERT_TRUE(blur);
    // 240 x 160 with the blur's margin of 3 sigma = 6 pixels, scaled up by 5.
    EXPECT_EQ(blur->extent(), (CGRect{{-30, -30}, {1260, 860}}));
    EXPECT_EQ(mEdit->setBlur(false).get(), blur.get());  // kept until cleared
    mEdit->performApplyEffect(EditEffect::edgeBlur, 2, false, false);
    mEdit->resetBlurImage();
    Ref<CIImage> again = mEdit->setBlur(false);
    EXPECT_EQ(kr_cast<CIImage>(mEdit->effectFilter(EditEffect::edgeBlur)->filter()->valueForKey("inputWts"_ns)).get(),
              again.get());
}

class EditThumbnailTest : public EditTest {
protected:
    void storeThumbnail(KRPhotoInfo *p, size_t w, size_t h, float rotation) {
        KRImage *thumb = greyImage(w, h, 90);
        thumb->setRotation(rotation);
        mImages.push_back(thumb);
        mStore->beginWriteTransaction();
        p->storeImage(kKRImageThumbnail, thumb);
        mStore->endTransaction();
    }
};

TEST_F(EditThumbnailTest, TheSmallBlurredImageIsTheThumbnailAtTheImagesWidth) {
    KRPhotoInfo *p = showPhoto(1, 600, 400);
    EXPECT_FALSE(mEdit->smallBlurredImage(false));  // no thumbnail
    storeThumbnail(p, 60, 40, 0);
    Ref<CIImage> small = mEdit->smallBlurredImage(false);
    ASSERT_TRUE(small);
    // 60 x 40 with the blur's margin of 6 pixels, scaled by 600 / 60.
    EXPECT_EQ(small->extent(), (CGRect{{-60, -60}, {720, 520}}));
}

TEST_F(EditThumbnailTest, AThumbnailTurnedAQuarterIsRedrawnWithItsSidesExchanged) {
    KRPhotoInfo *p = showPhoto(1, 600, 400);
    storeThumbnail(p, 40, 60, 90);
    Ref<CIImage> small = mEdit->smallBlurredImage(false);
    ASSERT_TRUE(small);
    // Turned to 60 x 40, then blurred and scaled by 600 / 60.
    EXPECT_EQ(small->extent(), (CGRect{{-60, -60}, {720, 520}}));
}

}  // namespace
