// PhotoViewer display options: the background and the colours derived from
// it, the shadow caches, the scrolling settings, the date formatters, the
// text attribute sets, and the switches of the view-state word.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"
#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "ui/controls/Ellipsizer.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

namespace {


NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

// A boolean default; `fallback` when the key has no value at all.
bool defaultFlag(const char *key, bool fallback) {
    auto k = NSString::stringWithUTF8String(key);
    return defaults()->objectForKey(k) ? defaults()->boolForKey(k) : fallback;
}

// A positive float default; anything else (missing, 0, negative, NaN)
// takes the fallback, so that no speed or rate divides by zero.
float positiveDefault(const char *key, float fallback) {
    auto k = NSString::stringWithUTF8String(key);
    if (!defaults()->objectForKey(k)) return fallback;
    const float v = defaults()->floatForKey(k);
    return v > 0 && std::isfinite(v) ? v : fallback;
}

Ref<NSDictionary> textAttributes(const Ref<NSFont> &font, const Ref<NSColor> &colour,
                                 const Ref<NSParagraphStyle> &paragraph = nullptr) {
    auto attrs = NSMutableDictionary::dictionary();
    if (font) attrs->setObject(font, NSFontAttributeName);
    attrs->setObject(colour, NSForegroundColorAttributeName);
    if (paragraph) attrs->setObject(paragraph, NSParagraphStyleAttributeName);
    return attrs;
}

float fontSizeOf(const Ref<NSDictionary> &attrs) {
    if (!attrs) return 0;
    auto font = kr_cast<NSFont>(attrs->objectForKey(NSFontAttributeName));
    return font ? float(font->pointSize()) : 0;
}

Ref<NSColor> grey(CGFloat white) { return NSColor::colorWithCalibratedWhite(white, 1); }

Ref<NSString> repeated(const Ref<NSString> &glyph, int times) {
    auto s = NSMutableString::string();
    for (int i = 0; i < times; ++i) s->appendString(glyph);
    return s;
}

// Publish-pending text shared by every grid.
struct PendingText {
    Ref<NSString> text;
    Ref<NSDictionary> attributes;
    NSSize size = NSZeroSize;
};
PendingText &pendingText() {
    static PendingText shared;
    return shared;
}

}  // namespace

// ---- Class set-up

void PhotoViewer::initialize() {
    PendingText &p = pendingText();
    if (!p.text) p.text = StringUtil::localizedString("PublishPhotoIsPending"_ns);
    if (!p.attributes)
        p.attributes = textAttributes(NSFont::systemFontOfSize(NSFont::smallSystemFontSize()), NSColor::whiteColor());
    p.size = KRStringSizeWithAttributes(p.text, p.attributes);
}

Ref<NSString> PhotoViewer::publishPendingText() { return pendingText().text; }
Ref<NSDictionary> PhotoViewer::publishPendingTextAttributes() { return pendingText().attributes; }
NSSize PhotoViewer::publishPendingTextSize() { return pendingText().size; }

// ---- The background colour

Ref<NSColor> PhotoViewer::backgroundColorFromDefaultsData(const id &value) {
    auto data = kr_cast<NSData>(value);
    if (!data) return nullptr;
    try {
        auto colours = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
        if (!colours || colours->count() == 0) return nullptr;
        auto first = kr_cast<NSColor>(colours->objectAtIndex(0));
        auto rgb = first ? first->colorUsingColorSpaceName(Ref<NSString>(NSCalibratedRGBColorSpace)) : nullptr;
        if (!rgb) return nullptr;
        CGFloat r, g, b, a;
        rgb->getRed(&r, &g, &b, &a);
        for (CGFloat c : {r, g, b, a})
            if (!std::isfinite(c)) return nullptr;
        return rgb;
    } catch (const NSExceptionError &) {
        return nullptr;  // a damaged archive counts as no colour
    }
}

