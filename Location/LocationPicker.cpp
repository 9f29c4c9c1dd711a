#include "Location/LocationPicker.h"

#include "Location/LocationLookup.h"
#include "Utils/PlaceGeometry.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(LocationSearchWindow, NSWindow)
KR_METHODS(LocationSearchWindow) {}
KR_DEFINE_CLASS(LocationSearchView, NSView)
KR_METHODS(LocationSearchView) {}
KR_DEFINE_CLASS(LocationSearchOverlay, NSView)
KR_METHODS(LocationSearchOverlay) {}
KR_DEFINE_CLASS(LocationEventPhotoView, NSView)
KR_METHODS(LocationEventPhotoView) {}
KR_DEFINE_CLASS(LocationPicker, NSObject)
KR_METHODS(LocationPicker) {
    cls.addMethod("searchAreaZoomed:", &LocationPicker::searchAreaZoomed);
    cls.addMethod("performSearchAreaChangeAction:", &LocationPicker::performSearchAreaChangeAction);
}

namespace {

constexpr CGFloat kWindowSize = 310, kPointerGap = 6, kPointerMargin = 30;

}  // namespace

// ---- The window

LocationSearchWindow::LocationSearchWindow(NSRect contentRect)
    : NSWindow(contentRect, NSBorderlessWindowMask, NSBackingStoreBuffered, false) {}

bool LocationSearchWindow::makeFirstResponder(NSResponder *responder) {
    return NSWindow::makeFirstResponder(responder == this ? responder : nullptr);
}

void LocationSearchWindow::showAtRect(NSRect rect) {
    const NSRect area = NSInsetRect(NSScreen::mainScreen()->visibleFrame(), 5, 5);
    NSRect frame = this->frame();
    const CGFloat width = frame.size.width, height = frame.size.height;
    NSPoint tip;
    if (rect.origin.y - kPointerGap - height > area.origin.y) {
        frame.origin.y = rect.origin.y - kPointerGap - height;
        tip.y = height;
    } else {
        frame.origin.y = NSMaxY(rect) + kPointerGap;
        tip.y = 0;
    }
    frame.origin.x = NSMidX(rect) - width / 2;
    tip.x = width / 2;
    const CGFloat most = width / 2 - kPointerMargin;
    if (NSMaxX(frame) > NSMaxX(area)) {
        const CGFloat d = NSMaxX(frame) - NSMaxX(area);
        frame.origin.x -= d;
        tip.x += std::min(d, most);
    } else if (frame.origin.x < area.origin.x) {
        const CGFloat d = area.origin.x - frame.origin.x;
        frame.origin.x += d;
        tip.x -= std::min(d, most);
    }
    tip.x = std::floor(tip.x) + 1;
    if (auto *view = dynamic_cast<LocationSearchView *>(contentView())) view->setPointerTip(tip);
    setFrame(frame, true);
    makeKeyAndOrderFront(nullptr);
}

// ---- The panel

void LocationSearchView::drawRect(NSRect) {
    NSColor::colorWithCalibratedWhite(0, 0.9)->set();
    NSBezierPath::bezierPathWithRoundedRect(NSInsetRect(bounds(), 6, 6), 7, 7)->fill();
    auto pointer = makeRef<NSBezierPath>();
    const CGFloat base = mPointerTip.y == 0 ? mPointerTip.y + 6 : mPointerTip.y - 6;
    pointer->moveToPoint(mPointerTip);
    pointer->lineToPoint(NSMakePoint(mPointerTip.x - 6, base));
    pointer->lineToPoint(NSMakePoint(mPointerTip.x + 6, base));
    pointer->closePath();
    pointer->fill();
}

// ---- The mouse over the map

LocationSearchOverlay::LocationSearchOverlay(NSRect frame, LocationPicker *owner) : NSView(frame), mOwner(owner) {
    mProgress = makeRef<NSProgressIndicator>(NSMakeRect(NSMidX(bounds()) - 12, NSMidY(bounds()) - 12, 24, 24));
    mProgress->setStyle(NSProgressIndicatorSpinningStyle);
    mProgress->setDisplayedWhenStopped(false);
    addSubview(mProgress);
}

