#include "Location/KRMapElementMarker.h"

#include "Location/BookMapText.h"
#include "Utils/PlaceGeometry.h"

#include <cmath>

KR_DEFINE_CLASS(KRMapElementMarker, NSObject)
KR_METHODS(KRMapElementMarker) {}

namespace {

// The label side for the line directions (in 1..7, out 1..7), -1 to leave it.
int32_t sideAwayFromLines(int32_t in, int32_t out) {
    const bool outUp = out == 1 || out == 3, outDown = out == 5 || out == 7;
    if (!outUp && !outDown) return -1;
    switch (in) {
    case 1: return outUp ? 6 : 4;
    case 3: return outUp ? 6 : 0;
    case 5: return outUp ? 0 : 2;
    case 7: return outUp ? 4 : 2;
    default: return -1;
    }
}

int32_t nextSide(int32_t side) {
    switch (side) {
    case 0: return 2;
    case 2: return 4;
    case 4: return 6;
    case 6: return 0;
    default: return side;
    }
}

CGFloat pinRadius(const BookMapStyle *style) { return style && style->radius() != 0 ? style->radius() : 5; }

bool boolOf(const Ref<NSDictionary> &d, const char *key) {
    auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
    return n && n->boolValue();
}

}  // namespace

KRMapElementMarker::KRMapElementMarker(const Ref<NSString> &name, double latitude, double longitude, int32_t order)
    : mLongitude(longitude), mLatitude(latitude), mName(name), mOrder(order) {}

KRMapElementMarker::~KRMapElementMarker() { CGPathRelease(mDrawPath); }

Ref<KRMapElementMarker> KRMapElementMarker::placeholderWithName(const Ref<NSString> &name) {
    auto marker = makeRef<KRMapElementMarker>(name, kNoPositionMarker, kNoPositionMarker, 9999);
    marker->mIsPlaceholder = true;
    return marker;
}

Ref<KRMapElementMarker> KRMapElementMarker::markerWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto marker = makeRef<KRMapElementMarker>();
    marker->takeValuesFromDictionary(dictionary);
    return marker;
}

void KRMapElementMarker::takeValuesFromDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    if (auto n = kr_cast<NSNumber>(d->objectForKey("Longitude"_ns))) mLongitude = n->doubleValue();
    if (auto n = kr_cast<NSNumber>(d->objectForKey("Latitude"_ns))) mLatitude = n->doubleValue();
    setName(kr_cast<NSString>(d->objectForKey("Name"_ns)));
    mHidden = boolOf(d, "Hidden");
    mIsPlaceholder = boolOf(d, "Placeholder");
    if (auto n = kr_cast<NSNumber>(d->objectForKey("LabelPosition"_ns))) mLabelPosition = n->intValue();
    mLabelPositionIsUserDefined = boolOf(d, "UserDefinedPosition");
}

void KRMapElementMarker::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (std::fabs(mLongitude) <= 180) d->setObject(NSNumber::numberWithDouble(mLongitude), "Longitude"_ns);
    if (std::fabs(mLatitude) <= 90) d->setObject(NSNumber::numberWithDouble(mLatitude), "Latitude"_ns);
    if (mName) d->setObject(mName, "Name"_ns);
    if (mHidden) d->setObject(NSNumber::numberWithBool(true), "Hidden"_ns);
    if (mIsPlaceholder) d->setObject(NSNumber::numberWithBool(true), "Placeholder"_ns);
    if (mLabelPosition != 0) d->setObject(NSNumber::numberWithInt(mLabelPosition), "LabelPosition"_ns);
    if (mLabelPositionIsUserDefined) d->setObject(NSNumber::numberWithBool(true), "UserDefinedPosition"_ns);
}

void KRMapElementMarker::dropDrawPath() {
    CGPathRelease(mDrawPath);
    mDrawPath = nullptr;
}

void KRMapElementMarker::setName(const Ref<NSString> &name) {
    mName = name;
    dropDrawPath();
}

void KRMapElementMarker::setFont(const Ref<NSFont> &font) {
    mFont = font;
    dropDrawPath();
}

void KRMapElementMarker::setLongitude(double longitude) {
    mLongitude = longitude;
    mIsPlaceholder = false;
}

void KRMapElementMarker::setLatitude(double latitude) {
    mLatitude = latitude;
    mIsPlaceholder = false;
}

void KRMapElementMarker::setHitRect(NSRect rect, CGFloat scale) {
    mHitRect = rect;
    mHitScale = scale;
}

void KRMapElementMarker::incrementLabelPosition() {
    mLabelPositionIsUserDefined = true;
    mLabelPosition = nextSide(mLabelPosition);
}

void KRMapElementMarker::adjustLabelPosition() {
    if (mLabelPositionIsUserDefined) return;
    if (int32_t side = sideAwayFromLines(mLineInPosition, mLineOutPosition); side >= 0) mLabelPosition = side;
}

void KRMapElementMarker::setLineInPosition(int32_t position) {
    mLineInPosition = position;
    adjustLabelPosition();
}

void KRMapElementMarker::setLineOutPosition(int32_t position) {
    mLineOutPosition = position;
    adjustLabelPosition();
}

NSComparisonResult KRMapElementMarker::sort(const KRMapElementMarker *other) const {
    if (mOrder < other->mOrder) return NSOrderedAscending;
    return mOrder > other->mOrder ? NSOrderedDescending : NSOrderedSame;
}

