// PhotoViewer layout: the image and frame rect of every cell, the view's
// height, the row-break map and the zone records, and the text rects under
// a thumbnail. The grid layout has fixed columns; the flowing layout packs
// photos of their own widths into justified rows.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoPrefetch.h"
#include "model/KRRoll.h"
#include "ui/hud/widgets/StickyHeader.h"

#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Asks ahead for the photos a walk over the cells will read.
void prefetchCellPhotosAhead(const std::vector<ViewStruct> &cells, size_t at) {
    KRPrefetchPhotosAhead(cells.size(), at, [&](size_t i) { return cells[i].photo; });
}

}  // namespace

namespace {
constexpr uint64_t kLibraryViewMask = 0x07610603;

bool finitePositive(float v) { return std::isfinite(v) && v > 0; }

// The integer part of a length, and its integer half, without leaving float
// (a length of any size stays defined).
float wholePart(float v) { return std::trunc(v); }
float wholeHalf(float v) { return std::trunc(std::trunc(v) / 2); }

// Moves a rect by whole offsets.
void moveRect(NSRect &r, float dx, float dy) {
    r.origin.x += dx;
    r.origin.y += dy;
}
}  // namespace

float PhotoViewer::calcMaxTextHeight() {
    bool titles = mgViewState & kPVShowCaptions, keywords = mgViewState & kPVShowKeywords,
         ratings = mgViewState & kPVShowRatings;
    float t;
    if (titles || keywords)
        t = (titles ? 14 + msCaptionHeight : 14) + (ratings ? msRankHeight : 0);
    else
        t = ratings ? 14 + msRankHeight : 0;
    if (keywords) t += msKeywordHeight;
    mLastMaxTextHeight = t;
    return t;
}

void PhotoViewer::aspectForPhoto(KRPhotoInfo *photo, float *aspect, float *inverse) {
    float a = 1.333f, b = 0.75f;
    if (KRPhotoInfo::isValid(photo)) {
        a = photo->aspectRatio(5, false);
        b = photo->aspectRatioHW(5, false);
        if (!finitePositive(a) || !finitePositive(b)) a = 1.333f, b = 0.75f;
        float turn = std::fmod(std::fabs(photo->imageRotation(5)), 360.0f);
        if (std::fabs(turn - 90) < 0.5f || std::fabs(turn - 270) < 0.5f) std::swap(a, b);
    }
    *aspect = a;
    *inverse = b;
}

bool PhotoViewer::cellShowsPhotoForLayout(const ViewStruct &cell, bool trash, bool library, bool hiddenShown,
                                          bool importedShown, bool rollsLoose, bool parentOpen, bool dateMode,
                                          bool facesHeaderPlaced) const {
    KRPhotoInfo *p = cell.photo;
    if (p) {
        if (!p->isVisible() && !trash) return false;
        if (library && !p->showInLibrary()) return false;
        if (!hiddenShown && p->isUserHidden()) {
            KRRoll *roll = p->roll();
            if (!(rollsLoose && roll && roll->showHiddenPhotos())) return false;
        }
        if (!importedShown && p->alreadyImported()) return false;
    }
    if (rollsLoose && !parentOpen) return false;
    if (dateMode && !parentOpen) return false;
    if (facesHeaderPlaced && !parentOpen) return false;
    if (cell.stackKey && !cell.stackOpen && !cell.stackKeyPhoto) return false;
    return true;
}

