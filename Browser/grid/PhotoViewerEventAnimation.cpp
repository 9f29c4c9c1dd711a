// The event open and close animation of the photo grid: the cells' places
// before and after a change, their alignment by key, the phases between
// them, the clock and the clean-up; the grid's side of the cell-swap
// animation of other views and its cover flags.
//
// The clock runs on a thread of its own and only posts frames to the main
// thread (it never waits for it), so a stop on the main thread never waits
// for a frame. While it runs the clock keeps the grid: a grid let go by its
// owners mid-animation lives until the end has been handed to the main
// thread, where it goes.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "DB/ImageDB.h"
#include "Utils/KRInvoker.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/layers/CellSwapAnimator.h"
#include "ui/hud/widgets/StickyHeader.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// One phase of the grid's animation: moves, fades and scrolls its cells.
class PhotoViewerKRAnimationPhase : public KRAnimationPhase {
public:
    id copyWithZone(void *) const override {
        auto copy = makeRef<PhotoViewerKRAnimationPhase>();
        copy->setDuration(duration());
        for (const KRAnimationObject &o : const_cast<PhotoViewerKRAnimationPhase *>(this)->objects())
            copy->addObject(&o);
        return id(copy);
    }
    void processAnimation(float p, void *context) override;
};

NSRect lerpRect(NSRect a, NSRect b, float p) {
    return NSMakeRect(a.origin.x + (b.origin.x - a.origin.x) * p, a.origin.y + (b.origin.y - a.origin.y) * p,
                      a.size.width + (b.size.width - a.size.width) * p,
                      a.size.height + (b.size.height - a.size.height) * p);
}

NSRect withX(NSRect r, CGFloat x) {
    r.origin.x = x;
    return r;
}

// A cell that changes row leaves through one side while its copy enters at
// the other (wrap 2 downwards, 1 upwards).
void wrapRects(NSRect start, NSRect end, float p, CGFloat width, int wrap, NSRect *rect, NSRect *second) {
    if (wrap == 2) {
        const CGFloat d = width - start.origin.x + end.origin.x;
        *rect = withX(start, start.origin.x + p * d);
        *second = withX(end, end.origin.x - d * (1 - p));
    } else {
        const CGFloat d = width - end.origin.x + start.origin.x;
        *rect = withX(start, start.origin.x - p * d);
        *second = withX(end, end.origin.x + d * (1 - p));
    }
}

void PhotoViewerKRAnimationPhase::processAnimation(float p, void *context) {
    auto *grid = static_cast<PhotoViewer *>(context);
    if (!grid) return;
    const CGFloat width = grid->bounds().size.width;
    for (const KRAnimationObject &o : objects()) {
        if (o.usePoint)
            grid->scrollPoint(NSMakePoint(std::floor(o.startPoint.x + (o.endPoint.x - o.startPoint.x) * p),
                                          std::floor(o.startPoint.y + (o.endPoint.y - o.startPoint.y) * p)));
        ViewStruct *cell = o.layoutIndex >= 0 ? grid->cellAtIndex(uint32_t(o.layoutIndex)) : nullptr;
        if (o.useRects && cell) {
            cell->metaValid = 0;
            if (o.wrapStyle == 0) {
                cell->imageRect = lerpRect(o.startDrawRect, o.endDrawRect, p);
                cell->frameRect = lerpRect(o.startFullRect, o.endFullRect, p);
                cell->secondImageRect = NSZeroRect;
                cell->secondFrameRect = NSZeroRect;
            } else {
                wrapRects(o.startDrawRect, o.endDrawRect, p, width, o.wrapStyle, &cell->imageRect,
                          &cell->secondImageRect);
                wrapRects(o.startFullRect, o.endFullRect, p, width, o.wrapStyle, &cell->frameRect,
                          &cell->secondFrameRect);
            }
        }
        if (o.useAlpha) grid->_eaFadeAlpha = o.startAlpha + (o.endAlpha - o.startAlpha) * p;
    }
}

bool has(const Ref<KeyMgr> &keys, uint32_t key) { return keys && keys->hasKey(key); }
bool given(const Ref<KeyMgr> &keys) { return keys != nullptr; }

NSRect offsetY(NSRect r, CGFloat dy) {
    r.origin.y += dy;
    return r;
}

uint32_t cellKey(const ViewStruct &cell) {
    if (cell.kind & kViewStructPhoto) return cell.photo ? cell.photo->key() : 0;
    return cell.key;
}

