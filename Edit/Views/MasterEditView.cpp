#include "Edit/Views/MasterEditView.h"

#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditContainer.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "ui/hud/layers/KRBackdropLayers.h"

#include <unistd.h>

#include <cmath>

KR_DEFINE_CLASS(MasterEditView, NSView)

namespace {
constexpr CGFloat kCellInset = 10, kExitSquare = 10;
constexpr int32_t kMaxPhotos = 16;
constexpr CGFloat kThird = 0.333, kTwoThirds = 0.667;

// One grid: columns and rows and where they start (rows from the top).
struct Grid {
    int32_t columns, rows;
    CGFloat width, height;
    CGFloat x[5];
    CGFloat y[4];
};

// Photos 1 … 16 each use the grid of their row.
constexpr Grid kGrids[] = {
    {1, 1, 1, 1, {0}, {0}},
    {2, 1, 0.5, 1, {0, 0.5}, {0}},
    {3, 1, kThird, 1, {0, kThird, kTwoThirds}, {0}},
    {2, 2, 0.5, 0.5, {0, 0.5}, {0.5, 0}},
    {3, 2, kThird, 0.5, {0, kThird, kTwoThirds}, {0.5, 0}},
    {4, 2, 0.25, 0.5, {0, 0.25, 0.5, 0.75}, {0.5, 0}},
    {5, 2, 0.2, 0.5, {0, 0.2, 0.4, 0.6, 0.8}, {0.5, 0}},
    {4, 3, 0.25, kThird, {0, 0.25, 0.5, 0.75}, {kTwoThirds, kThird, 0}},
    {4, 4, 0.25, 0.25, {0, 0.25, 0.5, 0.75}, {0.75, 0.5, 0.25, 0}},
};
constexpr int kGridOfCount[kMaxPhotos + 1] = {-1, 0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 8};

bool animationSpeedSlow() {
    return NSUserDefaults::standardUserDefaults()->integerForKey("EditToggleAnimationSpeedPref"_ns) != 0;
}

// The transaction values an operation changes for itself and gives back.
struct TransactionValues {
    id delegate = CATransaction::valueForKey(KRAnimationDelegateKey);
    NSTimeInterval duration = CATransaction::animationDuration();
    bool disable = CATransaction::disableActions();
    void restore() const {
        CATransaction::setValue(delegate, KRAnimationDelegateKey);
        CATransaction::setAnimationDuration(duration);
        CATransaction::setDisableActions(disable);
    }
};

CGPoint centreOfUnit(const CGRect &u) { return CGPointMake(u.origin.x + u.size.width * 0.5, u.origin.y + u.size.height * 0.5); }

CGRect squareAt(CGFloat x, CGFloat y, CGPoint offset) {
    return CGRectIntegral(CGRectMake(x + offset.x, y + offset.y, kExitSquare, kExitSquare));
}

// Stops every running animation of a layer's tree, so that the stops are reported.
void stopAnimations(CALayer *layer) {
    if (!layer) return;
    layer->removeAllAnimations();
    for (const Ref<CALayer> &sub : std::vector<Ref<CALayer>>(layer->sublayerList())) stopAnimations(sub.get());
}
}  // namespace

MasterEditView::MasterEditView(NSRect frame) : NSView(frame) {
    mTouches.reserve(5);
    setAcceptsTouchEvents(useTouchesForCrop());
}

// The photos' layers are found on the root layer, not through the edit
// controller: a view that goes with the controller's own views is destroyed
// while the controller is half gone.
MasterEditView::~MasterEditView() {
    if (mTouchesTimer) mTouchesTimer->invalidate();
    if (mScreenObserver) NSNotificationCenter::defaultCenter()->removeObserver(mScreenObserver.get());
    if (mSelectionLayer) CATransactionWithoutActions([&] { mSelectionLayer->removeFromSuperlayer(); });
    if (!mRootLayer) return;
    Ref<NSArray> sublayers = mRootLayer->sublayers();
    for (NSUInteger i = 0; sublayers && i < sublayers->count(); ++i)
        if (auto *layer = kr_cast<KREditPhotoLayer>(sublayers->objectAtIndex(i).get())) layer->removeFromSuperlayer();
}