void PhotoViewer::deriveBackgroundColors() {
    CGFloat r, g, b, a;
    msBackgroundColor->getRed(&r, &g, &b, &a);
    if (b > 0.25) {
        mStackBackgroundColor = NSColor::colorWithCalibratedRed(0.75f * r, 0.75f * g, 0.75f * b, a);
        mStackStrokeColor = NSColor::colorWithCalibratedRed(0.25f * r, 0.25f * g, 0.25f * b, a);
    } else {
        mStackBackgroundColor = NSColor::colorWithCalibratedRed(r + 0.25f, g + 0.25f, b + 0.25f, a);
        mStackStrokeColor = NSColor::colorWithCalibratedRed(r + 0.75f, g + 0.75f, b + 0.75f, a);
    }
    const bool light = g > 0.5;
    msYearBackgroundColor = grey(light ? g - 0.2f : g + 0.2f);
    msMonthBackgroundColor = grey(light ? g - 0.15f : g + 0.15f);
    msDayBackgroundColor = grey(light ? g - 0.1f : g + 0.1f);
    if (_myScroller && _myScroller->fsScrollerStyle() != scrollerStyleForBackground()) {
        _myScroller->setFSScrollerStyle(scrollerStyleForBackground());
        _myScroller->setNeedsDisplay(true);
    }
}

int32_t PhotoViewer::scrollerStyleForBackground() const {
    bool light = msBackgroundColor && msBackgroundColor->greenComponent() > 0.5;
    return light ? FullScreenScroller::kLightStyle : FullScreenScroller::kDarkStyle;
}

void PhotoViewer::rebuildShadowCaches() {
    if (msShadowCache) KRShadowCacheFree(msShadowCache);
    msShadowCache = KRShadowCacheCreate(0, -3, 5, float(msBackgroundColor->redComponent()),
                                        float(msBackgroundColor->greenComponent()),
                                        float(msBackgroundColor->blueComponent()));
    if (msStackShadowCache) KRShadowCacheFree(msStackShadowCache);
    msStackShadowCache = KRShadowCacheCreate(0, -3, 5, float(mStackBackgroundColor->redComponent()),
                                             float(mStackBackgroundColor->greenComponent()),
                                             float(mStackBackgroundColor->blueComponent()));
}

void PhotoViewer::freeShadowCaches() {
    if (msShadowCache) KRShadowCacheFree(msShadowCache);
    msShadowCache = nullptr;
    if (msStackShadowCache) KRShadowCacheFree(msStackShadowCache);
    msStackShadowCache = nullptr;
}

Ref<NSColor> PhotoViewer::backgroundColorForCell(const ViewStruct *) const { return msBackgroundColor; }

// ---- Loading the preferences

void PhotoViewer::loadPreferences(NSNotification *) {
    const bool align = defaultFlag("AlignViewToGrid", true);
    const bool border = defaultFlag("ImageBorder", true);
    const bool shadow = defaultFlag("ImageDropShadow", true);
    const bool count = defaultFlag("CountInAlbumNames", false);

    msBackgroundColor = backgroundColorFromDefaultsData(defaults()->objectForKey("BackgroundColors"_ns));
    if (!msBackgroundColor) msBackgroundColor = NSColor::colorWithCalibratedRed(1, 1, 1, 1);
    deriveBackgroundColors();
    if (NSScrollView *scroll = enclosingScrollView()) scroll->setBackgroundColor(msBackgroundColor);
    else mReloadOfPrefsNeeded = true;

    mLineSpeedFactor = positiveDefault("LineSpeedAnimationFactor", 30);
    mPageSpeedFactor = positiveDefault("PageSpeedAnimationFactor", 60);
    mAnimationFrameRate = positiveDefault("ScrollAnimationFrameRate", 60);
    mUseScrollAnimation = defaultFlag("ScrollAnimation", true);

    rebuildShadowCaches();
    setAlignToGrid(align);
    setDrawFrame(border, true);
    setDrawShadow(shadow, true);
    setDrawFrameOnClosedStacks(true, true);
    setDrawCount(count, true);
    resetAttributes();
    if (mRenderCache) mRenderCache->clear();
}

