#include "Book/Elements/KRSegmentedArtElement.h"

#include "Book/Elements/KRElementValues.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRPixelBuffer.h"

#include <cmath>

KR_DEFINE_CLASS(KRSegmentedPart, NSObject)
KR_DEFINE_CLASS(KRSegmentedEdge, KRSegmentedPart)
KR_DEFINE_CLASS(KRSegmentedArtElement, KRPageElement)

using namespace kr::elements;

namespace {

// Dictionary keys of the eight parts, by type.
constexpr const char *kPartKeys[8] = {"UpperLeftCorner", "UpperRightCorner", "LowerLeftCorner", "LowerRightCorner",
                                      "LeftEdge",        "RightEdge",        "TopEdge",         "BottomEdge"};
// The corners bounding each edge (types 4-7): at the start and at the end of its side.
constexpr int kEdgeCorners[4][2] = {{KRSegmentedPart::kLowerLeft, KRSegmentedPart::kUpperLeft},
                                    {KRSegmentedPart::kLowerRight, KRSegmentedPart::kUpperRight},
                                    {KRSegmentedPart::kUpperLeft, KRSegmentedPart::kUpperRight},
                                    {KRSegmentedPart::kLowerLeft, KRSegmentedPart::kLowerRight}};

bool isEdgeType(int32_t t) { return t >= KRSegmentedPart::kLeftEdge && t <= KRSegmentedPart::kBottomEdge; }

void setNumber(const Ref<NSMutableDictionary> &d, const char *key, CGFloat v) {
    d->setObject(NSNumber::numberWithDouble(v), NSString::stringWithUTF8String(key));
}

// Turns and mirrors the context about a point for one image.
void orient(CGContextRef c, const KRSegmentedPart &part, NSPoint about) {
    if (part.rotation() == 0 && !part.mirrorHorizontal() && !part.mirrorVertical()) return;
    CGContextTranslateCTM(c, about.x, about.y);
    if (part.rotation() != 0) CGContextRotateCTM(c, part.rotation() * CGFloat(M_PI) / 180);
    CGContextScaleCTM(c, part.mirrorHorizontal() ? -1 : 1, part.mirrorVertical() ? -1 : 1);
    CGContextTranslateCTM(c, -about.x, -about.y);
}

void drawOriented(CGContextRef c, const KRSegmentedPart &part, CGImageRef image, CGRect rect, NSPoint about) {
    CGContextSaveGState(c);
    orient(c, part, about);
    CGContextDrawImage(c, rect, image);
    CGContextRestoreGState(c);
}

}  // namespace

// ---- Parts -------------------------------------------------------------------------------

KRSegmentedPart::~KRSegmentedPart() { CGImageRelease(mImage); }

void KRSegmentedPart::setImage(CGImageRef image) {
    if (image) CGImageRetain(image);
    CGImageRelease(mImage);
    mImage = image;
}

void KRSegmentedPart::initWithPart(const KRSegmentedPart &o) {
    mType = o.mType, mScaledSize = o.mScaledSize, mImageName = o.mImageName;
    mWidth = o.mWidth, mHeight = o.mHeight;
    mMirrorHorizontal = o.mMirrorHorizontal, mMirrorVertical = o.mMirrorVertical, mRotation = o.mRotation;
}

id KRSegmentedPart::copyWithZone(void *) const {
    auto copy = makeRef<KRSegmentedPart>();
    copy->initWithPart(*this);
    return copy;
}

void KRSegmentedPart::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (!mImageName) return;
    d->setObject(mImageName, "Image"_ns);
    if (mWidth > 0) setNumber(d, "Width", mWidth);
    if (mHeight > 0) setNumber(d, "Height", mHeight);
    if (mRotation != 0) setNumber(d, "Rotation", mRotation);
    if (mMirrorHorizontal) setBool(d, "MirrorHorizontal", true);
    if (mMirrorVertical) setBool(d, "MirrorVertical", true);
}

void KRSegmentedPart::takeValuesFromDictionary(const Ref<NSDictionary> &d) {
    mImageName = stringValue(d, "Image");
    mWidth = floatValue(d, "Width").value_or(0);
    mHeight = floatValue(d, "Height").value_or(0);
    mRotation = floatValue(d, "Rotation").value_or(0);
    mMirrorHorizontal = boolValue(d, "MirrorHorizontal").value_or(false);
    mMirrorVertical = boolValue(d, "MirrorVertical").value_or(false);
}