uint32_t cellEventKey(const ViewStruct &cell) {
    if (cell.kind & kViewStructPhoto) return KRPhotoInfo::isValid(cell.photo) ? cell.photo->eventKey() : 0;
    return (cell.kind & kViewStructRoll) ? cell.key : 0;
}

}  // namespace

// ---- Cell records held by the animation

PhotoViewer::HeldViewStruct::HeldViewStruct(const ViewStruct &record) : cell(record) {
    if (cell.photo) cell.photo->retain();
    if (cell.image) CGImageRetain(cell.image);
}

PhotoViewer::HeldViewStruct::HeldViewStruct(const HeldViewStruct &other) : HeldViewStruct(other.cell) {}

PhotoViewer::HeldViewStruct &PhotoViewer::HeldViewStruct::operator=(const HeldViewStruct &other) {
    if (this != &other) {
        HeldViewStruct copy(other);
        std::swap(cell, copy.cell);
    }
    return *this;
}

PhotoViewer::HeldViewStruct::~HeldViewStruct() {
    if (cell.image) CGImageRelease(cell.image);
    if (cell.photo) cell.photo->release();
}

void PhotoViewer::setCellCount(uint32_t count) {
    for (size_t i = count; i < msPhotos.size(); ++i) {
        ViewStruct &cell = msPhotos[i];
        if (cell.image) CGImageRelease(cell.image);
        cell.image = nullptr;
        if (cell.photo) cell.photo->release();
        cell.photo = nullptr;
    }
    msPhotos.resize(count);
    msCellCount = count;
}

namespace {

// Puts a held record into a cell, letting the cell's own references go.
void putCell(ViewStruct &target, const ViewStruct &record) {
    if (record.photo) record.photo->retain();
    if (record.image) CGImageRetain(record.image);
    if (target.image) CGImageRelease(target.image);
    if (target.photo) target.photo->release();
    target = record;
}

}  // namespace

// ---- Rectangles

void PhotoViewer::grabRectsInVector(AnimationRectsVector &vector, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last && i < msCellCount && i < vector.size(); ++i) {
        const ViewStruct &cell = msPhotos[i];
        AnimationRects &r = vector[i];
        r.imageRect = cell.imageRect;
        r.frameRect = cell.frameRect;
        r.row = cell.imageRect.origin.y >= 0 && cell.row >= 0 && uint32_t(cell.row) < msCellCount ? uint32_t(cell.row) : 0;
        r.key = cellKey(cell);
        r.header = (cell.kind & kViewStructPhoto) ? 0 : 1;
        r.bottomExtra = float(NSMaxY(cell.frameRect) - NSMaxY(cell.imageRect));
    }
}

void PhotoViewer::storeRectsFromVector(const AnimationRectsVector &vector, uint32_t first, uint32_t last,
                                       const std::map<uint32_t, uint32_t> *indexMap) {
    for (uint32_t i = first; i <= last && i < msCellCount; ++i) {
        uint32_t at = i;
        if (indexMap) {
            auto found = indexMap->find(i);
            if (found != indexMap->end()) at = found->second;
        }
        if (at >= vector.size()) continue;
        msPhotos[i].imageRect = vector[at].imageRect;
        msPhotos[i].frameRect = vector[at].frameRect;
        msPhotos[i].metaValid = 0;
    }
}

