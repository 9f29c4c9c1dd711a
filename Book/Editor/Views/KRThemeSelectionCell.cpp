#include "Book/Editor/Views/KRThemeSelectionCell.h"

#include "Book/Theme/KRTemplate.h"
#include "DB/ImageDB.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(KRThemeSelectionCell, NSActionCell)

namespace {

constexpr CGFloat kTitleHeight = 24;
constexpr CGFloat kPortraitLift = 12;
constexpr int32_t kFullSizeKind = 6, kThumbnailKind = 5;
constexpr double kDegreesToRadians = 0.0174533;

// The photo window inside the artwork: x, y and the amounts taken off the
// width and height, by orientation and by whether the theme is a postcard.
struct WindowInset {
    CGFloat x, y, width, height;
};
constexpr WindowInset kPortraitPostcard{23, 7, 45, 12};
constexpr WindowInset kPortraitOther{20, 7, 40, 12};
constexpr WindowInset kLandscapePostcard{6, 17, 12, 45};
constexpr WindowInset kLandscapeOther{5, 12, 12, 40};

void releaseNothing(void *, const void *, size_t) {}

}  // namespace

KRThemeSelectionCell::KRThemeSelectionCell() { setSelectable(true); }

KRThemeSelectionCell::~KRThemeSelectionCell()
{
    mTheme = nullptr;
    mCategory = nullptr;
    _title = nullptr;
    _attributedTitle = nullptr;
}

void KRThemeSelectionCell::setTheme(const Ref<CachedBundle> &theme)
{
    mTheme = theme;
    setEnabled(theme != nullptr);
}

void KRThemeSelectionCell::setPreviewPhoto(KRPhotoInfo *photo)
{
    mPhotoInfo = photo;
    mShouldDrawPhoto = true;
}

void KRThemeSelectionCell::setTitle(const Ref<NSString> &title)
{
    if (title == _title || (title && _title && title->isEqualToString(_title))) return;
    _title = title;
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Lucida Grande"_ns, 12), NSFontAttributeName);
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    setAttributedTitle(title ? NSAttributedString::attributedStringWithString(title, attributes) : nullptr);
}

void KRThemeSelectionCell::setAttributedTitle(const Ref<NSAttributedString> &title)
{
    if (title != _attributedTitle) _attributedTitle = title;
}

NSRect KRThemeSelectionCell::aspectedRectFillingRect(NSRect r, NSSize s)
{
    if (!(s.width > 0) || !(s.height > 0)) return r;
    const CGFloat sx = r.size.width / s.width, sy = r.size.height / s.height;
    if (sx > sy) r = NSInsetRect(r, 0, (r.size.height - sx * s.height) / 2);
    else r = NSInsetRect(r, (r.size.width - sy * s.width) / 2, 0);
    return KRCeilRect(r);
}

NSRect KRThemeSelectionCell::aspectedRectInRect(NSRect r, NSSize s)
{
    if (!(s.width > 0) || !(s.height > 0)) return r;
    const CGFloat sx = r.size.width / s.width, sy = r.size.height / s.height;
    if (sy > sx) r = NSInsetRect(r, 0, (r.size.height - sx * s.height) / 2);
    else r = NSInsetRect(r, (r.size.width - sy * s.width) / 2, 0);
    return KRFloorRect(r);
}

bool KRThemeSelectionCell::previewPhotoIsPortrait() const
{
    if (!mPhotoInfo) return false;
    const CGSize size = mPhotoInfo->imageSize(kFullSizeKind, true);
    return size.height > size.width;
}

NSRect KRThemeSelectionCell::artworkRectForFrame(NSRect f) const
{
    const NSSize art = image() ? image()->size() : NSZeroSize;
    NSRect a = NSMakeRect(f.origin.x + f.size.width / 2 - art.width / 2, f.origin.y + f.size.height / 2 - art.height / 2,
                          art.width, art.height);
    if (previewPhotoIsPortrait()) a.origin.y -= kPortraitLift;
    return KRFloorRect(a);
}

