#include "Book/Elements/KRGroupElement.h"

#include "Book/Elements/KRElementValues.h"
#include "platform/Foundation/NSNotification.h"

KR_DEFINE_CLASS(KRGroupElement, KRPageElement)

using namespace kr::elements;

void KRGroupElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::initWithDictionary(dict, page);
    takeValuesFromDictionary(dict, page);
}

void KRGroupElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(dict, page);
    mBackgroundIdentifier = stringValue(dict, "BackgroundIdentifier");
    readMembers(dict, page);
}

void KRGroupElement::readMembers(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    mElements.clear();
    Ref<NSArray> members = listValue(dict, "Elements");
    if (!members) return;
    Ref<NSString> theme = mParent ? mParent->templateThemeName() : nullptr;
    for (const id &entry : *members) {
        auto member = loadElementFromDict(kr_cast<NSDictionary>(entry), page, theme, nullptr);
        if (!member) continue;  // an unreadable member is left out
        member->setEnclosingElement(this);
        member->setParent(mParent);
        mElements.push_back(member);
    }
}

void KRGroupElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    KRPageElement::encodeWithDictionary(dict);
    if (mBackgroundIdentifier) setString(dict, "BackgroundIdentifier", mBackgroundIdentifier);
    auto members = NSMutableArray::array();
    for (const auto &member : mElements) {
        auto entry = NSMutableDictionary::dictionary();
        member->encodeWithDictionary(entry);
        members->addObject(entry);
    }
    dict->setObject(members, "Elements"_ns);
}

void KRGroupElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto group = dynamic_cast<const KRGroupElement *>(&other);
    if (!group) return;
    mElements.clear();
    for (const auto &member : group->mElements) mElements.push_back(member->copyElement());
    mBackgroundIdentifier = group->mBackgroundIdentifier;
}

id KRGroupElement::copyWithZone(void *) const {
    auto copy = makeRef<KRGroupElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRGroupElement::setElements(std::vector<Ref<KRPageElement>> elements) {
    if (mParent) mParent->clearHoleElementCache();
    mElements = std::move(elements);
}

void KRGroupElement::setParent(KRPageElementPage *page) {
    mParent = page;
    for (const auto &member : mElements) {
        member->setEnclosingElement(this);
        member->setParent(page);
    }
}

// ---- Drawing and queries -----------------------------------------------------------------

void KRGroupElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                     bool drawSelection, int resolution) {
    if (shouldSupressDrawing()) return;
    const NSRect r = drawingRect(s);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, p.x, p.y);
    CGContextClipToRect(c, CGRectMake(0, 0, r.size.width, r.size.height));
    drawStrokeAndFillInContext(c, {0, 0}, s, alpha, resolution);
    CGContextSaveGState(c);
    for (const auto &member : mElements) {
        NSPoint at = member->relativeLocation();
        member->fillPageContext(c, view, {s * at.x, s * at.y}, alpha, s, drawSelection, resolution);
    }
    CGContextRestoreGState(c);
    CGContextRestoreGState(c);
}

KRPageElement *KRGroupElement::containedElementAtPoint(NSPoint p, bool deep) {
    for (auto it = mElements.rbegin(); it != mElements.rend(); ++it) {
        KRPageElement *member = it->get();
        if (!member->containsPoint(p) || member->isLocked()) continue;
        return deep ? member->containedElementAtPoint(p, true) : member;
    }
    return nullptr;
}

std::vector<KRPageElement *> KRGroupElement::embeddedTextElements() const {
    std::vector<KRPageElement *> texts;
    for (const auto &member : mElements)
        if (member->isTextElement()) texts.push_back(member.get());
    return texts;
}

std::vector<KRPageElement *> KRGroupElement::holeElements() const {
    std::vector<KRPageElement *> holes;
    for (const auto &member : mElements)
        if (member->hasEmptyHole() || member->canCreateHole())
            if (KRPageElement *hole = member->holeElement()) holes.push_back(hole);
    return holes;
}

int KRGroupElement::emptyHoleCount() const {
    int count = 0;
    for (const auto &member : mElements) count += member->hasEmptyHole() ? 1 : 0;
    return count;
}

bool KRGroupElement::shouldSupressDrawing() const {
    if (!mParent || !mParent->isLastPage()) return false;
    for (KRPageElement *hole : holeElements())
        if (!hole->hasEmptyHole()) return false;
    return true;
}

NSRect KRGroupElement::cropRect(CGFloat scale) const {
    return shouldSupressDrawing() ? NSRect{} : KRPageElement::cropRect(scale);
}

void KRGroupElement::rotateSizeAndLocation() {
    KRPageElement::rotateSizeAndLocation();
    for (const auto &member : mElements) {
        Ref<NSString> o = member->orientation();
        if (o->isEqualToString("Landscape"_ns))
            member->setOrientation("Portrait"_ns);
        else if (o->isEqualToString("Portrait"_ns))
            member->setOrientation("Landscape"_ns);
        NSPoint at = member->relativeLocation();
        member->setRelativeLocation({at.y, at.x});
        NSRect r = member->drawingRect(1);
        member->setSize({r.size.height, r.size.width});
        if (member->canCreateHole()) {
            KRPageElement *hole = member->holeElement();
            if (hole && !hole->hasEmptyHole()) {
                id photo = hole->photoInfo();
                hole->createHole();
                hole->fillHole(photo);
            }
        }
    }
}

void KRGroupElement::applyFrameMasterToElements(const Ref<NSMutableDictionary> &master) {
    Ref<NSString> theme = mParent ? mParent->templateThemeName() : nullptr;
    for (auto &member : mElements) {
        if (member->ignoreFrameMasters()) continue;
        id photo;
        if (member->hasEmptyHole() || member->canCreateHole())
            if (KRPageElement *hole = member->holeElement()) photo = hole->photoInfo();
        const bool oval = member->isOval();
        NSRect r = member->drawingRect(1);
        setFloat(master, "Width", r.size.width);
        setFloat(master, "Height", r.size.height);
        master->removeObjectForKey("X"_ns);
        master->removeObjectForKey("Y"_ns);
        NSPoint at = member->relativeLocation();
        setFloat(master, "RelativeX", at.x);
        setFloat(master, "RelativeY", at.y);
        auto replacement = loadElementFromDict(master, mParent, theme, "Alternate Master Element"_ns);
        if (!replacement) continue;
        replacement->setIsOval(oval);
        replacement->setParent(mParent);
        replacement->setEnclosingElement(this);
        if (photo) replacement->fillHole(photo);
        replacement->applyVariantForBackground(mBackgroundIdentifier);
        member = replacement;
    }
}

void KRGroupElement::copyBackgroundFromPageDesign(const Ref<NSString> &design) {
    mBackgroundIdentifier = design;
    KRPageBackgroundFill fill;
    if (!mParent || !mParent->backgroundFillOfPageDesign(design, &fill)) return;
    setFillColor(fill.color);
    setFillTexture(fill.imageName);
    setFillTextureTileSize(fill.tileSize);
    setFillTextureBlendMode(fill.blendMode);
    setFillTextureColor(fill.textureColor);
    setFillTextureColorBlendMode(fill.textureColorBlendMode);
    for (const auto &e : mElements) e->applyVariantForBackground(design);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "BookPageContentsChanged"_ns, id(const_cast<NSObject *>(mParent->notifyingPage())));
}