NSRect PhotoViewer::rebuildViewChangingFrameNow(bool changeNow) {
    ImageDB *library = mCurrentAlbum ? mCurrentAlbum->imageDB() : nullptr;
    if (library) library->beginTransaction();
    mHoverImageIndex = kNoCell;
    if (_eventToggleAnimator) changeNow = false;
    _lastToolTipConfigureRect = NSZeroRect;
    updateInlineCaptionEditor(nullptr);
    NSRect f = (mgViewState & kPVAlignToGrid) ? smartNarrowRebuildViewWithGridAlign(changeNow)
                                               : rebuildViewWithoutGridAlign(changeNow);
    if (_stickyHeaders) {
        Ref<NSArray> headers = _stickyHeaders->allHeaders();
        for (NSUInteger i = 0; headers && i < headers->count(); ++i)
            if (auto *header = dynamic_cast<StickyHeader *>(headers->objectAtIndex(i).get()))
                if (header->maxY() == -1) header->setMaxY(NSMaxY(f) - header->frame().size.height);
    }
    stickHeader(visibleRect().origin);
    {
        std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
        mStackFramingCache.clear();
    }
    // The animation sets the frame when it ends.
    if (_eventToggleAnimator) _eaFinalViewFrame = f;
    if (library) library->endTransaction();
    setMetaForVisible();
    updateHoverState();
    updateFixedHeaderViewLater();
    return f;
}

NSRect PhotoViewer::smartNarrowRebuildViewWithGridAlign(bool changeNow) {
    uint32_t n = msCellCount;
    if (n == 0 || mCenterZoomIndex == kNoCell || mCenterZoomLowIndex == kNoCell)
        return rebuildViewWithGridAlignLowIdx(0, n, changeNow);
    NSRect v = visibleRect();
    uint32_t m = mCenterZoomIndex, low, high;
    if (m >= n) return rebuildViewWithGridAlignLowIdx(0, n, changeNow);
    if (mThumbWidth > 0.85f * v.size.width || mThumbWidth > 0.85f * v.size.height)
        low = m, high = m + 1;
    else
        zoomBandForThumbSize(mThumbWidth, m, v, &low, &high);
    {
        RebuildLock hold(this);
        for (ViewStruct &cell : msPhotos) {
            cell.imageRect.origin = NSMakePoint(kOffPage, kOffPage);
            cell.frameRect.origin = NSMakePoint(kOffPage, kOffPage);
        }
    }
    uint32_t k = kNoCell;
    if (_stickyHeaders) {
        Ref<NSArray> headers = _stickyHeaders->allHeaders();
        if (headers && headers->count() > 0)
            if (auto *header = dynamic_cast<StickyHeader *>(headers->objectAtIndex(0).get())) k = uint32_t(header->key());
    }
    if (k != kNoCell && low != kNoCell && low > k) low = k;
    if (k != kNoCell && mCenterZoomLowIndex > k) mCenterZoomLowIndex = k;
    return rebuildViewWithGridAlignLowIdx(low, high, changeNow);
}

NSRect PhotoViewer::rebuildViewWithGridAlignLowIdx(uint32_t low, uint32_t high, bool changeNow) {
    return layoutCells(low, high, changeNow, false);
}

NSRect PhotoViewer::rebuildViewWithoutGridAlign(bool changeNow) { return layoutCells(0, msCellCount, changeNow, true); }

NSRect PhotoViewer::layoutCells(uint32_t lo, uint32_t hi, bool changeNow, bool flowing) {
    NSRect f = frame();
    float t = calcMaxTextHeight();
    NSRect vis = visibleRect();
    const float visW = vis.size.width, visH = vis.size.height;
    const float W = mThumbWidth, H = mThumbHeight, Vs = mThumbVSpace;
    bool bandIsAll;
    {
        RebuildLock hold(this);
        uint32_t n = msCellCount;
        hi = std::min(hi, n);
        lo = std::min(lo, hi);
        bandIsAll = lo == 0 && hi == n;
        // A box of no size places nothing.
        if (n == 0 || !finitePositive(W) || !finitePositive(H) || !(visW > 0)) {
            for (ViewStruct &cell : msPhotos) cell.imageRect = cell.frameRect = offPageRect();
            f.size.height = visH;
        } else {
            f.size.height = placeCells(lo, hi, flowing, t, visW, visH);
        }
        mUsedFrameHeight = f.size.height;
        f.size.height = std::max(f.size.height, visH);
        mPageHeight = visH;
        mRegularLineScroll = H + Vs + t;
        if (NSScrollView *scroll = enclosingScrollView()) scroll->setVerticalLineScroll(mRegularLineScroll);
    }
    if (!bandIsAll) {
        calculateTrackingRectangles(msCellCount, f, true);
    } else {
        float bottom = calculateTrackingRectangles(msCellCount, f, false);
        f.size.height = std::max(bottom, visH);
    }
    mgViewState |= kPVLayoutChangesFrame;
    if (!NSEqualRects(f, frame()) && changeNow) setFrame(f);
    mgViewState &= ~kPVLayoutChangesFrame;
    return f;
}