int KRSegmentedPart::firstCornerForEdge(int32_t t) { return isEdgeType(t) ? kEdgeCorners[t - kLeftEdge][0] : -1; }
int KRSegmentedPart::secondCornerForEdge(int32_t t) { return isEdgeType(t) ? kEdgeCorners[t - kLeftEdge][1] : -1; }

KRSegmentedEdge::~KRSegmentedEdge() { CGImageRelease(mSpacerImage); }

void KRSegmentedEdge::setSpacerImage(CGImageRef image) {
    if (image) CGImageRetain(image);
    CGImageRelease(mSpacerImage);
    mSpacerImage = image;
}

void KRSegmentedEdge::initWithPart(const KRSegmentedPart &other) {
    KRSegmentedPart::initWithPart(other);
    auto o = dynamic_cast<const KRSegmentedEdge *>(&other);
    if (!o) return;
    mScaledSpacerMinimum = o->mScaledSpacerMinimum, mScaledOffset = o->mScaledOffset;
    mScaledBeginOffset = o->mScaledBeginOffset, mScaledEndOffset = o->mScaledEndOffset;
    mImageOffset = o->mImageOffset, mEdgeBeginOffset = o->mEdgeBeginOffset, mEdgeEndOffset = o->mEdgeEndOffset;
    mSpacerImageName = o->mSpacerImageName, mSpacerMinimum = o->mSpacerMinimum, mTile = o->mTile;
}

id KRSegmentedEdge::copyWithZone(void *) const {
    auto copy = makeRef<KRSegmentedEdge>();
    copy->initWithEdge(*this);
    return copy;
}

void KRSegmentedEdge::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    KRSegmentedPart::encodeWithDictionary(d);
    if (!mImageName) return;
    setNumber(d, "ImageOffset", mImageOffset);
    setNumber(d, "EdgeBeginOffset", mEdgeBeginOffset);
    setNumber(d, "EdgeEndOffset", mEdgeEndOffset);
    if (mSpacerImageName) d->setObject(mSpacerImageName, "SpacerImage"_ns);
    if (mSpacerMinimum > 0) setNumber(d, "SpacerMinimum", mSpacerMinimum);
    if (mTile) setBool(d, "IsTiled", true);
}

void KRSegmentedEdge::takeValuesFromDictionary(const Ref<NSDictionary> &d) {
    KRSegmentedPart::takeValuesFromDictionary(d);
    mImageOffset = floatValue(d, "ImageOffset").value_or(0);
    mEdgeBeginOffset = floatValue(d, "EdgeBeginOffset").value_or(0);
    mEdgeEndOffset = floatValue(d, "EdgeEndOffset").value_or(0);
    mSpacerImageName = stringValue(d, "SpacerImage");
    setSpacerMinimum(floatValue(d, "SpacerMinimum").value_or(0));
    mTile = boolValue(d, "IsTiled").value_or(false);
}

// ---- Tiling ------------------------------------------------------------------------------

std::vector<CGFloat> KRSegmentedTileGaps(CGFloat available, CGFloat length, CGFloat minimum, bool withSpacer) {
    const double step = double(length) + minimum;
    if (!(step > 0) || !std::isfinite(available) || available < 0 || available / step > 1e6) return {};
    const double n = withSpacer ? std::floor(available / step) : std::ceil(available / step);
    const double rest = std::max(0.0, available - length * n);
    const int gaps = int(n) + 1;
    const double q = rest / gaps;
    std::vector<CGFloat> out(static_cast<size_t>(gaps), static_cast<CGFloat>(q));
    if (q == std::floor(q)) return out;
    const double hi = std::ceil(q), lo = std::floor(q);
    int k = int(std::ceil((rest - (std::ceil(gaps / 2.0) * hi + std::floor(gaps / 2.0) * lo)) / hi));
    for (int i = 0; i < gaps; ++i) {
        out[size_t(i)] = CGFloat(i % 2 == 0 ? hi : lo);
        if (k > 0 && i % 2 == 1 && i > gaps - 2 * k) {
            out[size_t(i)] = CGFloat(hi);
            --k;
        } else if (k < 0 && i % 2 == 0) {
            out[size_t(i)] = CGFloat(lo);
            ++k;
        }
    }
    return out;
}

