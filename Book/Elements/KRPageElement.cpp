#include "Book/Elements/KRPageElement.h"

#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarPreviewElement.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Elements/KRContactSheetElementCell.h"
#include "Book/Elements/KRDrawingElement.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRMatteElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRPageGuideElement.h"
#include "Book/Elements/KRSegmentedArtElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRVectorElement.h"
#include "Book/Elements/KRVectorTextElement.h"
#include "Book/Theme/KRTemplate.h"

#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

KR_DEFINE_CLASS(KRPageElement, NSObject)

namespace {

// Names as stored, indexed by the drawing layer's compositing codes.
constexpr std::string_view kBlendModeNames[] = {
    "Clear",       "Copy",          "SourceOver",      "SourceIn",       "SourceOut",      "SourceAtop",
    "DestinationOver", "DestinationIn", "DestinationOut", "DestinationAtop", "Xor",         "PlusDestination",
    "PlusLuminosity", "Multiply",   "Screen",          "Overlay",        "Darken",         "Lighten",
    "ColorDodge",  "ColorBurn",     "SoftLight",       "HardLight",      "Difference",     "Exclusion",
    "Hue",         "Saturation",    "Color",           "Luminosity",
};
constexpr int kBlendModeCount = int(std::size(kBlendModeNames));

// The element kinds a stored "Class" may name; any other name makes nothing.
constexpr std::string_view kElementKinds[] = {
    "KRPageElement",          "KRArtElement",        "KRCompoundElement",        "KRTextElement",
    "KRVectorTextElement",    "KRGridElement",       "KRCalendarElement",        "KRCalendarElementCell",
    "KRCalendarPreviewElement", "KRContactSheetElementCell", "KRDrawingElement", "KRGridElementContainer",
    "KRGroupElement",         "KRImageElement",      "KRMapElement",             "KRMatteElement",
    "KRPageGuideElement",     "KRSegmentedArtElement", "KRVectorElement",
};

bool debugMode() { return NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns); }

// The kinds built into the program; naming them here keeps their classes linked.
void registerBuiltKinds() {
    static const NSClass *const kinds[] = {KRPageElement::classObject(), KRArtElement::classObject(), KRGroupElement::classObject(),
                                           KRMatteElement::classObject(), KRPageGuideElement::classObject(),
                                           KRTextElement::classObject(), KRGridElement::classObject(),
                                           KRGridElementContainer::classObject(), KRDrawingElement::classObject(),
                                           KRVectorElement::classObject(), KRCompoundElement::classObject(),
                                           KRVectorTextElement::classObject(), KRCalendarElement::classObject(),
                                           KRCalendarElementCell::classObject(),
                                           KRCalendarPreviewElement::classObject(),
                                           KRContactSheetElementCell::classObject(), KRMapElement::classObject(),
                                           KRSegmentedArtElement::classObject()};
    (void)kinds;
}

NSClass *elementClassNamed(std::string_view name) {
    NSClass *cls = NSClassFromString(name);
    return cls && cls->isSubclassOfClass(KRPageElement::classObject()) ? cls : nullptr;
}

// Each kind's name with its class, found once: every stored element names
// its kind. A kind whose class is not there yet is looked for again.
Ref<KRPageElement> makeKind(const Ref<NSString> &name) {
    struct Kind {
        std::string_view text;
        std::u16string name;
        NSClass *cls;
    };
    static const std::vector<Kind> kinds = [] {
        registerBuiltKinds();
        std::vector<Kind> made;
        for (std::string_view text : kElementKinds)
            made.push_back({text, std::u16string(text.begin(), text.end()), elementClassNamed(text)});
        return made;
    }();
    const std::u16string &asked = name->utf16();
    for (const Kind &kind : kinds)
        if (kind.name == asked) {
            NSClass *cls = kind.cls ? kind.cls : elementClassNamed(kind.text);
            return cls ? kr_cast<KRPageElement>(cls->createInstance()) : nullptr;
        }
    return nullptr;
}

// The orientation of a new element, made once.
const Ref<NSString> &square() {
    static const Ref<NSString> text = "Square"_ns;
    return text;
}

}  // namespace

KRPageElement::KRPageElement()
    : mOrientation(square()) {}

KRPageElement::~KRPageElement() { CGColorRelease(mShadowColorRef); }

// ---- Factory -----------------------------------------------------------------------------

