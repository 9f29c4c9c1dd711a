#include "ui/hud/flip/KREventTileView.h"

#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/flip/KREventInfo.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KREventTileView, KRFlipSkimView)
KR_DEFINE_CLASS(FlippedViewFrame, NSView)

namespace {

// The picture keeps this margin inside the tile's frame.
constexpr CGFloat kPictureInset = 7;

Ref<NSAttributedString> makeClickText() {
    auto style = makeRef<NSMutableParagraphStyle>();
    style->setAlignment(NSCenterTextAlignment);
    return NSAttributedString::attributedStringWithString(
        StringUtil::localizedString("KeyFrameName"_ns),
        NSDictionary::dictionaryWithObjectsAndKeys(
            NSFont::fontWithName("Helvetica Neue Bold"_ns, 13), NSFontAttributeName, NSColor::whiteColor(),
            NSForegroundColorAttributeName, style, NSParagraphStyleAttributeName));
}

}  // namespace

KREventTileView::KREventTileView(NSRect frame) : KRFlipSkimView(frame) { mTrackingInset = 12; }

KRRoll *KREventTileView::event() const {
    Ref<KRLibraryStore> db = mImageDB.strong();
    return db && mKey ? db->rollForKey(mKey) : nullptr;
}

std::unique_ptr<KRPhotoList> KREventTileView::shownPhotos() const {
    Ref<KRLibraryStore> db = mImageDB.strong();
    if (!db) return nullptr;
    db->beginTransaction();
    KRRoll *roll = event();
    std::unique_ptr<KRPhotoList> shown(roll ? roll->newVisiblePhotoList(true) : nullptr);
    db->endTransaction();
    return shown;
}

long KREventTileView::keyPhotoIndex() const {
    Ref<KRLibraryStore> db = mImageDB.strong();
    std::unique_ptr<KRPhotoList> shown = shownPhotos();
    if (!db || !shown) return 0;
    db->beginTransaction();
    KRRoll *roll = event();
    const long index = roll ? shown->indexOfKey(roll->effectiveKeyPhotoKey()) : 0;
    db->endTransaction();
    return index;
}

bool KREventTileView::completionIsBusy() const {
    Ref<KREventInfo> panel = mEventInfo.strong();
    return panel && panel->busyWithCompletion();
}

void KREventTileView::setEventID(uint32_t key, KRLibraryStore *db, NSObject *eventView, KREventInfo *eventInfo) {
    mKey = key;
    mImageDB = db;
    mEventView = eventView;
    mEventInfo = eventInfo;
    mInside = false;
    dropImage();
    resetTrackingRect();
    mIndex = keyPhotoIndex();
}

KRPhotoInfo *KREventTileView::currentPhoto() {
    std::unique_ptr<KRPhotoList> shown = shownPhotos();
    if (!shown || mIndex < 0 || mIndex >= shown->count()) return nullptr;
    return shown->photoAtIndex(int32_t(mIndex));
}

// The fraction of the way across the tile's width less 24 picks the photo;
// the last one shows from there on.
void KREventTileView::updateSkim() {
    if (!_clickText) _clickText = makeClickText();
    std::unique_ptr<KRPhotoList> shown = shownPhotos();
    NSWindow *window = this->window();
    if (!shown || shown->count() == 0 || !window) return;
    const double x = convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr).x;
    const double span = double(frame().size.width) - 24;
    double f = span > 0 ? x / span : 1;
    f = f >= 0 ? std::min(f, 1.0) : 0;  // NaN reads 0
    const long i = long(double(shown->count() - 1) * f);
    if (i == mIndex) return;
    dropImage();
    mIndex = i;
    display();
}

void KREventTileView::mouseEntered(NSEvent *) {
    if (completionIsBusy()) return;
    startSkimming();
}

void KREventTileView::mouseExited(NSEvent *) {
    if (completionIsBusy() || !event()) return;
    stopSkimming();
    dropImage();
    mIndex = keyPhotoIndex();
    display();
}

