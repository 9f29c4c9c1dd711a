#include "Book/Elements/KRMatteElement.h"

#include "Book/Elements/KRElementPainting.h"
#include "Book/Elements/KRElementValues.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRMatteElement, KRPageElement)

using namespace kr::elements;

namespace {
constexpr int kMultiply = 13, kOverlay = 15;
int orDefault(int mode, int fallback) { return mode == -1 ? fallback : mode; }
}  // namespace

void KRMatteElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::initWithDictionary(dict, page);
    takeValuesFromDictionary(dict, page);
}

void KRMatteElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    // The base reads the bevel keys with the matte's own rules: thickness and
    // modes take their absent values, colours keep what they had.
    KRPageElement::takeValuesFromDictionary(dict, page);
    mWindowElements.clear();
    Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
    if (Ref<NSArray> windows = listValue(dict, "WindowElements")) {
        for (NSUInteger i = 0; i < windows->count(); ++i) {
            auto window = loadElementFromDict(kr_cast<NSDictionary>(windows->objectAtIndex(i)), page, theme, nullptr);
            if (!window) continue;
            window->setParent(page);
            window->setLayer(int(i));
            mWindowElements.push_back(window);
        }
    }
    _adjustPositionOfWindowElements();
    mOvalWindow = boolValue(dict, "OvalWindow").value_or(false);
}

void KRMatteElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    KRPageElement::encodeWithDictionary(dict);
    auto windows = NSMutableArray::array();
    for (const auto &window : mWindowElements) {
        auto entry = NSMutableDictionary::dictionary();
        window->encodeWithDictionary(entry);
        windows->addObject(entry);
    }
    dict->setObject(windows, "WindowElements"_ns);
    if (mOvalWindow) setBool(dict, "OvalWindow", true);
    setFloat(dict, "BevelThickness", mBevelThickness);  // always, 0 included
}

void KRMatteElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto matte = dynamic_cast<const KRMatteElement *>(&other);
    if (!matte) return;
    mWindowElements.clear();
    for (const auto &window : matte->mWindowElements) mWindowElements.push_back(window->copyElement());
    mOvalWindow = matte->mOvalWindow;
}

id KRMatteElement::copyWithZone(void *) const {
    auto copy = makeRef<KRMatteElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRMatteElement::setParent(KRPageElementPage *page) {
    mParent = page;
    for (const auto &window : mWindowElements) window->setParent(page);
}

// ---- Geometry ----------------------------------------------------------------------------

void KRMatteElement::_adjustPositionOfWindowElements() {
    for (const auto &window : mWindowElements) {
        NSSize w = window->size();
        NSPoint rel = window->relativeLocation();
        window->setLocation({mLocation.x + mSize.width * 0.5f - w.width * 0.5f + rel.x,
                             mLocation.y + mSize.height * 0.5f - w.height * 0.5f + rel.y});
    }
}

void KRMatteElement::resizeWindowsToSize(NSSize size) {
    for (const auto &window : mWindowElements) {
        window->setSize(size);
        _adjustPositionOfWindowElements();
        KRPageElement *hole = window->holeElement();
        if (hole && !hole->hasEmptyHole()) {
            id photo = hole->photoInfo();
            hole->createHole();
            hole->fillHole(photo);
        }
    }
}

void KRMatteElement::setSizeAndLocation(NSRect r) {
    const CGFloat ratio = r.size.width / mSize.width;
    mLocation = r.origin;
    mSize = r.size;
    if (std::isfinite(ratio))  // a matte of no width has nothing to scale its windows by
        for (const auto &window : mWindowElements) {
            NSSize grown = window->drawingRect(ratio).size;
            NSPoint at = window->location();
            window->setLocation({std::floor(ratio * at.x), std::floor(ratio * at.y)});
            window->setSize(grown);
        }
    updatePath();
    _notify();
}

void KRMatteElement::moveX(CGFloat dx, CGFloat dy) {
    mLocation = {std::floor(mLocation.x + dx), std::floor(mLocation.y + dy)};
    for (const auto &window : mWindowElements) {
        NSPoint at = window->location();
        window->setLocation({std::floor(at.x + dx), std::floor(at.y + dy)});
    }
    endGeometryChange();
}

void KRMatteElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    KRPageElement::adjustToHorizontalScale(h, v);
    for (const auto &window : mWindowElements) window->adjustToHorizontalScale(h, v);
}