bool MasterEditView::useTouchesForCrop() const {
    // Two fingers crop where a touchpad reports its fingers.
    return KRWindowServer::shared()->hasIndirectTouchDevice() &&
           NSUserDefaults::standardUserDefaults()->integerForKey("DontUseTouchesForCrop"_ns) != 1;
}

void MasterEditView::awakeFromNib() {
    mRootLayer = CALayer::layer();
    mRootLayer->setName("edit view root layer"_ns);
    setLayer(mRootLayer);
    setWantsLayer(true);
    mRootLayer->setFrame(bounds());
    mBackgroundImageLayer = makeRef<KRBackgroundImageLayer>();
    mBackgroundImageLayer->setName("background image layer"_ns);
    const NSRect b = bounds();
    mBackgroundImageLayer->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    mRootLayer->addSublayer(mBackgroundImageLayer);
    mBackgroundImageLayer->setZPosition(-1);
    mBackgroundImageLayer->setOpacity(1);
    mRootLayer->setBackgroundColor(clear());
    mSelectionLayer = makeRef<KRSelectionRingLayer>();
    mSelectionLayer->setName("selection ring layer"_ns);
    mSelectionLayer->setOpacity(0);
    mRootLayer->addSublayer(mSelectionLayer);
    mSelectionLayer->setZPosition(4);
    CATransaction::begin();
    layoutPhotos();
    setNeedsDisplay(true);
    CATransaction::commit();
    CATransaction::flush();
    display();
    KRWeak<MasterEditView> weak(this);
    mScreenObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowDidChangeScreenNotification, nullptr, [weak](NSNotification *n) {
            if (Ref<MasterEditView> view = weak.strong()) view->myWindowDidChangeScreen(n);
        });
    mAnimationMustComplete = false;
}

void MasterEditView::setEditMgr(EditMgr *mgr) {
    mEditMgr = mgr;
    mCanAnimate = mgr ? -1 : 0;
}

bool MasterEditView::canAnimate() const {
    if (mCanAnimate < 0) {
        Ref<EditMgr> mgr = mEditMgr.strong();
        mCanAnimate = mgr && mgr->canAnimateOnScreen() ? 1 : 0;
    }
    return mCanAnimate == 1;
}

void MasterEditView::setTransitionStateToView(bool toView, bool toFullScreen) {
    mTransitioningToView = toView;
    mTransitioningToFullscreen = toFullScreen;
}

void MasterEditView::makeFirstResponder() {
    if (NSWindow *w = window()) w->makeFirstResponder(this);
}

// -- Photos

int32_t MasterEditView::photoCount() const { return mEditMgr ? mEditMgr->editCount() : 0; }

KREditPhotoLayer *MasterEditView::photoLayerAtIndex(int32_t index) const {
    KREditContainer *c = mEditMgr && index >= 0 && index < photoCount() ? mEditMgr->containerAtIndex(index) : nullptr;
    return c ? kr_cast<KREditPhotoLayer>(c->editLayerObject()) : nullptr;
}

KREditPhotoLayer *MasterEditView::currentPhotoLayer() const {
    return mEditMgr ? dynamic_cast<KREditPhotoLayer *>(mEditMgr->currentEditLayer()) : nullptr;
}

std::vector<KREditPhotoLayer *> MasterEditView::photoLayers() const {
    std::vector<KREditPhotoLayer *> layers;
    for (int32_t i = 0; i < photoCount(); ++i)
        if (KREditPhotoLayer *l = photoLayerAtIndex(i)) layers.push_back(l);
    return layers;
}

NSRect MasterEditView::usableArea() const { return mEditMgr ? mEditMgr->usableArea() : NSZeroRect; }

// -- Layout

std::vector<CGRect> MasterEditView::gridForCount(int32_t count) {
    if (count < 1 || count > kMaxPhotos) return {};
    const Grid &g = kGrids[kGridOfCount[count]];
    std::vector<CGRect> cells;
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c < g.columns; ++c) cells.push_back(CGRectMake(g.x[c], g.y[r], g.width, g.height));
    cells.resize(size_t(count));
    return cells;
}

