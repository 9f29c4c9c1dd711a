// PhotoViewer thumbnail requests: which thumbnail type a size and motion
// draw from, the background request for a rectangle, the cache check, the
// prefetch of the surroundings, and dropping stale renderings.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "DB/ImageDB.h"
#include "images/ThumbnailManager.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRPhotoList.h"
#include "model/KRStack.h"
#include "ui/controls/Scrollers.h"
#include "Utils/KRInvoker.h"
#include "Utils/VistroAdditions.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Posted by the client of a library shared over the network.
inline constexpr NSStringConstant kDPAPItemDataUpdateDidEnd{"DPAPItemDataUpdateDidEndNotification"};

constexpr uint32_t kInMotion = kPVScrolling | kPVLiveResize | kPVBackfillPending;

RenderCacheKey renderKey(KRPhotoInfo *photo) { return RenderCacheKey(photo->key()); }

}  // namespace

void KRThumbnailTypesForThumbSize(float s, bool cachedOnly, bool noLowRes, int *drawType, int *cacheType,
                                  int *finalType, bool *lowRes, PhotoViewer *view) {
    const bool motion = !noLowRes && view && (view->mgViewState & kInMotion);
    int draw = 2, cache = 2, fin = 2, interpolation = 2;
    bool low = false;
    if (std::isnan(s) || s <= 64) {
        // the 64-pixel raw thumbnail throughout
    } else if (s <= 128) {
        fin = 3;
        if (s < 100 && motion) low = true, interpolation = 1;
        else draw = 3;
    } else if (s <= 360) {
        const int full = cachedOnly ? 3 : 4;
        cache = 3, fin = full;
        if (s < 200 && motion) draw = 3, low = true, interpolation = 1;
        else draw = full;
    } else {
        const int full = cachedOnly || (view && view->_isImportAlbum()) ? 3 : 5;
        draw = full, cache = 3, fin = full, interpolation = 3;
    }
    if (drawType) *drawType = draw;
    if (cacheType) *cacheType = cache;
    if (finalType) *finalType = fin;
    if (lowRes) *lowRes = low;
    if (view) view->mgInterpolation = interpolation;
}

Ref<NSString> PhotoViewer::_stringForImageType(int32_t type) {
    switch (type) {
    case 2: return "XLKestro64"_ns;
    case 3: return "XLKestroEightKJPG"_ns;
    case 4: return "XLKestroItemNormal"_ns;
    case 5: return "XLKestroHiRes"_ns;
    default: return "?"_ns;
    }
}

int32_t PhotoViewer::_cacheSize() {
    static std::atomic<int32_t> size{-1};
    if (size.load() < 0) {
        auto key = "PhotoViewer.cacheSize"_ns;
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        int32_t value = defaults->objectForKey(key) ? int32_t(defaults->integerForKey(key)) : 300;
        logInvocationOfMethodWithFormat(PhotoViewer::classObject(), SEL("_cacheSize"), "%@ %d"_ns, key, int(value));
        size.store(value);
    }
    return size.load();
}

void PhotoViewer::uncachePhotosForStack(KRStack *stack) {
    if (!stack || !mRenderCache) return;
    for (int32_t i = 0; i < stack->count(); ++i)
        if (KRPhotoInfo *photo = stack->photoAtIndex(i)) mRenderCache->remove(renderKey(photo));
}

void PhotoViewer::uncacheStackedPhotosForAlbum(Album *album) {
    if (!album || !mRenderCache) return;
    KRLibraryStore *db = album->db();
    if (db) db->beginTransaction();
    if (KRPhotoList *photos = album->visiblePhotos()) {
        for (int32_t i = 0; i < photos->count(); ++i) {
            KRPhotoInfo *photo = photos->photoAtIndex(i);
            if (KRPhotoInfo::isValid(photo) && photo->stackKey() != 0) mRenderCache->remove(renderKey(photo));
        }
        delete photos;
    }
    if (db) db->endTransaction();
}

void PhotoViewer::uncacheSelectedPhotos() {
    if (!mRenderCache) return;
    for (uint32_t i = 0; i < msCellCount; ++i) {
        const ViewStruct &cell = msPhotos[i];
        if ((cell.state & kViewStateSelected) && cell.photo) mRenderCache->remove(renderKey(cell.photo));
    }
}

// ---- Walking the cells of a request

// Calls add(index, cell) for the photo cells of [first, last] that a request
// takes: with event rows shown only those of open events (the open state
// comes from the nearest event header at or before `first`).
template <typename Add>
void PhotoViewer::walkRequestCells(uint32_t first, uint32_t last, Add &&add) {
    const bool events = mgViewState & kPVShowRolls;
    bool open = true;
    if (events && first < msCellCount) {
        for (uint32_t i = first + 1; i-- > 0;)
            if (msPhotos[i].kind & kViewStructRoll) {
                open = !mCurrentAlbum || mCurrentAlbum->isRollOpenForKey(msPhotos[i].key);
                break;
            }
    }
    for (uint32_t i = first; i <= last && i < msCellCount; ++i) {
        ViewStruct &cell = msPhotos[i];
        if (cell.kind & kViewStructRoll) {
            if (events) open = !mCurrentAlbum || mCurrentAlbum->isRollOpenForKey(cell.key);
            continue;
        }
        if (!(cell.kind & kViewStructPhoto)) continue;
        if (events && !open) continue;
        add(i, cell);
    }
}

