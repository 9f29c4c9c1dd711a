// PhotoViewer thumbnail size: slider positions to sizes and back, applying a
// size around an anchor cell that stays in the middle of the visible area,
// live size changes, and the album's stored scroll position.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
constexpr float kMinThumbSize = 75;
constexpr float kImportMaxThumbSize = 240;
constexpr float kDefaultMaxThumbSize = 360;
std::atomic<float> gMaxThumbSize{kDefaultMaxThumbSize};

bool isKindOfClassNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

// A fraction of the slider's travel: NaN gives the middle, the rest is kept to [0, 1].
float clampFraction(double f) {
    if (std::isnan(f)) return 0.5f;
    return float(std::clamp(f, 0.0, 1.0));
}

// The slider's position as a fraction; equal bounds give the middle.
float sliderFraction(NSSlider *slider) {
    double span = slider->maxValue() - slider->minValue();
    if (!(std::fabs(span) > 0) || !std::isfinite(span)) return 0.5f;
    return clampFraction((slider->doubleValue() - slider->minValue()) / span);
}
}  // namespace

float PhotoViewer::maxThumbSize() { return gMaxThumbSize.load(); }

void PhotoViewer::setMaxThumbSize(float size) {
    // A maximum the minimum would meet or pass leaves the default.
    gMaxThumbSize.store(std::isfinite(size) && size >= kMinThumbSize + 1 ? size : kDefaultMaxThumbSize);
}

bool PhotoViewer::_isImportAlbum() const { return isKindOfClassNamed(mCurrentAlbum.get(), "ImportAlbum"); }

float PhotoViewer::sliderValueToThumbSize(float fraction) {
    float m = _isImportAlbum() ? kImportMaxThumbSize : maxThumbSize();
    return std::floor(kMinThumbSize + (m - kMinThumbSize) * clampFraction(fraction));
}

float PhotoViewer::sliderValueFromThumbValue(float size) {
    float m = maxThumbSize();
    if (std::isnan(size)) size = kMinThumbSize;
    return ((std::clamp(size, kMinThumbSize, m) - kMinThumbSize) / (m - kMinThumbSize)) * 0.98f;
}

float PhotoViewer::sliderPositionToThumbSize() {
    NSSlider *slider = thumbnailSizer();
    if (!slider) return maxThumbSize();
    return sliderValueToThumbSize(sliderFraction(slider));
}

Ref<NSString> PhotoViewer::thumbSizePreferenceKey() {
    if (!_thumbSizePreferenceKey) _thumbSizePreferenceKey = NSString::stringWithUTF8String("ThumbnailSize");
    return _thumbSizePreferenceKey;
}

void PhotoViewer::setThumbSizePreferenceKey(const Ref<NSString> &key) {
    if (key.get() != _thumbSizePreferenceKey.get()) _thumbSizePreferenceKey = key;
}

double PhotoViewer::sizeIncrement() {
    id stored = NSUserDefaults::standardUserDefaults()->objectForKey(thumbSizePreferenceKey());
    auto *number = dynamic_cast<NSNumber *>(stored.get());
    float f = number ? number->floatValue() : 0;
    if (auto *text = dynamic_cast<NSString *>(stored.get())) f = text->floatValue();
    if (std::isnan(f)) f = 0.5f;
    f = std::clamp(f, 0.0f, 1.0f);
    return f == 0 ? 0.000001f : f;
}