CGRect MasterEditView::cellFor(const CGRect &u, CGRect area, int32_t count) const {
    CGRect cell = CGRectIntegral(CGRectMake(area.size.width * u.origin.x + area.origin.x,
                                            area.size.height * u.origin.y + area.origin.y,
                                            area.size.width * u.size.width, area.size.height * u.size.height));
    return count > 1 ? CGRectInset(cell, kCellInset, kCellInset) : cell;
}

NSRect MasterEditView::frameForPhotoAtIndex(int32_t index, int32_t count) {
    if (index < 0 || index >= count) {
        NSLog("MasterEditView:frameForPhotoAtIndex index out of bounds (Edit/MasterEditView)"_ns);
        return NSZeroRect;
    }
    std::vector<CGRect> grid = gridForCount(count);
    return grid.empty() ? NSZeroRect : cellFor(grid[size_t(index)], usableArea(), count);
}

void MasterEditView::layoutPhotos() {
    NSRect area = usableArea();
    layoutPhotosForRootLayerSize(area.size, area.origin);
}

void MasterEditView::layoutPhotosWithRedraw() {
    layoutPhotos();
    deferStep(Step::redrawPhotos, false);
}

void MasterEditView::setRingFrame(CGRect frame) {
    if (mSelectionLayer) mSelectionLayer->setFrame(frame);
}

void MasterEditView::layoutPhotosForRootLayerSize(CGSize size, CGPoint offset) {
    if (mTransitioningToFullscreen || !mRootLayer) return;
    CATransactionWithoutActions([&] { mBackgroundImageLayer->setFrame(CGRect{{0, 0}, mRootLayer->bounds().size}); });
    KREditPhotoLayer *current = currentPhotoLayer();
    const int32_t n = photoCount();
    std::vector<CGRect> grid = gridForCount(n);
    if (grid.empty()) return;
    mBackgroundImageLayer->beginSettingInitialGeometry();
    mBackgroundImageLayer->setFullScreenMaskOpacity(1);
    const CGRect area{offset, size};
    for (int32_t i = 0; i < n; ++i) {
        KREditPhotoLayer *l = photoLayerAtIndex(i);
        if (!l) continue;
        if (!CGRectEqualToRect(l->initialFrame(), CGRectZero)) {
            CGRect start = l->initialFrame();
            l->setInitialFrame(CGRectZero);
            l->setFrame(start);
            l->beginSettingInitialGeometry();
            l->setOpacity(1);
            if (l == current && n > 1) {
                setRingFrame(l->selectionFrame());
                mSelectionLayer->setOpacity(0);
                mSelectionLayer->beginSettingInitialGeometry();
            }
        }
        CGRect cell = cellFor(grid[size_t(i)], area, n);
        l->setFrame(cell);
        l->setTargetBoundsSize(cell.size);
        l->setZPosition(0);
        if (l->superlayer() != mRootLayer.get()) mRootLayer->addSublayer(Ref<CALayer>(l));
        l->endSettingInitialGeometry();
    }
    mBackgroundImageLayer->setImageOpacity(0);
    mBackgroundImageLayer->endSettingInitialGeometry();
    mSelectionLayer->setOpacity(n >= 2 ? 1 : 0);
    if (current) setRingFrame(current->selectionFrame());
    mSelectionLayer->endSettingInitialGeometry();
    invalidateCursorRects();
}

void MasterEditView::layoutPhotosForExitWithRootLayerSize(CGSize size, CGPoint offset) {
    if (!mRootLayer) return;
    CATransactionWithoutActions([&] { mBackgroundImageLayer->setFrame(CGRect{{0, 0}, mRootLayer->bounds().size}); });
    const int32_t n = photoCount();
    std::vector<CGRect> grid = gridForCount(n);
    if (grid.empty()) return;
    for (int32_t i = 0; i < n; ++i) {
        KREditPhotoLayer *l = photoLayerAtIndex(i);
        if (!l) continue;
        CGPoint c = centreOfUnit(grid[size_t(i)]);
        l->setFrame(squareAt(size.width * c.x, size.height * c.y, offset));
        l->setOpacity(0);
        l->setTargetBoundsSize(CGSizeMake(kExitSquare, kExitSquare));
        l->setZPosition(0);
    }
    mSelectionLayer->setOpacity(0);
    if (KREditPhotoLayer *current = currentPhotoLayer()) setRingFrame(current->selectionFrame());
    invalidateCursorRects();
}

