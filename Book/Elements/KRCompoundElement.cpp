#include "Book/Elements/KRCompoundElement.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Graphics/KRPixelBuffer.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRCompoundElement, KRPageElement)

using namespace kr::elements;

namespace {

constexpr int kSourceOver = 2, kSourceIn = 3, kSourceAtop = 5;

struct Layer {
    const char *key, *context;
    Ref<KRPageElement> KRCompoundElement::*field;
};

struct Inset {
    const char *key;
    float KRCompoundElement::*field;
};

struct Flag {
    const char *key;
    bool KRCompoundElement::*field;
    bool stored;  // the value written (its opposite is the default)
};

}  // namespace

// Keys and fields, in the order they are read and written.
struct KRCompoundElementCoding {
    using C = KRCompoundElement;
    static const std::vector<Layer> &layers() {
        static const std::vector<Layer> l = {{"BackingMask", "Backing Mask -- %@", &C::mBackingMask},
                                             {"PrimaryElement", "Primary Element -- %@", &C::mPrimaryElement},
                                             {"OverlayMask", "Overlay Mask -- %@", &C::mOverlayMask}};
        return l;
    }
    static const std::vector<Inset> &insets() {
        static const std::vector<Inset> i = {
            {"LeftInsetFactor", &C::mLeftInset},  {"RightInsetFactor", &C::mRightInset},
            {"TopInsetFactor", &C::mTopInset},    {"BottomInsetFactor", &C::mBottomInset},
            {"LeftInset", &C::mAbsoluteLeftInset}, {"RightInset", &C::mAbsoluteRightInset},
            {"TopInset", &C::mAbsoluteTopInset},   {"BottomInset", &C::mAbsoluteBottomInset},
            {"UniformInset", &C::mUniformInset}};
        return i;
    }
    static const std::vector<Flag> &flags() {
        static const std::vector<Flag> f = {{"InsetSelection", &C::mInsetSelection, false},
                                            {"BackingMaskInOverlay", &C::mApplyBackingMaskToOverlay, true},
                                            {"BackingMaskIsRegionMask", &C::mBackingMaskIsRegionMask, true}};
        return f;
    }
};

KRCompoundElement::~KRCompoundElement() { releaseComposites(true); }

void KRCompoundElement::adopt(const Ref<KRPageElement> &layer) {
    if (!layer) return;
    layer->setEnclosingElement(this);
}

std::vector<KRPageElement *> KRCompoundElement::layers() const {
    std::vector<KRPageElement *> all;
    for (KRPageElement *l : {mBackingMask.get(), mPrimaryElement.get(), mOverlayMask.get()})
        if (l) all.push_back(l);
    return all;
}

Ref<KRCompoundElement> KRCompoundElement::compoundWithElement(const KRPageElement *photo, const KRPageElement *overlay,
                                                              const KRPageElement *backing) {
    auto c = makeRef<KRCompoundElement>();
    c->mPrimaryElement = photo ? photo->copyElement() : nullptr;
    c->mOverlayMask = overlay ? overlay->copyElement() : nullptr;
    c->mBackingMask = backing ? backing->copyElement() : nullptr;
    for (KRPageElement *l : c->layers()) l->setEnclosingElement(c.get());
    if (photo && c->mPrimaryElement) {
        c->KRPageElement::setLocation(photo->location());
        c->KRPageElement::setSize(photo->size());
        c->KRPageElement::setRotation(photo->rotation());
        c->setSelected(photo->isSelected());
        c->setLocked(photo->isLocked());
        c->KRPageElement::setAlpha(photo->alpha());
    }
    c->updatePath();
    c->_syncLayers();
    return c;
}

// ---- Coding ------------------------------------------------------------------------------

void KRCompoundElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
    Ref<NSString> design = page ? page->pageDesign() : ""_ns;
    for (const Layer &l : KRCompoundElementCoding::layers()) {
        auto context = NSString::stringWithFormat(NSString::stringWithUTF8String(l.context), design ? design : ""_ns);
        this->*l.field = loadElementFromDict(tableValue(d, l.key), page, theme, context);
        adopt(this->*l.field);
    }
    for (const Inset &i : KRCompoundElementCoding::insets()) this->*i.field = floatValue(d, i.key).value_or(0);
    for (const Flag &f : KRCompoundElementCoding::flags())
        this->*f.field = boolValue(d, f.key).value_or(!f.stored);
    _syncLayers();
}

void KRCompoundElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    for (const Layer &l : KRCompoundElementCoding::layers()) {
        if (!(this->*l.field)) continue;
        auto layer = NSMutableDictionary::dictionary();
        (this->*l.field)->encodeWithDictionary(layer);
        d->setObject(layer, NSString::stringWithUTF8String(l.key));
    }
    for (const Inset &i : KRCompoundElementCoding::insets())
        if (this->*i.field != 0) setFloat(d, i.key, this->*i.field);
    for (const Flag &f : KRCompoundElementCoding::flags())
        if (this->*f.field == f.stored) setBool(d, f.key, f.stored);
    KRPageElement::encodeWithDictionary(d);
}

void KRCompoundElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto c = dynamic_cast<const KRCompoundElement *>(&other);
    if (!c) return;
    for (const Layer &l : KRCompoundElementCoding::layers()) {
        this->*l.field = (c->*l.field) ? (c->*l.field)->copyElement() : nullptr;
        adopt(this->*l.field);
    }
    for (const Inset &i : KRCompoundElementCoding::insets()) this->*i.field = c->*i.field;
    for (const Flag &f : KRCompoundElementCoding::flags()) this->*f.field = c->*f.field;
}

id KRCompoundElement::copyWithZone(void *) const {
    auto copy = makeRef<KRCompoundElement>();
    copy->initWithElement(*this);
    return copy;
}

// ---- Insets and layers -------------------------------------------------------------------

void KRCompoundElement::insetRight(CGFloat right, CGFloat left, CGFloat top, CGFloat bottom) {
    mRightInset = float(right), mLeftInset = float(left), mTopInset = float(top), mBottomInset = float(bottom);
}

NSRect KRCompoundElement::insetRect(CGFloat s) const {
    const NSRect d = drawingRect(s);
    const CGFloat x = d.origin.x, y = d.origin.y, w = d.size.width, h = d.size.height;
    if (mAbsoluteLeftInset != 0 || mAbsoluteRightInset != 0 || mAbsoluteTopInset != 0 || mAbsoluteBottomInset != 0) {
        const CGFloat L = s * mAbsoluteLeftInset, R = s * mAbsoluteRightInset, T = s * mAbsoluteTopInset,
                      B = s * mAbsoluteBottomInset;
        return NSMakeRect(x + L, y + B, w - L - R, h - B - T);
    }
    if (mUniformInset != 0) {
        const CGFloat m = mUniformInset * std::max(w, h);
        return NSMakeRect(x + m, y + m, w - 2 * m, h - 2 * m);
    }
    const CGFloat l = mLeftInset / 100 * w, r = mRightInset / 100 * w, t = mTopInset / 100 * h,
                  b = mBottomInset / 100 * h;
    return NSMakeRect(x + l, y + b, w - l - r, h - b - t);
}

void KRCompoundElement::_syncLayers() {
    for (KRPageElement *l : {mPrimaryElement.get(), mOverlayMask.get(), mBackingMask.get()}) {
        if (!l) continue;
        l->KRPageElement::setSize(mSize);
        l->KRPageElement::setLocation(mLocation);
        l->KRPageElement::setRotation(mRotation);
    }
}

void KRCompoundElement::releaseComposites(bool thumbnailToo) {
    CGImageRelease(mCompositedImage);
    mCompositedImage = nullptr;
    if (!thumbnailToo) return;
    CGImageRelease(mCompositedThumb);
    mCompositedThumb = nullptr;
}

// ---- Forwarded ---------------------------------------------------------------------------