void PhotoViewer::defaultsChanged(NSNotification *notification) {
    if (!NSThread::isMainThread()) {
        Ref<NSNotification> keep(notification);
        KRInvoker::performOnMainThreadWithInvocationTarget(self())
            ->call(&PhotoViewer::defaultsChangedOnMainThread, keep);
        return;
    }
    mUseScrollOverlay = defaultFlag("ScrollOverlay", true);
    makeDateFormatters();
    mCalendarFormattingLocaleX = nullptr;
}

void PhotoViewer::defaultsChangedOnMainThread(Ref<NSNotification> notification) {
    defaultsChanged(notification.get());
}

void PhotoViewer::makeDateFormatters() {
    mMediumDateFormatter = makeRef<NSDateFormatter>();
    mMediumDateFormatter->setDateStyle(NSDateFormatterMediumStyle);
    mMediumDateFormatter->setTimeStyle(NSDateFormatterNoStyle);
    mLongDateFormatter = makeRef<NSDateFormatter>();
    mLongDateFormatter->setDateStyle(NSDateFormatterLongStyle);
    mLongDateFormatter->setTimeStyle(NSDateFormatterNoStyle);
}

Ref<NSDictionary> PhotoViewer::calendarFormattingLocale() {
    if (!mCalendarFormattingLocaleX) mCalendarFormattingLocaleX = defaults()->dictionaryRepresentation();
    return mCalendarFormattingLocaleX;
}

void PhotoViewer::setNSImageInterpolationFromCGInterpolation(int quality) {
    if (quality < 0 || quality > 3) return;
    if (NSGraphicsContext *ctx = NSGraphicsContext::currentContext().get())
        ctx->setImageInterpolation(NSImageInterpolation(quality));
}

// ---- Attribute sets

void PhotoViewer::resetAttributes() {
    resetKeywordAttributes();
    resetCaptionAttributes();
    resetRollAttrributes();
    resetRankingAttributes();
}

bool PhotoViewer::backgroundIsLightForText() const {
    return msBackgroundColor && msBackgroundColor->blueComponent() > 0.5;
}

namespace {

// One text line's attribute set: white and black forms, the one in use for
// the background, its line height and its ellipsizer (made again when the
// font size changed).
struct CellTextSet {
    Ref<NSDictionary> &light, &dark;
    NSDictionary *&current;
    float &height;
    Ref<Ellipsizer> &ellipsizer;
};

void resetCellTextSet(CellTextSet set, const Ref<NSFont> &font, bool lightBackground) {
    const float before = fontSizeOf(set.light);
    set.light = textAttributes(font, NSColor::whiteColor());
    set.dark = textAttributes(font, NSColor::blackColor());
    set.current = lightBackground ? set.dark.get() : set.light.get();
    set.height = float(KRStringSizeWithAttributes(StringUtil::localizedString("TallString"_ns), set.current).height);
    if (!set.ellipsizer || float(font->pointSize()) != before) set.ellipsizer = Ellipsizer::ellipsizerWithAttributes(set.current);
}

} // namespace

void PhotoViewer::resetCaptionAttributes() {
    resetCellTextSet({msCaptionAttrsLight, msCaptionAttrsDark, msCaptionAttrs, msCaptionHeight, msCaptionEllipsizer},
                     NSFont::boldSystemFontOfSize(mThumbWidth < 64 ? 9 : 10), backgroundIsLightForText());
}

void PhotoViewer::resetKeywordAttributes() {
    resetCellTextSet({msKeywordAttrsLight, msKeywordAttrsDark, msKeywordAttrs, msKeywordHeight, msKeywordEllipsizer},
                     NSFont::labelFontOfSize(mThumbWidth < 64 ? 9 : 10), backgroundIsLightForText());
}