void PhotoViewer::setSizeIncrement(float percent, bool force) {
    NSRect v = visibleRect();
    if (!thumbnailSizer()) return;
    _lastToolTipConfigureRect = NSZeroRect;
    updateInlineCaptionEditor(nullptr);
    if (mAnimationTimer) mAnimationTimer->invalidate();
    mAnimationTimer = nullptr;
    float s = std::floor(sliderValueToThumbSize(std::isnan(percent) ? 0.5f : percent / 100));
    if (_isImportAlbum()) s = std::min(kImportMaxThumbSize, s);
    if (s == mThumbWidth && mThumbHeight != 0 && !force) return;
    emptyRenderCache();
    for (Ref<NSTimer> *timer : {&mHiResScrollTimer, &mHiResEventScrollTimer}) {
        if (*timer) (*timer)->invalidate();
        *timer = nullptr;
    }
    mThumbWidth = (s > 355 && s < 365) ? 360 : s;
    mThumbHeight = mThumbWidth;
    resetAttributes();
    if (msCellCount == 0) return;
    mLastScrollPosition = -100;

    if (mCenterZoomIndex == kNoCell || mCenterZoomIndex >= msCellCount) {
        mCenterZoomIndex = indexOfImageInCenterOfRectOrCurrentSelection(v);
        if (mCenterZoomIndex < msCellCount && !NSIntersectsRect(msPhotos[mCenterZoomIndex].imageRect, v))
            mCenterZoomIndex = indexOfImageInCenterOfRect(v);
        ViewStruct *anchor = cellAtIndex(mCenterZoomIndex);
        if (anchor && (anchor->kind & kViewStructRoll) && mgCurrentDB) {
            if (KRPhotoList *photos = mgCurrentDB->contentsOfRoll(anchor->key)) {
                for (int32_t j = 0; j < photos->count(); ++j) {
                    uint32_t i = indexOfPhoto(photos->photoAtIndex(j));
                    if (i != kNoCell) {
                        mCenterZoomIndex = i;
                        break;
                    }
                }
                KRPhotoListDelete(photos);
            }
        }
    }
    if (!force) {
        RebuildLock hold(this);
        if (mCenterZoomLowIndex == kNoCell) {
            for (ViewStruct &cell : msPhotos) cell.imageRect = offPageRect();
            zoomBandForThumbSize(32, mCenterZoomIndex, v, &mCenterZoomLowIndex, &mCenterZoomHighIndex);
        } else if (mCenterZoomLowIndex < msCellCount && mCenterZoomHighIndex <= msCellCount) {
            for (uint32_t i = mCenterZoomLowIndex; i < mCenterZoomHighIndex; ++i) msPhotos[i].imageRect = offPageRect();
        }
    }
    rebuildView();
    if (ViewStruct *anchor = cellAtIndex(mCenterZoomIndex)) {
        NSRect r = anchor->imageRect;
        float y = float(NSMinY(r) + 0.5f * r.size.height - 0.5f * v.size.height);
        float top = float(frame().size.height - v.size.height);
        y = std::min(std::max(y, 0.0f), std::max(top, 0.0f));
        setNeedsDisplay(true);
        scrollPoint(NSMakePoint(0, y));
    } else {
        setNeedsDisplay(true);
    }
}

uint32_t PhotoViewer::indexOfImageInCenterOfRect(NSRect rect) {
    uint32_t first = kNoCell, after = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, rect, &first, &after, this, false);  // the rows' number is not wanted
    NSPoint c = NSMakePoint(NSMidX(rect), NSMidY(rect));
    RebuildLock hold(this);
    if (msCellCount == 0 || first == kNoCell) return 0;
    for (uint32_t i = first; i <= after && i < msCellCount; ++i) {
        const NSRect &r = msPhotos[i].imageRect;
        if (NSPointInRect(c, r)) return i;
        if (NSMaxY(r) > c.y && NSMaxX(r) > c.x) return i == first ? kNoCell : i - 1;
    }
    return 0;
}

uint32_t PhotoViewer::indexOfImageInCenterOfRectOrCurrentSelection(NSRect rect) {
    if (mCurrentSelection && !mCurrentSelection->isEmpty() && mCurrentSelection->first() < msCellCount)
        return mCurrentSelection->first();
    return indexOfImageInCenterOfRect(rect);
}