float PhotoViewer::placeCells(uint32_t lo, uint32_t hi, bool flowing, float T, float visW, float visH) {
    const uint32_t n = msCellCount;
    const float W = mThumbWidth, H = mThumbHeight, Hs = mThumbHSpace, Vs = mThumbVSpace;
    float cols = std::max(0.0f, std::floor((visW - 2 * Hs) / (W + Hs)));
    float g = std::max(Hs, (visW - cols * W) / (cols + 1));
    bool oneUp = W > 0.85f * visW || W > 0.85f * visH;
    float y0 = oneUp ? (flowing ? std::floor(visH / 2) : wholeHalf(visH)) : 12;
    float rightLimit = flowing ? visW - g : visW;

    Album *album = mCurrentAlbum.get();
    Album *represented = album ? album->representedAlbum() : nullptr;
    bool trash = album && album->isInGroup(kTrashGroup);
    bool library = represented && represented->isInGroup(kLibraryViewMask);
    bool hiddenShown = userHiddenVisible();
    bool importedShown = mgViewState & kPVShowImported;
    bool rollsLoose = _rollsVisible(false);
    bool dateMode = album && album->sortOrder() == 1 && (mgViewState & kPVShowDates);
    float starWidth = msStarSize[5];
    bool ratingsAlone = (mgViewState & kPVShowRatings) && !(mgViewState & (kPVShowCaptions | kPVShowKeywords));

    float x = g, y = y0, h = 0, lastClosedH = 0, step = 0;
    uint32_t r = lo;
    bool wrapped = false, parentOpen = true, prevHeaderOpen = false, facesPlaced = false, placedAny = false;
    int32_t m0 = 0, d0 = 0;

    // Whether a cell of the open row takes part in a flowing row's moves.
    auto moves = [&](const ViewStruct &cell) {
        if (cell.imageRect.origin.y < 0) return false;
        if (!flowing) return true;
        if (!cell.photo) return false;
        if (!cellShowsPhotoForLayout(cell, trash, library, hiddenShown, importedShown, rollsLoose, true, false, false))
            return false;
        return !album || album->isRollOpenForPhoto(cell.photo);
    };
    // Closes the open row [r, end): bottom-aligned thumbnails move up so the
    // row is as tall as its tallest one; a flowing row also spreads right.
    auto closeRow = [&](uint32_t end, float dy, float spread) {
        uint32_t k = 0;
        for (uint32_t j = r; j < end && j < n; ++j) {
            ViewStruct &cell = msPhotos[j];
            if (!moves(cell)) continue;
            ++k;
            moveRect(cell.imageRect, spread * float(k), -dy);
        }
    };
    auto headerTop = [&](uint32_t i, float extraText, float extraNone) {
        if (!placedAny) return 0.0f;
        float top = y + h + 1;
        if (i != 0 && !wrapped) top += T > 0 ? T + extraText : extraNone;
        return top;
    };

    for (uint32_t i = lo; i < hi; ++i) {
        prefetchCellPhotosAhead(msPhotos, i);
        ViewStruct &cell = msPhotos[i];
        cell.metaValid = 0;
        cell.frameRect = offPageRect();
        cell.metaRect = NSZeroRect;
        if (cell.kind & (kViewStructPlaces | kViewStructFacesLikeThis)) {
            float top = headerTop(i, Vs - 2, Vs);
            closeRow(i, H - h, 0);
            cell.imageRect = KRFloorRect(NSMakeRect(0, top, visW, 28));
            y = top + 28 + Vs, h = 0, x = g, r = i + 1, placedAny = true;
            if (cell.kind & kViewStructFacesLikeThis) {
                parentOpen = prevHeaderOpen = cell.state & kViewStateFacesOpen;
                facesPlaced = true;
                placeFacesLikeThisHeaderView(i);
            }
            continue;
        }
        if (cell.kind & kViewStructDateHeaderMask) {
            bool hidden = !dateMode ||
                          (!parentOpen && ((m0 == 0 && (cell.key & 0x3c0)) || (d0 == 0 && (cell.key & 63))));
            if (hidden) {
                cell.imageRect = offPageRect();
                continue;
            }
            float top = 0;
            if (placedAny) {
                top = y + h + 1;
                if (d0 != 0 && prevHeaderOpen && !wrapped) top += T > 0 ? T + Vs - 14 : T + Vs;
            }
            float dy = H - h;
            closeRow(i, flowing ? std::floor(dy / 2) : dy, flowing ? step : 0);
            parentOpen = prevHeaderOpen = cell.state & kViewStateOpen;
            cell.imageRect = KRFloorRect(NSMakeRect(0, top, visW, 30));
            m0 = int32_t((cell.key & 0x3c0) / 64), d0 = int32_t(cell.key & 63);
            y = top + 30 + ((parentOpen && d0 != 0) ? Vs : 0);
            h = 0, x = g, r = i + 1, placedAny = true;
            continue;
        }
        if (cell.kind & kViewStructRoll) {
            parentOpen = !album || album->isRollOpenForKey(cell.key);
            if (!rollsLoose) {
                cell.imageRect = offPageRect();
                continue;
            }
            float top;
            if (i > 0 && (msPhotos[i - 1].kind & kViewStructRoll) && msPhotos[i - 1].imageRect.origin.y >= 0)
                top = y;
            else if (!placedAny)
                top = 0;
            else {
                top = y + h + 1;
                if (!prevHeaderOpen)
                    top += 2;
                else if (wrapped)
                    top += 10;
                else
                    top += T > 0 ? T + 10 + Vs - 14 : T + 10 + Vs;
            }
            closeRow(i, H - h, flowing ? step : 0);
            prevHeaderOpen = parentOpen;
            cell.imageRect = KRFloorRect(NSMakeRect(0, top, visW, 55));
            y = top + 55 + (parentOpen ? Vs : 0);
            h = 0, x = g, r = i + 1, placedAny = true;
            continue;
        }
        // A photo cell.
        if (cell.aspect == 0 || !std::isfinite(cell.aspect)) aspectForPhoto(cell.photo, &cell.aspect, &cell.inverseAspect);
        float a = cell.aspect, b = cell.inverseAspect;
        if (_personShowFaceActive || (flowing && !cell.photo)) a = b = 1;
        if (!finitePositive(a) || !finitePositive(b)) a = b = 1;
        bool shown = cellShowsPhotoForLayout(cell, trash, library, hiddenShown, importedShown, rollsLoose, parentOpen,
                                             dateMode, facesPlaced);
        NSRect rect;
        float height, w;
        if (a < 1) {
            w = a * H;
            height = H;
            float off = flowing ? 0 : wholeHalf(W - w);
            rect = KRFloorRect(NSMakeRect(x + off, y, w, H));
        } else {
            height = flowing ? W / a : b * W;
            if (oneUp && height > H) {
                w = a * H;
                rect = KRFloorRect(NSMakeRect(x, y, w, H));
                if (!flowing) rect.origin.x = wholeHalf(visW - w);
                height = H;
            } else {
                w = W;
                rect = KRFloorRect(NSMakeRect(x, y + H - height, W, height));
            }
        }
        if (!shown) {
            rect.origin = NSMakePoint(kOffPage, kOffPage);
            cell.imageRect = rect;
            continue;
        }
        if (oneUp && i == (flowing ? 0u : lo)) {
            float d = (visH - height) / 2;
            y -= rect.origin.y - d;
            rect.origin.y = d;
        }
        h = std::max(h, flowing ? height : std::floor(height));
        if (ratingsAlone && starWidth > rect.size.width) {
            rect.origin.x += std::floor((starWidth - rect.size.width) / 2);
            if (flowing) w = starWidth;
        }
        cell.imageRect = rect;
        placedAny = true;
        if (!flowing) {
            float nextX = x + g + W;
            if (W + nextX > visW) {
                if (oneUp && !(lo == 0 && hi == n)) {
                    x = nextX, wrapped = false;
                } else {
                    y += h + Vs + T;
                    closeRow(i + 1, H - h, 0);
                    lastClosedH = h;
                    x = g, h = 0, r = i + 1, wrapped = true;
                }
            } else {
                x = nextX, wrapped = false;
            }
        } else {
            float freeSpace = rightLimit - (x + w);
            float nextX = x + g + w;
            if (nextX + W > rightLimit) {
                uint32_t k = 0;
                for (uint32_t j = r; j <= i; ++j)
                    if (moves(msPhotos[j])) ++k;
                step = std::floor(freeSpace / float(k + 1));
                closeRow(i + 1, H - h, step);
                y += h + Vs + T;
                lastClosedH = h;
                x = g, h = 0, r = i + 1, wrapped = true;
            } else {
                x = nextX, wrapped = false;
            }
        }
    }

    float height;
    if (cols < 2 || r >= n) {
        height = y + Vs;
    } else {
        if (wrapped) y -= lastClosedH + Vs + T;
        closeRow(hi, H - h, flowing ? step : 0);
        height = parentOpen ? y + H + Vs + T : y;
        if (hi < n) height += visH;
        if (oneUp && hi > 0) {
            for (uint32_t j = hi; j-- > lo;) {
                if (msPhotos[j].imageRect.origin.x >= 0) {
                    height = msPhotos[j].imageRect.origin.y + msPhotos[j].imageRect.size.height / 2 + visH / 2;
                    break;
                }
            }
        }
    }
    return height;
}

