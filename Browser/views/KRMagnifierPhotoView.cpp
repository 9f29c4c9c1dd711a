#include "Browser/views/KRMagnifierPhotoView.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/views/KRMagnifierController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "model/KRImage.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

KR_DEFINE_CLASS(KRMagnifierPhotoView, KROpenGLView)
KR_METHODS(KRMagnifierPhotoView)
{
    cls.addMethod("addSelectedPhotosToShelf:", &KRMagnifierPhotoView::addSelectedPhotosToShelf);
    cls.addMethod("addSelectedPhotoToShelf:", &KRMagnifierPhotoView::addSelectedPhotoToShelf);
    cls.addMethod("removeSelectedPhotosFromShelf:", &KRMagnifierPhotoView::removeSelectedPhotosFromShelf);
    cls.addMethod("removeSelectedPhotoFromShelf:", &KRMagnifierPhotoView::removeSelectedPhotoFromShelf);
    cls.addMethod("clearShelf:", &KRMagnifierPhotoView::clearShelf);
    cls.addMethod("makePhotoEventKey:", &KRMagnifierPhotoView::makePhotoEventKey);
}

namespace {

constexpr int32_t kThumbnailKind = 5;
constexpr int32_t kFullSizeKind = 6;
constexpr uint32_t kShelfAlbumKey = 999035;
constexpr CGFloat kOverlayInset = 10;

// Album groups whose photos can be made their event's key photo, in the
// order they are asked: the library, the events album, one event, 512, a
// temporary album of selected events or faces, a multiple selection.
constexpr uint64_t kKeyPhotoGroups[] = {1, 1u << 24, 1u << 23, 512, 1u << 18, 2};

NSRect fitFloored(NSRect frame, CGFloat ratio) { return KRFloorRect(KRFitAspectRatioInRect(frame, ratio)); }

// The rect's size centred in the visible rect, floored.
NSRect centredIn(NSRect r, NSRect visible) { return KRFloorRect(KRCenterRectInRect(r, visible)); }

Album *shelfOf(KRPhotoInfo *photo)
{
    auto *db = photo ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
    DBDocument *owner = db ? db->document() : nullptr;
    auto *manager = owner ? dynamic_cast<AlbumMgr *>(owner->albumMgr()) : nullptr;
    Album *shelf = manager ? manager->shelfAlbum() : nullptr;
    return shelf && shelf->key() == kShelfAlbumKey ? shelf : nullptr;
}

bool isModifiedKey(unsigned long flags)
{
    return (flags & (NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask)) != 0;
}

}  // namespace

KRMagnifierPhotoView::KRMagnifierPhotoView(NSRect frame) : KROpenGLView(frame)
{
    _imageMgr = makeRef<KROnscreenImageMgr>();
    _imageMgr->initializeBackgroundImageLoader();
    _imageMgr->setDelegate(this);
    _imageMgr->createReceivers();
}

KRMagnifierPhotoView::~KRMagnifierPhotoView()
{
    _imageMgr->setDelegate(nullptr);
    if (Ref<NSTimer> timer = std::move(_mouseTimer))
        timer->invalidate();
    _imageMgr->destroyReceivers();
    _imageMgr->clearOutCachesAndCleanup();
}

Ref<NSColor> KRMagnifierPhotoView::backgroundColor() const
{
    return NSColor::colorWithCalibratedWhite(64 / 255.0, 0);
}

AlbumInterface *KRMagnifierPhotoView::currentAlbum() { return KRApplicationServices::shared().currentAlbum(); }

// -- Flags ----------------------------------------------------------------------------------------------

void KRMagnifierPhotoView::setStartFrame(NSRect frame)
{
    _startFrame = frame;
    _waitingForEdit = false;
}

void KRMagnifierPhotoView::setAnimatingZoom(bool flag)
{
    _isAnimatingZoom = flag;
    if (flag)
        _drawMenu = false;
}

void KRMagnifierPhotoView::setAnimatingScroll(bool flag)
{
    // A scroll starts from where the knob stands and leaves it at its target.
    if (flag && !_isAnimatingScroll)
        _startPercentage = _knobPercentage;
    else if (!flag)
        _knobPercentage = _targetPercentage;
    _isAnimatingScroll = flag;
}

void KRMagnifierPhotoView::setAnimatingToEdit(bool flag)
{
    if (_isAnimatingToEdit)
        _waitingForEdit = true;
    _isAnimatingToEdit = flag;
    if (flag)
        _drawMenu = false;
}