void PhotoViewer::findAnchorImage(uint32_t *index, float *centerYPercentage) {
    NSRect v = visibleRect();
    uint32_t found = kNoCell;
    NSRect at = NSZeroRect;
    if (msCellCount > 0) {
        uint32_t first = kNoCell, after = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, v, &first, &after, this, false);
        NSPoint c = NSMakePoint(NSMidX(v), NSMidY(v));
        RebuildLock hold(this);
        for (uint32_t i = first; first != kNoCell && i <= after && i < msCellCount; ++i) {
            const NSRect &r = msPhotos[i].imageRect;
            at = r;
            if (NSPointInRect(c, r)) {
                found = i;
                break;
            }
            if (NSMaxY(r) > c.y && NSMaxX(r) > c.x) {
                found = i == first ? kNoCell : i - 1;
                if (found != kNoCell) at = msPhotos[found].imageRect;
                break;
            }
        }
    }
    bool ok = found != kNoCell && v.size.height > 0;
    if (index) *index = ok ? found : 0;
    if (centerYPercentage)
        *centerYPercentage = ok ? float((NSMinY(at) + 0.5f * at.size.height - NSMinY(v)) / v.size.height) : 0;
}

void PhotoViewer::scrollToAnchorImage(uint32_t index, float f) {
    NSRect v = visibleRect();
    if (msCellCount == 0 || mRowBreaks.empty() || !std::isfinite(f)) {
        scrollPoint(NSZeroPoint);
        return;
    }
    const NSRect &r = msPhotos[index < msCellCount ? index : 0].imageRect;
    scrollPoint(NSMakePoint(0, -std::floor(f * v.size.height - (0.5f * r.size.height + NSMinY(r)))));
}

void PhotoViewer::viewWillStartLiveResize() {
    if (mRenderCache && (mCenterZoomIndex == kNoCell || mCenterZoomIndex >= msCellCount)) {
        NSRect v = visibleRect();
        mCenterZoomIndex = indexOfImageInCenterOfRectOrCurrentSelection(v);
        if (mCenterZoomIndex < msCellCount && !NSIntersectsRect(msPhotos[mCenterZoomIndex].imageRect, v))
            mCenterZoomIndex = indexOfImageInCenterOfRect(v);
    }
    mgViewState |= kPVLiveResize;
}

void PhotoViewer::viewDidEndLiveResize() {
    uint32_t anchor = mCenterZoomIndex;
    if (mgViewState & kPVLiveResize) scrollingStopped(nullptr);
    if (NSScrollView *scroll = enclosingScrollView()) {
        if (auto *scroller = kr_cast<PVScroller>(scroll->verticalScroller())) scroller->setDisableSetFloat(false);
        scroll->reflectScrolledClipView(scroll->contentView());
    }
    NSSlider *slider = thumbnailSizer();
    if (slider) {
        if (slider->doubleValue() == slider->maxValue() && anchor != kNoCell) {
            clearSelection();
            if (anchor < msCellCount) {
                if (!mCurrentSelection) mCurrentSelection = new UnsignedLongSet();
                mCurrentSelection->add(anchor);
                msPhotos[anchor].state |= kViewStateSelected;
            }
        }
        NSUserDefaults::standardUserDefaults()->setFloat(sliderFraction(slider), thumbSizePreferenceKey());
    }
    mCenterZoomIndex = kNoCell;
}

void PhotoViewer::storeLastFloat(float value, Album *album) {
    if (!album) return;
    if (album->retainCount() > 1) {
        ++mDefeatKeepSelectionVisible;
        if (ImageDB *library = album->imageDB()) {
            library->beginWriteTransaction();
            album->setLastScrollFloat(value);
            library->endTransaction();
        }
        --mDefeatKeepSelectionVisible;
    }
    album->release();
}

void PhotoViewer::maxThumbSizeBumped(NSNotification *) {
    float size = sliderValueToThumbSize(sizeIncrement());
    setMaxThumbSize(float(NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String("MaxThumbSize"))));
    mThumbWidth = mThumbHeight = size;
    NSUserDefaults::standardUserDefaults()->setFloat(sliderValueFromThumbValue(size), thumbSizePreferenceKey());
}