void PhotoViewer::syncAnimationVectorsByKey(AnimationRectsVector &before, AnimationRectsVector &after, uint32_t first,
                                            uint32_t last, bool addedItems) {
    std::vector<HeldViewStruct> working;
    if (!addedItems) working = _eaCacheVector;
    for (uint32_t i = first; i <= last && i < before.size() && i < after.size(); ++i) {
        if (before[i].key == after[i].key) continue;
        if (addedItems) {
            uint32_t j = i + 1;
            while (j <= last && j < before.size() && before[j].key != after[i].key) ++j;
            if (j <= last && j < before.size()) {
                AnimationRects moved = before[j];
                before.erase(before.begin() + j);
                before.insert(before.begin() + i, moved);
            } else {
                before.insert(before.begin() + i, after[i]);  // a new cell starts where it ends
            }
        } else {
            uint32_t j = i + 1;
            while (j <= last && j < after.size() && after[j].key != before[i].key) ++j;
            if (j <= last && j < after.size()) {
                AnimationRects moved = after[j];
                after.erase(after.begin() + j);
                after.insert(after.begin() + i, moved);
            } else {
                after.insert(after.begin() + i, before[i]);  // a vanishing cell ends where it starts
                auto cached = _eaCacheMap.find(before[i].key);
                if (cached != _eaCacheMap.end() && i - first <= working.size())
                    working.insert(working.begin() + (i - first), cached->second);
            }
        }
    }
    if (addedItems) return;
    // The range shows the after cells with the vanishing ones where they were;
    // at the end of the cells the count grows to hold them all.
    const uint32_t needed = first + uint32_t(working.size());
    if (last + 1 >= msCellCount && needed > msCellCount) setCellCount(needed);
    for (uint32_t p = 0; p < working.size() && first + p < msCellCount; ++p) {
        const uint32_t v = first + p;
        putCell(msPhotos[v], working[p].cell);
        KRPhotoInfo *photo = msPhotos[v].photo;
        if (msPhotos[v].kind & kViewStructPhoto) {
            if (photo) setViewerIndexForPhoto(v, photo);
        } else if ((msPhotos[v].kind & kViewStructRoll) && mgCurrentDB) {
            mgCurrentDB->beginTransaction();
            if (KRRoll *event = mgCurrentDB->rollForKey(msPhotos[v].key)) setViewerIndexForRoll(v, event);
            mgCurrentDB->endTransaction();
        }
    }
}

// ---- Prepare, start, stop

void PhotoViewer::prepAnimateEventWithFadeOutKeys(const Ref<KeyMgr> &fadeOutKeys, const Ref<KeyMgr> &fadeInKeys,
                                                  const Ref<KeyMgr> &preSlideKeys, const Ref<KeyMgr> &postSlideKeys,
                                                  const Ref<KeyMgr> &changingEventKeys) {
    if (!_eventAnimatingLock) _eventAnimatingLock = makeRef<NSRecursiveLock>();
    if (_eventToggleAnimator || _eaHaveRects) stopEventAnimation();
    _eaFadeOutKeys = fadeOutKeys;
    _eaFadeInKeys = fadeInKeys;
    _eaPreSlideKeys = preSlideKeys;
    _eaPostSlideKeys = postSlideKeys;
    _eaChangingKeys = changingEventKeys;
    _eaEmptyChangingKeys = false;
    _eaCacheMap.clear();
    _eaEventDataCacheMap.clear();
    const bool rolls = eventCommandsShowFilmRolls();
    if (fadeOutKeys && mgCurrentDB) {
        mgCurrentDB->beginTransaction();
        for (Key key : std::vector<Key>(fadeOutKeys->keys())) {
            if (KRRoll *event = mgCurrentDB->rollForKey(key)) {
                const uint32_t index = viewerIndexForRoll(event);
                if (index < msCellCount) _eaCacheMap.emplace(key, HeldViewStruct(msPhotos[index]));
                EventDataCacheRecord record;
                KRPhotoInfo *keyPhoto = event->keyPhoto();
                record.keyPhotoKey = keyPhoto ? keyPhoto->key() : 0;
                record.photoCount = event->countVisiblePhotos(rolls);
                record.hiddenCount = event->hiddenVisibleCount();
                record.earliestDate = event->earliestDate();
                record.latestDate = record.earliestDate;
                for (int32_t i = 0; i < event->count(); ++i)
                    record.latestDate = std::max(record.latestDate, event->photoAtIndex(i)->photoDate());
                _eaEventDataCacheMap[key] = record;
            } else if (KRPhotoInfo *photo = mgCurrentDB->photoForKey(key)) {
                const uint32_t index = viewerIndexForPhoto(photo);
                if (index < msCellCount) _eaCacheMap.emplace(key, HeldViewStruct(msPhotos[index]));
            }
        }
        mgCurrentDB->endTransaction();
    }
    _eventToggleAnimator = makeRef<KRAnimator>(0.1, NSAnimationEaseInOut);
    _eaBeginIndexRange = _eaEndIndexRange = -1;
    _eaBeginRects.assign(size_t(msCellCount) + 25, AnimationRects());
    _eaHaveRects = true;
    _eaBeginScrollPoint = visibleRect().origin;
    if (msCellCount) grabRectsInVector(_eaBeginRects, 0, msCellCount - 1);
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, NSInsetRect(visibleRect(), 0, -50), &first, &last, this, false);
    _eaOldFirstIndex = first == kNoCell ? 0 : first;
    _eaOldLastIndex = last == kNoCell ? (msCellCount ? msCellCount - 1 : 0) : last;
}

