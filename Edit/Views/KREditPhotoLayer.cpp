#include "Edit/Views/KREditPhotoLayer.h"

#include "Edit/Views/EditMgr.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRPhotoInfo.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

KR_DEFINE_CLASS(KREditPhotoLayer, KRBaseLayer)

namespace {
constexpr CGFloat kSelectionGrowth = 6, kCropSelectionGrowth = 26;

CGPoint centreOf(CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }

bool finitePoint(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The photo's title, read from its record inside a transaction of its library.
Ref<NSString> titleOf(KRPhotoInfo *photo) {
    KRLibraryStore *store = photo->database();
    if (store) store->beginTransaction();
    Ref<NSString> title = photo->caption(true);
    if (store) store->endTransaction();
    return title;
}
}  // namespace

KREditPhotoLayer::KREditPhotoLayer() {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    mImageLayer = KRGLContainerLayer::layerWithAnimationDelegate(this);
    mImageLayer->setName("image layer"_ns);
    mImageLayer->setImageProvider(this);
    mScrollLayer = CAScrollLayer::layer();
    mScrollLayer->setName("image scroll layer"_ns);
    mScrollLayer->setDelegate(this);
    mScrollLayer->addSublayer(mImageLayer);
    addSublayer(mScrollLayer);
    mScrollLayer->addObserver(mImageLayer.get(), "bounds"_ns, NSKeyValueObservingOptionNew, nullptr);

    mAnnotationLayer = CALayer::layer();
    mAnnotationLayer->setName("annotation layer"_ns);
    mAnnotationLayer->setZPosition(3.0);
    mAnnotationLayer->setDelegate(this);
    mAnnotationLayer->setOpacity(debugOverlaysOn() ? 1.0f : 0.0f);
    addSublayer(mAnnotationLayer);

    mCropScrollLayer = CAScrollLayer::layer();
    mCropScrollLayer->setName("crop scroll layer"_ns);
    mCropScrollLayer->setDelegate(this);
    mCropLayer = KRCropUILayer::layerWithAnimationDelegate(this);
    mCropLayer->setName("crop layer"_ns);
    mCropLayer->setZPosition(2.0);
    mCropLayer->setOpacity(0);
    mCropScrollLayer->addSublayer(mCropLayer);
    addSublayer(mCropScrollLayer);
    mImageLayer->setSublayerAnchorPoint(CGPointMake(0.5, 0.5));
    CATransaction::commit();
    setDelegate(this);
    setName("Edit Photo Layer"_ns);
}

KREditPhotoLayer::~KREditPhotoLayer() {
    if (mScrollLayer && mImageLayer) mScrollLayer->removeObserver(mImageLayer.get(), "bounds"_ns);
    if (mImageLayer) mImageLayer->setImageProvider(nullptr);
    // The sublayers may outlive this layer (presentation copies, the tree): they must not call back.
    for (CALayer *l : {static_cast<CALayer *>(mScrollLayer.get()), mAnnotationLayer.get(),
                       static_cast<CALayer *>(mCropScrollLayer.get())})
        if (l) l->setDelegate(nullptr);
    setDelegate(nullptr);
}

void KREditPhotoLayer::setEdit(Edit *edit) {
    mEdit = edit;
    KRPhotoInfo *photo = edit ? edit->currentInfo() : nullptr;
    setName(photo ? NSString::stringWithFormat("Edit Photo Layer for %@"_ns, titleOf(photo).get())
                  : Ref<NSString>("Edit Photo Layer"_ns));
}

void KREditPhotoLayer::setNeedsDisplay() {
    mImageLayer->setNeedsDisplay();
    mAnnotationLayer->setNeedsDisplay();
}

CGColorSpaceRef KREditPhotoLayer::genericRGBSpace() { return KRBaseLayer::genericRGBSpace(); }

CGColorRef KREditPhotoLayer::blue() {
    static CGColorRef colour = KRBaseLayer::genericRGBColour(0, 0, 1, 1);
    return colour;
}

CGColorRef KREditPhotoLayer::green() {
    static CGColorRef colour = KRBaseLayer::genericRGBColour(0, 1, 0, 1);
    return colour;
}

// -- Zoom and scroll

float KREditPhotoLayer::dimensionForZoom(float zoom, float imageDimension, float boundsDimension) {
    return float(EditPhotoGeometry::dimensionForZoom(zoom, imageDimension, boundsDimension));
}

void KREditPhotoLayer::zoomTo(CGPoint point, float zoom, bool centre) {
    if (zoom == mZoom || !std::isfinite(zoom)) return;
    mUserClosedNavigator = false;
    CGSize full = fullSizeImageSize();
    if (EditPhotoGeometry::usable(full) && EditPhotoGeometry::usable(bounds().size) && finitePoint(point)) {
        bool navigator = mShouldShowNavigator;
        mScrollOffset = EditPhotoGeometry::zoomAbout(bounds().size, full, mEditCropMode, mZoom, zoom, mScrollOffset,
                                                     point, centre, mScrollLayer->frame(), &navigator);
        mShouldShowNavigator = navigator;
    }
    mZoom = zoom;
    updateZoomSlider();
    if (mInRedeyeMode || mInBlemishMode) markToolCursor();
}

void KREditPhotoLayer::zoomToCenterWithFactor(float factor) {
    if (!std::isfinite(factor)) return;
    float zoom = factor < 0.000001f ? 0.0f : std::min(1.0f, factor);
    if (mEditCropMode) {
        CGRect frame = mImageLayer->frame();
        CGPoint origin = mScrollLayer->bounds().origin;
        CGPoint point = CGPointMake(frame.size.width * CGRectGetMidX(mCropRect) - origin.x,
                                    frame.size.height * CGRectGetMidY(mCropRect) - origin.y);
        return zoomTo(point, zoom, true);
    }
    CGRect active = activeFrame();
    zoomTo(CGPointMake(active.size.width / 2, active.size.height / 2), zoom, false);
}

void KREditPhotoLayer::panByPixels(CGPoint delta) {
    mScrollOffset = EditPhotoGeometry::panByPixels(mScrollOffset, delta, mImageLayer->bounds().size,
                                                   mScrollLayer->bounds().size);
}

void KREditPhotoLayer::panByFactor(CGPoint delta) {
    mScrollOffset = EditPhotoGeometry::panByFactor(mScrollOffset, delta);
}

CGRect KREditPhotoLayer::scrollRect() const {
    CGSize image = mImageLayer->bounds().size, visible = mScrollLayer->bounds().size;
    return CGRectMake((image.width - visible.width) * mScrollOffset.x, (image.height - visible.height) * mScrollOffset.y,
                      visible.width, visible.height);
}

void KREditPhotoLayer::scrollToScrollOffset(CGPoint offset) {
    mScrollOffset = EditPhotoGeometry::panByFactor(CGPointMake(0, 0), offset);
    quickResetBounds();
    CATransaction::flush();
    setNeedsDisplay();
}

void KREditPhotoLayer::quickResetBounds() {
    CGRect b = bounds();
    if (CGRectEqualToRect(b, CGRectZero)) return;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    setBounds(b);
    CATransaction::commit();
}

void KREditPhotoLayer::updateZoomSlider() {
    if (auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr)) mgr->updateSizer(mZoom);
}