// ---- The element -------------------------------------------------------------------------

KRSegmentedArtElement::~KRSegmentedArtElement() { releaseFrame(); }

void KRSegmentedArtElement::releaseFrame() {
    CGImageRelease(mCompositedImage);
    mCompositedImage = nullptr;
}

KRSegmentedEdge *KRSegmentedArtElement::edge(int type) const {
    return isEdgeType(type) ? static_cast<KRSegmentedEdge *>(mParts[size_t(type)].get()) : nullptr;
}

void KRSegmentedArtElement::setPart(int type, const Ref<KRSegmentedPart> &p) {
    if (type < 0 || type >= 8 || (p && isEdgeType(type) != bool(kr_cast<KRSegmentedEdge>(p)))) return;
    mParts[size_t(type)] = p;
    if (p) p->setType(type);
}

void KRSegmentedArtElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::initWithDictionary(dict, page);
}

void KRSegmentedArtElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(dict, page);
    mReverseEdgeOrder = boolValue(dict, "ReverseEdgeOrder").value_or(false);
    mFillElementFirst = boolValue(dict, "FillElementFirst").value_or(false);
    for (int type = 0; type < 8; ++type) {
        Ref<NSDictionary> d = tableValue(dict, kPartKeys[type]);
        if (!d) continue;
        Ref<KRSegmentedPart> p = isEdgeType(type) ? Ref<KRSegmentedPart>(makeRef<KRSegmentedEdge>())
                                                  : makeRef<KRSegmentedPart>();
        p->setType(type);
        p->takeValuesFromDictionary(d);
        mParts[size_t(type)] = p;
    }
}

void KRSegmentedArtElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    if (mReverseEdgeOrder) setBool(dict, "ReverseEdgeOrder", true);
    if (mFillElementFirst) setBool(dict, "FillElementFirst", true);
    for (int type = 0; type < 8; ++type)
        if (const Ref<KRSegmentedPart> &p = mParts[size_t(type)]) {
            auto d = NSMutableDictionary::dictionary();
            p->encodeWithDictionary(d);
            dict->setObject(d, NSString::stringWithUTF8String(kPartKeys[type]));
        }
    KRPageElement::encodeWithDictionary(dict);
}

void KRSegmentedArtElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto o = dynamic_cast<const KRSegmentedArtElement *>(&other);
    if (!o) return;
    mReverseEdgeOrder = o->mReverseEdgeOrder, mFillElementFirst = o->mFillElementFirst;
    for (size_t i = 0; i < 8; ++i)
        mParts[i] = o->mParts[i] ? kr_cast<KRSegmentedPart>(o->mParts[i]->copyWithZone(nullptr)) : nullptr;
}