void PhotoViewer::resetRankingAttributes() {
    const bool small = mThumbWidth < 64;
    auto font = NSFont::fontWithName("ZapfDingbatsITC"_ns, small ? 12 : 14);
    msRankAttrsLight = textAttributes(font, NSColor::whiteColor());
    msRankAttrsDark = textAttributes(font, NSColor::blackColor());
    msRankAttrs = backgroundIsLightForText() ? msRankAttrsDark.get() : msRankAttrsLight.get();
    // A filled star and an empty place of the rating font.
    mStar = NSString::stringWithUTF8String("\u2605");
    mBullet = NSString::stringWithUTF8String("\u2022");
    for (int n = 0; n < 6; ++n) msStar[n] = repeated(mStar, n);
    msRankHeight = float(KRStringSizeWithAttributes(msStar[1], msRankAttrs).height) - (small ? 3 : 2);
    for (int n = 1; n <= 5; ++n) msStarSize[n] = float(KRStringSizeWithAttributes(msStar[n], msRankAttrs).width);
    mStarSize = float(KRStringSizeWithAttributes(mStar, msRankAttrs).width);
}

void PhotoViewer::resetRollAttrributes() {
    const bool light = msBackgroundColor && msBackgroundColor->blueComponent() > 0.33;
    auto neue17 = NSFont::fontWithName("Helvetica Neue Bold"_ns, 17);
    auto neue13 = NSFont::fontWithName("Helvetica Neue Bold"_ns, 13);
    auto neue12 = NSFont::fontWithName("Helvetica Neue Bold"_ns, 12);
    auto bold12 = NSFont::fontWithName("Helvetica Bold"_ns, 12);
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    auto white = NSColor::whiteColor();

    msPlaceHeaderTextAttrs = textAttributes(neue13, white);
    msPlaceHeaderCountAttrs = textAttributes(neue12, NSColor::colorWithCalibratedWhite(1, 0.5f));
    msMainTextRollAttrs = textAttributes(neue17, light ? NSColor::blackColor() : white);
    msAltTextRollAttrs = textAttributes(bold12, grey(light ? 0.34765f : 0.65235f));
    msRollStroke = light ? 0 : 1.0f;
    const char *open = light ? "TriangleDownH" : "TriangleDownWH";
    msDisclosureOpenH = NSImage::imageNamed(NSString::stringWithUTF8String(open));
    msDisclosureClosedH = NSImage::imageNamed(light ? "TriangleRightH"_ns : "TriangleRightWH"_ns);
    msDisclosureOpenN = NSImage::imageNamed(light ? "TriangleDownN"_ns : "TriangleDownWN"_ns);
    msDisclosureClosedN = NSImage::imageNamed(light ? "TriangleRightN"_ns : "TriangleRightWN"_ns);
    msDisclosureWhiteOpenH = NSImage::imageNamed("TriangleDownWH"_ns);
    msDisclosureWhiteClosedH = NSImage::imageNamed("TriangleRightWH"_ns);
    msDisclosureWhiteOpenN = NSImage::imageNamed("TriangleDownWN"_ns);
    msDisclosureWhiteClosedN = NSImage::imageNamed("TriangleRightWN"_ns);
    msSelectedMainTextRollAttrs = textAttributes(neue17, white);
    msSelectedAltTextRollAttrs = textAttributes(bold12, white);
    msSelectedBubbleTextRollAttrs =
        textAttributes(bold12, NSColor::colorWithCalibratedRed(0.25390625f, 0.55078125f, 0.8984375f, 1), centred);
    msBubbleTextRollAttrs = textAttributes(bold12, white, centred);

    msTextHeight = float(KRStringSizeWithAttributes("AZy09"_ns, msSelectedMainTextRollAttrs).height);
    const NSSize triangle = msDisclosureOpenH ? msDisclosureOpenH->size() : NSZeroSize;
    msDiclosureWidth = float(triangle.width);
    msDiclosureHeight = float(triangle.height);
    msRollImageWidth = msRollImageSmall ? float(msRollImageSmall->size().width) : 0;
    msMainTextRollEllipser = Ellipsizer::ellipsizerWithAttributes(msMainTextRollAttrs);
    msAltTextRollEllipser = Ellipsizer::ellipsizerWithAttributes(msAltTextRollAttrs);
    msSelectedMainTextRollEllipser = Ellipsizer::ellipsizerWithAttributes(msSelectedMainTextRollAttrs);
    msSelectedAltTextRollEllipser = Ellipsizer::ellipsizerWithAttributes(msSelectedAltTextRollAttrs);
}