Ref<KRPageElement> KRPageElement::loadElementFromDict(const Ref<NSDictionary> &dict, KRPageElementPage *page,
                                                      const Ref<NSString> &fromTemplate,
                                                      const Ref<NSString> &errorContext) {
    if (!dict || dict->count() == 0) return nullptr;
    auto context = [&] { return errorContext ? errorContext : "No Context"_ns; };
    using kr::elements::operator""_key;
    const id &className = kr::elements::detail::stored(dict, "Class"_key);
    Ref<NSString> kind = kr_cast<NSString>(className);
    if (className && !kind) return nullptr;  // names no class
    if (!kind) {
        kind = "KRPageElement"_ns;
        if (debugMode())
            NSLog("Theme Validation Error: the template \"%@\" has a defined element with no specified Class. "
                  "Loading as a generic element. (%@)"_ns,
                  fromTemplate, context());
    }
    try {
        Ref<KRPageElement> element = makeKind(kind);
        if (!element) return nullptr;
        element->initWithDictionary(dict, page);
        return element;
    } catch (const NSExceptionError &) {
        if (debugMode())
            NSLog("Theme Validation Error: the template \"%@\" has a malformed element which was skipped. "
                  "Element dict = %@"_ns,
                  fromTemplate, dict);
        return nullptr;
    }
}

namespace {

// Whether the text is exactly the ASCII name, unit for unit.
bool isName(const std::u16string &text, std::string_view name) {
    return text.size() == name.size() && std::equal(name.begin(), name.end(), text.begin(),
                                                    [](char a, char16_t b) { return char16_t(a) == b; });
}

}  // namespace

int KRPageElement::blendModeForString(const Ref<NSString> &name) {
    if (!name) return -1;
    const std::u16string &text = name->utf16();
    for (int code = 1; code < kBlendModeCount; ++code)  // "Clear" is written but not read
        if (isName(text, kBlendModeNames[code])) return code;
    return -1;
}

Ref<NSString> KRPageElement::stringForBlendMode(int mode) {
    if (mode < 0 || mode >= kBlendModeCount) return "Unknown"_ns;
    return NSString::stringWithUTF8String(kBlendModeNames[mode]);
}

// ---- Construction ------------------------------------------------------------------------

void KRPageElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    initReadingDictionary(dict, page);
}

Ref<NSDictionary> KRPageElement::initReadingDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    // A read element starts from zero values, not from those of a new one.
    mOrientation = nullptr;
    mZoom = 0;
    setParent(page);
    Ref<NSDictionary> original = dict->copy();
    Ref<NSArray> alternateMasters = kr::elements::listValue(original, "AlternateMasters");
    Ref<NSString> master = kr::elements::stringValue(original, "Master");
    Ref<NSDictionary> toRead = applyMasterElement(master, original, page);
    auto alternates = NSMutableArray::array();
    const Ref<NSArray> names = alternateMasters ? alternateMasters : NSArray::array();  // held through the loop
    for (const id &name : *names) {
        auto masterName = kr_cast<NSString>(name);
        if (!masterName) NSException::raise(kKRElementMalformedException, "alternate master is not a name");
        alternates->addObject(applyMasterElement(masterName, original, page));
    }
    mAlternateElements = alternates;
    takeValuesFromDictionary(toRead, page);
    readLinkedElements(toRead, page);
    return toRead == original ? nullptr : toRead;
}

void KRPageElement::readLinkedElements(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    mLinkedElements.clear();
    Ref<NSArray> linked = kr::elements::listValue(dict, "LinkedElements");
    if (!linked) return;
    Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
    Ref<NSString> design = page ? page->pageDesign() : nullptr;
    for (const id &entry : *linked) {
        auto element = loadElementFromDict(kr_cast<NSDictionary>(entry), page, theme, design);
        if (!element) NSException::raise(kKRElementMalformedException, "a linked element cannot be made");
        element->setParent(page);
        Ref<NSString> named = element->mSourceElementName;
        if (!named || (mSourceElementName && named->isEqualToString(mSourceElementName)))
            element->setSourceElement(this);
        mLinkedElements.push_back(element);
    }
}