id KRSegmentedArtElement::copyWithZone(void *) const {
    auto copy = makeRef<KRSegmentedArtElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<NSString> KRSegmentedArtElement::description() const {
    return NSString::stringWithFormat("%@ {x=%f,y=%f}"_ns, KRPageElement::description(), double(location().x),
                                      double(location().y));
}

// ---- Loading and rendering ---------------------------------------------------------------

void KRSegmentedArtElement::_ensureComponentsAreLoadedAtScale(CGFloat s) {
    KRPageElementPage *page = parent();
    for (const Ref<KRSegmentedPart> &p : mParts) {
        if (!p || !p->imageName()) continue;
        const CGFloat w = p->width(), h = p->height();
        const NSSize requested = s <= 1 && w > 0 && h > 0 ? NSMakeSize(w, h) : NSMakeSize(0, 0);
        p->setScaledSize(NSMakeSize(w, h));
        CGImageRef image = page ? page->copyImageResource(p->imageName(), requested, false) : nullptr;
        p->setImage(image);
        CGImageRelease(image);
        p->setScaledSize(NSMakeSize(std::floor(std::max(CGFloat(1), w * s)), std::floor(std::max(CGFloat(1), h * s))));
        auto *e = dynamic_cast<KRSegmentedEdge *>(p.get());
        if (!e) continue;
        e->setScaledOffset(std::floor(e->imageOffset() * s));
        e->setScaledBeginOffset(std::floor(e->edgeBeginOffset() * s));
        e->setScaledEndOffset(std::floor(e->edgeEndOffset() * s));
        e->setScaledSpacerMinimum(std::floor(e->spacerMinimum() * s));
        if (e->spacerImageName()) {
            CGImageRef spacer = page ? page->copyImageResource(e->spacerImageName(), NSMakeSize(0, 0), false) : nullptr;
            e->setSpacerImage(spacer);
            CGImageRelease(spacer);
        }
    }
}

NSSize KRSegmentedArtElement::_drawingSize(CGFloat s) const {
    const NSRect r = drawingRect(s);
    return NSMakeSize(std::floor(r.size.width), std::floor(r.size.height));
}

namespace {

NSSize sizeOf(const KRSegmentedPart *p) { return p ? p->scaledSize() : NSMakeSize(0, 0); }
// A part's size as it lies in the frame: turned parts swap their sides.
NSSize footprint(const KRSegmentedPart *p) {
    const NSSize s = sizeOf(p);
    return p && p->rotation() != 0 ? NSMakeSize(s.height, s.width) : s;
}
bool loaded(const KRSegmentedPart *p) { return p && p->image(); }

}  // namespace

void KRSegmentedArtElement::_updateCompositedImageWithAlpha(CGFloat, CGFloat s, int) {
    mCompositedImageScale = s;
    releaseFrame();
    const NSSize frame = _drawingSize(s);
    CGContextRef c = KRCreateCheckedBitmapContext(frame.width, frame.height);
    if (!c) return;
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    const int order[4] = {KRSegmentedPart::kLeftEdge, KRSegmentedPart::kRightEdge, KRSegmentedPart::kTopEdge,
                          KRSegmentedPart::kBottomEdge};
    const int reversed[4] = {KRSegmentedPart::kTopEdge, KRSegmentedPart::kBottomEdge, KRSegmentedPart::kLeftEdge,
                             KRSegmentedPart::kRightEdge};
    for (int type : mReverseEdgeOrder ? reversed : order)
        if (KRSegmentedEdge *e = edge(type); loaded(e)) {
            CGContextSaveGState(c);
            clipEdge(e, c, NSZeroPoint, frame);
            _drawEdge(e, c, NSZeroPoint, s);
            CGContextRestoreGState(c);
        }
    for (int type : {KRSegmentedPart::kUpperLeft, KRSegmentedPart::kUpperRight, KRSegmentedPart::kLowerLeft,
                     KRSegmentedPart::kLowerRight})
        drawCorner(part(type), c, NSZeroPoint, frame);
    CGContextRestoreGState(c);
    mCompositedImage = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
}

void KRSegmentedArtElement::drawCorner(KRSegmentedPart *corner, CGContextRef c, NSPoint o, NSSize frame) {
    if (!loaded(corner)) return;
    const NSSize s = corner->scaledSize();
    const CGFloat R = o.x + frame.width, T = o.y + frame.height;
    NSPoint at = o;
    switch (corner->type()) {
        case KRSegmentedPart::kLowerRight: at = NSMakePoint(R - s.width, o.y); break;
        case KRSegmentedPart::kUpperLeft: at = NSMakePoint(o.x, T - s.height); break;
        case KRSegmentedPart::kUpperRight: at = NSMakePoint(R - s.width, T - s.height); break;
        default: break;
    }
    const NSPoint about = NSMakePoint(at.x + std::floor(s.width / 2), at.y + std::floor(s.height / 2));
    drawOriented(c, *corner, corner->image(), CGRectMake(at.x, at.y, s.width, s.height), about);
}

void KRSegmentedArtElement::clipEdge(KRSegmentedEdge *e, CGContextRef c, NSPoint o, NSSize frame) {
    const CGFloat R = o.x + frame.width, T = o.y + frame.height;
    const CGFloat b = e->scaledBeginOffset(), en = e->scaledEndOffset();
    KRSegmentedPart *first = part(KRSegmentedPart::firstCornerForEdge(e->type()));
    KRSegmentedPart *second = part(KRSegmentedPart::secondCornerForEdge(e->type()));
    const NSSize c1 = sizeOf(first), c2 = sizeOf(second), own = sizeOf(e);
    auto *left = edge(KRSegmentedPart::kLeftEdge), *right = edge(KRSegmentedPart::kRightEdge);
    auto *top = edge(KRSegmentedPart::kTopEdge), *bottom = edge(KRSegmentedPart::kBottomEdge);
    NSPoint q[4];
    switch (e->type()) {
        case KRSegmentedPart::kLeftEdge: {
            const CGFloat l = own.width, tb = footprint(bottom).height, tt = footprint(top).height;
            q[0] = first ? NSMakePoint(o.x, o.y + c1.height + b) : NSMakePoint(o.x, o.y);
            q[1] = first ? NSMakePoint(o.x + c1.width, o.y + c1.height + b) : NSMakePoint(o.x + l, o.y + tb);
            q[2] = second ? NSMakePoint(o.x + l, T - c2.height + en) : NSMakePoint(o.x + l, T - tt);
            q[3] = second ? NSMakePoint(o.x, T - c2.height + en) : NSMakePoint(o.x, T);
            break;
        }
        case KRSegmentedPart::kRightEdge: {
            const CGFloat r = own.width, tb = sizeOf(bottom).height, tt = sizeOf(top).height;
            const CGFloat d = tb > 0 ? 1 : 0, d2 = tt > 0 ? 1 : 0;
            q[0] = first ? NSMakePoint(R - r, o.y + c1.height + b) : NSMakePoint(R - r, o.y + tb);
            q[1] = first ? NSMakePoint(R, o.y + c1.height + b) : NSMakePoint(R + d, o.y - d);
            q[2] = second ? NSMakePoint(R, T - c2.height + en) : NSMakePoint(R + d2, T);
            q[3] = second ? NSMakePoint(R - r, T - c2.height + en) : NSMakePoint(R - r, T - tt - d2);
            break;
        }
        case KRSegmentedPart::kTopEdge: {
            const CGFloat t = footprint(e).height, tl = footprint(left).width, tr = footprint(right).width;
            q[0] = first ? NSMakePoint(o.x + c1.width + b, T) : NSMakePoint(o.x, T);
            q[1] = first ? NSMakePoint(o.x + c1.width + b, T - t) : NSMakePoint(o.x + tl, T - t);
            q[2] = second ? NSMakePoint(R - c2.width + en, T - t) : NSMakePoint(R - tr, T - t);
            q[3] = second ? NSMakePoint(R - c2.width + en, T) : NSMakePoint(R, T);
            break;
        }
        case KRSegmentedPart::kBottomEdge: {
            const CGFloat t = own.height, tl = sizeOf(left).width, tr = sizeOf(right).width;
            const CGFloat d = tl > 0 ? 1 : 0, d2 = tr > 0 ? 1 : 0;
            q[0] = first ? NSMakePoint(o.x + c1.width + b, o.y) : NSMakePoint(o.x - d, o.y);
            q[1] = first ? NSMakePoint(o.x + c1.width + b, o.y + t) : NSMakePoint(o.x - d + tl, o.y + t);
            q[2] = second ? NSMakePoint(R - c2.width + en, o.y + t) : NSMakePoint(R - d2 - tr, o.y + t);
            q[3] = second ? NSMakePoint(R - c2.width + en, o.y) : NSMakePoint(R - d2, o.y);
            break;
        }
        default: return;
    }
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, q[0].x, q[0].y);
    for (int i = 1; i < 4; ++i) CGContextAddLineToPoint(c, q[i].x, q[i].y);
    CGContextClosePath(c);
    CGContextClip(c);
}