// ---- Tracking: rows, row breaks, frame rects and zones

namespace {
struct PVRow {
    uint32_t first = 0;
    float top = 0;      // the image top of its first cell
    float bandTop = 0;  // minus half the gap for a row of photos
    float bottomOfFirst = 0;
};
}  // namespace

float PhotoViewer::calculateTrackingRectangles(uint32_t count, NSRect frame, bool rowBreaksOnly) {
    const float hv = mThumbVSpace / 2, hh = mThumbHSpace / 2, W = mThumbWidth;
    const float T = calcMaxTextHeight();
    count = std::min(count, uint32_t(msPhotos.size()));
    if (!rowBreaksOnly) mZoneTracking.clear();
    mRowBreaks.clear();

    ZoneWalk zones(this, rowBreaksOnly);
    std::vector<PVRow> rows;
    std::vector<uint32_t> rowEnds;  // one past the last cell of each row
    int32_t c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        prefetchCellPhotosAhead(msPhotos, i);
        ViewStruct &cell = msPhotos[i];
        zones.visit(i, cell);
        NSRect ir = cell.imageRect;
        if (ir.origin.y >= 0 && ir.origin.x > kOffPage) {
            float bottom = NSMaxY(ir);
            bool startsRow = rows.empty() || std::fabs(bottom - rows.back().bottomOfFirst) > 20 ||
                             (cell.kind & kViewStructHeaderMask) ||
                             (msPhotos[rows.back().first].kind & kViewStructHeaderMask);
            if (startsRow) {
                if (!rows.empty()) {
                    rowEnds.push_back(i);
                    ++c;
                }
                PVRow row;
                row.first = i, row.top = ir.origin.y, row.bottomOfFirst = bottom;
                row.bandTop = (cell.kind & kViewStructHeaderMask) ? ir.origin.y : ir.origin.y - hv;
                rows.push_back(row);
            }
        }
        cell.row = c;
    }
    zones.finish(frame);
    if (rows.empty()) return 0;
    rowEnds.push_back(count);

    auto frameRow = [&](size_t k, float from, float to) {
        for (uint32_t j = rows[k].first; j < rowEnds[k]; ++j) {
            ViewStruct &cell = msPhotos[j];
            if (cell.imageRect.origin.y < 0 || cell.imageRect.origin.x <= kOffPage) continue;
            NSRect fr = cell.imageRect;
            if (cell.kind & kViewStructPhoto) {
                float inset = (fr.size.width - W) / 2 - hh;
                fr = NSInsetRect(fr, inset, 0);
            }
            fr.origin.y = from;
            fr.size.height = to - from;
            cell.frameRect = KRFloorRect(fr);
        }
    };
    size_t last = rows.size() - 1;
    for (size_t k = 0; k < last; ++k) {
        mRowBreaks.emplace(rows[k].bandTop, rows[k].first);
        frameRow(k, rows[k].bandTop, rows[k + 1].top - hv);
    }
    float lastTop = rows[last].top - hv;
    mRowBreaks.emplace(lastTop, rows[last].first);
    float maxBottom = 0;
    for (uint32_t j = rows[last].first; j < count; ++j) {
        const NSRect &ir = msPhotos[j].imageRect;
        if (ir.origin.y >= 0 && ir.origin.x > kOffPage) maxBottom = std::max(maxBottom, float(NSMaxY(ir)));
    }
    float b = maxBottom + T + hv;
    frameRow(last, lastTop, b);
    mRowBreaks.emplace(b, count - 1);
    return b;
}