// ---- The background request

void PhotoViewer::queueRequestForImagesInRect(NSRect rect, bool cacheOnly) {
    if (mBackgroundThumbDataArray || !mgCurrentDB) return;
    ThumbnailManager *manager = mgCurrentDB->thumbnailManager();
    if (!manager || manager->isRunningThumbnailRequest() || mgCurrentDB->isTemporary()) return;
    mCurrentNewVisible = rect;
    isScrolled(rect);
    int drawType = 2;
    KRThumbnailTypesForThumbSize(mThumbWidth, false, false, &drawType, nullptr, nullptr, nullptr, this);
    mBackgroundThumbDataArray = new ThumbDataArray();
    mBackgroundThumbDataArrayValid = false;
    uint32_t first = kNoCell, last = kNoCell;
    {
        RebuildLock lock(this);
        PhotoViewerCellRangeInRect(&mRowBreaks, rect, &first, &last, this, true);
        if (first != kNoCell && last != kNoCell)
            walkRequestCells(first, last, [&](uint32_t, ViewStruct &cell) {
                mBackgroundThumbDataArray->addPhoto(cell.photo, drawType, 0);
            });
    }
    // The request keeps the grid (and so its list) until its completion has
    // run on the main thread.
    mBackgroundRequestHold = self();
    if (!manager->thumbnailDataForPhotosThreaded(mBackgroundThumbDataArray, cacheOnly, SEL("imageRequestDone:"),
                                                 this)) {
        delete mBackgroundThumbDataArray;
        mBackgroundThumbDataArray = nullptr;
        mCurrentNewVisible = NSZeroRect;
        mBackgroundRequestHold = nullptr;
    }
}

void PhotoViewer::followUpBackgroundRequest() {
    const NSRect current = mCurrentNewVisible;
    mCurrentNewVisible = NSZeroRect;
    if (!NSIsEmptyRect(current) && !(current == mLatestNewVisible)) queueRequestForImagesInRect(mLatestNewVisible, false);
}

void PhotoViewer::dropBackgroundList() {
    delete mBackgroundThumbDataArray;
    mBackgroundThumbDataArray = nullptr;
    mBackgroundThumbDataArrayValid = false;
}

PVScroller *PhotoViewer::requestScroller() const {
    NSScrollView *scroll = enclosingScrollView();
    return scroll ? kr_cast<PVScroller>(scroll->verticalScroller()) : nullptr;
}

void PhotoViewer::imageRequestDone(const id &) {
    // Let go of the request's hold on the grid only after this message.
    if (Ref<NSObject> hold = std::move(mBackgroundRequestHold))
        KRPerformOnMainThread([hold] {}, false);
    if (mBackgroundThumbDataArrayPunt > 0) {
        dropBackgroundList();
        --mBackgroundThumbDataArrayPunt;
        return;
    }
    mBackgroundThumbDataArrayValid = true;
    PVScroller *scroller = requestScroller();
    if (scroller) scroller->setDisableSetFloat(true);
    const NSRect visible = visibleRect();
    if (visible.origin == mCurrentNewVisible.origin) {
        dropBackgroundList();
        mOverlayFromThumb = false;
        followUpBackgroundRequest();
    } else {
        if (std::fabs(visible.origin.y - mCurrentNewVisible.origin.y) >= visible.size.height) setNeedsDisplay(true);
        scrollPoint(mCurrentNewVisible.origin);
    }
    if (scroller) scroller->setDisableSetFloat(false);
    ThumbnailManager::updateThumbCacheStatsPanel(mgCurrentDB ? mgCurrentDB->thumbnailManager() : nullptr);
}

void PhotoViewer::precacheDone(const id &holder) {
    if (auto h = kr_cast<TDAHolder>(holder)) delete h->thumbDataArray();
}

// ---- Cache check and prefetch

float PhotoViewer::cacheCheckForRect(NSRect rect) {
    if (!mgCurrentDB || !mgCurrentDB->thumbnailManager()) return 1.0f;
    uint32_t first = kNoCell, last = kNoCell;
    ThumbDataArray list;
    {
        RebuildLock lock(this);
        PhotoViewerCellRangeInRect(&mRowBreaks, rect, &first, &last, this, true);
        if (msCellCount == 0 || first == kNoCell || last == kNoCell) return 1.0f;
        int drawType = 2, cacheType = 2;
        KRThumbnailTypesForThumbSize(mThumbWidth, true, true, &drawType, &cacheType, nullptr, nullptr, this);
        walkRequestCells(first, last, [&](uint32_t index, ViewStruct &cell) {
            if (!cell.photo || !cell.photo->isVisible()) return;
            list.addPhoto(cell.photo, drawType, index);
            if (cacheType != drawType) list.addPhoto(cell.photo, cacheType, index);
        });
    }
    return mgCurrentDB->thumbnailManager()->thumbnailDataInCache(&list);
}