NSView *LocationSearchOverlay::webViewTarget() {
    if (!mWebViewTarget && mOwner) {
        NSView *view = mOwner->mapView();
        while (view && view->subviews()->count() > 0) view = kr_cast<NSView>(view->subviews()->objectAtIndex(0)).get();
        mWebViewTarget = view;
    }
    return mWebViewTarget;
}

void LocationSearchOverlay::mouseDown(NSEvent *event) {
    if (event->clickCount() > 1) return;
    NSCursor::openHandCursor()->set();
    if (mOwner) mOwner->invalidateMapCacheTimer();
    if (mTarget && mAction) mTarget->performSelector(mAction, self());
    NSView::mouseDown(event);
    if (NSView *map = webViewTarget()) map->mouseDown(event);
}

void LocationSearchOverlay::mouseDragged(NSEvent *event) {
    mUpdateOwner = true;
    if (NSView *map = webViewTarget()) map->mouseDragged(event);
    setNeedsDisplay(true);
}

void LocationSearchOverlay::mouseUp(NSEvent *event) {
    NSCursor::arrowCursor()->set();
    if (mOwner) {
        if (mUpdateOwner) mOwner->performSearchAreaChangeAction(nullptr);
        else mOwner->refreshCacheForMapView();
    }
    mUpdateOwner = false;
    if (NSView *map = webViewTarget()) map->mouseUp(event);
    setNeedsDisplay(true);
}

void LocationSearchOverlay::drawRect(NSRect dirtyRect) {
    if (mOwner && mOwner->isLoading()) {
        mProgress->startAnimation(nullptr);
        NSColor::colorWithCalibratedWhite(0, 0.8)->set();
        NSRectFillUsingOperation(dirtyRect, NSCompositeSourceOver);
        return;
    }
    mProgress->stopAnimation(nullptr);
    KRPhotoList *photos = mOwner ? mOwner->filterAlbum() : nullptr;
    if (!photos || photos->count() == 0) return;
    const NSRect mapBounds = mOwner->mapView()->getMapBounds();
    auto dots = makeRef<NSBezierPath>();
    for (int32_t i = 0; i < photos->count(); ++i) {
        KRPhotoInfo *photo = photos->photoAtIndex(i);
        NSPoint position = NSMakePoint(CGFloat(photo->gpsLongitude()), CGFloat(photo->gpsLatitude()));
        KRRoll *event = photo->roll();
        if (!PlaceIsValidPosition(position.y, position.x) && event)
            position = NSMakePoint(event->locationLongitude(), event->locationLatitude());
        if (!PlaceIsValidPosition(position.y, position.x)) continue;
        const NSPoint at = PlacePixelCoordinatesForGPSLocation(position, mapBounds, frame());
        dots->appendBezierPathWithOvalInRect(NSMakeRect(at.x - 12, at.y - 12, 24, 24));
    }
    CGContextRef context = KRCurrentGraphicsPort();
    CGContextSetShadow(context, CGSizeMake(0, -2), 15);
    CGContextBeginTransparencyLayer(context, nullptr);
    NSColor::colorWithCalibratedRed(1, 0, 0, 0.45)->set();
    dots->fill();
    CGContextEndTransparencyLayer(context);
}

void LocationEventPhotoView::drawRect(NSRect) {
    if (mImage) CGContextDrawImage(KRCurrentGraphicsPort(), bounds(), mImage);
}

// ---- The picker