namespace {

// Where each cell of the animated range was (before) and goes (after).
struct PlanCell {
    uint32_t index = 0;
    PhotoViewer::AnimationRects before, after;
};

bool matchesKeys(const KRAnimationObject &o, const Ref<KeyMgr> &keys) {
    if (o.photoKey != -1) return has(keys, uint32_t(o.photoKey));
    if (o.rollKey != -1) return has(keys, uint32_t(o.rollKey));
    return false;
}

int wrapFor(NSRect start, NSRect end) { return end.origin.y < start.origin.y ? 1 : 2; }

// Builds the phases and answers them.
class PhasePlan {
public:
    PhasePlan(PhotoViewer *grid, const std::vector<PlanCell> &cells) : g(grid), plan(cells) {}

    Ref<KRAnimation> build() {
        animation = KRAnimation::animation();
        if (given(g->_eaFadeInKeys) && given(g->_eaPreSlideKeys)) revealPlan();
        else if (given(g->_eaFadeOutKeys) && given(g->_eaPostSlideKeys)) concealPlan();
        return animation;
    }

private:
    const PlanCell &cellOf(const KRAnimationObject &o) const { return plan[size_t(o.layoutIndex) - plan.front().index]; }
    bool changing(const KRAnimationObject &o) const { return o.photoKey != -1 && has(g->_eaChangingKeys, uint32_t(o.photoKey)); }
    bool inKeys(const KRAnimationObject &o, const Ref<KeyMgr> &keys) const {
        return o.rollKey != -1 && has(keys, uint32_t(o.rollKey));
    }
    static void endAt(KRAnimationObject &o, NSRect image, NSRect frame) {
        o.endDrawRect = image;
        o.endFullRect = frame;
    }
    static void startAt(KRAnimationObject &o, NSRect image, NSRect frame) {
        o.startDrawRect = image;
        o.startFullRect = frame;
    }

    // The changing block before (top0/bottom0) and after (top1/bottom1).
    void measure() {
        bool any = false;
        for (const PlanCell &c : plan) {
            const ViewStruct *cell = g->cellAtIndex(c.index);
            if (!cell || !(cell->kind & kViewStructPhoto) || !cell->photo || !has(g->_eaChangingKeys, cell->photo->key()))
                continue;
            const CGFloat t0 = c.before.frameRect.origin.y, b0 = NSMaxY(c.before.frameRect);
            const CGFloat t1 = c.after.frameRect.origin.y, b1 = NSMaxY(c.after.frameRect);
            if (!any) {
                top0 = t0, bottom0 = b0, top1 = t1, bottom1 = b1;
                any = true;
            }
            top0 = std::min(top0, t0), bottom0 = std::max(bottom0, b0);
            top1 = std::min(top1, t1), bottom1 = std::max(bottom1, b1);
        }
    }

    Ref<KRAnimationPhase> basePhase(float duration, bool scrolls) {
        auto phase = makeRef<PhotoViewerKRAnimationPhase>();
        phase->setDuration(duration);
        bool firstObject = true;
        for (const PlanCell &c : plan) {
            const ViewStruct *cell = g->cellAtIndex(c.index);
            if (!cell) continue;
            KRAnimationObject o{};
            o.layoutIndex = int32_t(c.index);
            o.photoKey = (cell->kind & kViewStructPhoto) && cell->photo ? int32_t(cell->photo->key()) : -1;
            const uint32_t event = cellEventKey(*cell);
            o.rollKey = event ? int32_t(event) : -1;
            o.useRects = true;
            o.usePoint = scrolls && firstObject;
            firstObject = false;
            startAt(o, c.before.imageRect, c.before.frameRect);
            endAt(o, c.before.imageRect, c.before.frameRect);
            o.startAlpha = o.endAlpha = 1;
            o.startPoint = g->_eaBeginScrollPoint;
            o.endPoint = scrolls ? g->_eaEndScrollPoint : g->_eaBeginScrollPoint;
            phase->addObject(&o);
        }
        animation->addPhase(phase);
        return phase;
    }

    KRAnimationPhase *copyPhase(float duration) {
        KRAnimationPhase *phase = animation->addPhaseStartingAtEndOfLastPhase();
        if (phase) phase->setDuration(duration);
        return phase;
    }