void MasterEditView::redrawPhotos() {
    for (int32_t i = 0; i < photoCount(); ++i) {
        KREditContainer *c = mEditMgr->containerAtIndex(i);
        if (!c) continue;
        if (Edit *e = c->edit()) e->viewResized();
        if (KREditPhotoLayer *l = photoLayerAtIndex(i)) l->setNeedsDisplay();
    }
}

void MasterEditView::setNeedsDisplayForLayer(EditLayerHost *layer) {
    if (!layer) return;
    if (mPendingRedraw && (mAnimationStartCount > 0 || mPendingRedrawSelector != Step::redrawPhotos)) return;
    layer->setNeedsDisplay();
}

void MasterEditView::prepareForAnimation(KREditPhotoLayer *layer) {
    bool switched = false;
    CATransactionWithoutActions([&] {
        if (layer) switched = layer->switchToLowRes();
        else
            for (KREditPhotoLayer *l : photoLayers()) switched = l->switchToLowRes() || switched;
    });
    if (switched) CATransaction::flush();
}

void MasterEditView::updateSelection() {
    if (KREditPhotoLayer *l = currentPhotoLayer()) setRingFrame(l->selectionFrame());
}

void MasterEditView::invalidateCursorRects() {
    if (NSWindow *w = window()) w->invalidateCursorRectsForView(this);
}

// -- Adding and removing photos

void MasterEditView::animationSetup() {
    if (animationSpeedSlow()) CATransaction::setAnimationDuration(2.0);
    if (!canAnimate()) CATransaction::setDisableActions(true);
    CATransaction::setValue(id(this), KRAnimationDelegateKey);
}

void MasterEditView::addLayerAtIndex(int32_t index, bool replace, int32_t direction, NSRect source, bool animate) {
    animationSetup();
    const int32_t n = photoCount();
    std::vector<CGRect> grid = gridForCount(n);
    KREditPhotoLayer *l = photoLayerAtIndex(index);
    if (grid.empty() || !l || !mRootLayer) return;
    const NSRect u = usableArea();
    const CGSize root = mRootLayer->bounds().size;
    const CGRect &unit = grid[size_t(index)];
    TransactionValues kept;
    const bool magnifier = editMgr() && editMgr()->magnifyController();
    CATransactionWithoutActions([&] {
        if (n == 1 && mTransitioningToView && !magnifier) {
            mBackgroundImageLayer->setImageOpacity(1);
            mBackgroundImageLayer->setFullScreenMaskOpacity(0);
            mBackgroundImageLayer->setNeedsDisplay();
            mBackgroundImageLayer->setFrame(CGRect{{0, 0}, root});
            mBackgroundImageLayer->setImageFrame(CGRectZero);
        }
        mRootLayer->addSublayer(Ref<CALayer>(l));
        CGRect cell = cellFor(unit, u, n);
        l->setFrame(cell);
        l->setTargetBoundsSize(cell.size);
        l->setNeedsDisplay();
        l->setZPosition(-1);
    });
    const CGRect whole = CGRectMake(unit.origin.x * root.width, unit.origin.y * root.height, unit.size.width * root.width,
                                    unit.size.height * root.height);
    if (magnifier) {
        // The photo shrinks out of the magnified picture that covers the view.
        l->setInitialFrame(whole);
    } else if (!replace) {
        CATransactionWithoutActions([&] {
            if (NSIsEmptyRect(source) && NSEqualRects(source, NSZeroRect)) {
                if (mTransitioningToView && !mTransitioningToFullscreen) return;
                CGPoint mid = centreOfUnit(unit);
                CGFloat x = direction == 1 ? root.width : direction == -1 ? 0 : mid.x * root.width;
                l->setOpacity(0);
                l->setInitialFrame(squareAt(x, mid.y * root.height, u.origin));
                return;
            }
            NSRect inView = source;
            if (NSWindow *w = window()) {
                inView.origin = w->convertScreenToBase(source.origin);
                inView = convertRect(inView, nullptr);
            }
            l->setOpacity(1);
            l->setInitialFrame(CGRectIntegral(inView));
            mBackgroundImageLayer->maskFrameAt(inView);
            if (n > 1) {
                setRingFrame(l->selectionFrame());
                mSelectionLayer->setOpacity(1);
            }
        });
    } else if (animate) {
        l->setInitialFrame(n > 1 ? CGRectInset(whole, kCellInset, kCellInset) : whole);
        l->setOpacity(0);
    }
    CATransaction::setAnimationDuration(kept.duration);
    CATransaction::setValue(kept.delegate, KRAnimationDelegateKey);
    mSelectionLayer->beginSettingInitialGeometry();
}