// -- Geometry -------------------------------------------------------------------------------------------

NSSize KRMagnifierPhotoView::targetSizeForPhoto(KRPhotoInfo *photo) const
{
    if (!photo)
        return NSZeroSize;
    return fitFloored(frame(), photo->aspectRatio(kFullSizeKind, true)).size;
}

NSRect KRMagnifierPhotoView::targetRect(bool oriented) const
{
    NSRect target = frame();
    if (_photo)
        target = centredIn(fitFloored(target, _photo->aspectRatio(kThumbnailKind, oriented)), visibleRect());
    return target;
}

Ref<NSAffineTransform> KRMagnifierPhotoView::transformForImageRotation(float degrees, CGRect *rect)
{
    const CGFloat w = rect->size.width, h = rect->size.height;
    const bool quarter = KRAngleIsQuarterTurn(degrees);
    auto transform = NSAffineTransform::transform();
    // Applied to the image in this order: centre on the origin, turn, move
    // the turned image's corner back to the origin.
    auto toCentre = NSAffineTransform::transform();
    toCentre->translateXBy(-w / 2, -h / 2);
    auto turn = NSAffineTransform::transform();
    turn->rotateByDegrees(degrees);
    auto back = NSAffineTransform::transform();
    back->translateXBy((quarter ? h : w) / 2, (quarter ? w : h) / 2);
    transform->appendTransform(toCentre);
    transform->appendTransform(turn);
    transform->appendTransform(back);
    if (quarter)
        rect->size = CGSizeMake(h, w);
    return transform;
}

Ref<CIImage> KRMagnifierPhotoView::ciImageForImageNamed(const Ref<NSString> &name)
{
    Ref<NSImage> image = NSImage::imageNamed(name);
    CGImageRef pixels = image ? image->cgImage() : nullptr;
    return pixels ? CIImage::imageWithCGImage(pixels) : nullptr;
}

// -- Drawing --------------------------------------------------------------------------------------------

void KRMagnifierPhotoView::flattenThumbnail(CIContext *context)
{
    KRImage *thumb = _photo->image(kThumbnailKind);
    if (!thumb || !context)
        return;
    thumb->lockPixels();
    if (auto *file = dynamic_cast<KRFileImage *>(thumb); file && !file->isAvailable())
        file->loadImage(CGSizeZero, false, false, true, false);
    if (Ref<CIImage> image = thumb->ciImage()) {
        const CGRect extent = image->extent();
        if (CGImageRef flat = context->createCGImage(image, extent, kCIFormatARGB8, context->outputColorSpace())) {
            _currentThumb = CIImage::imageWithCGImage(flat);
            CGImageRelease(flat);
        }
    }
    thumb->unlockPixels(true);
}

void KRMagnifierPhotoView::drawBackdrop(NSRect visible, float alpha)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, alpha);
    glBegin(GL_QUADS);
    glVertex2d(NSMinX(visible), NSMinY(visible));
    glVertex2d(NSMaxX(visible), NSMinY(visible));
    glVertex2d(NSMaxX(visible), NSMaxY(visible));
    glVertex2d(NSMinX(visible), NSMaxY(visible));
    glEnd();
    mLastFrame.backdropAlpha = alpha;
}

// The part `from` of the transformed image is rendered at the destination's
// pixel size and drawn as one textured quad.
void KRMagnifierPhotoView::drawImage(const Ref<CIImage> &image, const Ref<NSAffineTransform> &transform, NSRect into,
                                     CGRect from)
{
    CIContext *context = ciContext();
    const long width = std::lround(into.size.width), height = std::lround(into.size.height);
    if (!context || !image || width <= 0 || height <= 0 || from.size.width <= 0 || from.size.height <= 0)
        return;
    CGAffineTransform place = transform ? transform->cgTransform() : CGAffineTransformIdentity;
    place = CGAffineTransformConcat(place, CGAffineTransformMakeTranslation(-from.origin.x, -from.origin.y));
    place = CGAffineTransformConcat(
        place, CGAffineTransformMakeScale(width / from.size.width, height / from.size.height));
    Ref<CIImage> placed = image->imageByApplyingTransform(place);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    if (!context->render(placed, pixels.data(), ptrdiff_t(width) * 4, CGRectMake(0, 0, width, height),
                         kCIFormatARGB8, context->outputColorSpace()))
        return;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Bytes A, R, G, B: one big-endian word each.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                 pixels.data());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The rendered rows run from the top: the first row goes to the top edge.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2d(NSMinX(into), NSMinY(into));
    glTexCoord2f(1, 1);
    glVertex2d(NSMaxX(into), NSMinY(into));
    glTexCoord2f(1, 0);
    glVertex2d(NSMaxX(into), NSMaxY(into));
    glTexCoord2f(0, 0);
    glVertex2d(NSMinX(into), NSMaxY(into));
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