    // Reveal, show, split: room is made, the block moves, new cells fade in.
    void revealPlan() {
        measure();
        const CGFloat shift = top1 - top0;
        const CGFloat room = std::max<CGFloat>(0, (bottom0 - top0) - (bottom1 - top1));
        Ref<KRAnimationPhase> first = basePhase(0.4f, true);
        for (KRAnimationObject &o : first->objects()) {
            const PlanCell &c = cellOf(o);
            const uint32_t key = o.photoKey != -1 ? uint32_t(o.photoKey) : o.rollKey != -1 ? uint32_t(o.rollKey) : 0;
            if (has(g->_eaFadeInKeys, key)) {
                o.startAlpha = o.endAlpha = 0;
                o.useAlpha = true;
            } else if (inKeys(o, g->_eaPreSlideKeys)) {
                const bool below = c.after.imageRect.origin.y > top0;
                endAt(o, below ? offsetY(c.after.imageRect, room) : c.after.imageRect,
                      below ? offsetY(c.after.frameRect, room) : c.after.frameRect);
            } else if (changing(o)) {
                endAt(o, offsetY(c.before.imageRect, shift), offsetY(c.before.frameRect, shift));
            } else {
                endAt(o, c.after.imageRect, c.after.frameRect);
            }
        }
        bool wraps = false;
        if (KRAnimationPhase *move = copyPhase(0.4f))
            for (KRAnimationObject &o : move->objects()) {
                o.usePoint = false;
                if (!changing(o)) continue;
                const PlanCell &c = cellOf(o);
                endAt(o, c.after.imageRect, c.after.frameRect);
                if (o.startFullRect.origin.y != c.after.frameRect.origin.y) {
                    o.wrapStyle = wrapFor(o.startFullRect, c.after.frameRect);
                    wraps = true;
                }
            }
        if (wraps)
            if (KRAnimationPhase *settle = copyPhase(0))
                for (KRAnimationObject &o : settle->objects())
                    if (changing(o)) {
                        const PlanCell &c = cellOf(o);
                        startAt(o, c.after.imageRect, c.after.frameRect);
                        endAt(o, c.after.imageRect, c.after.frameRect);
                        o.wrapStyle = 0;
                    }
        if (room != 0)
            if (KRAnimationPhase *slide = copyPhase(0.4f))
                for (KRAnimationObject &o : slide->objects())
                    if (inKeys(o, g->_eaPreSlideKeys)) endAt(o, cellOf(o).after.imageRect, cellOf(o).after.frameRect);
        if (KRAnimationPhase *fade = copyPhase(0.2f))
            for (KRAnimationObject &o : fade->objects())
                if (o.useAlpha) o.endAlpha = 1;
    }

    // Merge, conceal, hide: cells fade out, the block moves, the rest follows.
    void concealPlan() {
        measure();
        const CGFloat shift = top0 - top1;
        const CGFloat room = std::max<CGFloat>(0, (bottom1 - top1) - (bottom0 - top0));
        if (g->_eaEmptyChangingKeys) {
            Ref<KRAnimationPhase> hold = basePhase(0.1f, false);
            for (KRAnimationObject &o : hold->objects())
                if (matchesKeys(o, g->_eaFadeOutKeys)) o.useAlpha = true;
            if (KRAnimationPhase *fade = copyPhase(0.4f))
                for (KRAnimationObject &o : fade->objects())
                    if (o.useAlpha) o.endAlpha = 0;
        } else {
            Ref<KRAnimationPhase> fade = basePhase(0.2f, false);
            for (KRAnimationObject &o : fade->objects())
                if (matchesKeys(o, g->_eaFadeOutKeys)) {
                    o.useAlpha = true;
                    o.endAlpha = 0;
                }
        }
        if (room != 0)
            if (KRAnimationPhase *slide = copyPhase(0.4f))
                for (KRAnimationObject &o : slide->objects())
                    if (inKeys(o, g->_eaPostSlideKeys) && o.startDrawRect.origin.y > top0)
                        endAt(o, offsetY(o.startDrawRect, room), offsetY(o.startFullRect, room));
        bool wraps = false;
        if (KRAnimationPhase *move = copyPhase(0.4f))
            for (KRAnimationObject &o : move->objects()) {
                if (!changing(o)) continue;
                const PlanCell &c = cellOf(o);
                const NSRect image = offsetY(c.after.imageRect, shift), frame = offsetY(c.after.frameRect, shift);
                endAt(o, image, frame);
                if (o.startFullRect.origin.y != frame.origin.y) {
                    o.wrapStyle = wrapFor(o.startFullRect, frame);
                    wraps = true;
                }
            }
        if (wraps)
            if (KRAnimationPhase *settle = copyPhase(0))
                for (KRAnimationObject &o : settle->objects())
                    if (changing(o)) {
                        const PlanCell &c = cellOf(o);
                        startAt(o, offsetY(c.after.imageRect, shift), offsetY(c.after.frameRect, shift));
                        endAt(o, offsetY(c.after.imageRect, shift), offsetY(c.after.frameRect, shift));
                        o.wrapStyle = 0;
                    }
        KRAnimationPhase *last = copyPhase(0.4f);
        if (!last) return;
        bool firstObject = true;
        for (KRAnimationObject &o : last->objects()) {
            const PlanCell &c = cellOf(o);
            endAt(o, c.after.imageRect, c.after.frameRect);
            o.wrapStyle = 0;
            o.usePoint = firstObject;
            o.startPoint = g->_eaBeginScrollPoint;
            o.endPoint = g->_eaEndScrollPoint;
            firstObject = false;
            if (!g->_eaEmptyChangingKeys && o.startAlpha == 0) {
                startAt(o, c.after.imageRect, c.after.frameRect);
                if (g->viewState() & kPVShowRolls) {
                    o.useAlpha = true;
                    o.endAlpha = 1;
                }
            }
        }
    }

