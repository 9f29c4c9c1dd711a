// The row animation: a repeating timer grows or shrinks one row per tick,
// walking the tree depth first from the sections' root; the list's tooltips
// wait until it stops. Nothing here sets a row growing or shrinking (the
// sections reset every row to idle when they update), so a started
// animation stops at its first tick, carrying out what waited for it.
#include "Album/Album.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSRunLoop.h"

namespace {

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

struct RowState {
    float height;
    int state;
};

RowState stateOf(const id &item) {
    if (Album *a = asAlbum(item)) return {a->rowHeight(), a->animateState()};
    if (auto *s = kr_cast<AVSection>(item.get())) return {s->rowHeight(), s->animateState()};
    if (auto *r = kr_cast<AVSections>(item.get())) return {r->rowHeight(), r->animateState()};
    return {0, 0};
}

void setStateOf(const id &item, RowState st) {
    if (Album *a = asAlbum(item)) {
        a->setRowHeight(st.height);
        a->setAnimateState(st.state);
    } else if (auto *s = kr_cast<AVSection>(item.get())) {
        s->setRowHeight(st.height);
        s->setAnimateState(st.state);
    } else if (auto *r = kr_cast<AVSections>(item.get())) {
        r->setRowHeight(st.height);
        r->setAnimateState(st.state);
    }
}

std::vector<id> childrenOf(const id &item) {
    std::vector<id> children;
    if (Album *a = asAlbum(item)) {
        for (int32_t i = 0, n = a->numberOfVisibleChildren(); i < n; ++i) children.push_back(id(a->visibleChildAtIndex(i)));
    } else if (auto *s = kr_cast<AVSection>(item.get())) {
        for (Album *child : s->children()) children.push_back(id(child));
    } else if (auto *r = kr_cast<AVSections>(item.get())) {
        for (NSInteger i = 0; i < r->childCount(); ++i) children.push_back(id(r->childAtIndex(i)));
    }
    return children;
}

}  // namespace

void AlbumViewController::startAnimator() {
    if (_animationTimer) return;
    if (AlbumView *view = albumView()) view->setPauseTooltipRebuild(true);
    KRWeak<AlbumViewController> weak(this);
    _animationTimer = NSTimer::timerWithTimeInterval(0.01, true, [weak](NSTimer *timer) {
        if (Ref<AlbumViewController> self = weak.strong()) self->animate(timer);
    });
    NSRunLoop::currentRunLoop()->addTimer(_animationTimer.get(), NSDefaultRunLoopMode);
    NSRunLoop::currentRunLoop()->addTimer(_animationTimer.get(), NSModalPanelRunLoopMode);
}

void AlbumViewController::stopAnimator() {
    if (!_animationTimer) return;
    Ref<NSTimer> timer = _animationTimer;
    _animationTimer = nullptr;
    timer->invalidate();
    AlbumView *view = albumView();
    if (view) {
        view->setPauseTooltipRebuild(false);
        view->rebuildToolTips();
    }
    if (Ref<Album> edit = mDelayedEditModeForAlbumClickedRow) {
        mDelayedEditModeForAlbumClickedRow = nullptr;
        delayedEditModeForAlbum(edit.get());
    }
    if (Ref<Album> select = mDelayedSelectForAlbumClickedRow) {
        mDelayedSelectForAlbumClickedRow = nullptr;
        delayedSelectForAlbum(select.get());
    }
    if (view) view->setNeedsDisplay(true);
}

void AlbumViewController::animate(NSTimer *) {
    Ref<AlbumViewController> keep(this);
    if (mSections && animateOneRow(id(mSections))) return;
    stopAnimator();
    std::vector<id> waiting = std::move(_itemBeingCollapsed);
    _itemBeingCollapsed.clear();
    if (AlbumView *view = albumView())
        for (const id &item : waiting) view->collapseItem(item);
}

bool AlbumViewController::stepRow(const id &child) {
    RowState st = stateOf(child);
    float full = mSections ? mSections->defaultRowHeight() : 20;
    if (st.state == 1) {
        if (st.height < mAnimationStepSize) st.height = mAnimationStepSize;
        else if ((st.height += mAnimationStepSize) >= full) {
            st.height = full;
            st.state = 0;
        }
    } else if (st.state == 2) {
        if (st.height > 1.0f && (st.height -= mAnimationStepSize) < 1.0f) {
            st.height = 0.00001f;
            st.state = 0;
        }
        if (st.height <= 1.0f) st.state = 0;
    } else {
        return false;
    }
    setStateOf(child, st);
    if (AlbumView *view = albumView()) {
        NSInteger row = view->rowForItem(child);
        if (row >= 0) {
            view->noteHeightOfRowsWithIndexesChanged(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get());
            view->reloadItem(child);
        }
    }
    return true;
}

bool AlbumViewController::animateOneRow(const id &item) {
    std::vector<id> children = childrenOf(item);
    bool backwards = !_itemBeingCollapsed.empty();
    for (size_t n = 0; n < children.size(); ++n) {
        const id &child = children[backwards ? children.size() - 1 - n : n];
        if (!childrenOf(child).empty()) {
            if (animateOneRow(child)) return true;
        } else if (stepRow(child)) {
            return true;
        }
    }
    return stepRow(item);
}