id KRPageElement::copyWithZone(void *) const {
    auto copy = makeRef<KRPageElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<KRPageElement> KRPageElement::copyElement() const { return kr_cast<KRPageElement>(copyWithZone(nullptr)); }

bool KRPageElement::shouldEncodeAllAttributes() const {
    return !mEnclosingElement || mEnclosingElement->isGroupElement();
}

void KRPageElement::addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const {
    for (const Ref<NSString> &name : {mIconPath, mFillTexture, mBevelGapFillTexture})
        if (name) assets->addObject(name);
    for (const auto &linked : mLinkedElements) linked->addReferencedAssetsToSet(assets);
}

void KRPageElement::prepareForDealloc() { unloadCachedObjects(); }

// ---- Masters and linked elements ---------------------------------------------------------

// The master file through the theme of the page's project, else through the
// theme opened last (a theme's own prototype pages are read before their
// project has the theme).
static Ref<NSString> masterPath(const Ref<NSString> &master, KRPageElementPage *page) {
    if (Ref<NSString> path = page ? page->pathForThemeResource(master) : nullptr) return path;
    KRTemplate *active = KRTemplate::activeTemplate();
    return active ? active->pathForThemeResource(master) : nullptr;
}

Ref<NSDictionary> KRPageElement::applyMasterElement(const Ref<NSString> &master, const Ref<NSDictionary> &dict,
                                                    KRPageElementPage *page) {
    if (!master || !master->pathExtension()->lowercaseString()->isEqualToString("plist"_ns)) return dict;
    Ref<NSString> path = masterPath(master, page);
    if (!path) return dict;
    Ref<NSArray> entries = NSArray::arrayWithContentsOfFile(path);
    auto first = entries && entries->count() ? kr_cast<NSDictionary>(entries->objectAtIndex(0)) : nullptr;
    if (!first) NSException::raise(kKRElementMalformedException, "master %@ has no entries", master);
    auto merged = first->mutableCopy();
    for (const auto &[key, value] : *dict) {
        auto name = kr_cast<NSString>(key);
        if (name && (name->isEqualToString("Master"_ns) || name->isEqualToString("AlternateMasters"_ns))) continue;
        merged->setObject(value, key);
    }
    return merged;
}

void KRPageElement::setParent(KRPageElementPage *page) {
    mParent = page;
    if (page && page->acceptsLinkedElements())
        for (const auto &linked : mLinkedElements) page->addElement(linked, false);
    _scaleAttributesIfNeeded();
}

KRPageElementPage *KRPageElement::parent() const { return mEnclosingElement ? mEnclosingElement->parent() : mParent; }

KRPageElement *KRPageElement::sourceElement() {
    if (mEnclosingElement) return mEnclosingElement->sourceElement();
    if (!mSourceElementName || mSourceElement) return mSourceElement;
    if (mParent) mSourceElement = mParent->elementNamed(mSourceElementName);
    return mSourceElement;
}

void KRPageElement::copyLinkedElementsFrom(const KRPageElement &other) {
    if (other.mLinkedElements.empty()) return;
    mLinkedElements.clear();
    for (const auto &linked : other.mLinkedElements) {
        auto copy = linked->copyElement();
        copy->setParent(mParent);
        Ref<NSString> named = linked->mSourceElementName;
        if (!named || (mSourceElementName && named->isEqualToString(mSourceElementName)))
            copy->setSourceElement(this);
        mLinkedElements.push_back(copy);
    }
}

void KRPageElement::updateLinkedElements() {
    for (const auto &linked : mLinkedElements) {
        linked->setParent(mParent);
        Ref<NSString> named = linked->mSourceElementName;
        if (!named || (mSourceElementName && named->isEqualToString(mSourceElementName)))
            linked->setSourceElement(this);
    }
}

void KRPageElement::_scaleAttributesIfNeeded() {
    if (!mParent) return;
    const CGFloat *designed[] = {&mUnscaledBorderGap, &mUnscaledTopBorderWidth, &mUnscaledBottomBorderWidth,
                                 &mUnscaledLeftBorderWidth, &mUnscaledRightBorderWidth};
    CGFloat *effective[] = {&mBorderGap, &mTopBorderWidth, &mBottomBorderWidth, &mLeftBorderWidth,
                            &mRightBorderWidth};
    CGFloat factor = 1;
    if (mParent->isCutSheetProduct()) {
        NSSize s = mEnclosingElement && mEnclosingElement->isGroupElement() ? mEnclosingElement->size()
                                                                             : mParent->pageSize();
        if (s.width < 504 || s.height < 504) factor = std::min(s.width / 504, s.height / 504);
    }
    for (size_t i = 0; i < std::size(designed); ++i) *effective[i] = *designed[i] * factor;
}

// ---- Notification and ordering -----------------------------------------------------------

void KRPageElement::_notify() {
    if (mParent && !mParent->isChanging()) mParent->markProjectAsModified();
}

namespace {
NSComparisonResult compareValues(CGFloat a, CGFloat b) {
    return a < b ? NSOrderedAscending : (a > b ? NSOrderedDescending : NSOrderedSame);
}
}  // namespace

NSComparisonResult KRPageElement::layerOrderComparison(const KRPageElement &other) const {
    return compareValues(CGFloat(mLayer), CGFloat(other.mLayer));
}
NSComparisonResult KRPageElement::xPositionComparison(const KRPageElement &other) const {
    return compareValues(mLocation.x, other.location().x);
}
NSComparisonResult KRPageElement::yPositionComparison(const KRPageElement &other) const {
    return compareValues(other.location().y, mLocation.y);
}

// ---- Accessors that forward to the enclosing element --------------------------------------

KRPageElement *KRPageElement::nonGroupEncloser() const {
    return mEnclosingElement && !mEnclosingElement->isGroupElement() ? mEnclosingElement : nullptr;
}

KRPageElement *KRPageElement::placingEncloser() const {
    auto e = nonGroupEncloser();
    return e && !e->isCellElement() ? e : nullptr;
}

Ref<NSString> KRPageElement::elementName() const {
    return mEnclosingElement ? mEnclosingElement->elementName() : mElementName;
}
Ref<NSString> KRPageElement::sourceElementName() const {
    return mEnclosingElement ? mEnclosingElement->sourceElementName() : mSourceElementName;
}
Ref<NSString> KRPageElement::orientation() {
    if (auto e = nonGroupEncloser()) return e->orientation();
    if (!mOrientation || mOrientation->length() == 0) mOrientation = "Square"_ns;
    return mOrientation;
}

void KRPageElement::setEnclosingElement(KRPageElement *element) {
    mEnclosingElement = element;
    _scaleAttributesIfNeeded();
}

CGFloat KRPageElement::alpha() const { return nonGroupEncloser() ? nonGroupEncloser()->alpha() : mAlpha; }
void KRPageElement::setAlpha(CGFloat alpha) {
    if (auto e = nonGroupEncloser()) return e->setAlpha(alpha);
    mAlpha = alpha > 0 && alpha <= 1 ? alpha : 1;
    _notify();
}
CGFloat KRPageElement::animationStartAlpha() const {
    return mEnclosingElement ? mEnclosingElement->animationStartAlpha() : mAnimationStartAlpha;
}
CGFloat KRPageElement::animationStartRotation() const {
    return mEnclosingElement ? mEnclosingElement->animationStartRotation() : mAnimationStartRotation;
}
KRPoint3 KRPageElement::animationStartLocation() const {
    return mEnclosingElement ? mEnclosingElement->animationStartLocation() : mAnimationStartLocation;
}
bool KRPageElement::isAnimated() const {
    return isTextElement() || mAnimationStart > 0 || (mAnimationDuration > 0 && mAnimationDuration < 1) ||
           (mAnimationEffects && mAnimationEffects->count() > 0);
}

void KRPageElement::setSelected(bool selected) {
    mSelected = selected;
    if (!selected) disableAllEditModes();
}
bool KRPageElement::isLocked() const {
    if (mEnclosingElement) return mEnclosingElement->isLocked();
    if (PreferenceKeys::optionKeyDown() &&
        NSUserDefaults::standardUserDefaults()->boolForKey("BookLockOverrideEnabled"_ns))
        return false;
    return mLocked;
}
void KRPageElement::setLocked(bool locked) {
    if (mEnclosingElement) return mEnclosingElement->setLocked(locked);
    if (mLocked == locked) return;
    mLocked = locked;
    _notify();
}
bool KRPageElement::isBackgroundElement() const {
    return mEnclosingElement ? mEnclosingElement->isBackgroundElement() : mIsBackground;
}
void KRPageElement::setIsBackgroundElement(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setIsBackgroundElement(flag);
    mIsBackground = flag;
}
bool KRPageElement::shouldResizeToBackground() const {
    return mEnclosingElement ? mEnclosingElement->shouldResizeToBackground() : mResizeToBackground;
}
void KRPageElement::setResizeToBackground(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setResizeToBackground(flag);
    mResizeToBackground = flag;
}
void KRPageElement::setFitToSize(bool flag) {
    if (mFitToSize == flag) return;
    mFitToSize = flag;
    mZoom = 1;
    mPanX = mPanY = 0;
    _notify();
}
void KRPageElement::setFlipOrientation(bool flag) {
    if (mFlipOrientation == flag) return;
    mFlipOrientation = flag;
    mZoom = 1;
    mPanX = mPanY = 0;
    _notify();
}
bool KRPageElement::rotateToFit() const {
    return mEnclosingElement ? mEnclosingElement->rotateToFit() : mRotateToFit;
}
void KRPageElement::setRotateToFit(bool flag) {
    if (mEnclosingElement) mEnclosingElement->setRotateToFit(flag);
    mRotateToFit = flag;
    _notify();
}
bool KRPageElement::canRotateToFit() const { return mEnclosingElement && mEnclosingElement->canRotateToFit(); }
bool KRPageElement::ignoreFrameMasters() const {
    return nonGroupEncloser() ? nonGroupEncloser()->ignoreFrameMasters() : mIgnoreFrameMasters;
}
void KRPageElement::setMirrorHorizontally(bool flag) {
    mMirrorHorizontal = flag;
    if (auto e = nonGroupEncloser()) e->clearElementCache(false);
    if (mParent) mParent->notifyContentsChanged();
}
void KRPageElement::setMirrorVertically(bool flag) {
    mMirrorVertical = flag;
    if (auto e = nonGroupEncloser()) e->clearElementCache(false);
    if (mParent) mParent->notifyContentsChanged();
}
bool KRPageElement::isOval() const { return nonGroupEncloser() ? nonGroupEncloser()->isOval() : mIsOval; }
void KRPageElement::setIsOval(bool flag) {
    if (auto e = nonGroupEncloser()) return e->setIsOval(flag);
    mIsOval = flag;
}
int KRPageElement::equilateralSides() const {
    return nonGroupEncloser() ? nonGroupEncloser()->equilateralSides() : mEquilateralSides;
}
void KRPageElement::setEquilateralSides(int sides) {
    if (auto e = nonGroupEncloser()) return e->setEquilateralSides(sides);
    mEquilateralSides = sides;
}
bool KRPageElement::isEquilateralPolygon() const {
    int sides = equilateralSides();
    return sides != 0 && sides != 4;
}

void KRPageElement::setTopBorderWidth(CGFloat w) {
    mUnscaledTopBorderWidth = w;
    _scaleAttributesIfNeeded();
}
void KRPageElement::setBottomBorderWidth(CGFloat w) {
    mUnscaledBottomBorderWidth = w;
    _scaleAttributesIfNeeded();
}
void KRPageElement::setLeftBorderWidth(CGFloat w) {
    mUnscaledLeftBorderWidth = w;
    _scaleAttributesIfNeeded();
}
void KRPageElement::setRightBorderWidth(CGFloat w) {
    mUnscaledRightBorderWidth = w;
    _scaleAttributesIfNeeded();
}
void KRPageElement::setGradientStartColor(const Ref<NSColor> &c) {
    if (!(c == mGradientStartColor)) mGradientStartColor = c;
}
void KRPageElement::setGradientEndColor(const Ref<NSColor> &c) {
    if (!(c == mGradientEndColor)) mGradientEndColor = c;
}

namespace {
bool shadowIsSet(const Ref<NSColor> &color, NSPoint offset, CGFloat blur) {
    return color || offset.x != 0 || offset.y != 0 || blur != 0;
}
}  // namespace

bool KRPageElement::hasDropShadow() const {
    return !mShadowIsInner && shadowIsSet(mShadowColor, mShadowOffset, mShadowBlur);
}
bool KRPageElement::hasInnerShadow() const {
    return mShadowIsInner && shadowIsSet(mShadowColor, mShadowOffset, mShadowBlur);
}

// ---- Edit modes --------------------------------------------------------------------------

bool KRPageElement::panZoomModeIsEnabled() const {
    return mEnclosingElement ? mEnclosingElement->panZoomModeIsEnabled() : mPanZoomModeEnabled;
}
bool KRPageElement::rotateModeIsEnabled() const {
    return mEnclosingElement ? mEnclosingElement->rotateModeIsEnabled() : mRotateModeEnabled;
}
bool KRPageElement::moveModeIsEnabled() const {
    return mEnclosingElement ? mEnclosingElement->moveModeIsEnabled() : mMoveModeEnabled;
}
bool KRPageElement::resizeModeIsEnabled() const {
    return mEnclosingElement ? mEnclosingElement->resizeModeIsEnabled() : mResizeModeEnabled;
}
void KRPageElement::setPanZoomModeEnabled(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setPanZoomModeEnabled(flag);
    mPanZoomModeEnabled = flag;
}
void KRPageElement::setRotateModeEnabled(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setRotateModeEnabled(flag);
    mRotateModeEnabled = flag;
}
void KRPageElement::setMoveModeEnabled(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setMoveModeEnabled(flag);
    mMoveModeEnabled = flag;
}
void KRPageElement::setResizeModeEnabled(bool flag) {
    if (mEnclosingElement) return mEnclosingElement->setResizeModeEnabled(flag);
    mResizeModeEnabled = flag;
}
void KRPageElement::disableAllEditModes() {
    mPanZoomModeEnabled = mRotateModeEnabled = mMoveModeEnabled = mResizeModeEnabled = false;
}