// ---- Zones

PhotoViewer::ZoneWalk::ZoneWalk(PhotoViewer *view, bool off) : v(view), skip(off) {
    if (skip) return;
    Album *album = v->mCurrentAlbum.get();
    if (!album) {
        skip = true;
        return;
    }
    int32_t honor = album->sortHonorRolls(), order = album->sortOrder();
    if (v->_rollsVisible(false) && album->showRolls() && honor != 0)
        mode = PVZoneMode::events;
    else if (honor == 0 && order == 1)
        mode = PVZoneMode::date;
    else if (honor == 0 && order == 6)
        mode = PVZoneMode::rating;
    else if (honor == 0 && order == 4)
        mode = PVZoneMode::title;
    else if (honor == 0 && order == 3)
        mode = PVZoneMode::keyword;
    else if (honor != 0)
        mode = PVZoneMode::event;
    else
        skip = true;
    pending = MetaTrackingRecord();
    pending.eventKey = mode == PVZoneMode::events ? kNoCell : 0;
    pending.alternation = 1;
    hasPending = mode != PVZoneMode::events;
}

bool PhotoViewer::ZoneWalk::pendingHasValue() const {
    switch (mode) {
    case PVZoneMode::date: return pending.year != 0 && pending.month != 0;
    case PVZoneMode::rating: return pending.rating != -1;
    case PVZoneMode::title: return pending.titleLength != 0;
    case PVZoneMode::keyword: return pending.keywordKey != 0;
    case PVZoneMode::event: return pending.eventKey != 0;
    case PVZoneMode::events: return pending.eventKey != kNoCell;
    default: return false;
    }
}