void MasterEditView::removeLayerAtIndex(int32_t index, bool replace, int32_t direction, bool animate) {
    animationSetup();
    const int32_t n = photoCount();
    std::vector<CGRect> grid = gridForCount(n);
    KREditPhotoLayer *l = photoLayerAtIndex(index);
    if (grid.empty() || !l) return;
    const NSRect u = usableArea();
    if (replace && animate) {
        CGPoint mid = centreOfUnit(grid[size_t(index)]);
        CGFloat x = direction == -1 ? u.size.width : direction == 1 ? 0 : mid.x * u.size.width;
        l->beginSettingInitialGeometry();
        l->setFrame(squareAt(x, mid.y * u.size.height, u.origin));
        l->setOpacity(0);
        l->endSettingInitialGeometry();
        return;
    }
    const NSTimeInterval duration = CATransaction::animationDuration();
    Ref<CALayer> keep(l);
    CATransactionWithoutActions([&] {
        stopAnimations(l);
        l->removeFromSuperlayer();
        if (n == 2 && !replace) mSelectionLayer->setOpacity(0);
    });
    CATransaction::setAnimationDuration(duration);
}

void MasterEditView::removeLayer(KREditPhotoLayerHost *host) {
    auto *l = dynamic_cast<KREditPhotoLayer *>(host);
    if (!l) return;
    Ref<CALayer> keep(l);
    CATransactionWithoutActions([&] {
        stopAnimations(l);
        l->removeFromSuperlayer();
    });
}

Ref<NSArray> MasterEditView::photoFrames() const {
    auto frames = NSMutableArray::array();
    for (KREditPhotoLayer *l : photoLayers()) {
        CGRect initial = l->initialFrame();
        frames->addObject(NSStringFromRect(CGRectEqualToRect(initial, CGRectZero) ? l->frame() : initial));
    }
    return frames;
}

void MasterEditView::setPhotoFrames(NSArray *frames, NSRect mask) {
    std::vector<KREditPhotoLayer *> layers = photoLayers();
    size_t n = layers.size(), count = frames ? frames->count() : 0;
    if (count != n) {
        NSLog("setPhotoFrames photo frames and count don't match"_ns);
        n = std::min(n, count);
    }
    if (!mRootLayer) return;
    CATransactionWithoutActions([&] {
        for (size_t i = 0; i < n; ++i) {
            NSRect r = NSRectFromString(kr_cast<NSString>(frames->objectAtIndex(i)));
            layers[i]->setInitialFrame(NSOffsetRect(r, mask.origin.x, mask.origin.y));
        }
        CGSize s = mRootLayer->bounds().size;
        mBackgroundImageLayer->setFrame(CGRect{{0, 0}, s});
        if (s.width > 0 && s.height > 0)
            mBackgroundImageLayer->setImageFrame(CGRectMake(mask.origin.x / s.width, mask.origin.y / s.height,
                                                            mask.size.width / s.width, mask.size.height / s.height));
        mBackgroundImageLayer->setFullScreenMaskOpacity(0);
    });
}

void MasterEditView::setBackgroundTransitionImage(NSImage *image, NSColor *color) {
    if (!mBackgroundImageLayer) return;
    CGImageRef cg = image ? image->cgImage() : nullptr;
    mBackgroundImageLayer->setBackgroundImage(cg ? CIImage::imageWithCGImage(cg) : nullptr, Ref<NSColor>(color));
    CATransactionWithoutActions([&] { mBackgroundImageLayer->setImageFrame(CGRectZero); });
}