void KRMagnifierPhotoView::drawCurrentFrame()
{
    const NSRect frameRect = frame(), visible = visibleRect();
    mLastFrame = FrameRecord{};
    KROpenGLView::drawCurrentFrame();
    NSOpenGLContext *context = openGLContext();
    _isMissing = false;
    if (!context)
        return;
    if (_photo && !_currentThumb)
        flattenThumbnail(ciContext());
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (_photo) {
        const bool zoom = (_percentage >= 0 || _isAnimatingZoom || _isAnimatingOff) && !_isAnimatingToEdit &&
                          !_waitingForEdit;
        if (zoom)
            drawZoomFrame(frameRect, visible);
        else
            drawStillFrame(frameRect, visible);
    }
    glFlush();
    context->flushBuffer();
}

void KRMagnifierPhotoView::drawZoomFrame(NSRect frameRect, NSRect visible)
{
    const float p = _percentage;
    mLastFrame.zoom = true;
    if (p < 0)
        return;
    drawBackdrop(visible, p);
    if (!_currentThumb || _currentThumb->extent().size.width <= 0)
        return;
    const NSPoint s = KRRectCenterPoint(_startFrame);
    CGRect source = _currentThumb->extent();
    source.origin = CGPointZero;
    const float ratio = _photo->aspectRatio(kThumbnailKind, true);
    const float rotation = _photo->imageRotation(kThumbnailKind);
    Ref<NSAffineTransform> transform =
        rotation != 0 ? transformForImageRotation(rotation, &source) : NSAffineTransform::transform();
    const NSRect target = centredIn(fitFloored(frameRect, ratio), visible);
    const NSPoint e = KRRectCenterPoint(target);
    const NSPoint c = NSMakePoint(s.x + (e.x - s.x) * p, s.y + (e.y - s.y) * p);
    const CGFloat h = _startFrame.size.height + (target.size.height - _startFrame.size.height) * p;
    const NSRect into = KRFloorRect(KRRectCenteredOnPoint(NSMakeRect(0, 0, h * ratio, h), c));
    drawImage(_currentThumb, transform, into, source);
    mLastFrame.photoRect = into;
    mLastFrame.fromThumbnail = true;
}

void KRMagnifierPhotoView::drawStillFrame(NSRect frameRect, NSRect visible)
{
    const float rotation = _photo->imageRotation(kFullSizeKind);
    const NSRect fit = fitFloored(frameRect, _photo->aspectRatio(kFullSizeKind, true));
    KRFileImage *image = _imageMgr->loadedImageForPhoto(_photo, fit.size);
    drawBackdrop(visible, 1);
    NSRect destination = NSZeroRect;
    if (Ref<CIImage> pixels = image ? image->ciImage() : nullptr) {
        CGRect source = pixels->extent();
        Ref<NSAffineTransform> transform =
            rotation != 0 ? transformForImageRotation(rotation, &source) : NSAffineTransform::transform();
        destination = centredIn(fit, visible);
        if (!image->fileMissing() && !image->loadFailed()) {
            drawImage(pixels, transform, destination, source);
            mLastFrame.photoRect = destination;
        } else {
            if (!_missingImage)
                _missingImage = ciImageForImageNamed("thumb_missing-white"_ns);
            _isMissing = true;
            const CGFloat side = std::min(destination.size.width, destination.size.height);
            destination = centredIn(NSMakeRect(0, 0, side, side), visible);
            glBlendFunc(GL_ONE, GL_ONE);
            if (_missingImage)
                drawImage(_missingImage, nullptr, destination, _missingImage->extent());
            mLastFrame.photoRect = destination;
        }
        if (PreferenceKeys::flagWithKey("MagnifyShowFaces"_ns, false) && PreferenceKeys::optionKeyDown())
            drawFaces(destination);
    } else if (_currentThumb) {
        CGRect source = _currentThumb->extent();
        source.origin = CGPointZero;
        Ref<NSAffineTransform> transform =
            rotation != 0 ? transformForImageRotation(rotation, &source) : NSAffineTransform::transform();
        destination = centredIn(fit, visible);
        drawImage(_currentThumb, transform, destination, source);
        mLastFrame.photoRect = destination;
        mLastFrame.fromThumbnail = true;
    }
    if (!image && !_currentThumb)
        return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (_controller && _controller->currentPhotoIsOnShelf()) {
        if (!_flagImage)
            _flagImage = ciImageForImageNamed("tools_flag"_ns);
        if (_flagImage) {
            const CGRect extent = _flagImage->extent();
            const NSRect at = NSMakeRect(NSMinX(destination) + kOverlayInset,
                                         NSMaxY(destination) - kOverlayInset - extent.size.height, extent.size.width,
                                         extent.size.height);
            drawImage(_flagImage, nullptr, at, extent);
        }
        mLastFrame.flag = true;
    }
    if (_controller && _controller->currentPhotoIsHidden()) {
        if (!_hiddenImage)
            _hiddenImage = ciImageForImageNamed("hide-overlay-small"_ns);
        if (_hiddenImage) {
            const CGRect extent = _hiddenImage->extent();
            const NSRect at =
                NSMakeRect(NSMaxX(destination) - kOverlayInset - extent.size.width,
                           NSMaxY(destination) - kOverlayInset - extent.size.height, extent.size.width,
                           extent.size.height);
            drawImage(_hiddenImage, nullptr, at, extent);
        }
        mLastFrame.hidden = true;
    }
}