void KRSegmentedArtElement::_drawEdge(KRSegmentedEdge *e, CGContextRef c, NSPoint o, CGFloat s) {
    const NSSize frame = _drawingSize(s);
    const bool vertical = e->type() == KRSegmentedPart::kLeftEdge || e->type() == KRSegmentedPart::kRightEdge;
    auto along = [&](NSSize z) { return vertical ? z.height : z.width; };
    const CGFloat R = o.x + frame.width, T = o.y + frame.height;
    const NSSize own = e->scaledSize();
    const CGFloat b = e->scaledBeginOffset(), en = e->scaledEndOffset(), offset = e->scaledOffset();
    const CGFloat c1 = along(sizeOf(part(KRSegmentedPart::firstCornerForEdge(e->type()))));
    const CGFloat c2 = along(sizeOf(part(KRSegmentedPart::secondCornerForEdge(e->type()))));
    const CGFloat A = (along(frame) - c1 - c2) + (offset <= 0 ? -offset : 0) + (b <= 0 ? -b : 0) + (en >= 0 ? en : 0);
    CGFloat P = (vertical ? o.y : o.x) + c1 + offset + b;
    CGFloat across = 0;
    switch (e->type()) {
        case KRSegmentedPart::kLeftEdge: across = o.x; break;
        case KRSegmentedPart::kRightEdge: across = R - own.width; break;
        case KRSegmentedPart::kTopEdge: across = T - own.height; break;
        case KRSegmentedPart::kBottomEdge: across = o.y; break;
        default: NSLog("Segmented Art ERROR: trying to draw an edge that does not know its type"_ns); return;
    }
    const CGFloat acrossSize = vertical ? own.width : own.height;
    auto rect = [&](CGFloat start, CGFloat length, CGFloat thickness) {
        return vertical ? CGRectMake(across, start, thickness, length) : CGRectMake(start, across, length, thickness);
    };
    auto point = [&](CGFloat acrossValue, CGFloat alongValue) {
        return vertical ? NSMakePoint(acrossValue, alongValue) : NSMakePoint(alongValue, acrossValue);
    };
    if (!e->tile()) {
        drawOriented(c, *e, e->image(), rect(P, A, acrossSize), point(across + acrossSize / 2, P + A / 2));
        return;
    }
    const CGFloat S = along(footprint(e));
    for (CGFloat gap : KRSegmentedTileGaps(A, S, e->scaledSpacerMinimum(), e->spacerImage() != nullptr)) {
        if (e->spacerImage())
            drawOriented(c, *e, e->spacerImage(), rect(P, gap, acrossSize),
                         point(across + acrossSize / 2, P + along(own) + gap / 2));
        const CGRect repeat = vertical ? CGRectMake(across, P + gap, own.width, own.height)
                                       : CGRectMake(P + gap, across, own.width, own.height);
        drawOriented(c, *e, e->image(), repeat, point(across + acrossSize / 2, P + along(own) + along(own) / 2));
        P += gap + S;
    }
}