NSRect KRMatteElement::cropRect(CGFloat scale) const {
    NSSize page = mParent ? mParent->pageSize() : NSSize{0, 0};
    if (page.width > mSize.width && page.height > mSize.height) return KRPageElement::cropRect(scale);
    NSRect all{};
    for (const auto &window : mWindowElements) {
        NSRect r = window->cropRect(scale);
        all = all == NSRect{} ? r : NSUnionRect(all, r);
    }
    return all;
}

// ---- Holes and hit tests -----------------------------------------------------------------

bool KRMatteElement::hasEmptyHole() const {
    for (const auto &window : mWindowElements)
        if (window->hasEmptyHole()) return true;
    return false;
}

bool KRMatteElement::canCreateHole() const {
    for (const auto &window : mWindowElements)
        if (window->canCreateHole()) return true;
    return false;
}

KRPageElement *KRMatteElement::holeElement() {
    return mWindowElements.empty() ? nullptr : mWindowElements.front()->holeElement();
}

void KRMatteElement::createHole() {
    if (KRPageElement *hole = holeElement()) hole->createHole();
}

id KRMatteElement::photoInfo() const {
    return mWindowElements.empty() ? nullptr : mWindowElements.front()->photoInfo();
}

void KRMatteElement::fillHole(const id &photo) {
    for (const auto &window : mWindowElements)
        if (window->hasEmptyHole()) window->fillHole(photo);
}

KRPageElement *KRMatteElement::containedElementAtPoint(NSPoint p, bool deep) {
    for (const auto &window : mWindowElements) {
        if (!window->containsPoint(p) || window->isLocked()) continue;
        return deep ? window->containedElementAtPoint(p, true) : window.get();
    }
    return this;
}

// ---- Drawing -----------------------------------------------------------------------------

// An empty hole draws nothing on a sheet or print, so a board and bevels
// round it would frame nothing but the page.
bool KRMatteElement::framesNothing(int resolution) const {
    if (resolution == 0 || resolution == 1 || mWindowElements.empty()) return false;
    return std::all_of(mWindowElements.begin(), mWindowElements.end(),
                       [](const Ref<KRPageElement> &window) { return window->hasEmptyHole(); });
}

void KRMatteElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                     bool drawSelection, int resolution) {
    if (framesNothing(resolution)) return;
    const NSRect m = drawingRect(s);
    for (const auto &window : mWindowElements) {
        NSRect w = window->drawingRect(s);
        window->fillPageContext(c, view, {w.origin.x - m.origin.x + p.x, w.origin.y - m.origin.y + p.y}, alpha, s,
                                drawSelection, resolution);
    }
    _drawMatteInContext(c, {0, 0}, alpha, s);
}

void KRMatteElement::fillElementContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    if (framesNothing(resolution)) return;
    for (const auto &window : mWindowElements) window->fillElementContext(c, alpha, s, resolution);
    _drawMatteInContext(c, {0, 0}, alpha, s);
}

void KRMatteElement::_drawMatteInContext(CGContextRef c, NSPoint, CGFloat, CGFloat s) const {
    const NSRect m = drawingRect(s);
    std::vector<NSRect> windows;
    for (const auto &window : mWindowElements) {
        NSRect w = window->drawingRect(s);
        windows.push_back({{w.origin.x - m.origin.x - m.size.width / 2, w.origin.y - m.origin.y - m.size.height / 2},
                           w.size});
    }
    if (mFillColor) {
        CGContextSetRGBFillColor(c, mFillColor->redComponent(), mFillColor->greenComponent(),
                                 mFillColor->blueComponent(), mFillColor->alphaComponent());
        CGContextAddRect(c, CGRectMake(-m.size.width / 2, -m.size.height / 2, m.size.width, m.size.height));
        for (const NSRect &w : windows) {
            if (mOvalWindow)
                CGContextAddEllipseInRect(c, w);
            else
                CGContextAddRect(c, w);
        }
        CGContextEOFillPath(c);
    }
    if (!(mBevelThickness > 0) || mOvalWindow) return;
    const int previous = CGContextGetCompositeOperation(c);
    disableShadowInContext(c);
    KRBevelSides sides = KRBevelSidesWithDefaults(
        {mLeftBevelColor, mRightBevelColor, mTopBevelColor, mBottomBevelColor, orDefault(mLeftBevelBlendMode, kMultiply),
         orDefault(mRightBevelBlendMode, kMultiply), orDefault(mTopBevelBlendMode, kMultiply),
         orDefault(mBottomBevelBlendMode, kOverlay)});
    for (const NSRect &w : windows) KRFillBevelQuads(c, w, mBevelThickness * s, sides);
    CGContextSetCompositeOperation(c, previous);
}