LocationPicker::LocationPicker(std::shared_ptr<ScriptPage> page, std::shared_ptr<ScriptPage> cachePage) {
    mWindow = makeRef<LocationSearchWindow>(NSMakeRect(0, 0, kWindowSize, kWindowSize));
    mWindow->setLevel(NSStatusWindowLevel);
    mWindow->setBackgroundColor(NSColor::clearColor());
    mWindow->setAlphaValue(1);
    mWindow->setOpaque(false);
    mWindow->setHasShadow(false);
    mWindow->setReleasedWhenClosed(false);
    mWindow->setHidesOnDeactivate(true);
    mWindow->setContentView(makeRef<LocationSearchView>(NSMakeRect(0, 0, kWindowSize, kWindowSize)));
    NSView *content = mWindow->contentView();
    const NSRect mapFrame = NSMakeRect(0, 0, mMapSize.width, mMapSize.height);
    mMapView = makeRef<GoogleMapWebView>(mapFrame, std::move(page));
    mMapView->loadWebPageForDelegate(nullptr);  // the map page, unless one was given
    mMapViewArt = makeRef<NSImageView>(mapFrame);
    mMapViewArt->setImage(NSImage::imageNamed("location_searchMapOverlay.png"_ns));
    mTrackingOverlay = makeRef<LocationSearchOverlay>(mapFrame, this);
    for (const Ref<NSView> &view : {Ref<NSView>(mMapView), Ref<NSView>(mMapViewArt), Ref<NSView>(mTrackingOverlay)})
        content->addSubview(view);
    mSlider = makeRef<NSSlider>(NSMakeRect(15, 124, 30, 146));
    mSlider->setMinValue(2);
    mSlider->setMaxValue(17);
    mSlider->setDoubleValue(10);
    mSlider->setContinuous(true);
    mSlider->setNumberOfTickMarks(15);
    mSlider->setAllowsTickMarkValuesOnly(true);
    mSlider->setTarget(this);
    mSlider->setAction(SEL("searchAreaZoomed:"));
    content->addSubview(mSlider);
    auto cacheView = makeRef<GoogleMapWebView>(NSMakeRect(390, 0, mMapSize.width, mMapSize.height), std::move(cachePage));
    cacheView->loadWebPageForDelegate(nullptr);
    content->addSubview(cacheView);
    mMapCache = std::make_unique<MapTileCache>(cacheView);
    mCenterTimer = NSTimer::scheduledTimerWithTimeInterval(0.25, true, [this](NSTimer *t) { centerMapAfterLoading(t); });
}

LocationPicker::~LocationPicker() {
    for (NSTimer *timer : {mSliderTimer.get(), mCenterTimer.get(), mZoomTimer.get()})
        if (timer) timer->invalidate();
    if (mSearchObserver) NSNotificationCenter::defaultCenter()->removeObserver(mSearchObserver.get());
}

Ref<LocationPicker> LocationPicker::sharedPicker() {
    static Ref<LocationPicker> shared = makeRef<LocationPicker>();
    return shared;
}

void LocationPicker::centerMapAfterLoading(NSTimer *timer) {
    if (!mMapView->isPageLoaded()) return;
    timer->invalidate();
    mCenterTimer = nullptr;
    Ref<NSDictionary> home = makeRef<LocationLookup>(false)->homeAddress();
    auto number = [&](const char *key) { return home ? kr_cast<NSNumber>(home->objectForKey(NSString::stringWithUTF8String(key))) : nullptr; };
    float latitude = 37.7f, longitude = -122.3f;
    if (number("latitude") && number("longitude")) latitude = number("latitude")->floatValue(), longitude = number("longitude")->floatValue();
    mMapView->panToLatitude(latitude, longitude);
    mMapView->setZoomLevel(9);
    mSlider->setDoubleValue(10);
    mCenterTimer = NSTimer::scheduledTimerWithTimeInterval(0.25, true, [this, latitude, longitude](NSTimer *t) {
        if (!mMapCache->view()->isPageLoaded()) return;
        t->invalidate();
        mCenterTimer = nullptr;
        refreshCacheForMapViewCenteringOnLatitude(latitude, longitude);
    });
}

void LocationPicker::setLoading(bool loading) {
    mLoading = loading;
    mTrackingOverlay->setNeedsDisplay(true);
    if (!loading) performSearchAreaChangeAction(nullptr);
}

// ---- Tiles

void LocationPicker::invalidateMapCacheTimer() { mMapCache->invalidate(); }