// ---- Drawing -----------------------------------------------------------------------------

void KRSegmentedArtElement::drawFrame(CGContextRef c, NSPoint p, CGFloat, CGFloat s, int resolution,
                                      const std::function<void()> &drawBase) {
    if (alpha() < 1.0f) CGContextSetAlpha(c, alpha());
    CGContextBeginTransparencyLayer(c, nullptr);
    CGContextSaveGState(c);
    _ensureComponentsAreLoadedAtScale(s);
    drawBase();
    if (shouldMirrorHorizontally() || shouldMirrorVertically())
        CGContextScaleCTM(c, shouldMirrorHorizontally() ? -1 : 1, shouldMirrorVertically() ? -1 : 1);
    const bool displayChanging = parent() && parent()->displayIsChanging();
    if (mCompositedImageScale != s || (!mCompositedImage && !displayChanging))
        _updateCompositedImageWithAlpha(alpha(), s, resolution);
    if (mCompositedImage) {
        const NSSize size = drawingRect(s).size;
        CGContextDrawImage(c, CGRectMake(p.x, p.y, size.width, size.height), mCompositedImage);
    }
    CGContextRestoreGState(c);
    CGContextEndTransparencyLayer(c);
}

void KRSegmentedArtElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat a, CGFloat s,
                                            bool drawSelection, int resolution) {
    drawFrame(c, p, a, s, resolution,
              [&] { KRPageElement::fillPageContext(c, view, p, a, s, drawSelection, resolution); });
}

void KRSegmentedArtElement::fillElementContext(CGContextRef c, CGFloat a, CGFloat s, int resolution) {
    drawFrame(c, NSZeroPoint, a, s, resolution, [&] { KRPageElement::fillElementContext(c, a, s, resolution); });
}

