#include "Book/Elements/KRPageGuideElement.h"

#include "Book/Elements/KRElementValues.h"

#include <cmath>

KR_DEFINE_CLASS(KRPageGuideElement, KRPageElement)

namespace {
// Base keys that a guide's own "Location" replaces.
constexpr const char *kFrameKeys[] = {"X",
                                      "Y",
                                      "Width",
                                      "Height",
                                      "AnimationStartX",
                                      "AnimationStartY",
                                      "AnimationStartZ",
                                      "AnimationStartWidth",
                                      "AnimationStartHeight",
                                      "AnimationStartRotation",
                                      "AnimationStartAlpha"};
constexpr CGFloat kSnapRange = 5;
}  // namespace

void KRPageGuideElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::initWithDictionary(dict, page);
    takeValuesFromDictionary(dict, page);
}

void KRPageGuideElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(dict, page);
    Ref<NSString> direction = kr::elements::stringValue(dict, "Direction");
    mIsVertical = direction && direction->isEqualToString("Vertical"_ns);
    mGuideLocation = kr::elements::floatValue(dict, "Location").value_or(0);
    setSizeAndLocation({{mGuideLocation, mGuideLocation}, {1, 1}});
}

void KRPageGuideElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    KRPageElement::encodeWithDictionary(dict);
    kr::elements::setString(dict, "Direction", mIsVertical ? "Vertical"_ns : "Horizontal"_ns);
    kr::elements::setFloat(dict, "Location", mGuideLocation);
    for (const char *key : kFrameKeys) dict->removeObjectForKey(NSString::stringWithUTF8String(key));
}

void KRPageGuideElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    if (auto guide = dynamic_cast<const KRPageGuideElement *>(&other)) {
        mIsVertical = guide->mIsVertical;
        mGuideLocation = guide->mGuideLocation;
    }
}

id KRPageGuideElement::copyWithZone(void *) const {
    auto copy = makeRef<KRPageGuideElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<NSString> KRPageGuideElement::description() const {
    return NSString::stringWithFormat("%@ {isVertical = %i; location = %f, %f}"_ns, KRPageElement::description(),
                                      int(mIsVertical), double(mLocation.x), double(mLocation.y));
}

void KRPageGuideElement::placeAt(CGFloat location) {
    mGuideLocation = location;
    mLocation = mIsVertical ? NSPoint{location, 0} : NSPoint{0, location};
}

void KRPageGuideElement::setLocation(NSPoint p) {
    placeAt(mIsVertical ? p.x : p.y);
    updatePath();
}

void KRPageGuideElement::setSizeAndLocation(NSRect r) {
    placeAt(mIsVertical ? r.origin.x : r.origin.y);
    NSSize page = mParent ? mParent->pageSize() : NSSize{0, 0};
    mSize = mIsVertical ? NSSize{1, page.height} : NSSize{page.width, 1};
    updatePath();
}

NSRect KRPageGuideElement::drawingRect(CGFloat s) const {
    if (mIsVertical) return {{s * mLocation.x, s * mLocation.y}, {1, s * mSize.height}};
    return {{s * mLocation.x, s * mLocation.y}, {s * mSize.width, 1}};
}

bool KRPageGuideElement::isWithinSnapRangeOfElement(const KRPageElement &element) const {
    NSRect e = element.drawingRect(1);
    CGFloat nearEdge = mIsVertical ? e.origin.x : e.origin.y;
    CGFloat farEdge = mIsVertical ? e.origin.x + e.size.width : e.origin.y + e.size.height;
    return std::fabs(mGuideLocation - nearEdge) <= kSnapRange || std::fabs(mGuideLocation - farEdge) <= kSnapRange;
}

void KRPageGuideElement::fillPageContext(CGContextRef c, const id &, NSPoint point, CGFloat, CGFloat scale, bool,
                                         int resolution) {
    if (resolution != 1) return;
    NSRect r = drawingRect(scale);
    if (isSelected())
        CGContextSetRGBFillColor(c, 0.24f, 0.47f, 0.84f, 1);
    else
        CGContextSetRGBFillColor(c, 0.5f, 0.5f, 0.5f, 1);
    CGContextFillRect(c, CGRectMake(point.x, point.y, r.size.width, r.size.height));
}