NSRect KRMapElementMarker::_textBoundsForX(CGFloat x, CGFloat y, BookMapStyle *style, CGFloat scale) const {
    const CGFloat d = (pinRadius(style) + 3) * scale;
    const CGRect box = BookMapOutlineBounds(mDrawPath);
    const CGFloat w = box.size.width * scale, h = box.size.height * scale;
    NSPoint origin{x + d, y - h / 2};
    if (mLabelPosition == 2) origin = {x - w / 2, y - h - d};
    if (mLabelPosition == 4) origin = {x - d - w, y - h / 2};
    if (mLabelPosition == 6) origin = {x - w / 2, y + d};
    return NSMakeRect(std::floor(origin.x), std::floor(origin.y), std::floor(w), std::floor(h));
}

void KRMapElementMarker::drawPin(CGContextRef context, BookMapStyle *style, NSRect pin, CGFloat viewScale) const {
    if (mIsSelected) {
        CGContextSetRGBFillColor(context, 1.0, 0.8, 0.0, 1);
        CGContextFillEllipseInRect(context, NSInsetRect(pin, -3, -3));
    }
    if (!style) {
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
        CGContextSetLineWidth(context, viewScale);
        CGContextBeginPath(context);
        CGContextAddEllipseInRect(context, pin);
        CGContextDrawPath(context, kCGPathFillStroke);
        return;
    }
    Ref<NSColor> fill = style->fillColor(), stroke = style->strokeColor();
    if (!fill && !stroke) return;
    if (fill) BookMapSetFillColor(context, fill.get());
    if (stroke) BookMapSetStrokeColor(context, stroke.get());
    CGContextSetLineWidth(context, (style->strokeWidth() != 0 ? style->strokeWidth() : 1) * viewScale);
    CGContextBeginPath(context);
    CGContextAddEllipseInRect(context, pin);
    CGContextDrawPath(context, fill && stroke ? kCGPathFillStroke : fill ? kCGPathFill : kCGPathStroke);
}

NSRect KRMapElementMarker::placeLabel(BookMapElement *element, BookMapStyle *style, CGFloat x, CGFloat y,
                                      CGFloat viewScale) {
    NSRect label = _textBoundsForX(x, y, style, viewScale);
    Ref<NSArray> drawn = element->drawnMarkers();
    for (NSUInteger i = 0; drawn && i < drawn->count(); ++i) {
        auto *earlier = kr_cast<KRMapElementMarker>(drawn->objectAtIndex(i)).get();
        if (!earlier || earlier == this) continue;
        if (!NSIntersectsRect(label, earlier->m_drawnTextBounds)) break;
        // Round the pin at most once: a label that meets it on every side keeps the side it came back to.
        for (int tries = 0; tries < 4 && NSIntersectsRect(label, earlier->m_drawnTextBounds); ++tries) {
            mLabelPosition = nextSide(mLabelPosition);
            label = _textBoundsForX(x, y, style, viewScale);
        }
    }
    return label;
}

void KRMapElementMarker::paintLabel(CGContextRef context, BookMapStyle *style, NSRect label, CGFloat viewScale) const {
    CGContextTranslateCTM(context, label.origin.x, label.origin.y);
    CGContextScaleCTM(context, viewScale, viewScale);
    if (!style) {
        CGContextSetRGBFillColor(context, 0, 0, 0, 1);
        BookMapDrawPath(context, mDrawPath, kCGPathFill);
        return;
    }
    const CGFloat width = (style->textStrokeWidth() != 0 ? style->textStrokeWidth() : 1) * viewScale;
    BookMapPaintText(context, mDrawPath, style->textColor().get(), style->textStrokeColor().get(), width, width);
}

void KRMapElementMarker::drawInContext(CGContextRef context, BookMapStyle *style, BookMapElement *element,
                                       CGFloat distanceScale, CGFloat viewScale, NSPoint translation,
                                       int32_t resolution) {
    (void)resolution;
    CGContextSaveGState(context);
    CGContextSetShadow(context, CGSizeMake(0, -1), 5 * viewScale);
    const CGFloat x = CGFloat(MercatorXFromLongitude(transposedLongitude()) / 1000 / distanceScale);
    const CGFloat y = CGFloat(MercatorYFromLatitude(mLatitude) / 1000 / distanceScale);
    const CGFloat rs = viewScale * pinRadius(style);
    const NSRect pin = NSMakeRect(x - rs, y - rs, 2 * rs, 2 * rs);
    drawPin(context, style, pin, viewScale);
    CGContextRestoreGState(context);
    NSRect label = NSZeroRect;
    if (!element->markerTextIsHidden() && mName && mName->length() > 0) {
        CGContextSaveGState(context);
        if (!mFont) mFont = BookMapFontForStyle(style, element->parent(), "Lucida Grande", 14);
        if (!mDrawPath) mDrawPath = BookMapCreateTextOutline(mName, mFont.get(), 1000);
        label = placeLabel(element, style, x, y, viewScale);
        m_drawnTextBounds = label;
        paintLabel(context, style, label, viewScale);
        CGContextRestoreGState(context);
    }
    setHitRect(NSOffsetRect(NSUnionRect(pin, label), -translation.x, -translation.y), viewScale);
    mDrawingRect = NSOffsetRect(label, -translation.x, -translation.y);
}