id KRCompoundElement::photoInfo() const { return mPrimaryElement ? mPrimaryElement->photoInfo() : nullptr; }
void KRCompoundElement::fillPasteboard(NSPasteboard *pasteboard) const {
    if (mPrimaryElement) mPrimaryElement->fillPasteboard(pasteboard);
}
bool KRCompoundElement::hasEmptyHole() const { return mPrimaryElement && mPrimaryElement->hasEmptyHole(); }
bool KRCompoundElement::canCreateHole() const { return mPrimaryElement && mPrimaryElement->canCreateHole(); }
KRPageElement *KRCompoundElement::holeElement() { return mPrimaryElement ? mPrimaryElement->holeElement() : nullptr; }
bool KRCompoundElement::fitToSize() const { return mPrimaryElement && mPrimaryElement->fitToSize(); }
bool KRCompoundElement::flipOrientation() const { return mPrimaryElement && mPrimaryElement->flipOrientation(); }
void KRCompoundElement::setFlipOrientation(bool flag) {
    if (mPrimaryElement) mPrimaryElement->setFlipOrientation(flag);
}
CGFloat KRCompoundElement::zoom() const { return mPrimaryElement ? mPrimaryElement->zoom() : 0; }
NSPoint KRCompoundElement::pan() const { return mPrimaryElement ? mPrimaryElement->pan() : NSPoint{0, 0}; }
NSPoint KRCompoundElement::maxPan() const { return mPrimaryElement ? mPrimaryElement->maxPan() : NSPoint{0, 0}; }
bool KRCompoundElement::shouldZoom() const { return mPrimaryElement && mPrimaryElement->shouldZoom(); }
bool KRCompoundElement::panX(CGFloat dx, CGFloat dy) { return mPrimaryElement && mPrimaryElement->panX(dx, dy); }
NSPoint KRCompoundElement::center() const { return mPrimaryElement ? mPrimaryElement->center() : NSPoint{0, 0}; }
void KRCompoundElement::setCenter(NSPoint c) {
    if (mPrimaryElement) mPrimaryElement->setCenter(c);
}

// ---- Own behaviour -----------------------------------------------------------------------

void KRCompoundElement::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    for (KRPageElement *l : layers()) l->setParent(page);
}

void KRCompoundElement::setLocation(NSPoint p) {
    KRPageElement::setLocation(p);
    _syncLayers();
}

void KRCompoundElement::setRotation(CGFloat degrees) {
    KRPageElement::setRotation(degrees);
    _syncLayers();
}

void KRCompoundElement::setSize(NSSize s) {
    KRPageElement::setSize(s);
    _syncLayers();
    clearElementCache(true);
}

// The layers read their alpha from the compound (their enclosing element),
// so the photo has the compound's alpha without a copy of its own.
void KRCompoundElement::setAlpha(CGFloat a) {
    KRPageElement::setAlpha(a);
    releaseComposites(false);
}

void KRCompoundElement::setZoom(CGFloat z) {
    if (mPrimaryElement) mPrimaryElement->setZoom(z);
    releaseComposites(false);
    if (!(mParent && mParent->isChanging())) clearElementCache(true);
}

void KRCompoundElement::setFitToSize(bool flag) {
    if (mPrimaryElement) mPrimaryElement->setFitToSize(flag);
    releaseComposites(false);
    if (!(mParent && mParent->isChanging())) clearElementCache(true);
}

void KRCompoundElement::setPan(NSPoint p) {
    if (mPrimaryElement) mPrimaryElement->setPan(p);
    clearElementCache(false);
}

bool KRCompoundElement::shouldPanX(CGFloat dx) const {
    return panZoomModeIsEnabled() && mPrimaryElement && mPrimaryElement->shouldPanX(dx);
}

bool KRCompoundElement::shouldPanY(CGFloat dy) const {
    return panZoomModeIsEnabled() && mPrimaryElement && mPrimaryElement->shouldPanY(dy);
}

bool KRCompoundElement::panZoomModeIsEnabled() const {
    if (mPrimaryElement && mPrimaryElement->isMapElement()) return true;
    return KRPageElement::panZoomModeIsEnabled();
}

void KRCompoundElement::setPanZoomModeEnabled(bool flag) {
    if (mPrimaryElement) mPrimaryElement->preparePanZoom();
    KRPageElement::setPanZoomModeEnabled(flag);
}

void KRCompoundElement::createHole() {
    if (mPrimaryElement && mPrimaryElement->canCreateHole()) mPrimaryElement->createHole();
    clearElementCache(true);
}