NSRect KRThemeSelectionCell::photoWindowForArtwork(NSRect a) const
{
    const bool portrait = mPhotoInfo ? previewPhotoIsPortrait() : a.size.height > a.size.width;
    Ref<NSString> type = mTheme ? KRTemplate::productTypeForTheme(mTheme) : nullptr;
    const bool postcard = type && type->isEqualToString("Postcard"_ns);
    const WindowInset &w = portrait ? (postcard ? kPortraitPostcard : kPortraitOther)
                                    : (postcard ? kLandscapePostcard : kLandscapeOther);
    return NSMakeRect(a.origin.x + w.x, a.origin.y + w.y, a.size.width - w.width, a.size.height - w.height);
}

// The preview photo from its small cached thumbnail, filling the window
// without distortion, turned as the thumbnail is, without interpolation.
void KRThemeSelectionCell::drawPreviewPhoto(CGContextRef context, NSRect window)
{
    auto *db = dynamic_cast<ImageDB *>(mPhotoInfo->database());
    ThumbnailManager *thumbnails = db ? db->thumbnailManager() : nullptr;
    if (!thumbnails) return;
    thumbnails->stopPreloadingThumbnailData();
    ThumbDataArray request;
    request.addPhoto(mPhotoInfo, ThumbnailManager::kTypeJPEG, 0);
    thumbnails->thumbnailDataForPhotos(&request, false);
    const KRDataBlock data = request.empty() ? nullptr : request.front().data;
    if (!data || data->empty()) return;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data->data(), data->size(), releaseNothing);
    CGImageRef picture = provider ? CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault)
                                  : nullptr;
    if (provider) CGDataProviderRelease(provider);
    if (!picture) return;
    const CGSize full = mPhotoInfo->imageSize(kFullSizeKind, true);
    NSRect p = aspectedRectFillingRect(window, NSMakeSize(full.width, full.height));
    CGContextSaveGState(context);
    CGContextClipToRect(context, window);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, p.origin.x, -p.origin.y - p.size.height);
    const float degrees = mPhotoInfo->imageRotation(kThumbnailKind);
    if (std::fabs(degrees) > 1.1920929e-7f) {
        CGContextTranslateCTM(context, p.size.width / 2, p.size.height / 2);
        CGContextRotateCTM(context, degrees * kDegreesToRadians);
        if (KRAngleIsQuarterTurn(degrees)) std::swap(p.size.width, p.size.height);
        CGContextTranslateCTM(context, -p.size.width / 2, -p.size.height / 2);
    }
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextDrawImage(context, CGRectMake(0, 0, p.size.width, p.size.height), picture);
    CGContextRestoreGState(context);
    CGImageRelease(picture);
}

void KRThemeSelectionCell::drawInteriorWithFrame(NSRect f, NSView *)
{
    if (!mTheme) return;
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    CGContextRef context = current ? current->graphicsPort() : nullptr;
    if (!context) return;
    if (state() == NSOnState) {
        NSColor::colorWithCalibratedRed(0.25390625, 0.55078125, 0.8984375, 1.0)->set();
        NSFrameRectWithWidth(NSInsetRect(f, 2, 2), 2);
    }
    Ref<NSImage> artwork = image();
    if (artwork) artwork->setFlipped(true);
    const NSRect a = artworkRectForFrame(f);
    const NSRect w = photoWindowForArtwork(a);
    if (mPhotoInfo) {
        drawPreviewPhoto(context, w);
    } else if (mShouldDrawPhoto) {
        CGContextSetRGBFillColor(context, 0.608, 0.608, 0.608, 1);
        CGContextFillRect(context, w);
    }
    if (artwork) artwork->drawInRect(a, NSZeroRect, NSCompositeSourceOver, 1.0);
    if (_attributedTitle)
        _attributedTitle->drawInRect(
            NSMakeRect(f.origin.x, f.origin.y + f.size.height - kTitleHeight, f.size.width, kTitleHeight));
}

id KRThemeSelectionCell::copyWithZone(void *zone) const
{
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<KRThemeSelectionCell>(copy.get())) {
        c->mTheme = mTheme;
        c->mPhotoInfo = mPhotoInfo;
        c->mCategory = mCategory;
        c->_title = _title;
        c->_attributedTitle = _attributedTitle;
        c->mShouldDrawPhoto = mShouldDrawPhoto;
    }
    return copy;
}