void KREventTileView::mouseDown(NSEvent *) {
    if (auto *grid = dynamic_cast<HUDEventView *>(mEventView.get())) grid->makePhotoEventKey(this);
}

void KREventTileView::drawRect(NSRect) {
    if (!mCurrentImage) mCurrentImage = currentImage();
    if (!mCurrentImage) return;
    const NSRect bounds = NSMakeRect(0, 0, frame().size.width, frame().size.height);
    CGContextDrawImage(NSGraphicsContext::currentContext()->graphicsPort(),
                       NSRectToCGRect(NSInsetRect(bounds, kPictureInset, kPictureInset)), mCurrentImage);
}

CGImageRef KREventTileView::currentImage() {
    std::unique_ptr<KRPhotoList> shown = shownPhotos();
    if (!shown || shown->count() == 0) return nullptr;
    KRPhotoInfo *photo = mIndex >= 0 && mIndex < shown->count() ? shown->photoAtIndex(int32_t(mIndex))
                                                                 : shown->pickKeyPhoto(1);
    CGContextRef context = photo ? KRFlipCreateContext(this) : nullptr;
    if (!context) return nullptr;
    const CGFloat width = CGFloat(CGBitmapContextGetWidth(context)), height = CGFloat(CGBitmapContextGetHeight(context));
    const NSRect r = NSInsetRect(NSMakeRect(0, 0, width, height), kPictureInset, kPictureInset);
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextClipToRect(context, NSRectToCGRect(r));
    // Aspect fill, centred across with the bottom edges aligned (top down):
    // a tall photo loses its top.
    NSRect fill = KRFloorRect(KRScaleRectToFillRect(KRFitAspectRatioInRect(r, photo->aspectRatio(kKRImageThumbnail, false)), r));
    fill.origin.x = std::floor(r.origin.x + (r.size.width - fill.size.width) / 2);
    fill.origin.y = std::floor(r.origin.y + r.size.height - fill.size.height);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, 0, -height);
    KRFlipRotateAboutCentre(context, photo->imageRotation(kKRImageThumbnail), width, height);
    if (CGImageRef thumbnail = photo->createImageSource(true)) {
        CGContextDrawImage(context, NSRectToCGRect(fill), thumbnail);
        CGImageRelease(thumbnail);
    }
    CGContextRestoreGState(context);
    if (mInside) drawHint(context, r);
    CGContextRestoreGState(context);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    KRFlipAnnounceSkimmedPlace(this, photo);
    return image;
}

// A dark band across the picture's top as tall as the hint, the hint in it.
void KREventTileView::drawHint(CGContextRef context, NSRect r) {
    if (!_clickText) _clickText = makeClickText();
    const NSSize text = _clickText->size();
    const CGFloat top = r.origin.y + r.size.height - text.height;
    GraphicsContextGuard guard(context);
    NSColor::colorWithCalibratedRed(0.05, 0.05, 0.05, 0.95)->setFill();
    NSBezierPath::fillRect(NSMakeRect(r.origin.x, top, r.size.width, text.height));
    _clickText->drawInRect(NSMakeRect(std::floor(r.origin.x + (r.size.width - text.width) / 2), std::floor(top) - 3,
                                      text.width, text.height));
}

// ---- FlippedViewFrame

void FlippedViewFrame::drawRect(NSRect) {
    if (!_smallBG) _smallBG = NSImage::imageNamed("event-info-BG.tiff"_ns);
    if (!_largeBG) _largeBG = NSImage::imageNamed("event-info-BG-large.tiff"_ns);
    const NSRect bounds = this->bounds();
    NSImage *image = _smallBG && bounds.size.height > _smallBG->size().height ? _smallBG.get() : _largeBG.get();
    if (image) image->drawInRect(bounds, NSZeroRect, NSCompositeCopy, 1);
}