void PhotoViewer::ZoneWalk::visit(uint32_t i, ViewStruct &cell) {
    if (skip) return;
    const NSRect &ir = cell.imageRect;
    if (ir.origin.y < 0 || ir.origin.x <= kOffPage) return;  // not placed: no height to give
    float y = ir.origin.y, y2 = NSMaxY(ir);
    if (mode == PVZoneMode::events) {
        if (cell.kind & (kViewStructDateHeaderMask | kViewStructPlaces | kViewStructFacesLikeThis)) return;
        if (cell.kind & kViewStructRoll) {
            if (pendingHasValue()) {
                pending.top = std::min(pending.top, y - 2);
                pending.bottom = std::max(pending.bottom, y - 2);
                v->mZoneTracking.push_back(pending);
            }
            if (flag) cell.state |= kViewStateAlternate;
            else cell.state &= uint16_t(~kViewStateAlternate);
            flag = flag ? 0 : 1;
            pending = MetaTrackingRecord();
            pending.eventKey = cell.key, pending.alternation = flag;
            pending.top = y - 2, pending.bottom = y2 + 2;
            header = &cell;
            keyPhoto = nullptr;
            if (ImageDB *db = v->mgCurrentDB.get()) {
                db->beginTransaction();
                if (KRRoll *roll = db->rollForKey(cell.key)) keyPhoto = roll->keyPhoto();
                db->endTransaction();
            }
        } else if (cell.kind & kViewStructPhoto) {
            if (flag == 0) cell.state |= kViewStateAlternate;
            else cell.state &= uint16_t(~kViewStateAlternate);
            if (header && keyPhoto && cell.photo == keyPhoto) header->keyPhotoIndex = i;
        }
        return;
    }
    MetaTrackingRecord value;
    std::vector<Key> keys;
    if (mode == PVZoneMode::event) {
        if (cell.kind & kViewStructRoll)
            value.eventKey = cell.key;
        else if ((cell.kind & kViewStructPhoto) && cell.photo)
            value.eventKey = cell.photo->eventKey();
        else
            return;
    } else {
        if (!(cell.kind & kViewStructPhoto) || !cell.photo) return;
        KRPhotoInfo *p = cell.photo;
        if (mode == PVZoneMode::date) {
            int32_t yy = 0, mm = 0;
            PhotoDateGetYearMonthDay(p->photoDate(), &yy, &mm, nullptr);
            value.year = uint16_t(yy), value.month = uint16_t(mm);
        } else if (mode == PVZoneMode::rating) {
            value.rating = int16_t(p->rating());
        } else if (mode == PVZoneMode::title) {
            Ref<NSString> title = p->caption(true);
            if (!title || title->length() == 0) {
                value.titleLength = 1, value.title[0] = ' ';
            } else {
                NSRange first = title->rangeOfComposedCharacterSequenceAtIndex(0);
                NSUInteger len = std::min<NSUInteger>(first.length, 8);  // never more than the record holds
                for (NSUInteger j = 0; j < len; ++j) value.title[j] = title->characterAtIndex(j);
                value.titleLength = uint16_t(len);
            }
        } else if (mode == PVZoneMode::keyword) {
            Ref<NSArray> words = p->keywordObjects();
            for (NSUInteger j = 0; words && j < words->count(); ++j)
                if (auto *word = dynamic_cast<Keyword *>(words->objectAtIndex(j).get())) keys.push_back(word->key());
            value.keywordKey = keys.empty() ? 0 : keys.front();
            value.keywordCount = uint16_t(keys.size());
        }
    }
    bool same = false;
    switch (mode) {
    case PVZoneMode::date: same = value.year == pending.year && value.month == pending.month; break;
    case PVZoneMode::rating: same = value.rating == pending.rating; break;
    case PVZoneMode::title:
        same = value.titleLength == pending.titleLength &&
               std::equal(value.title, value.title + value.titleLength, pending.title);
        break;
    case PVZoneMode::keyword: same = keys == pendingKeys; break;
    case PVZoneMode::event: same = value.eventKey == pending.eventKey; break;
    default: break;
    }
    if (!pendingHasValue()) {
        value.top = y, value.bottom = y2;
        pending = value, pendingKeys = keys;
    } else if (same) {
        pending.top = std::min(pending.top, y), pending.bottom = std::max(pending.bottom, y2);
    } else {
        v->mZoneTracking.push_back(pending);
        value.top = y, value.bottom = y2;
        pending = value, pendingKeys = keys;
    }
}