void PhotoViewer::addZoomBand(ThumbDataArray *list, float size, uint32_t centre, NSRect visible, int32_t type) {
    uint32_t lo = kNoCell, hi = kNoCell;
    zoomBandForThumbSize(size, centre, visible, &lo, &hi);
    if (lo == kNoCell || hi == kNoCell || msCellCount == 0) return;
    hi = std::min(hi, msCellCount - 1);
    for (uint32_t i = lo; i <= hi; ++i) {
        const ViewStruct &cell = msPhotos[i];
        if ((cell.kind & kViewStructPhoto) && cell.photo && cell.imageRect.origin.x >= 0)
            list->addPhoto(cell.photo, type, i);
    }
}

uint32_t PhotoViewer::prefetchCentre(NSRect visible) {
    uint32_t centre = indexOfImageInCenterOfRectOrCurrentSelection(visible);
    if (centre < msCellCount && !NSIntersectsRect(msPhotos[centre].imageRect, visible))
        centre = indexOfImageInCenterOfRect(visible);
    if (centre >= msCellCount) return kNoCell;
    if (msPhotos[centre].kind & kViewStructRoll) {
        KRRoll *roll = mgCurrentDB ? mgCurrentDB->rollForKey(msPhotos[centre].key) : nullptr;
        if (!roll || roll->count() == 0) return kNoCell;
        centre = indexOfPhoto(roll->photoAtIndex(0));
    }
    return centre < msCellCount ? centre : kNoCell;
}

void PhotoViewer::prefetchSurroundings() {
    ThumbnailManager *manager = mgCurrentDB ? mgCurrentDB->thumbnailManager() : nullptr;
    if (!manager) return;
    const NSRect visible = visibleRect();
    const NSRect around = NSMakeRect(visible.origin.x, visible.origin.y - visible.size.height, visible.size.width,
                                     3 * visible.size.height);
    auto *list = new ThumbDataArray();
    {
        RebuildLock lock(this);
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, around, &first, &last, this, true);
        if (msCellCount == 0 || first == kNoCell || last == kNoCell) {
            delete list;
            return;
        }
        int drawType = 2, cacheType = 2;
        KRThumbnailTypesForThumbSize(mThumbWidth, false, true, &drawType, &cacheType, nullptr, nullptr, this);
        const bool events = mgViewState & kPVShowRolls;
        for (uint32_t i = first; i <= last && i < msCellCount; ++i) {
            const ViewStruct &cell = msPhotos[i];
            if (events && (cell.kind & kViewStructRoll)) {
                const bool open = !mCurrentAlbum || mCurrentAlbum->isRollOpenForKey(cell.key);
                if (!open && cell.keyPhotoIndex < msCellCount && msPhotos[cell.keyPhotoIndex].photo)
                    list->addPhoto(msPhotos[cell.keyPhotoIndex].photo, 2, cell.keyPhotoIndex);
                continue;
            }
            if (!(cell.kind & kViewStructPhoto) || !cell.photo || cell.imageRect.origin.x < 0) continue;
            list->addPhoto(cell.photo, drawType, i);
            if (cacheType != drawType) list->addPhoto(cell.photo, cacheType, i);
        }
    }
    // The centre lookups take the cell lock themselves.
    const uint32_t centre = prefetchCentre(visible);
    if (centre != kNoCell) {
        addZoomBand(list, 64, centre, visible, 2);
        addZoomBand(list, 128, centre, visible, 3);
    }
    // The manager owns the list once it is handed over; one it would turn
    // away now is not handed over.
    const bool taken = !list->empty() && (manager->segmentCacheFile64() || manager->segmentCacheFileJPG()) &&
                       !manager->isRunningThumbnailRequest();
    if (taken) manager->preloadThumbnailDataForPhotos(list);
    else delete list;
}

// ---- Photos of network-shared libraries

void PhotoViewer::ignoreDPAPNotifications() {
    NSNotificationCenter::defaultCenter()->removeObserver(this, kDPAPItemDataUpdateDidEnd, nullptr);
}

void PhotoViewer::resumeDPAPNotifications() {
    if (!mRegisteredForNotifications) return;
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_dpapItemDataUpdateDidEnd:"),
                                                       kDPAPItemDataUpdateDidEnd, nullptr);
}

void PhotoViewer::_dpapItemDataUpdateDidEnd(NSNotification *notification) {
    auto holder = notification ? kr_cast<PLHolder>(notification->object()) : nullptr;
    if (holder && holder->photoList()) _checkPhotoListForUpdate(holder->photoList(), false);
}

void PhotoViewer::networkImageLoadedNotification(NSNotification *) { setNeedsDisplay(true); }
