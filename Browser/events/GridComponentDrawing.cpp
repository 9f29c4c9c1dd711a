// Painting a frame of either grid: the background, the frame art made once
// per tile size, the tool tips of the cells in sight, each visible cell
// once per animation pass (the grid draws its picture and text), the
// rubber band, and the low-resolution pass while scrolling with its
// backfill. Also the pieces both grids' cells share: the reflection under
// a tile and the overview mosaic of a cell's best photos.
#include "Browser/events/GridComponent.h"

#include "DB/ImageDB.h"
#include "Utils/DrawingHelpers.h"
#include "images/ThumbnailManager.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <memory>

MosaicTile OverviewMosaicTile(NSRect picture, CGFloat side, CGFloat pad, int n, int k, float aspectRatio) {
    const NSRect S = NSMakeRect(picture.origin.x + pad + (k % n) * (side + 2 * pad),
                                picture.origin.y + pad + (k / n) * (side + 2 * pad), side - 2 * pad, side - 2 * pad);
    NSRect T = KRFitAspectRatioInRect(S, std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 1);
    if (T.size.width > 0 && T.size.height > 0) {
        const CGFloat scale = std::max(S.size.width / T.size.width, S.size.height / T.size.height);
        T.size.width *= scale;
        T.size.height *= scale;
        T.origin.x = std::floor((side - T.size.width) / 2) + S.origin.x;
        T.origin.y = S.origin.y;
    }
    return {S, T};
}

namespace {

constexpr double kBackfillDelay = 0.25;

}  // namespace

// ---- The frame

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawRect(NSRect dirty) {
    const bool lowRes = _activeScrolling && !_hiresOverride;
    killBackfillTimers();
    const NSRect V = visibleRect();
    updateOverlayForVisibleRect(V);
    CGContextRef context = KRCurrentGraphicsPort();
    Ref<NSColor> background = backgroundColor();
    drawBackgroundInRect(dirty);
    if (!prepareFrame(V)) return;
    if constexpr (kEventCells)
        cacheFrameImages(NSMakeRect(0, 0, _photoDimension, _photoDimension), background.get());
    else
        cacheFrameImages(NSMakeRect(0, 0, _photoSize.width, _photoSize.height), background.get());
    if (!NSEqualRects(_lastToolTipConfigureRect, V)) {
        _lastToolTipConfigureRect = V;
        rebuildToolTips();
    }
    auto *images = dynamic_cast<ImageDB *>(panelDatabase());
    ThumbnailManager *manager = images ? images->thumbnailManager() : nullptr;
    const bool reflections = NSUserDefaults::standardUserDefaults()->boolForKey("EventReflections"_ns);
    _coreContext = context ? CIContext::contextWithCGContext(context, nullptr) : nullptr;
    const GridFrame frame{V, context, manager, lowRes, reflections};
    if (context)
        for (int32_t i : cellsToDraw(V)) drawCell(i, frame);
    _coreContext = nullptr;  // the frame's port goes with the frame
    drawRubberBand();
    if (lowRes) setBackfillTimers();
    _hiresOverride = false;
}