void PhotoViewer::ZoneWalk::finish(NSRect frame) {
    if (skip || !pendingHasValue()) return;
    if (mode == PVZoneMode::events) {
        pending.top = std::max(pending.top, pending.bottom);
        pending.bottom = float(NSMaxY(frame));
    }
    v->mZoneTracking.push_back(pending);
}

// ---- Text rects

void PhotoViewer::setMetaRectsForViewStruct(ViewStruct *p) {
    if (!p || p->metaValid) return;
    p->metaValid = 1;
    bool titles = mgViewState & kPVShowCaptions, keywords = mgViewState & kPVShowKeywords,
         ratings = mgViewState & kPVShowRatings;
    NSRect img = p->imageRect, fr = p->frameRect;
    float b = wholePart(float(NSMaxY(fr)) - 12);
    bool photo = p->kind & kViewStructPhoto;
    p->keywordRect = p->ratingRect = p->captionRect = NSZeroRect;
    if (keywords && photo) {
        p->keywordRect = NSMakeRect(img.origin.x, b - msKeywordHeight, img.size.width, msKeywordHeight);
        b = wholePart(b - (msKeywordHeight + 2));
    }
    if (ratings && photo) {
        float star = msStarSize[5];
        float x = (!titles && !keywords) ? img.origin.x + img.size.width / 2 - star / 2 : img.origin.x;
        p->ratingRect = NSMakeRect(x, b - msRankHeight, star, msRankHeight);
        b = wholePart(b - (msRankHeight - 3));
    }
    bool titled = p->kind & (kViewStructRoll | kViewStructPlaces | kViewStructFacesLikeThis);
    if (titles || titled) {
        if (photo) {
            p->captionRect = NSMakeRect(img.origin.x, b - msCaptionHeight, img.size.width, msCaptionHeight);
        } else if (titled) {
            float a = msDiclosureWidth + 18 + msRollImageWidth;
            p->captionRect = NSMakeRect(img.origin.x + a + 11, fr.origin.y + 3, (img.size.width - a) * 0.75f, msTextHeight);
        }
    }
    p->metaRect = NSUnionRect(NSUnionRect(img, p->captionRect), NSUnionRect(p->ratingRect, p->keywordRect));
}

