// The grid component's drop-hole animation: the hole that opens under a
// drag, and the glide of every cell to its new place on a drop.
#include "Browser/events/GridComponent.h"

#include "ui/hud/windows/OverlayWindow.h"

#include "platform/Foundation/NSTimer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRestSeconds = 0.2f, kHoleSeconds = 0.2f;
constexpr float kFadeOutSeconds = 0.2f, kTravelSeconds = 0.4f;
constexpr float kFramesPerSecond = 30;

}  // namespace

template <class Cell, class Numbers>
GridComponent<Cell, Numbers>::~GridComponent() {
    // The clock's thread is joined before the grid goes; its posted steps
    // find no grid. The pending reorder belongs to a grid that is gone.
    if (_animator) _animator->stopAndJoin();
    killOverlayCloseTimer();
    killBackfillTimers();
    freeFrameImages();
    if (Ref<NSTimer> spring = std::move(_springTimer)) spring->invalidate();
    if (Ref<OverlayWindow> overlay = std::move(_overlay)) overlay->close();
    disposeReceivers();
}

template <class Cell, class Numbers>
Ref<EventViewAnimationPhase> GridComponent<Cell, Numbers>::newAnimationPhase(float duration) const {
    Ref<EventViewAnimationPhase> phase;
    if constexpr (kEventCells)
        phase = makeRef<EventViewAnimationPhase>();
    else
        phase = makeRef<ContainerGridAnimationPhase>();
    phase->setDuration(duration);
    return phase;
}

// The displaced cells go back to their places.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::addReturnToRestPhase() {
    if (_animationDisplacement.empty()) return;
    Ref<EventViewAnimationPhase> phase = newAnimationPhase(kRestSeconds);
    for (const auto &[index, a] : _animationDisplacement) {
        EventViewAnimationObject o;
        o.cellIndex = index;
        o.startXOffset = a.xOffset;
        o.startYOffset = a.yOffset;
        o.startAlpha = a.alpha;
        phase->addObject(&o);
    }
    _animation->addPhase(phase);
}

// The cells of the insertion row before the index slide left by half a
// cell, the others right. An index at a row's start whose bar stands at the
// end of the row before opens the hole there.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::addHolePhase(int32_t index) {
    int32_t row = 0, column = 0;
    cellIndexToRowColumn(index, &row, &column);
    if (column == 0 && _dragMoveTargetRect.origin.x > _cellSize.width) {
        row -= 1;
        column = _columns;
    }
    const float half = std::floor(float(_cellSize.width) * 0.5f);
    const int64_t first = std::max<int64_t>(0, int64_t(row) * _columns);
    const int64_t last = std::min<int64_t>(first + _columns - 1, int64_t(cellCount()) - 1);
    Ref<EventViewAnimationPhase> phase = newAnimationPhase(kHoleSeconds);
    for (int64_t i = first; i <= last; ++i) {
        EventViewAnimationObject o;
        o.cellIndex = int32_t(i);
        o.endXOffset = i < index ? -half : half;
        phase->addObject(&o);
    }
    if (phase->objectCount() > 0) _animation->addPhase(phase);
}

template <class Cell, class Numbers>
std::map<int32_t, int32_t> GridComponent<Cell, Numbers>::dropOrder(int32_t index) const {
    static const std::vector<uint32_t> none;
    const std::vector<uint32_t> &dragged = _dragSelection ? *_dragSelection : none;
    const Cell *target = cellAtIndex(index);
    std::map<int32_t, int32_t> order;
    int32_t next = 0;
    auto landDragged = [&] {
        for (uint32_t key : dragged) order.emplace(indexOfRollWithKey(key), next++);
    };
    for (const Cell &cell : mCells) {
        if (target && cell.key == target->key) landDragged();
        if (std::find(dragged.begin(), dragged.end(), cell.key) == dragged.end()) order.emplace(cell.index, next++);
    }
    if (!target) landDragged();
    return order;
}