// The cells a frame over V can show, in index order: those of the rows V
// meets, and every cell an animation moves (it may stand anywhere).
template <class Cell, class Numbers>
std::vector<int32_t> GridComponent<Cell, Numbers>::cellsToDraw(NSRect V) const {
    const int64_t count = cellCount();
    const double rowHeight = _cellSize.height;
    int64_t first = 0, last = count - 1;
    if (rowHeight > 0 && std::isfinite(NSMinY(V)) && std::isfinite(NSMaxY(V))) {
        const double top = std::clamp(std::floor(NSMinY(V) / rowHeight), 0.0, double(count));
        const double bottom = std::clamp(std::floor(NSMaxY(V) / rowHeight), 0.0, double(count));
        first = int64_t(top) * _columns;
        last = std::min(count - 1, (int64_t(bottom) + 1) * _columns - 1);
    }
    std::vector<int32_t> cells;
    for (int64_t i = first; i <= last; ++i) cells.push_back(int32_t(i));
    for (const auto &moved : _animationDisplacement)
        if (moved.first >= 0 && moved.first < count && (moved.first < first || moved.first > last))
            cells.push_back(moved.first);
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The drop target is drawn selected; a moved cell at its offsets and
// alpha, twice when it wraps to the next row.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawCell(int32_t i, const GridFrame &frame) {
    Cell *cell = cellAtIndex(i);
    if (!cell) return;
    const bool wasSelected = isCellSelected(cell);
    const bool selected = wasSelected || i == _dragTargetIndex;
    const auto moved = _animationDisplacement.find(i);
    const bool animated = moved != _animationDisplacement.end();
    const bool dragged = animated && moved->second.dragged;
    const int passes = animated && moved->second.wrapped ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        NSRect C = cellRectForIndex(i);
        if (animated) {
            C.origin.x += pass == 0 ? moved->second.xOffset : moved->second.wrapXOffset;
            C.origin.y += pass == 0 ? moved->second.yOffset : moved->second.wrapYOffset;
            CGContextSetAlpha(frame.context, moved->second.alpha);
        }
        if (NSIntersectsRect(C, frame.visible)) drawCellPass(*cell, i, C, selected, wasSelected, dragged, frame);
        if (animated) CGContextSetAlpha(frame.context, 1);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawRubberBand() {
    if (NSIsEmptyRect(_dragSelectionRect)) return;
    NSGraphicsContext::saveGraphicsState();
    NSColor::colorWithCalibratedRed(0.75, 0.75, 0.75, 0.5)->setFill();
    NSRectFillUsingOperation(_dragSelectionRect, NSCompositeSourceOver);
    // The outline is filled: its colour is the fill colour.
    NSColor::colorWithCalibratedRed(1, 1, 1, 1)->setFill();
    NSFrameRectWithWidth(_dragSelectionRect, 1);
    NSGraphicsContext::restoreGraphicsState();
}

template <class Cell, class Numbers>
KRLibraryStore *GridComponent<Cell, Numbers>::panelDatabase() const {
    if (_album) return _db.get();
    AlbumInterface *current = KRApplicationServices::shared().currentAlbum();
    return current ? current->db() : nullptr;
}

// ---- Frame images and backfill

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::cacheFrameImages(NSRect tile, NSColor *background) {
    if (!NSEqualSizes(_frameImagesSize, tile.size)) freeFrameImages();
    _frameImagesSize = tile.size;
    const struct {
        CGImageRef *image;
        bool selected, hover, empty;
    } frames[] = {{&_unselectedFrameImage, false, false, false},
                  {&_unselectedHoverFrameImage, false, true, false},
                  {&_selectedFrameImage, true, false, false},
                  {&_unselectedEmptyFrameImage, false, false, true}};
    for (const auto &f : frames)
        if (!*f.image) *f.image = createEventFrameImage(tile, f.selected, f.hover, f.empty, background);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::freeFrameImages() {
    for (CGImageRef *image :
         {&_unselectedFrameImage, &_unselectedHoverFrameImage, &_selectedFrameImage, &_unselectedEmptyFrameImage}) {
        if (*image) CGImageRelease(*image);
        *image = nullptr;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::killBackfillTimers() {
    for (Ref<NSTimer> *timer : {&_defaultBackfillTimer, &_eventBackfillTimer}) {
        if (*timer) (*timer)->invalidate();
        *timer = nullptr;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setBackfillTimers() {
    killBackfillTimers();
    KRWeak<GridComponent> weak(this);
    const auto fire = [weak](NSTimer *) {
        if (GridComponent *view = weak.get()) view->backfill(nullptr);
    };
    _defaultBackfillTimer = NSTimer::timerWithTimeInterval(kBackfillDelay, false, fire);
    _eventBackfillTimer = NSTimer::timerWithTimeInterval(kBackfillDelay, false, fire);
    NSRunLoop::currentRunLoop()->addTimer(_defaultBackfillTimer.get(), NSDefaultRunLoopMode);
    NSRunLoop::currentRunLoop()->addTimer(_eventBackfillTimer.get(), NSEventTrackingRunLoopMode);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::backfill(NSTimer *) {
    killBackfillTimers();
    setNeedsDisplay(true);
    _hiresOverride = true;
}

// ---- Pieces of a cell

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawReflection(CGImageRef image, NSRect P, bool selected) {
    const CGFloat W = CGFloat(CGImageGetWidth(image)), H = CGFloat(CGImageGetHeight(image));
    const CGFloat a = this->TEXT_PADDING + this->PHOTO_PAD;
    NSRect F = KRFloorRect(NSMakeRect(0, H - 10 - a, W, a));
    NSRect T = NSMakeRect(P.origin.x - this->RENDER_PADDING_LEFT, 0,
                          P.size.width + this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT, a);
    if (selected) {
        T.origin.y = NSMaxY(P) + (largeSelectionRing() ? 4 : 2);
        F.origin.y += 7;
        F.size.height -= 7;
        T.size.height = a - 7;
    } else {
        T.origin.y = NSMaxY(P) - 1;
        F.origin.y -= 4;
    }
    if constexpr (kEventCells) {
        // F above is the strip of the picture as drawn, upside down; the
        // events grid's cell image keeps its rows the right way up.
        F.origin.y = H - NSMaxY(F);
        _reflectCGImage(image, F, T, true);
    } else {
        _reflectCGImage(image, F, T);
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawOverviewMosaic(const Cell *cell, NSRect P, ThumbnailManager *manager,
                                                      CGContextRef context, bool selected, CGImageRef *drawImage) {
    if (!cell || !cell->photos || !context) return;
    const int n = cell->count > 4 ? 3 : 2;
    const std::unique_ptr<KRPhotoList> best(cell->photos->newListByScore(n * n, 1));
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    // The picture asked for: the tile with the render margins around it.
    const CGFloat left = this->RENDER_PADDING_LEFT, top = this->RENDER_PADDING_TOP;
    CGContextRef bitmap = nullptr;
    if (drawImage) {
        const double w = double(P.size.width) + this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT;
        const double h = double(P.size.height) + this->RENDER_PADDING_TOP + this->RENDER_PADDING_BOTTOM;
        if (std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= 1 << 14 && h <= 1 << 14) {
            CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
            bitmap = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, generic,
                                           kCGImageAlphaPremultipliedFirst);
            CGColorSpaceRelease(generic);
            if (bitmap) CGContextClearRect(bitmap, CGRectMake(0, 0, CGFloat(size_t(w)), CGFloat(size_t(h))));
        }
    }
    const CGFloat D = kEventCells ? CGFloat(_photoDimension) : CGFloat(_photoSize.height);
    const CGFloat s = std::floor(D / n), g = this->GRID_PAD;
    const int32_t available = best ? int32_t(best->count()) : 0;
    for (int k = 0; k < n * n && k < available; ++k) {
        KRPhotoInfo *photo = best->photoAtIndex(k);
        if (!photo) continue;
        const auto [S, T] = OverviewMosaicTile(P, s, g, n, k, photo->aspectRatio(kKRImageThumbnail, false));
        const float rotation = photo->imageRotation(kKRImageThumbnail);
        CGContextSaveGState(context);
        CGContextClipToRect(context, NSRectToCGRect(S));
        drawOverviewTile(cell, photo, T, S, rotation, manager, context);
        CGContextRestoreGState(context);
        if (bitmap) {
            const NSRect S2 = NSOffsetRect(S, left - P.origin.x, top - P.origin.y);
            const NSRect T2 = NSOffsetRect(T, left - P.origin.x, top - P.origin.y);
            GraphicsContextGuard guard(bitmap);
            CGContextSaveGState(bitmap);
            CGContextClipToRect(bitmap, NSRectToCGRect(S2));
            drawOverviewTile(cell, photo, T2, S2, rotation, manager, bitmap);
            CGContextRestoreGState(bitmap);
        }
    }
    if (!bitmap) return;
    if (selected && _selectedFrameImage) {
        const CGRect whole =
            CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(bitmap)), CGFloat(CGBitmapContextGetHeight(bitmap)));
        CGContextDrawImage(bitmap, whole, _selectedFrameImage);
    }
    *drawImage = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
}

#define KR_GRID_DRAWING_MEMBERS(C, N)                                                                             \
    template void GridComponent<C, N>::drawRect(NSRect);                                                          \
    template std::vector<int32_t> GridComponent<C, N>::cellsToDraw(NSRect) const;                                \
    template void GridComponent<C, N>::drawCell(int32_t, const GridFrame &);                                      \
    template void GridComponent<C, N>::drawRubberBand();                                                          \
    template KRLibraryStore *GridComponent<C, N>::panelDatabase() const;                                          \
    template void GridComponent<C, N>::cacheFrameImages(NSRect, NSColor *);                                       \
    template void GridComponent<C, N>::freeFrameImages();                                                         \
    template void GridComponent<C, N>::killBackfillTimers();                                                      \
    template void GridComponent<C, N>::setBackfillTimers();                                                       \
    template void GridComponent<C, N>::backfill(NSTimer *);                                                       \
    template void GridComponent<C, N>::drawReflection(CGImageRef, NSRect, bool);                                  \
    template void GridComponent<C, N>::drawOverviewMosaic(const C *, NSRect, ThumbnailManager *, CGContextRef,    \
                                                          bool, CGImageRef *);

KR_GRID_DRAWING_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_DRAWING_MEMBERS(CellData, ContainerGridNumbers)