void PhotoViewer::setMetaRectsForImageAtIndex(uint32_t index) { setMetaRectsForViewStruct(cellAtIndex(index)); }

void PhotoViewer::setMetaForVisible() {
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
    if (first == kNoCell || last == kNoCell) return;
    for (uint32_t i = first; i <= last && i < msCellCount; ++i)
        setMetaRectsForViewStruct(&msPhotos[i]);
}

void PhotoViewer::setAlignToGrid(bool flag) {
    uint32_t old = mgViewState;
    if (flag) mgViewState |= kPVAlignToGrid;
    else mgViewState &= ~kPVAlignToGrid;
    if (old != mgViewState) {
        rebuildView();
        setNeedsDisplay(true);
    }
}

void PhotoViewer::setFrame(NSRect q) {
    if (NSScrollView *scroll = enclosingScrollView()) {
        NSSize content = scroll->contentSize();
        q.size.width = std::max(q.size.width, content.width);
        q.size.height = std::max(q.size.height, content.height);
    }
    NSSize old = frame().size;
    NSView::setFrame(q);
    if (NSEqualSizes(old, q.size)) {
        updateHoverState();
        return;
    }
    if (!(mgViewState & kPVLayoutChangesFrame)) {
        mgViewState |= kPVFrameChanged;
        if (!mRenderCache) return;
        if (q.size.width > 200) setSizeIncrement(sizeIncrement() * 100, true);
    }
    updateHoverState();
}

void PhotoViewer::setBounds(NSRect bounds) {
    NSView::setBounds(bounds);
    updateHoverState();
}