    PhotoViewer *g;
    const std::vector<PlanCell> &plan;
    Ref<KRAnimation> animation;
    CGFloat top0 = 0, bottom0 = 0, top1 = 0, bottom1 = 0;
};

}  // namespace

void PhotoViewer::startAnimateEvent() {
    if (!_eventToggleAnimator || !_eaHaveRects || !_eventAnimatingLock) return;
    std::lock_guard<NSRecursiveLock> hold(*_eventAnimatingLock);
    if (msCellCount == 0) {
        stopEventAnimation();
        return;
    }
    uint32_t newFirst = kNoCell, newLast = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, NSInsetRect(visibleRect(), 0, -50), &newFirst, &newLast, this, false);
    const int64_t maxIndex = int64_t(msCellCount) - 1;
    int64_t first = std::min<int64_t>(_eaOldFirstIndex, newFirst == kNoCell ? maxIndex : newFirst);
    int64_t last = std::max<int64_t>(_eaOldLastIndex, newLast == kNoCell ? 0 : newLast);
    first = std::clamp<int64_t>(first, 0, maxIndex);
    last = std::clamp<int64_t>(last, first, maxIndex);
    _eaBeginIndexRange = int32_t(first);
    _eaEndIndexRange = int32_t(last);
    const uint32_t f = uint32_t(first);
    uint32_t l = uint32_t(last);

    _eaEndRects.assign(size_t(msCellCount) + 25, AnimationRects());
    _eaEndScrollPoint = visibleRect().origin;
    grabRectsInVector(_eaEndRects, f, l);
    _eaFinalRects = _eaEndRects;

    if (!_eaChangingKeys) {
        _eaEmptyChangingKeys = true;
        _eaChangingKeys = KeyMgr::keyMgr();
        const Ref<KeyMgr> &sliding = _eaPreSlideKeys ? _eaPreSlideKeys : _eaPostSlideKeys;
        for (uint32_t i = f; i <= l; ++i) {
            const ViewStruct &cell = msPhotos[i];
            if ((cell.kind & kViewStructPhoto) && cell.photo && !has(sliding, cellEventKey(cell)))
                _eaChangingKeys->add(cell.photo->key());
        }
    }

    _eaCacheVector.clear();
    for (uint32_t i = f; i <= l; ++i) _eaCacheVector.emplace_back(msPhotos[i]);
    _eaActualCount = msCellCount;
    syncAnimationVectorsByKey(_eaBeginRects, _eaEndRects, f, l, _eaFadeInKeys != nullptr);
    if (msCellCount > _eaActualCount) {
        l = msCellCount - 1;  // the vanishing cells past the end are animated too
        _eaEndIndexRange = int32_t(l);
    }

    std::map<uint32_t, uint32_t> beforeIndex, cellMap;
    for (uint32_t i = f; i <= l && i < _eaBeginRects.size(); ++i) beforeIndex.emplace(_eaBeginRects[i].key, i);
    std::vector<PlanCell> plan;
    for (uint32_t i = f; i <= l; ++i) {
        auto found = beforeIndex.find(cellKey(msPhotos[i]));
        const uint32_t m = found != beforeIndex.end() ? found->second : i;
        if (found != beforeIndex.end()) cellMap[i] = m;
        PlanCell c;
        c.index = i;
        if (m < _eaBeginRects.size()) c.before = _eaBeginRects[m];
        c.after = m < _eaEndRects.size() ? _eaEndRects[m] : c.before;
        plan.push_back(c);
    }
    storeRectsFromVector(_eaBeginRects, f, l, &cellMap);
    if (mRenderCache) mRenderCache->setHold(true);

    PhasePlan phases(this, plan);
    _eaAnimation = phases.build();
    _eaDuration = _eaAnimation->totalDuration();
    _eaAnimating = true;
    auto *animator = static_cast<KRAnimator *>(_eventToggleAnimator.get());
    animator->setDuration(_eaDuration);
    animator->setFrameRate(30.0f);
    animator->setAnimationBlockingMode(NSAnimationNonblockingThreaded);
    // The clock keeps the grid until the end has been drawn and the info
    // panel resumed, even when its owners let it go meanwhile.
    animator->playFor(this, Ref<NSObject>(this));
    scrollPoint(_eaBeginScrollPoint);
    stepEventAnimation(0);
}