bool KREditPhotoLayer::hasSmallImage() const {
    CGSize full = fullSizeImageSize(), b = bounds().size;
    if (!EditPhotoGeometry::usable(full) || !EditPhotoGeometry::usable(b)) return true;
    return full.width / full.height > b.width / b.height ? b.width >= full.width : b.height >= full.height;
}

// -- Geometry

void KREditPhotoLayer::setBounds(CGRect b) {
    KRBaseLayer::setBounds(b);
    if (!mImageLayer) return;  // presentation copies
    CGSize full = fullSizeImageSize();
    EditPhotoLayout l = EditPhotoGeometry::layout(b.size, full, mZoom, mScrollOffset, mEditCropMode);
    if (!l.valid) return;
    EditPhotoArea a = EditPhotoGeometry::availableArea(b.size, full, mEditCropMode);
    mImageLayer->setContainerLayerSize(CGSizeMake(a.width, a.height));
    mShouldShowNavigator = l.showNavigator;
    mLastZoomScale = float(l.zoomScale);
    applyLayout(l);
    mAnnotationLayer->setFrame(l.visibleFrame);
    if (isCurrentLayer()) mEdit->updateNavigator();
}

void KREditPhotoLayer::applyLayout(const EditPhotoLayout &l) {
    mImageLayer->setFrame(l.imageFrame);
    mEditToImageLayerScale = float(l.editToImageLayerScale);
    mScrollLayer->setPosition(centreOf(l.visibleFrame));
    mScrollLayer->setBounds(l.scrollBounds);
    placeCropLayers(l);
}