void LocationPicker::refreshCacheForMapView() {
    const NSPoint centre = mMapView->getCenter();
    refreshCacheForMapViewCenteringOnLatitude(float(centre.y), float(centre.x));
}

void LocationPicker::refreshCacheForMapViewCenteringOnLatitude(float latitude, float longitude) {
    mMapCache->refreshCenteringOnLatitude(latitude, longitude);
}

// ---- Showing

void LocationPicker::showAtRect(NSRect rect, LocationPickerTarget *target, NSObject *cancelTarget, SEL cancelAction) {
    if (!mVisible)
        mSearchObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            kKRProximitySearchChanged, nullptr, [this](NSNotification *note) { _updatePickerFromSearch(note->userInfo()); });
    mTarget = target;
    mVisible = true;
    mMapView->setMapSize(mMapSize);
    const NSRect shown = NSMakeRect(10, 10, mMapSize.width, mMapSize.height);
    for (NSView *view : {static_cast<NSView *>(mMapView.get()), static_cast<NSView *>(mMapViewArt.get()),
                         static_cast<NSView *>(mTrackingOverlay.get())})
        view->setFrame(shown);
    mTrackingOverlay->setTarget(cancelTarget);
    mTrackingOverlay->setAction(cancelAction);
    if (!mWindow->parentWindow() && NSApp && NSApp->mainWindow()) NSApp->mainWindow()->addChildWindow(mWindow.get(), NSWindowAbove);
    mWindow->showAtRect(rect);
    performSearchAreaChangeAction(nullptr);
}

void LocationPicker::hide() {
    if (mSearchObserver) NSNotificationCenter::defaultCenter()->removeObserver(mSearchObserver.get());
    mSearchObserver = nullptr;
    mVisible = false;
    if (NSWindow *parent = mWindow->parentWindow()) parent->removeChildWindow(mWindow.get());
    mWindow->orderOut(nullptr);
}

// ---- Zoom and the search area

void LocationPicker::searchAreaZoomed(const id &) {
    mMapView->setZoomLevel(int(mSlider->doubleValue()));
    if (mSliderTimer) mSliderTimer->invalidate();
    mSliderTimer = NSTimer::scheduledTimerWithTimeInterval(0.25, false, [this](NSTimer *) {
        mSliderTimer = nullptr;
        performSearchAreaChangeAction(nullptr);
    });
}

void LocationPicker::performSearchAreaChangeAction(const id &) {
    invalidateMapCacheTimer();
    mMapRect = mMapView->getMapBounds();
    if (mTarget) mTarget->searchAreaChanged(this);
    refreshCacheForMapView();
}

int LocationPicker::zoomLevelForAccuracy(int accuracy) { return std::clamp(2 * accuracy + 1, 4, 16); }

void LocationPicker::_updatePickerFromSearch(const Ref<NSDictionary> &userInfo) {
    invalidateMapCacheTimer();
    auto results = userInfo ? kr_cast<NSArray>(userInfo->objectForKey("search results"_ns)) : nullptr;
    auto first = results && results->count() > 0 ? kr_cast<NSDictionary>(results->objectAtIndex(0)) : nullptr;
    if (!first) return;
    auto number = [&](const char *key) { return kr_cast<NSNumber>(first->objectForKey(NSString::stringWithUTF8String(key))); };
    if (number("latitude") && number("longitude"))
        mMapView->panToLatitude(number("latitude")->floatValue(), number("longitude")->floatValue());
    const int accuracy = number("Accuracy") ? number("Accuracy")->intValue() : 0;
    if (accuracy <= 0) return;
    const int level = zoomLevelForAccuracy(accuracy);
    if (mZoomTimer) mZoomTimer->invalidate();
    mZoomTimer = NSTimer::scheduledTimerWithTimeInterval(1, false, [this, level](NSTimer *) {
        mZoomTimer = nullptr;
        mSlider->setDoubleValue(level);
        mMapView->setZoomLevel(level);
        performSearchAreaChangeAction(nullptr);
    });
}