void PhotoViewer::stepEventAnimation(float progress) {
    if (_eaAnimation) _eaAnimation->processAnimation(progress, this);
}

void PhotoViewer::animateAtCurrentValue(NSAnimation *animator) {
    if (animator && _eventToggleAnimator.get() == animator) _eventAnimateAtCurrentValue(animator);
}

void PhotoViewer::applyAnimatorValue(NSAnimation *animator, float) { animateAtCurrentValue(animator); }

void PhotoViewer::animatorDidFinish(NSAnimation *animator) {
    if (animator && _eventToggleAnimator.get() == animator) animationDidEnd(animator);
}

void PhotoViewer::_eventAnimateAtCurrentValue(NSAnimation *animator) {
    if (!animator) return;
    stepEventAnimation(animator->currentValue());
    setNeedsDisplay(true);
    displayIfNeeded();
}

void PhotoViewer::animationDidStop(NSAnimation *) {
    if (_eaHaveRects) stopEventAnimation();
}

void PhotoViewer::animationDidEnd(NSAnimation *) {
    if (_eaHaveRects) stopEventAnimation();
}

void PhotoViewer::resumeInfo() {
    Album *album = mCurrentAlbum.get();
    ImageDB *db = album ? album->imageDB() : nullptr;
    id info = mArchiveController ? mArchiveController->infoController() : nullptr;
    if (!db || !info || !info->respondsToSelector(SEL("resumeUpdating"))) return;
    db->beginTransaction();
    info->performSelector(SEL("resumeUpdating"));
    db->endTransaction();
}