void KREditPhotoLayer::placeCropLayers(const EditPhotoLayout &l) {
    mCropScrollLayer->setPosition(centreOf(l.cropArea));
    mCropScrollLayer->setBounds(CGRect{l.cropBoundsOrigin, l.cropArea.size});
    mCropLayer->setFrame(l.imageFrame);
    CGSize s = l.imageFrame.size;
    mCropLayer->setCropRect(CGRectMake(mCropRect.origin.x * s.width, mCropRect.origin.y * s.height,
                                       mCropRect.size.width * s.width, mCropRect.size.height * s.height));
}

CGRect KREditPhotoLayer::activeFrame() const {
    CGRect f = frame();
    CGSize v = mScrollLayer->bounds().size;
    return CGRectIntegral(CGRectMake(CGRectGetMidX(f) - v.width / 2, CGRectGetMidY(f) - v.height / 2, v.width, v.height));
}

CGRect KREditPhotoLayer::selectionFrame() const {
    CGFloat grow = mEditCropMode ? kCropSelectionGrowth : kSelectionGrowth;
    return CGRectInset(activeFrame(), -grow, -grow);
}

NSPoint KREditPhotoLayer::editPointFromLayerPoint(NSPoint point) const {
    CGPoint p = mImageLayer->convertPoint(point, this);
    CGSize full = fullSizeImageSize(), shown = mImageLayer->bounds().size;
    if (!EditPhotoGeometry::usable(shown) || !finitePoint(p)) return NSMakePoint(0, 0);
    return NSMakePoint(std::roundf(float(p.x * full.width / shown.width)),
                       std::roundf(float(p.y * full.height / shown.height)));
}

// Declared for the inverse conversion, which nothing needs: it answers the
// zero point.
NSPoint KREditPhotoLayer::layerPointFromEditPoint(NSPoint) const {
    NSLog("layerPointFromEditPoint not implemented yet"_ns);
    return NSMakePoint(0, 0);
}

// -- Crop display

void KREditPhotoLayer::setCropRect(CGRect rect) {
    mCropRect = EditPhotoGeometry::unitCrop(rect);
    CGSize s = mImageLayer->frame().size;
    mCropLayer->setCropRect(CGRectMake(mCropRect.origin.x * s.width, mCropRect.origin.y * s.height,
                                       mCropRect.size.width * s.width, mCropRect.size.height * s.height));
    mImageLayer->setSublayerAnchorPoint(CGPointMake(CGRectGetMidX(mCropRect), CGRectGetMidY(mCropRect)));
}

void KREditPhotoLayer::showCropUILayer(bool flag) { mCropLayer->setOpacity(flag ? 1.0f : 0.0f); }

int KREditPhotoLayer::cropActionForPoint(CGPoint point, CALayer *fromLayer) {
    return mEditCropMode ? mCropLayer->cropActionForPoint(point, fromLayer) : KRCropActionNone;
}

void KREditPhotoLayer::animateCrop(CGRect crop, bool toCropEditMode) {
    mZoom = 0;
    updateZoomSlider();
    CGSize full = fullSizeImageSize(), b = bounds().size;
    if (!toCropEditMode) mLastZoomScale = 1;
    EditPhotoLayout l = EditPhotoGeometry::cropTransition(b, full, crop, toCropEditMode, mEditCropMode, mLastZoomScale,
                                                          mScrollOffset);
    if (!l.valid) return;
    EditPhotoArea a = EditPhotoGeometry::availableArea(b, full, mEditCropMode);
    mImageLayer->setContainerLayerSize(CGSizeMake(a.width, a.height));
    mLastZoomScale = 1;
    applyLayout(l);
}

