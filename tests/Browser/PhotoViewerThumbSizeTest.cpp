// The photo grid's thumbnail size: slider positions to sizes (0/50/100 give
// 75/217/360, 356 to 359 show as 360, an import album stops at 240), the
// stored position (0 and missing read 0.000001; NaN and 1e30 are kept in
// range), the maximum size, equal slider bounds, the anchor around a size
// change and edge indexes.
#include "tests/Browser/PhotoViewerTestSupport.h"

#include "Import/ImportAlbum.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <limits>

using namespace pvtest;

namespace {

struct SizedGrid {
    GridInScroll g{1000, 600};
    Ref<NSSlider> slider = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
    SizedGrid() {
        slider->setMinValue(0);
        slider->setMaxValue(100);
        g.grid->setThumbnailSizer(slider.get());
        g.grid->mgViewState |= kPVAlignToGrid;
        PhotoViewer::setMaxThumbSize(360);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns("ThumbnailSize"));
    }
    ~SizedGrid() { NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns("ThumbnailSize")); }
};

}  // namespace

TEST(PhotoViewerThumbSizeTest, SliderPercentToSize) {
    SizedGrid s;
    struct Case {
        float percent, size;
    } cases[] = {
        {0, 75}, {50, 217}, {100, 360},  // floor(75 + 285 x f)
        {-1, 75}, {1e30f, 360},          // outside the slider's travel
    };
    for (const Case &c : cases) {
        s.g.grid->setSizeIncrement(c.percent, true);
        EXPECT_FLOAT_EQ(s.g.grid->thumbSize(), c.size) << c.percent;
        EXPECT_FLOAT_EQ(s.g.grid->mThumbHeight, c.size) << c.percent;
    }
    s.g.grid->setSizeIncrement(std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_FLOAT_EQ(s.g.grid->thumbSize(), 217);  // NaN is the middle
}

TEST(PhotoViewerThumbSizeTest, SizesJustBelowTheMaximumShowAsIt) {
    SizedGrid s;
    for (float size : {355.0f, 356.0f, 357.0f, 358.0f, 359.0f}) {
        // The percentage whose size floors to exactly `size`.
        float percent = (size - 75 + 0.25f) / 285 * 100;
        s.g.grid->setSizeIncrement(percent, true);
        EXPECT_FLOAT_EQ(s.g.grid->thumbSize(), size == 355 ? 355 : 360) << size;
    }
}

TEST(PhotoViewerThumbSizeTest, AnImportAlbumStopsAt240) {
    SizedGrid s;
    s.g.grid->mCurrentAlbum = makeRef<ImportAlbum>();
    EXPECT_TRUE(s.g.grid->_isImportAlbum());
    s.g.grid->setSizeIncrement(100, true);
    EXPECT_FLOAT_EQ(s.g.grid->thumbSize(), 240);
    EXPECT_FLOAT_EQ(s.g.grid->sliderValueToThumbSize(0.5f), 157);  // floor(75 + 165 x 0.5)
    s.g.grid->mCurrentAlbum = nullptr;
}

TEST(PhotoViewerThumbSizeTest, StoredPositions) {
    SizedGrid s;
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FLOAT_EQ(s.g.grid->sizeIncrement(), 0.000001f);  // missing
    struct Case {
        float stored, read;
    } cases[] = {
        {0, 0.000001f}, {0.25f, 0.25f}, {1, 1}, {1e30f, 1}, {-3, 0.000001f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f},
    };
    for (const Case &c : cases) {
        defaults->setObject(NSNumber::numberWithFloat(c.stored), ns("ThumbnailSize"));
        EXPECT_FLOAT_EQ(s.g.grid->sizeIncrement(), c.read) << c.stored;
    }
    // The detail view's own key.
    s.g.grid->setThumbSizePreferenceKey(ns("DetailThumbnailSize"));
    defaults->setObject(NSNumber::numberWithFloat(0.75f), ns("DetailThumbnailSize"));
    EXPECT_FLOAT_EQ(s.g.grid->sizeIncrement(), 0.75f);
    defaults->removeObjectForKey(ns("DetailThumbnailSize"));
}

TEST(PhotoViewerThumbSizeTest, SameSizeAgainDoesNothingUnlessForcedAndNoSliderNothingAtAll) {
    SizedGrid s;
    s.g.photoCells(std::vector<float>(4, 1.0f));
    s.g.grid->setSizeIncrement(50, true);
    ASSERT_FLOAT_EQ(s.g.grid->thumbSize(), 217);
    s.g.grid->mLastScrollPosition = 5;
    s.g.grid->setSizeIncrement(50);
    EXPECT_FLOAT_EQ(s.g.grid->mLastScrollPosition, 5);  // stopped before the redraw mark
    s.g.grid->setSizeIncrement(50, true);
    EXPECT_FLOAT_EQ(s.g.grid->mLastScrollPosition, -100);

    GridInScroll bare(1000, 600);
    bare.grid->setSizeIncrement(100, true);
    EXPECT_FLOAT_EQ(bare.grid->thumbSize(), 0);
}

TEST(PhotoViewerThumbSizeTest, MaximumSizeAndSliderBounds) {
    SizedGrid s;
    for (float max : {75.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        PhotoViewer::setMaxThumbSize(max);
        EXPECT_FLOAT_EQ(PhotoViewer::maxThumbSize(), 360) << max;
    }
    PhotoViewer::setMaxThumbSize(500);
    EXPECT_FLOAT_EQ(s.g.grid->sliderValueToThumbSize(1), 500);
    PhotoViewer::setMaxThumbSize(360);
    // Slider value back from a size: ((s - 75) / 285) x 0.98.
    EXPECT_NEAR(s.g.grid->sliderValueFromThumbValue(217), 142.0 / 285 * 0.98, 1e-6);
    EXPECT_NEAR(s.g.grid->sliderValueFromThumbValue(1000), 0.98, 1e-6);
    // Equal bounds: the slider stands in the middle.
    s.slider->setMinValue(40);
    s.slider->setMaxValue(40);
    EXPECT_FLOAT_EQ(s.g.grid->sliderPositionToThumbSize(), 217);
    GridInScroll bare(1000, 600);
    EXPECT_FLOAT_EQ(bare.grid->sliderPositionToThumbSize(), 360);
}

TEST(PhotoViewerThumbSizeTest, TheAnchorStaysInTheMiddleOfTheView) {
    SizedGrid s;
    s.g.photoCells(std::vector<float>(60, 1.0f));
    s.g.grid->setSizeIncrement(0, true);  // 75: 11 columns
    s.g.grid->mCenterZoomIndex = 40;
    s.g.grid->setSizeIncrement(100, true);  // 360: 2 columns, anchor 40 in row 20
    NSRect anchor = s.g.grid->msPhotos[40].imageRect;
    NSRect visible = s.g.grid->visibleRect();
    EXPECT_NEAR(NSMidY(anchor), NSMidY(visible), 1.0);
}

TEST(PhotoViewerThumbSizeTest, EdgeIndexesNameNoCell) {
    SizedGrid s;
    s.g.photoCells(std::vector<float>(3, 1.0f));
    s.g.grid->setSizeIncrement(50, true);
    for (uint32_t index : {0xffffffffu, 0x80000000u, 3u}) {
        EXPECT_EQ(s.g.grid->cellAtIndex(index), nullptr);
        s.g.grid->setMetaRectsForImageAtIndex(index);
        bool photo = true;
        s.g.grid->flagsForPhotoAtIndex(index, &photo, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(photo);  // untouched
        s.g.grid->scrollToAnchorImage(index, 0.5f);
        s.g.grid->mCenterZoomIndex = index;
        s.g.grid->setSizeIncrement(60, true);
    }
    EXPECT_EQ(s.g.grid->indexOfPhoto(nullptr), kNoCell);
    EXPECT_EQ(s.g.grid->indexOfRoll(nullptr), kNoCell);
    EXPECT_EQ(s.g.grid->indexWithImageRecKey(0xffffffffu), kNoCell);
    EXPECT_TRUE(NSEqualRects(s.g.grid->rectForPhotoInfo(nullptr), NSZeroRect));
    uint32_t anchor = 9;
    float fraction = 9;
    GridInScroll empty(1000, 600);
    empty.grid->findAnchorImage(&anchor, &fraction);
    EXPECT_EQ(anchor, 0u);
    EXPECT_FLOAT_EQ(fraction, 0);
}