// Fade the dragged cells out in place, glide every cell to its new place
// (through the grid's sides when it changes rows), fade the dragged in.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::addDropPhases(int32_t index) {
    const std::map<int32_t, int32_t> order = dropOrder(index);
    const std::vector<uint32_t> *dragged = _dragSelection.get();
    Ref<EventViewAnimationPhase> fade = newAnimationPhase(kFadeOutSeconds);
    for (const Cell &cell : mCells) {
        EventViewAnimationObject o;
        o.cellIndex = cell.index;
        if (auto it = _animationDisplacement.find(cell.index); it != _animationDisplacement.end()) {
            o.startXOffset = o.endXOffset = it->second.xOffset;
            o.startYOffset = o.endYOffset = it->second.yOffset;
            o.startAlpha = o.endAlpha = it->second.alpha;
        }
        if (dragged && std::find(dragged->begin(), dragged->end(), cell.key) != dragged->end()) {
            o.dragged = true;
            o.endAlpha = 0;
        }
        fade->addObject(&o);
    }
    _animation->addPhase(fade);
    auto *travel = static_cast<EventViewAnimationPhase *>(_animation->addPhaseStartingAtEndOfLastPhase());
    travel->setDuration(kTravelSeconds);
    for (EventViewAnimationObject &o : *travel->objects()) {
        const auto it = order.find(o.cellIndex);
        const NSRect a = cellRectForIndex(o.cellIndex), b = cellRectForIndex(it != order.end() ? it->second : o.cellIndex);
        o.endXOffset = float(b.origin.x - a.origin.x);
        o.endYOffset = float(b.origin.y - a.origin.y);
        if (o.endYOffset < 0)
            o.wrap = 1;
        else if (o.endYOffset > 0)
            o.wrap = 2;
    }
    auto *fadeIn = static_cast<EventViewAnimationPhase *>(_animation->addPhaseStartingAtEndOfLastPhase());
    for (EventViewAnimationObject &o : *fadeIn->objects()) {
        o.wrap = 0;
        o.dragged = false;
        o.endAlpha = 1;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::animateDropHoleAtIndex(int32_t index, bool finalForDrop) {
    if (!finalForDrop && index == _lastAnimatedDropHoldIndex) return;
    if (_animator) stopDropHoleAnimation();
    _lastAnimatedDropHoldIndex = index;
    _animator = makeRef<KRAnimator>(0.1, NSAnimationEaseInOut);
    _animation = makeRef<KRAnimation>();
    if (!finalForDrop) {
        addReturnToRestPhase();
        if (index != -1) addHolePhase(index);
    } else {
        _lastAnimatedDropHoldIndex = -1;
        if (index != -1) addDropPhases(index);
    }
    startDropAnimation();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::startDropAnimation() {
    if (_animation->phaseCount() == 0) {
        stopDropHoleAnimation();
        return;
    }
    _animator->setDuration(_animation->totalDuration());
    _animator->setFrameRate(kFramesPerSecond);
    _animator->setAnimationBlockingMode(NSAnimationNonblockingThreaded);
    _animator->playFor(this);
    _animation->processAnimation(0, static_cast<AnimatedGrid *>(this));
    setNeedsDisplay(true);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::applyAnimatorValue(NSAnimation *animator, float value) {
    if (!animator || animator != _animator.get() || !_animation) return;
    Ref<KRAnimation> animation = _animation;
    animation->processAnimation(std::isfinite(value) ? value : 1, static_cast<AnimatedGrid *>(this));
    setNeedsDisplay(true);
    displayIfNeeded();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::animatorDidFinish(NSAnimation *animator) {
    if (animator && animator == _animator.get()) stopDropHoleAnimation();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::stopDropHoleAnimation() {
    if (Ref<KRAnimator> animator = std::move(_animator)) animator->stopAndJoin();
    _animation = nullptr;
    if (_lastAnimatedDropHoldIndex == -1 && !_animationDisplacement.empty()) {
        _animationDisplacement.clear();
        setNeedsDisplay(true);
    }
    if (std::function<void()> work = std::move(_invokeAfterAnimation)) {
        _invokeAfterAnimation = nullptr;
        work();
    } else {
        displayIfNeeded();
    }
}

#define KR_GRID_ANIMATION_MEMBERS(C, N)                                                                    \
    template GridComponent<C, N>::~GridComponent();                                                        \
    template void GridComponent<C, N>::animateDropHoleAtIndex(int32_t, bool);                              \
    template void GridComponent<C, N>::stopDropHoleAnimation();                                            \
    template void GridComponent<C, N>::applyAnimatorValue(NSAnimation *, float);                           \
    template void GridComponent<C, N>::animatorDidFinish(NSAnimation *);                                  \
    template Ref<EventViewAnimationPhase> GridComponent<C, N>::newAnimationPhase(float) const;             \
    template void GridComponent<C, N>::addReturnToRestPhase();                                             \
    template void GridComponent<C, N>::addHolePhase(int32_t);                                              \
    template void GridComponent<C, N>::addDropPhases(int32_t);                                             \
    template std::map<int32_t, int32_t> GridComponent<C, N>::dropOrder(int32_t) const;                     \
    template void GridComponent<C, N>::startDropAnimation();

KR_GRID_ANIMATION_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_ANIMATION_MEMBERS(CellData, ContainerGridNumbers)