void KREditPhotoLayer::rotateImage(int degrees) {
    if (degrees != 90 && degrees != -90) degrees = 0;
    CGRect b = bounds();
    CGSize full = fullSizeImageSize();
    CGRect f = mImageLayer->frame();
    if (!EditPhotoGeometry::usable(full) || !EditPhotoGeometry::usable(b.size) || !EditPhotoGeometry::usable(f.size))
        return;
    if (degrees != 0) std::swap(full.width, full.height);
    CGFloat aspect = full.width / full.height, nw, nh;
    if (aspect > b.size.width / b.size.height)
        nw = EditPhotoGeometry::dimensionForZoom(mZoom, full.width, b.size.width), nh = nw / aspect;
    else
        nh = EditPhotoGeometry::dimensionForZoom(mZoom, full.height, b.size.height), nw = aspect * nh;
    CGFloat s = degrees != 0 ? nw / f.size.height : 1;
    CGRect v = mScrollLayer->frame();
    CGPoint p = CGPointMake(
        f.size.width > v.size.width ? f.size.width / 2 - (f.size.width - v.size.width) * mScrollOffset.x + v.origin.x
                                    : b.size.width / 2,
        f.size.height > v.size.height ? f.size.height / 2 - (f.size.height - v.size.height) * mScrollOffset.y + v.origin.y
                                      : b.size.height / 2);
    mScrollOffset = EditPhotoGeometry::turnedOffset(mScrollOffset, degrees);
    CGPoint q = CGPointMake(nw > b.size.width ? nw / 2 - (nw - b.size.width) * mScrollOffset.x : b.size.width / 2,
                            nh > b.size.height ? nh / 2 - (nh - b.size.height) * mScrollOffset.y : b.size.height / 2);
    CGPoint c = EditPhotoGeometry::turnCentre(p, q, degrees / 90, s);
    CGAffineTransform turn = CGAffineTransformScale(CGAffineTransformMakeRotation(degrees * 3.14159 / 180), s, s);
    mImageLayer->setTransform(CATransform3DMakeAffineTransform(turn));
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    mScrollLayer->setBounds(CGRectMake(0, 0, b.size.width, b.size.height));
    mScrollLayer->setPosition(CGPointMake(b.size.width / 2, b.size.height / 2));
    mImageLayer->setAnchorPoint(
        CGPointMake((c.x - p.x) / f.size.width + 0.5, (c.y - p.y) / f.size.height + 0.5));
    mImageLayer->setPosition(c);
    CATransaction::commit();
}

// -- Image provider

CGSize KREditPhotoLayer::fullSizeImageSize() const {
    return mEdit ? mEdit->editSizeForFull(true, true, true, !(mEditCropMode || mAnimatingCrop)) : CGSizeZero;
}

CGSize KREditPhotoLayer::imageProviderImageSize() {
    return mEdit ? mEdit->editSizeForFull(false, true, true, !(mEditCropMode || mAnimatingCrop)) : CGSizeZero;
}

CGSize KREditPhotoLayer::imageProviderFullSizeImageSize() { return fullSizeImageSize(); }

Ref<CIImage> KREditPhotoLayer::imageProviderImage() { return mEdit ? mEdit->filterResult() : nullptr; }

Ref<CIImage> KREditPhotoLayer::imageProviderFullSizeImage() { return mEdit ? mEdit->fullFilteredImage() : nullptr; }

bool KREditPhotoLayer::imageProviderHasImage() { return mEdit && mEdit->hasImageForFull(false); }

bool KREditPhotoLayer::imageProviderHasFullSizeImage() const { return mZoom > 0 && mEdit && mEdit->hasImageForFull(true); }

bool KREditPhotoLayer::imageProviderHasFullSizeImage() {
    return static_cast<const KREditPhotoLayer *>(this)->imageProviderHasFullSizeImage();
}

Ref<NSString> KREditPhotoLayer::imageProviderImageName() {
    KRPhotoInfo *photo = mEdit ? mEdit->currentInfo() : nullptr;
    return photo ? titleOf(photo) : Ref<NSString>("*"_ns);
}

void KREditPhotoLayer::imageProviderDrawAlternateImageInRect(CGRect rect, CIContext *context) {
    auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr);
    KRPhotoInfo *photo = mEdit ? mEdit->currentInfo() : nullptr;
    if (mgr && photo) mgr->onscreenImageMgr()->drawBestPossibleForPhotoInfo(photo, rect, Ref<CIContext>(context));
}

void KREditPhotoLayer::imageProviderReleaseAlternateImage() {
    auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr);
    KRPhotoInfo *photo = mEdit ? mEdit->currentInfo() : nullptr;
    if (mgr && photo) mgr->onscreenImageMgr()->releaseLoadingThumbForInfo(photo);
}

bool KREditPhotoLayer::isCurrentLayer() const {
    auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr);
    return mgr && mgr->currentEditLayer() == static_cast<const KREditPhotoLayerHost *>(this);
}