// The photo's face boxes, rendered once per photo at the destination's size.
void KRMagnifierPhotoView::drawFaces(NSRect destination)
{
    if (!_faceImage) {
        const size_t w = destination.size.width > 0 ? size_t(destination.size.width) : 0;
        const size_t h = destination.size.height > 0 ? size_t(destination.size.height) : 0;
        auto *db = dynamic_cast<ImageDB *>(_photo->database());
        auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
        if (w == 0 || h == 0 || !faces || !faces->detector())
            return;
        CGContextRef bitmap = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, KRColorProfiles::currentMonitorColorSpace(),
                                                    kCGImageAlphaPremultipliedFirst);
        if (!bitmap)
            return;
        CGContextClearRect(bitmap, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
        faces->detector()->drawFaceDataForImage(_photo->key(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), bitmap,
                                                nullptr, 0, true);
        if (CGImageRef boxes = CGBitmapContextCreateImage(bitmap)) {
            _faceImage = CIImage::imageWithCGImage(boxes);
            CGImageRelease(boxes);
        }
        CGContextRelease(bitmap);
        if (!_faceImage)
            return;
    }
    auto flip = NSAffineTransform::transform();
    flip->scaleXBy(1, -1);
    flip->translateXBy(0, -destination.size.height);
    CGRect from = _faceImage->extent();
    from.origin = CGPointZero;
    drawImage(_faceImage, flip, destination, from);
    mLastFrame.faces = true;
}

// -- The photo ------------------------------------------------------------------------------------------

void KRMagnifierPhotoView::setPhoto(KRPhotoInfo *photo, bool scrolling, float newPercentage)
{
    if (!photo || photo == _photo)
        return;
    _photo = photo;
    // The list position, for the scrubber; an unusable one leaves it alone.
    if (std::isfinite(newPercentage)) {
        _targetPercentage = std::clamp(newPercentage, 0.0f, 1.0f);
        if (!scrolling)
            _knobPercentage = _targetPercentage;
    }
    _currentThumb = nullptr;
    _faceImage = nullptr;
    _drawMenu = false;
    if (!scrolling) {
        const NSSize size = targetSizeForPhoto(photo);
        if (_imageMgr->hasLoadedImageForPhoto(photo, size))
            preloadNextAndPrevious();
        else
            _imageMgr->preloadPhoto(photo, size, 0, false, true, false);
    }
    _imageMgr->synchCache();
}

void KRMagnifierPhotoView::reset()
{
    _photo = nullptr;
    _currentThumb = nullptr;
    _faceImage = nullptr;
    _imageMgr->synchCache();
    // Every held image goes, but the loader stays: the view shows photos
    // again at the next opening (a cleaned-up manager loads nothing more).
    _imageMgr->clearAllLoadedPhotos();
    if (CIContext *context = ciContext())
        context->clearCaches();
}