void KRSegmentedArtElement::_drawFillInContext(CGContextRef c, NSPoint o, CGFloat s, int resolution) {
    if (mFillElementFirst) return KRPageElement::drawFillInContext(c, o, s, 1.0f, resolution);
    const NSSize frame = _drawingSize(s);
    const CGFloat lw = sizeOf(edge(KRSegmentedPart::kLeftEdge)).width;
    const CGFloat rw = sizeOf(edge(KRSegmentedPart::kRightEdge)).width;
    const CGFloat bh = sizeOf(edge(KRSegmentedPart::kBottomEdge)).height;
    const CGFloat th = sizeOf(edge(KRSegmentedPart::kTopEdge)).height;
    CGContextSaveGState(c);
    CGContextClipToRect(c, CGRectMake(o.x + lw - 1, o.y + bh - 1, frame.width + 2 - lw - rw, frame.height + 2 - bh - th));
    KRPageElement::drawFillInContext(c, o, s, 1.0f, resolution);
    CGContextRestoreGState(c);
}

void KRSegmentedArtElement::drawSelectionInContext(CGContextRef c, NSPoint p, CGFloat s) const {
    const NSSize size = _drawingSize(s);
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, 0.24f, 0.47f, 0.84f, 1.0f);
    CGContextSetLineWidth(c, 2);
    CGContextStrokeRect(c, CGRectMake(p.x - 6, p.y - 6, size.width + 12, size.height + 12));
    CGContextRestoreGState(c);
}

void KRSegmentedArtElement::clearElementCache(bool) { releaseFrame(); }
void KRSegmentedArtElement::unloadCachedObjects() { releaseFrame(); }

void KRSegmentedArtElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    const CGFloat f = std::max(h, v);
    for (const Ref<KRSegmentedPart> &p : mParts) {
        if (!p) continue;
        p->setWidth(p->width() * f);
        p->setHeight(p->height() * f);
        if (auto *e = dynamic_cast<KRSegmentedEdge *>(p.get())) {
            e->setImageOffset(e->imageOffset() * f);
            e->setEdgeBeginOffset(e->edgeBeginOffset() * f);
            e->setEdgeEndOffset(e->edgeEndOffset() * f);
            e->setSpacerMinimum(e->spacerMinimum() * f);
        }
    }
    KRPageElement::adjustToHorizontalScale(h, v);
}

bool KRSegmentedArtElement::validate(const id &report) {
    auto text = kr_cast<NSMutableString>(report);
    KRPageElementPage *page = parent();
    Ref<NSString> design = page ? page->pageDesign() : nullptr;
    const KRPageElement *placed = enclosingElement() ? enclosingElement() : this;
    const int index = page ? page->indexOfElement(placed) : -1;
    bool valid = true;
    auto append = [&](const Ref<NSString> &line) {
        valid = false;
        if (text) text->appendString(line);
    };
    auto sizeOfImage = [&](const Ref<NSString> &name) {
        CGImageRef image = page ? page->copyImageResource(name, NSMakeSize(0, 0), false) : nullptr;
        const NSSize size = image ? NSMakeSize(CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image)))
                                  : NSMakeSize(0, 0);
        CGImageRelease(image);
        return size;
    };
    for (int type = KRSegmentedPart::kLeftEdge; type <= KRSegmentedPart::kBottomEdge; ++type) {
        KRSegmentedEdge *e = edge(type);
        if (!e) continue;
        for (const Ref<NSString> &name : {e->imageName(), e->spacerImageName()})
            if (name && !(page && page->pathForThemeResource(name)))
                append(NSString::stringWithFormat("Page %@, Element: %i: image resource %@ does not exist in theme\n"_ns,
                                                  design, index, name));
        if (!e->imageName() || !e->spacerImageName()) continue;
        const NSSize image = sizeOfImage(e->imageName()), spacer = sizeOfImage(e->spacerImageName());
        if (image.width != spacer.width && image.height != spacer.height)
            append(NSString::stringWithFormat("Page %@, Element: %i: spacer %@ (%@) does not fit its edge %@ (%@)\n"_ns,
                                              design, index, e->spacerImageName(), NSStringFromSize(spacer),
                                              e->imageName(), NSStringFromSize(image)));
    }
    return valid;
}