// ---- The switches

bool PhotoViewer::rollsVisible() const { return mgViewState & kPVShowRolls; }

bool PhotoViewer::userHiddenVisible() const {
    if (mCurrentAlbum && mCurrentAlbum->isInGroup(kTrashGroup)) return true;
    return mgViewState & kPVShowHidden;
}

bool PhotoViewer::changeViewStateBit(uint32_t bit, bool set) {
    const uint32_t old = mgViewState;
    if (set) mgViewState |= bit;
    else mgViewState &= ~bit;
    return old != mgViewState;
}

bool PhotoViewer::setContentsBit(uint32_t bit, bool set, bool rebuild) {
    if (!changeViewStateBit(bit, set)) return false;
    setNeedsRebuild(true);
    if (rebuild && mgViewState != 0) resetAlbum();
    return true;
}

void PhotoViewer::setRollsVisible(bool flag, bool rebuild) { setContentsBit(kPVShowRolls, flag, rebuild); }
void PhotoViewer::setDatesVisible(bool flag, bool rebuild) { setContentsBit(kPVShowDates, flag, rebuild); }
void PhotoViewer::setHiddenPhotosVisible(bool flag, bool rebuild) { setContentsBit(kPVShowHidden, flag, rebuild); }

void PhotoViewer::setHideImportPhotos(bool flag, bool rebuild) {
    if (setContentsBit(kPVShowImported, !flag, rebuild)) selectionChanged();
}

void PhotoViewer::setTextLineBit(uint32_t bit, bool flag, bool rebuild, bool resetsToolTips) {
    uint32_t noted = kNoCell;
    if (rebuild) {
        const uint32_t first = mCurrentSelection ? mCurrentSelection->first() : kNoCell;
        noted = first < msCellCount ? first : indexOfImageInCenterOfRect(visibleRect());
    }
    if (resetsToolTips) _lastToolTipConfigureRect = NSZeroRect;
    changeViewStateBit(bit, flag);
    if (!rebuild) return;
    rebuildView();
    if (noted < msCellCount) {
        const NSRect r = msPhotos[noted].imageRect;
        scrollPoint(NSMakePoint(0, NSMidY(r) - visibleRect().size.height / 2));
    }
    setNeedsDisplay(true);
}

void PhotoViewer::setCaptionsVisible(bool flag, bool rebuild) { setTextLineBit(kPVShowCaptions, flag, rebuild, true); }
void PhotoViewer::setKeywordsVisible(bool flag, bool rebuild) { setTextLineBit(kPVShowKeywords, flag, rebuild, true); }
void PhotoViewer::setRankingsVisible(bool flag, bool rebuild) { setTextLineBit(kPVShowRatings, flag, rebuild, false); }

void PhotoViewer::setDrawingBit(uint32_t bit, bool flag, bool display, bool clearsRenderings) {
    changeViewStateBit(bit, flag);
    if (!flag && clearsRenderings && mRenderCache) mRenderCache->clear();
    if (display) setNeedsDisplay(true);
}

void PhotoViewer::setDrawFrame(bool flag, bool display) { setDrawingBit(kPVDrawFrame, flag, display, true); }
void PhotoViewer::setDrawShadow(bool flag, bool display) { setDrawingBit(kPVDrawShadow, flag, display, true); }
void PhotoViewer::setDrawFrameOnClosedStacks(bool flag, bool display) {
    setDrawingBit(kPVFrameClosedStacks, flag, display, true);
}
void PhotoViewer::setDrawCount(bool flag, bool display) { setDrawingBit(kPVDrawCount, flag, display, false); }