void KRMagnifierPhotoView::requestPhoto(KRPhotoInfo *photo, int32_t priority)
{
    _imageMgr->preloadPhoto(photo, targetSizeForPhoto(photo), priority, false, true, false);
}

void KRMagnifierPhotoView::requestCurrent(int32_t priority)
{
    if (!_imageMgr->hasLoadedImageForPhoto(_photo, targetSizeForPhoto(_photo)))
        requestPhoto(_photo, priority);
}

void KRMagnifierPhotoView::preloadNextAndPrevious()
{
    if (!_controller)
        return;
    if (KRPhotoInfo *next = _controller->nextPhotoAndIncrement(false))
        requestPhoto(next, 1);
    if (KRPhotoInfo *previous = _controller->previousPhotoAndIncrement(false))
        requestPhoto(previous, 1);
}

void KRMagnifierPhotoView::loadedImage(KRFileImage *, KRPhotoInfo *photo)
{
    if (!photo || photo != _photo || _isAnimatingZoom)
        return;
    if (_imageMgr->hasLoadedImageForPhoto(photo, targetSizeForPhoto(photo))) {
        drawCurrentFrame();
        preloadNextAndPrevious();
    } else {
        requestPhoto(photo, 0);
    }
}

bool KRMagnifierPhotoView::stillNeed(KRPhotoInfo *photo, NSSize atSize)
{
    if (!_photo)
        return false;
    if (photo == _photo)
        return NSEqualSizes(atSize, targetSizeForPhoto(photo));
    return _controller &&
           (photo == _controller->nextPhotoAndIncrement(false) || photo == _controller->previousPhotoAndIncrement(false));
}

void KRMagnifierPhotoView::infoReverted(KRPhotoInfo *photo)
{
    if (!photo || photo != _photo)
        return;
    requestCurrent(0);
    _currentThumb = nullptr;
    if (_controller)
        _controller->redraw();
    _imageMgr->synchCache();
}

void KRMagnifierPhotoView::imageRotated(KRFileImage *, KRPhotoInfo *photo)
{
    if (!photo || photo != _photo)
        return;
    requestCurrent(0);
    if (_controller)
        _controller->redraw();
}

void KRMagnifierPhotoView::infoDeleted(KRPhotoInfo *photo)
{
    if (_controller && photo && photo == _controller->currentPhoto())
        _controller->showNextPhoto();
}

void KRMagnifierPhotoView::setFrame(NSRect frameRect)
{
    KROpenGLView::setFrame(frameRect);
    if (!inLiveResize())
        infoReverted(_photo);
}

void KRMagnifierPhotoView::viewDidEndLiveResize() { infoReverted(_photo); }

// -- Input ----------------------------------------------------------------------------------------------

void KRMagnifierPhotoView::mouseDown(NSEvent *event)
{
    if (!_controller || !event)
        return;
    NSPoint p = event->locationInWindow();
    NSWindow *own = window();
    if (event->window() && own && event->window() != own)
        p = own->convertScreenToBase(event->window()->convertBaseToScreen(p));
    p = convertPoint(p, nullptr);
    NSView *toolbar = _toolbarView.get(), *source = _sourceView.get();
    const NSRect toolbarRect = toolbar ? KRConvertRectBetweenViews(toolbar->bounds(), toolbar, this) : NSZeroRect;
    const NSRect sourceRect = source ? KRConvertRectBetweenViews(source->visibleRect(), source, this) : NSZeroRect;
    if (toolbar && NSPointInRect(p, toolbarRect)) {
        _controller->passEventToToolbar(event);
    } else if (source && NSPointInRect(p, sourceRect)) {
        NSDisableScreenUpdates();
        _controller->passEventToSourceList(event);
        if (NSWindow *sourceWindow = source->window())
            sourceWindow->display();
        _controller->dismiss();
        NSEnableScreenUpdates();
    } else {
        _controller->dismiss();
    }
}

void KRMagnifierPhotoView::mouseUp(NSEvent *) { _inDragMode = false; }

void KRMagnifierPhotoView::keyDown(NSEvent *event)
{
    Ref<NSString> characters = event ? event->charactersIgnoringModifiers() : nullptr;
    if (!_controller || !characters || characters->length() == 0 || isModifiedKey(event->modifierFlags()))
        return;
    switch (characters->characterAtIndex(0)) {
    case 0x20:
    case 0x1B:
        _controller->dismiss();
        break;
    case 0x03:
    case 0x0D:
        _controller->editPhoto(nullptr);
        break;
    case 0x08:
    case 0x7F:
    case 0xF728:
        _controller->deleteCurrentPhoto();
        break;
    case 0xF702:
        _controller->showPreviousPhoto();
        break;
    case 0xF703:
        _controller->showNextPhoto();
        break;
    default:
        break;
    }
}