void PhotoViewer::stopEventAnimation() {
    if (!_eventToggleAnimator) return;
    if (!_eventAnimatingLock) _eventAnimatingLock = makeRef<NSRecursiveLock>();
    NSRect finalFrame = NSZeroRect;
    {
        std::lock_guard<NSRecursiveLock> hold(*_eventAnimatingLock);
        KRInvoker::performOnMainThreadWithInvocationTarget(self())->call(&PhotoViewer::resumeInfo);
        if (mRenderCache) mRenderCache->setHold(false);
        const bool started = _eaBeginIndexRange >= 0;
        if (started) setCellCount(_eaActualCount);
        Ref<NSAnimation> animator = std::move(_eventToggleAnimator);
        // Detached first: a step or end already posted finds no grid. The
        // clock's thread waits for nobody, so this wait is a step at most.
        static_cast<KRAnimator *>(animator.get())->stopAndJoin();
        _eaAnimation = nullptr;
        _eaFadeOutKeys = _eaFadeInKeys = _eaPreSlideKeys = _eaPostSlideKeys = _eaChangingKeys = nullptr;
        _eaCacheMap.clear();
        _eaEventDataCacheMap.clear();
        if (started) {
            const uint32_t first = uint32_t(_eaBeginIndexRange);
            for (size_t p = 0; p < _eaCacheVector.size() && first + p < msCellCount; ++p) {
                const uint32_t v = first + uint32_t(p);
                putCell(msPhotos[v], _eaCacheVector[p].cell);
                msPhotos[v].secondImageRect = msPhotos[v].secondFrameRect = NSZeroRect;
                if ((msPhotos[v].kind & kViewStructPhoto) && msPhotos[v].photo) {
                    setViewerIndexForPhoto(v, msPhotos[v].photo);
                } else if ((msPhotos[v].kind & kViewStructRoll) && mgCurrentDB) {
                    mgCurrentDB->beginTransaction();
                    if (KRRoll *event = mgCurrentDB->rollForKey(msPhotos[v].key)) setViewerIndexForRoll(v, event);
                    mgCurrentDB->endTransaction();
                }
            }
            storeRectsFromVector(_eaFinalRects, first, uint32_t(std::max(_eaEndIndexRange, _eaBeginIndexRange)), nullptr);
        }
        _eaCacheVector.clear();
        setNeedsDisplay(true);
        _eaBeginRects.clear();
        _eaEndRects.clear();
        _eaFinalRects.clear();
        _eaHaveRects = false;
        _eaAnimating = false;
        _eaBeginIndexRange = _eaEndIndexRange = -1;
        _eaFadeAlpha = 1.0f;
        finalFrame = _eaFinalViewFrame;
        _eaFinalViewFrame = NSZeroRect;
    }
    if (!NSEqualRects(finalFrame, NSZeroRect)) {
        mgViewState |= kPVLayoutChangesFrame;
        setFrame(finalFrame);
        mgViewState &= ~uint32_t(kPVLayoutChangesFrame);
        setNeedsDisplay(true);
    }
    if (needsDisplay()) displayIfNeeded();
    if (mArchiveController) {
        KRWeak<PhotoViewer> weak(this);
        NSRunLoop::mainRunLoop()->performInModes([weak] {
            if (Ref<PhotoViewer> g = weak.strong())
                if (g->mArchiveController) g->mArchiveController->updateStatus();
        });
    }
}

// ---- The cell-swap animation of other views

int PhotoViewer::cellSwapAnimatorCellCount(CellSwapAnimator *, bool) {
    uint32_t first = kNoCell, last = kNoCell;
    const NSRect grown = NSInsetRect(visibleRect(), 0, -200);
    PhotoViewerCellRangeInRect(&mRowBreaks, NSInsetRect(grown, 0, -50), &first, &last, this, false);
    if (first == kNoCell || last == kNoCell || last < first) return 0;
    int count = int(last - first + 1);
    if (_stickyHeaders) {
        Ref<NSArray> headers = _stickyHeaders->allHeaders();
        auto *header = headers && headers->count() ? kr_cast<StickyHeader>(headers->objectAtIndex(0).get()) : nullptr;
        if (header && first > header->key()) ++count;
    }
    return count;
}

void PhotoViewer::cellSwapAnimatorShown(CellSwapAnimator *) {
    if (_stickyHeaders) _stickyHeaders->setAnimating(true);
}

// The animator is let go here: its overlay window, which took the grid's
// clicks while it covered it, goes with it.
void PhotoViewer::cellSwapAnimatorFinished(CellSwapAnimator *animator) {
    Ref<CellSwapAnimator> keep(animator);
    if (animator == _animationEngine) _animationEngine = nullptr;
    NSDisableScreenUpdates();
    _doingAnimationCover = false;
    setNeedsDisplay(true);
    if (_stickyHeaders) _stickyHeaders->setAnimating(false);
    displayIfNeeded();
    if (animator) animator->hide();
    if (animator == _reviewCellSwap.get()) _reviewCellSwap = nullptr;
    NSEnableScreenUpdates();
}

void PhotoViewer::playCellSwap(CellSwapAnimator *animator, uint32_t anchor, float centerYPercentage) {
    animator->setBackgroundColor(msBackgroundColor);
    animator->show();
    scrollToAnchorImage(anchor, centerYPercentage);
    setCapturingAnimationDrawDivert(false);
    animator->captureEndingState();
    _doingAnimationCover = true;
    NSEnableScreenUpdates();
    display();
    animator->start();
}

void PhotoViewer::abortAnimationEngine() {
    CellSwapAnimator *engine = _animationEngine;
    if (!engine) return;
    _doingAnimationCover = false;
    setNeedsDisplay(true);
    _animationEngine = nullptr;
    engine->hide();
    engine->stop();
}