void KRCompoundElement::fillHole(const id &photo) {
    if (!photo) return;
    if (mPrimaryElement && mPrimaryElement->hasEmptyHole()) {
        const bool portrait = mParent && mParent->photoIsPortrait(photo);
        Ref<NSString> kind = orientation();
        const bool variableLandscape = kind && kind->isEqualToString("VariableLandscape"_ns);
        const bool variablePortrait = kind && kind->isEqualToString("VariablePortrait"_ns);
        if (!didApplyVariant()) {
            if ((variableLandscape && portrait) || (variablePortrait && !portrait)) applyVariant();
        } else if (!portrait && variablePortrait) {
            applyVariant();
        }
        mPrimaryElement->fillHole(photo);
    }
    clearElementCache(false);
    KRPageElement::setDidApplyVariant(false);
}

void KRCompoundElement::applyVariant() {
    for (KRPageElement *l : layers()) l->applyVariant();
    KRPageElement::applyVariant();
    _syncLayers();
    clearElementCache(true);
    setDidApplyVariant(true);
}

void KRCompoundElement::setDidApplyVariant(bool flag) {
    KRPageElement::setDidApplyVariant(flag);
    for (KRPageElement *l : layers()) l->setDidApplyVariant(flag);
}

bool KRCompoundElement::applyVariantForBackground(const Ref<NSString> &background) {
    bool changed = false;
    for (KRPageElement *l : layers()) changed = l->applyVariantForBackground(background) || changed;
    changed = KRPageElement::applyVariantForBackground(background) || changed;
    clearElementCache(true);
    return changed;
}

void KRCompoundElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    KRPageElement::adjustToHorizontalScale(h, v);
    const float k = float(std::max(h, v));
    for (float *inset : {&mAbsoluteLeftInset, &mAbsoluteRightInset, &mAbsoluteTopInset, &mAbsoluteBottomInset,
                         &mUniformInset})
        *inset *= k;
    for (KRPageElement *l : layers()) l->adjustToHorizontalScale(h, v);
    _syncLayers();
}

void KRCompoundElement::adjustVariantToHorizontalScale(CGFloat h, CGFloat v) {
    for (KRPageElement *l : layers()) l->adjustVariantToHorizontalScale(h, v);
    KRPageElement::adjustVariantToHorizontalScale(h, v);
}

KRPageElement *KRCompoundElement::containedElementAtPoint(NSPoint p, bool deep) {
    if (mPrimaryElement && mPrimaryElement->isMapElement()) mPrimaryElement->containedElementAtPoint(p, deep);
    return KRPageElement::containedElementAtPoint(p, deep);
}

bool KRCompoundElement::drawsHighlightBorder() const {
    if (mParent && mParent->dropTargetElement() == this) return true;
    auto *self = const_cast<KRCompoundElement *>(this);
    KRPageElement *source = self->sourceElement();
    KRPageElementPage *sourcePage = source ? source->parent() : nullptr;
    return sourcePage && sourcePage->dropTargetElement() == this;
}

void KRCompoundElement::clearElementCache(bool deep) {
    if (deep)
        for (KRPageElement *l : layers()) l->clearElementCache(true);
    releaseComposites(true);
}

void KRCompoundElement::unloadCachedObjects() {
    for (KRPageElement *l : layers()) l->unloadCachedObjects();
    releaseComposites(true);
}

void KRCompoundElement::addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const {
    for (KRPageElement *l : layers()) l->addReferencedAssetsToSet(assets);
}

bool KRCompoundElement::validate(const id &report) {
    bool valid = true;
    for (KRPageElement *l : layers()) valid = l->validate(report) && valid;
    return valid;
}

// ---- Compositing and drawing -------------------------------------------------------------