bool KRMagnifierPhotoView::performKeyEquivalent(NSEvent *event)
{
    const bool handled = KROpenGLView::performKeyEquivalent(event);
    if (NSWindow *own = window())
        own->makeFirstResponder(this);
    return handled;
}

void KRMagnifierPhotoView::swipeWithEvent(NSEvent *event)
{
    if (event)
        swipeDeltaX(event->deltaX());
}

void KRMagnifierPhotoView::rotateWithEvent(NSEvent *event)
{
    if (event)
        rotateBy(event->rotation());
}

void KRMagnifierPhotoView::endGestureWithEvent(NSEvent *) { endRotation(); }

void KRMagnifierPhotoView::swipeDeltaX(CGFloat deltaX)
{
    if (!_controller)
        return;
    if (deltaX == 1.0)
        _controller->showPreviousPhoto();
    else if (deltaX == -1.0)
        _controller->showNextPhoto();
}

// Within one gesture the turns may alternate but never repeat a direction:
// state 1 first +90, 2 +90 then -90, 3 first -90, 4 -90 then +90.
void KRMagnifierPhotoView::rotateBy(float degrees)
{
    mAccumRotate += degrees;
    const float threshold = static_cast<float>(NSEvent::standardRotationThreshold());
    int turn = 0;
    if (mAccumRotate > threshold)
        turn = +1;
    else if (mAccumRotate < -threshold)
        turn = -1;
    if (turn == 0)
        return;
    mAccumRotate = 0;
    static constexpr int kAfterPlus[] = {1, -1, 1, 4, -1};   // -1: refused
    static constexpr int kAfterMinus[] = {3, 2, -1, -1, 3};
    const int next = (turn > 0 ? kAfterPlus : kAfterMinus)[mRotateInterlock];
    if (next < 0)
        return;
    mRotateInterlock = next;
    rotateImage(turn > 0 ? 90.0f : -90.0f);
}

void KRMagnifierPhotoView::endRotation()
{
    mAccumRotate = 0;
    mRotateInterlock = 0;
}

void KRMagnifierPhotoView::rotateImage(float degrees)
{
    if (NSApp)
        NSApp->sendAction(SEL("rotateImage:"), nullptr, NSNumber::numberWithFloat(degrees));
}

// -- Menu actions ---------------------------------------------------------------------------------------

void KRMagnifierPhotoView::addSelectedPhotosToShelf(const id &sender)
{
    if (_controller)
        _controller->addToShelf(sender);
}

void KRMagnifierPhotoView::removeSelectedPhotosFromShelf(const id &sender)
{
    if (_controller)
        _controller->removeFromShelf(sender);
}

void KRMagnifierPhotoView::clearShelf(const id &sender)
{
    if (_controller)
        _controller->clearShelf(sender);
}

void KRMagnifierPhotoView::makePhotoEventKey(const id &sender)
{
    if (_controller)
        _controller->makePhotoEventKey(sender);
}

bool KRMagnifierPhotoView::validateMenuItem(NSMenuItem *item)
{
    const SEL action = item ? item->action() : SEL();
    if (!item || !_photo)
        return false;
    Album *shelf = shelfOf(_photo);
    if (action == SEL("clearShelf:"))
        return shelf && shelf->visibleCount() != 0;
    if (action == SEL("addSelectedPhotosToShelf:") || action == SEL("addSelectedPhotoToShelf:") ||
        action == SEL("removeSelectedPhotosFromShelf:") || action == SEL("removeSelectedPhotoFromShelf:")) {
        const bool flagged = shelf && shelf->hasPhoto(_photo->key());
        item->setAction(SEL(flagged ? "removeSelectedPhotosFromShelf:" : "addSelectedPhotosToShelf:"));
        item->setTitle(StringUtil::localizedString(flagged ? "UnflagPhoto"_ns : "FlagPhoto"_ns));
        return true;
    }
    if (action == SEL("makePhotoEventKey:")) {
        AlbumInterface *album = currentAlbum();
        if (!album)
            return false;
        for (uint64_t group : kKeyPhotoGroups)
            if (album->isInGroup(group))
                return true;
        return false;
    }
    return false;
}