CGImageRef KRCompoundElement::_compositeImageWithAlpha(CGFloat a, CGFloat s, int r) {
    const NSRect atScale = drawingRect(s), atOne = drawingRect(1);
    const CGFloat e = atOne.size.width != 0 ? atScale.size.width / atOne.size.width : s;
    CGContextRef bitmap = KRCreateCheckedBitmapContext(std::trunc(atScale.size.width), std::trunc(atScale.size.height));
    if (!bitmap) return nullptr;
    const CGFloat W = CGFloat(CGBitmapContextGetWidth(bitmap)), H = CGFloat(CGBitmapContextGetHeight(bitmap));
    CGContextClearRect(bitmap, CGRectMake(0, 0, W, H));
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationHigh);
    if (mBackingMask) mBackingMask->fillElementContext(bitmap, a, e, r);
    if (mPrimaryElement) {
        CGContextSaveGState(bitmap);
        NSRect inset = insetRect(e);
        const NSRect frame = drawingRect(e);
        inset.origin.x -= frame.origin.x;
        inset.origin.y -= frame.origin.y;
        CGContextClipToRect(bitmap, inset);
        CGContextTranslateCTM(bitmap, inset.origin.x, inset.origin.y);
        const int before = CGContextGetCompositeOperation(bitmap);
        CGContextSetCompositeOperation(bitmap, !mBackingMask ? kSourceOver
                                               : mBackingMaskIsRegionMask ? kSourceIn
                                                                          : kSourceAtop);
        mPrimaryElement->fillElementContext(bitmap, a, e, r);
        CGContextSetCompositeOperation(bitmap, before);
        CGContextRestoreGState(bitmap);
    }
    if (mOverlayMask) {
        const int before = CGContextGetCompositeOperation(bitmap);
        CGContextSetCompositeOperation(bitmap, mApplyBackingMaskToOverlay ? kSourceAtop : kSourceOver);
        mOverlayMask->fillElementContext(bitmap, a, e, r);
        CGContextSetCompositeOperation(bitmap, before);
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

void KRCompoundElement::_updateCompositedImage(CGFloat a, CGFloat s, int r) {
    releaseComposites(false);
    mCompositedImageScale = float(s);
    mCompositedImage = _compositeImageWithAlpha(a, s, r);
}

void KRCompoundElement::_updateCompositedThumb(CGFloat a, CGFloat s) {
    CGImageRelease(mCompositedThumb);
    mCompositedThumb = _compositeImageWithAlpha(a, s, 0);
}

void KRCompoundElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat a, CGFloat s,
                                        bool drawSelection, int r) {
    const CGFloat savedAlpha = alpha();
    if (a != 1) KRPageElement::setAlpha(a);
    const bool displayChanging = mParent && mParent->displayIsChanging();
    CGImageRef picture = nullptr;
    if (r == 0) {
        if (!displayChanging && !mCompositedThumb) _updateCompositedThumb(a, s);
        picture = mCompositedThumb;
    } else {
        const bool primaryIsMap = mPrimaryElement && mPrimaryElement->isMapElement();
        bool rebuild;
        if (!displayChanging && !primaryIsMap && (!mCompositedImage || mCompositedImageScale != float(s)))
            rebuild = true;
        else
            rebuild = primaryIsMap || (mPrimaryElement && mPrimaryElement->isImageElement() &&
                                       !mPrimaryElement->drewCorrectResolution());
        if (rebuild) _updateCompositedImage(a, s, r);
        picture = mCompositedImage;
    }
    const NSRect d = drawingRect(s);
    if (picture) CGContextDrawImage(c, CGRectMake(p.x, p.y, d.size.width, d.size.height), picture);
    if (mParent && mParent->dropTargetElement() == this) {
        NSRect inset = insetRect(s);
        CGRect ring = CGRectMake(p.x + (inset.origin.x - d.origin.x) + 2, p.y + (inset.origin.y - d.origin.y) + 2,
                                 inset.size.width - 4, inset.size.height - 4);
        CGContextSaveGState(c);
        CGContextSetRGBStrokeColor(c, 1.0, 0.8, 0.0, 1);
        CGContextSetLineWidth(c, 3);
        if (isOval())
            CGContextStrokeEllipseInRect(c, ring);
        else
            CGContextStrokeRect(c, ring);
        CGContextRestoreGState(c);
    }
    KRPageElement::setAlpha(savedAlpha);
    KRPageElement::fillPageContext(c, view, p, a, s, drawSelection, r);
}
