#include "Book/Editor/Views/KRBookView.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSAnimationEffect.h"
#include "platform/AppKit/NSPasteboard.h"
#include "Album/Album.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "Book/Project/KRImageElement.h"
#include "platform/AppKit/NSWindow.h"
#include "Book/Editor/KRBookStrings.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/controls/ImageSlider.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/AppKit/KRKitDrawing.h"
#include "platform/Graphics/NSShadow.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/AppKit/NSScrollView.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

KR_DEFINE_CLASS(KRBookView, NSView)

namespace {

constexpr CGFloat kScaleRange = 1.5;  // the view scale runs from 1 to 1 + this
constexpr CGFloat kMaxArtSide = 8192;
constexpr size_t kArtBudget = 64u << 20;
constexpr int kGraphiteControlTint = 6;

// The page art all book views share, the least recently used first out.
struct PageArtCache {
    struct Entry {
        std::string key;
        Ref<NSImage> image;
        size_t bytes;
    };
    std::mutex lock;
    std::list<Entry> entries;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey;
    size_t bytes = 0;

    Ref<NSImage> find(const std::string &key) {
        auto it = byKey.find(key);
        if (it == byKey.end()) return nullptr;
        entries.splice(entries.begin(), entries, it->second);
        return it->second->image;
    }
    void add(const std::string &key, const Ref<NSImage> &image, size_t size) {
        if (size > kArtBudget) return;
        entries.push_front({key, image, size});
        byKey[key] = entries.begin();
        bytes += size;
        while (bytes > kArtBudget) {
            bytes -= entries.back().bytes;
            byKey.erase(entries.back().key);
            entries.pop_back();
        }
    }
    void clear() {
        entries.clear();
        byKey.clear();
        bytes = 0;
    }
};

PageArtCache &pageArt()
{
    static PageArtCache *cache = new PageArtCache;
    return *cache;
}

bool usableArtSide(CGFloat side) { return std::isfinite(side) && side > 0 && side <= kMaxArtSide; }

Ref<NSImage> drawArt(const Ref<NSString> &name, NSSize size)
{
    try {
        Ref<NSImage> named = NSImage::imageNamed(name);
        Ref<NSImage> image = NSImage::imageWithSize(size);
        image->lockFocus();
        if (named) named->drawInRect(NSRect{{0, 0}, size}, NSZeroRect, NSCompositeSourceOver, 1.0);
        image->unlockFocus();
        return image;
    } catch (...) {
        NSLog("error caching image of size %@", NSStringFromSize(size));
        return nullptr;
    }
}

}  // namespace

KR_METHODS(KRBookView)
{
    cls.addMethod("selectionOnPageChanged:", &KRBookView::selectionOnPageChanged);
}

// Made without a frame, a product view still takes drops and hears of page selections.
KRBookView::KRBookView() : KRBookView(NSZeroRect) {}

KRBookView::KRBookView(NSRect frame) : NSView(frame)
{
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("selectionOnPageChanged:"),
                                                       KRPageSelectionChangedNotification, nullptr);
    mObservesSelection = true;
    registerForDraggedTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
}

KRBookView::~KRBookView()
{
    if (mObservesSelection) NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (mAnimationTimer) mAnimationTimer->invalidate();
    removeLoadingProgress();
}

namespace {

constexpr double kSpreadAnimationSeconds = 5.0;
constexpr double kSpreadAnimationStep = 0.05;

// The rectangle moved by the fraction of what is left to the target.
NSRect towards(NSRect from, NSRect to, double fraction)
{
    return NSMakeRect(from.origin.x + (to.origin.x - from.origin.x) * fraction,
                      from.origin.y + (to.origin.y - from.origin.y) * fraction,
                      from.size.width + (to.size.width - from.size.width) * fraction,
                      from.size.height + (to.size.height - from.size.height) * fraction);
}

}  // namespace

void KRBookView::animate(NSTimer *timer)
{
    const double now = KRClock::current().now();
    if (!timer) mAnimationStart = now;
    const double elapsed = now - mAnimationStart;
    const bool goesOn = elapsed < kSpreadAnimationSeconds && !(controller() && controller()->book());
    if (mAnimationTimer) mAnimationTimer->invalidate();
    mAnimationTimer = nullptr;
    if (!goesOn) {
        removeLoadingProgress();
        mSpreadRect = mSpreadRectTarget;
        mPageBoundsLeft = mPageBoundsLeftTarget;
        mPageBoundsRight = mPageBoundsRightTarget;
        setNeedsDisplayInRect(visibleRect());
        return;
    }
    const double s = std::sin(elapsed / kSpreadAnimationSeconds * 1.571);
    mSpreadRect = towards(mSpreadRect, mSpreadRectTarget, s);
    mPageBoundsLeft = towards(mPageBoundsLeft, mPageBoundsLeftTarget, s);
    mPageBoundsRight = towards(mPageBoundsRight, mPageBoundsRightTarget, s);
    // The first page view shows the only or the left page, the second the right one.
    int index = 0;
    forEachPageView([&](KRPageView *page) {
        if (index < 2) page->setFrame(index == 0 ? mPageBoundsLeft : mPageBoundsRight);
        ++index;
    });
    setNeedsDisplayInRect(visibleRect());
    KRWeak<KRBookView> view(this);
    mAnimationTimer = NSTimer::scheduledTimerWithTimeInterval(kSpreadAnimationStep, false, [view](NSTimer *step) {
        if (view) view->animate(step);
    });
}

KRBookController *KRBookView::controller() const { return mController.get(); }

void KRBookView::setController(KRBookController *controller)
{
    mController = controller;
    forEachPageView([controller](KRPageView *page) { page->setController(controller); });
}

KRBook *KRBookView::book() const { return controller() ? controller()->book() : nullptr; }

// ---- Page views

bool KRBookView::makePageViewCurrent(KRPageView *view)
{
    if (mCurrentPageView.get() == view) return false;
    Ref<KRPageView> old = mCurrentPageView;
    setCurrentPageView(view);
    if (old) old->setNeedsDisplay(true);
    return true;
}

void KRBookView::setCurrentPageView(KRPageView *view)
{
    mCurrentPageView = Ref<KRPageView>(view);
    KRPage *page = view ? view->page() : nullptr;
    if (page) {
        if (KRBookController *c = controller()) c->setCurrentPage(page, false, false);
        page->setElementOriginOffset(page->sizedForCover() ? NSPoint{0, -27} : NSPoint{0, 0});
    }
    recenterAreaOfFocus();
}

std::vector<KRPageView *> KRBookView::pageViews() const
{
    std::vector<KRPageView *> out;
    forEachPageView([&out](KRPageView *page) { out.push_back(page); });
    return out;
}

KRPageView *KRBookView::addPageView()
{
    auto view = makeRef<KRPageView>(NSZeroRect);
    view->setController(controller());
    addSubview(view);
    return view.get();
}

KRPageView *KRBookView::pageViewForPage(KRPage *page) const
{
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; page && i < views->count(); ++i) {
        auto *pageView = dynamic_cast<KRPageView *>(views->objectAtIndex(i).get());
        if (pageView && pageView->page() == page) return pageView;
    }
    return nullptr;
}

void KRBookView::updateDisplay()
{
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i) static_cast<NSView *>(views->objectAtIndex(i).get())->setNeedsDisplay(true);
}

void KRBookView::havePageViewsRemoveEditors()
{
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (auto *pageView = dynamic_cast<KRPageView *>(views->objectAtIndex(i).get())) pageView->removeEditors();
}

void KRBookView::updateDisplayForPage(KRPage *page)
{
    if (KRPageView *view = pageViewForPage(page)) {
        installInstructionsForPageView(view);
        view->setNeedsDisplay(true);
    }
}

// The overlay stays: it belongs to the view, not to its pages.
void KRBookView::keepOnePageView()
{
    const bool rebuild = pageViews().size() != 1;
    if (rebuild) {
        removeSubviews();
        addPageView();
    }
    updatePageViewsForCurrentPage(rebuild);
}

void KRBookView::showCurrentPageInFirstView(bool layOut)
{
    const std::vector<KRPageView *> views = pageViews();
    KRBookController *c = controller();
    if (views.empty()) return;
    views[0]->setPage(c ? c->currentPage() : nullptr);
    setCurrentPageView(views[0]);
    if (layOut) resizePageViews(false);
}

void KRBookView::ensureOnePageView()
{
    if (!pageViews().empty()) return;
    addPageView();
    updatePageViewsForCurrentPage(false);
}

void KRBookView::removeSubviews()
{
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (!isOverlay(views->objectAtIndex(i).get()))
            static_cast<NSView *>(views->objectAtIndex(i).get())->removeFromSuperview();
}

// ---- Zoom

CGFloat KRBookView::clampedSizeIncrement(CGFloat increment)
{
    if (!(increment > 0)) return 0;
    return increment < 100 ? increment : 100;
}

CGFloat KRBookView::sizeIncrement() const
{
    return static_cast<float>((static_cast<double>(mViewScale) - 1) * 100 / kScaleRange);
}

void KRBookView::setSizeIncrement(CGFloat increment)
{
    increment = clampedSizeIncrement(increment);
    if (KRBook *project = book(); project && project->defaultZoomLevel() != increment)
        project->setDefaultZoomLevel(increment);
    takeHUDOut();
    if (mHUDWindowInstalled)
        if (KRBookController *c = controller()) c->hideMapHUD();
    resizeFrameFromSizeIncrement(increment);
    recenterAreaOfFocus();
    setNeedsDisplay(true);
}

void KRBookView::resizeFrameFromSizeIncrement(CGFloat increment)
{
    mViewScale = static_cast<float>(1 + static_cast<double>(clampedSizeIncrement(increment)) * kScaleRange / 100);
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    const NSSize content = scroll->contentSize();
    setFrameSize(NSMakeSize(content.width * mViewScale, content.height * mViewScale));
}

NSPoint KRBookView::focusTarget(NSPoint focus) const { return centreTarget(&focus); }

// The remembered centre of the frame, pulled towards the focus while zooming in.
NSPoint KRBookView::centreTarget(const NSPoint *focus) const
{
    const NSRect f = frame();
    NSPoint t{f.origin.x + f.size.width * mCenterPercent.x, f.origin.y + f.size.height * mCenterPercent.y};
    if (focus && mDrawScale > mPreviousDrawScale) {
        const CGFloat pull = (mViewScale - 1) / kScaleRange;
        t = {t.x - (t.x - focus->x) * pull, t.y - (t.y - focus->y) * pull};
    }
    return t;
}

void KRBookView::scrollToPoint(NSPoint point)
{
    NSLog("Book View Scolled");
    scrollPoint(point);
}

void KRBookView::recenterAreaOfFocus()
{
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    scroll->reflectScrolledClipView(scroll->contentView());
    NSPoint target = centreTarget(nullptr);
    if (KRPageView *view = currentPageView()) {
        const NSRect focus = view->focusFrame();
        target = focusTarget(NSPoint{NSMidX(focus), NSMidY(focus)});
    }
    const NSRect clip = scroll->contentView()->frame();
    scrollPoint(NSPoint{target.x - clip.size.width / 2, target.y - clip.size.height / 2});
    scroll->reflectScrolledClipView(scroll->contentView());
    if (mHUDView && !mViewIsResizing) reinstallHUD();
}

void KRBookView::setCenterPercent(NSPoint percent)
{
    if (std::isfinite(percent.x) && std::isfinite(percent.y)) mCenterPercent = percent;
    recenterAreaOfFocus();
    setNeedsDisplay(true);
}

// ---- Live resize

void KRBookView::viewWillStartLiveResize()
{
    mViewIsResizing = true;
    mPreviousDrawScale = mDrawScale;
    const NSRect v = visibleRect(), r = frame();
    if (r.size.width > 0) mCenterPercent.x = (v.origin.x + v.size.width / 2 - r.origin.x) / r.size.width;
    if (r.size.height > 0) mCenterPercent.y = (v.origin.y + v.size.height / 2 - r.origin.y) / r.size.height;
    removeAllPageViewInstructions();
    forEachPageView([](KRPageView *page) { page->parentViewWillResize(); });
    takeHUDOut();
    if (mHUDWindowInstalled) {
        mShowHUDAfterResize = true;
        if (KRBookController *c = controller()) c->hideMapHUD();
    }
}

void KRBookView::viewDidEndLiveResize()
{
    mViewIsResizing = false;
    forEachPageView([this](KRPageView *page) {
        page->parentViewDidResize();
        installInstructionsForPageView(page);
    });
    resizePageViews(false);
    if (mHUDView && !mHUDInstalled && mActiveHUD) {
        reinstallHUD();
        return;
    }
    // The map panel comes back once, for the resize it was up at the start of.
    if (mShowHUDAfterResize) {
        mShowHUDAfterResize = false;
        if (KRBookController *c = controller()) {
            c->showMapHUD();
            mHUDWindowInstalled = true;
        }
    }
}

void KRBookView::setFrame(NSRect newFrame)
{
    const bool resized = !NSEqualSizes(newFrame.size, frame().size);
    NSView::setFrame(newFrame);
    if (mOverlayView) mOverlayView->setFrame(bounds());
    if (resized) resizePageViews(false);
}

void KRBookView::viewStyleChanged()
{
    viewWillStartLiveResize();
    pageSelectionDidChange();
    viewDidEndLiveResize();
    if (KRBookController *c = controller()) c->rebuildShelfView(nullptr);
}

void KRBookView::pageSelectionDidChange()
{
    removeHUD();
    mHUDElement = nullptr;
    mHUDView = nullptr;
}

// ---- Element HUDs

namespace {

constexpr CGFloat kHUDTopGap = 3;

NSSize imageSize(const char *name)
{
    Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(name));
    return image ? image->size() : NSZeroSize;
}

// A frame is a photo kind whose frame holds a photo.
bool holdsPhoto(KRPageElement *element)
{
    KRPageElement *hole = element ? element->holeElement() : nullptr;
    return element && !(hole && hole->hasEmptyHole());
}

bool isMap(KRPageElement *element)
{
    if (element->isMapElement()) return true;
    KRPageElement *primary = element->isCompoundElement() ? element->primaryElement() : nullptr;
    return primary && primary->isMapElement();
}

}  // namespace

Ref<ImageSlider> KRBookView::makeHUD(bool background)
{
    const char *art = background ? "book_photohud-opacity-bg" : "book_photohud-bg";
    const NSSize size = imageSize(art);
    auto hud = makeRef<ImageSlider>(NSRect{{0, 0}, size});
    hud->setBackground(NSImage::imageNamed(NSString::stringWithUTF8String(art)));
    hud->setKnob(NSImage::imageNamed("hud_slider-knob"_ns));
    const CGFloat knob = imageSize("hud_slider-knob").height;
    hud->setTrackRect(NSMakeRect(35, background ? 39 : 22, 100, knob));
    hud->setMinValue(1.0f);
    hud->setMaxValue(2.0f);
    hud->setCurrentValue(1.0f);
    hud->setTarget(controller());
    hud->setAction(SEL("adjustElementZoom:"));
    hud->setMouseDownAction(SEL("beginAdjustElementZoom:"));
    hud->setMouseUpAction(SEL("endAdjustElementZoom:"));
    hud->setOptionOneRect(NSMakeRect(178, background ? 27 : 18, 19, 20));
    hud->setOptionOneOnImage(NSImage::imageNamed("book_photohud-pan-H"_ns), NSImage::imageNamed("book_photohud-pan-N"_ns));
    hud->setOptionOneAction(SEL("togglePanAndZoom:"));
    if (background) {
        hud->setSecondSliderTrackRect(NSMakeRect(35, 21, 100, knob));
        hud->setSecondSliderMinValue(0.0f);
        hud->setSecondSliderMaxValue(0.9f);
        hud->setCurrentValueForSecondSlider(0.0f);
        hud->setSecondSliderAction(SEL("onAlphaChanged:"));
        hud->setSecondSliderMouseUpAction(SEL("onAlphaChanged:"));
    }
    return hud;
}

ImageSlider *KRBookView::controlHUD()
{
    if (!mControlHUD) mControlHUD = makeHUD(false);
    return mControlHUD.get();
}

ImageSlider *KRBookView::backgroundImageControlHUD()
{
    if (!mBackgroundImageControlHUD) mBackgroundImageControlHUD = makeHUD(true);
    return mBackgroundImageControlHUD.get();
}

NSRect KRBookView::controlHUDFrame() { return controlHUD()->frame(); }

NSRect KRBookView::backgroundImageControlHUDFrame() { return backgroundImageControlHUD()->frame(); }

NSRect KRBookView::placedHUDFrame(NSPoint q, NSSize size, NSRect v)
{
    NSRect f{q, size};
    const CGFloat top = q.y + size.height + kHUDTopGap;
    if (!NSPointInRect(NSMakePoint(q.x, top), v)) {
        if (top > NSMaxY(v)) f.origin.y = NSMaxY(v) - size.height;
        if (top < NSMinY(v)) f.origin.y = v.origin.y;
        if (q.x > NSMaxX(v)) f.origin.x = NSMaxX(v) - size.width;
        if (q.x < NSMinX(v)) f.origin.x = v.origin.x;
    }
    return KRFloorRect(f);
}

void KRBookView::placeActiveHUD(NSPoint point, KRPageView *view)
{
    const NSPoint q = convertPoint(point, view);
    mActiveHUD->setFrame(placedHUDFrame(q, mActiveHUD->frame().size, visibleRect()));
}

// The HUD becomes the active one, for this element on this page view, and
// sends its actions to the editor.
void KRBookView::takeHUD(ImageSlider *hud, KRPageElement *element, KRPageView *view)
{
    Ref<KRPageElement> keepElement(element);
    Ref<KRPageView> keepView(view);
    mHUDElement = keepElement;
    mHUDView = keepView;
    mActiveHUD = Ref<ImageSlider>(hud);
    hud->setTarget(controller());
}

void KRBookView::installControlHUDAtPoint(NSPoint point, CGFloat initialValue, KRPageView *view, KRPageElement *element)
{
    mActiveHUD = nullptr;
    if (!holdsPhoto(element)) return;
    removeInstructionsForPageView(view);
    if (isMap(element)) {
        if (KRBookController *c = controller()) c->showMapHUD();
        mHUDWindowInstalled = true;
        return;
    }
    ImageSlider *hud = controlHUD();
    if (mHUDInstalled) removeHUD();
    takeHUD(hud, element, view);
    hud->setCurrentValue(std::isfinite(initialValue) ? static_cast<float>(initialValue) : 1.0f);
    placeActiveHUD(point, view);
    hud->setOptionOneOn(element->panZoomModeIsEnabled());
    addSubview(mActiveHUD);
    hud->setNeedsDisplay(true);
    mHUDInstalled = true;
}

void KRBookView::installBackgroundImageHUDAtPoint(NSPoint point, KRPageView *view, KRPageElement *element)
{
    if (!holdsPhoto(element)) return;
    removeInstructionsForPageView(view);
    ImageSlider *hud = backgroundImageControlHUD();
    if (mActiveHUD.get() == hud && mHUDInstalled && mHUDView.get() == view && mHUDElement.get() == element) return;
    if (mHUDInstalled) removeHUD();
    takeHUD(hud, element, view);
    hud->setCurrentValue(static_cast<float>(element->zoom()));
    hud->setCurrentValueForSecondSlider(static_cast<float>(1 - element->alpha()));
    placeActiveHUD(point, view);
    hud->setOptionOneOn(element->panZoomModeIsEnabled());
    hud->setOptionTwoOn(element->resizeModeIsEnabled());
    addSubview(mActiveHUD);
    hud->setNeedsDisplay(true);
    mHUDInstalled = true;
}

void KRBookView::removeHUD()
{
    if (KRBookController *c = controller(); c && mHUDWindowInstalled) c->hideMapHUD();
    mHUDWindowInstalled = false;
    mHUDInstalled = false;
    mShowHUDAfterResize = false;
    NSRect old = NSZeroRect;
    if (mActiveHUD && mActiveHUD->superview() == this) {
        old = mActiveHUD->frame();
        mActiveHUD->removeFromSuperview();
    }
    mHUDView = nullptr;
    if (KRPageView *current = currentPageView()) installInstructionsForPageView(current);
    if (!NSIsEmptyRect(old)) setNeedsDisplayInRect(old);
}

// Out of the view for a resize or a zoom; it stays the active HUD.
void KRBookView::takeHUDOut()
{
    if (!mHUDInstalled) return;
    mHUDInstalled = false;
    if (mActiveHUD && mActiveHUD->superview() == this) {
        setNeedsDisplayInRect(mActiveHUD->frame());
        mActiveHUD->removeFromSuperview();
    }
}

void KRBookView::reinstallHUD()
{
    Ref<KRPageView> view = mHUDView;
    Ref<KRPageElement> element = mHUDElement;
    if (!view || !element || !mActiveHUD) return;
    if (mActiveHUD.get() == mControlHUD.get()) {
        const NSPoint at = view->hudLocationForElement(element.get(), mControlHUD->frame());
        installControlHUDAtPoint(at, mControlHUD->floatValue(), view.get(), element.get());
    } else if (mActiveHUD.get() == mBackgroundImageControlHUD.get()) {
        const NSPoint at = view->hudLocationForElement(element.get(), mBackgroundImageControlHUD->frame());
        // The same HUD for the same element: placed anew all the same.
        mHUDInstalled = false;
        installBackgroundImageHUDAtPoint(at, view.get(), element.get());
    }
}

void KRBookView::moveHudX(CGFloat dx, CGFloat dy, NSView *)
{
    if (!mHUDInstalled || !mActiveHUD) return;
    const CGFloat s = drawingScale();
    const NSRect old = mActiveHUD->frame();
    const NSRect moved = NSOffsetRect(old, dx * s, dy * s);
    if (!std::isfinite(moved.origin.x) || !std::isfinite(moved.origin.y) || !NSContainsRect(frame(), moved)) return;
    mActiveHUD->setFrame(moved);
    setNeedsDisplayInRect(NSUnionRect(old, moved));
}

void KRBookView::drawSelectionForElement(KRPageElement *element, NSView *view, NSPoint point, CGFloat scale)
{
    if (!element) return;
    const NSRect r = element->drawingRect(scale);
    const NSPoint at = convertPoint(point, view);
    NSColor::redColor()->set();
    NSFrameRect(NSRect{at, r.size});
}

void KRBookView::selectionOnPageChanged(NSNotification *)
{
    if (!isPanelCard()) return;
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i) {
        const NSRect r = NSInsetRect(static_cast<NSView *>(views->objectAtIndex(i).get())->frame(), -6, -6);
        setNeedsDisplayInRect(NSMakeRect(r.origin.x, r.origin.y, 6, r.size.height));
        setNeedsDisplayInRect(NSMakeRect(r.origin.x, r.origin.y, r.size.width, 6));
        setNeedsDisplayInRect(NSMakeRect(NSMaxX(r) - 6, r.origin.y, 6, r.size.height));
        setNeedsDisplayInRect(NSMakeRect(r.origin.x, NSMaxY(r) - 6, r.size.width, 6));
    }
}

// ---- Page art

Ref<NSImage> KRBookView::pageArtNamed(const Ref<NSString> &name, NSSize size)
{
    if (!name || !usableArtSide(size.width) || !usableArtSide(size.height)) return nullptr;
    PageArtCache &cache = pageArt();
    std::lock_guard<std::mutex> hold(cache.lock);
    const std::string key = std::string(name->UTF8String()) + '\n' + NSStringFromSize(size)->UTF8String();
    if (Ref<NSImage> cached = cache.find(key)) return cached;
    Ref<NSImage> image = drawArt(name, size);
    if (image)
        cache.add(key, image, static_cast<size_t>(std::ceil(size.width)) * static_cast<size_t>(std::ceil(size.height)) * 4);
    return image;
}

void KRBookView::flushPageArt()
{
    PageArtCache &cache = pageArt();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.clear();
}

size_t KRBookView::pageArtBytes()
{
    PageArtCache &cache = pageArt();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.bytes;
}

// ---- Drawing

void KRBookView::drawRect(NSRect dirtyRect)
{
    if (mDrawingSuspended) return;
    if (NSColor *color = mIsSecondaryView ? nullptr : backgroundColor()) {
        color->set();
        NSRectFill(dirtyRect);
    }
    if (showsPages()) removeLoadingProgress();
    else drawLoadingMessage();
}

bool KRBookView::isPanelCard() const
{
    Ref<NSString> name = className();
    return name->isEqualToString("KRCardTwoPanelView"_ns) || name->isEqualToString("KRCardThreePanelView"_ns);
}

// The panel being edited, while nothing on it is chosen, has a focus ring
// three points outside its frame.
void KRBookView::drawEditedPanelRing()
{
    KRPageView *current = mCurrentPageView.get();
    if (!current) return;
    if (KRPage *page = current->page(); page && !page->selection().empty()) return;
    NSGraphicsContext::saveGraphicsState();
    kr::look::accent()->setFill();
    NSFrameRectWithWidth(NSInsetRect(current->frame(), -3, -3), 2);
    NSGraphicsContext::restoreGraphicsState();
}

// A project and views of its pages (the spinner and the overlay do not count).
bool KRBookView::showsPages() const
{
    if (!book()) return false;
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (views->objectAtIndex(i).get() != static_cast<NSObject *>(mLoadingProgress.get()) &&
            !isOverlay(views->objectAtIndex(i).get()))
            return true;
    return false;
}

NSRect KRBookView::loadingSpinnerFrame(NSRect v, CGFloat messageWidth)
{
    return KRFloorRect(NSMakeRect(v.origin.x + v.size.width / 2 + messageWidth / 2 + 4.5,
                                  v.origin.y + v.size.height / 2 - 25, 16, 16));
}

void KRBookView::drawLoadingMessage()
{
    NSColor *background = backgroundColor();
    CGFloat r = 1, g = 1, b = 1, a = 1;
    if (background) background->getRed(&r, &g, &b, &a);
    const bool dark = std::max({r, g, b}) < 0.5;
    Ref<NSString> text = loadingMessageString();
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::boldSystemFontOfSize(14)), NSFontAttributeName.str(),
        id(dark ? NSColor::whiteColor() : NSColor::blackColor()), NSForegroundColorAttributeName.str());
    Ref<NSAttributedString> message = NSAttributedString::attributedStringWithString(text, attributes);
    const CGFloat width = text ? message->size().width : 0;
    const NSRect spinner = loadingSpinnerFrame(visibleRect(), width);
    const bool made = !mLoadingProgress;
    if (made) {
        mLoadingProgress = makeRef<NSProgressIndicator>(spinner);
        mLoadingProgress->setStyle(NSProgressIndicatorSpinningStyle);
        mLoadingProgress->setBezeled(false);
        mLoadingProgress->setControlSize(NSSmallControlSize);
        mLoadingProgress->setControlTint(kGraphiteControlTint);
        addSubview(mLoadingProgress);
    } else {
        // A frame set again would mark the view for another drawing pass,
        // and the message would be drawn at every turn of the run loop.
        if (!NSEqualRects(mLoadingProgress->frame(), spinner)) mLoadingProgress->setFrame(spinner);
        if (mLoadingProgress->superview() != this) addSubview(mLoadingProgress);
    }
    message->drawAtPoint(NSMakePoint(spinner.origin.x - (width + 25), spinner.origin.y));
    if (made) mLoadingProgress->startAnimation(nullptr);
}

void KRBookView::removeLoadingProgress()
{
    if (!mLoadingProgress) return;
    mLoadingProgress->stopAnimation(nullptr);
    mLoadingProgress->removeFromSuperview();
    mLoadingProgress = nullptr;
}

// A default that is no archive of colours leaves the colour as it was.
void KRBookView::loadPreferences()
{
    Ref<NSData> data = NSUserDefaults::standardUserDefaults()->dataForKey("BackgroundColors"_ns);
    Ref<NSColor> first;
    try {
        Ref<NSArray> colors = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
        if (colors && colors->count() > 0) first = kr_cast<NSColor>(colors->objectAtIndex(0));
    } catch (const NSExceptionError &) {
        first = nullptr;
    }
    if (!first) return;
    setBackgroundColor(first->colorUsingColorSpaceName(NSDeviceRGBColorSpace).get());
}

NSColor *KRBookView::backgroundColor()
{
    if (!mBackgroundColor) loadPreferences();
    return mBackgroundColor.get();
}

void KRBookView::setBackgroundColor(NSColor *color)
{
    mBackgroundColor = Ref<NSColor>(color);
    NSScrollView *scroll = enclosingScrollView();
    if (scroll && color) scroll->contentView()->setBackgroundColor(mBackgroundColor);
    setNeedsDisplay(true);
}

Ref<NSString> KRBookView::loadingMessageString()
{
    KRBook *project = book();
    const char *key = "BKLoadingIndefinite";
    if (project && project->isCardProduct()) key = "CARDLoadingIndefinite";
    else if (project && project->isCalendarProduct()) key = "CALLoadingIndefinite";
    else if (project && project->isCutSheetProduct()) key = "CSLoadingIndefinite";
    return StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(key));
}

void KRBookView::setShadowInContext(CGContextRef context)
{
    static CGColorRef const shadow = CGColorCreateGenericRGB(0, 0, 0, 0.85);
    CGContextSetShadowWithColor(context, CGSizeMake(0, -3), 15, shadow);
}

Ref<NSImage> KRBookView::thumbnailCoverArtForProductType(const Ref<NSString> &productType)
{
    if (!productType || !productType->isEqualToString("HardcoverBook"_ns)) return nullptr;
    return NSImage::imageNamed("book-hardcoverLarge-thumbmask.tiff"_ns);
}

// ---- Alignment overlay, layout rectangles, active text editor

bool KRBookView::isOverlay(const NSObject *view) const
{
    return mOverlayView && view == static_cast<const NSObject *>(mOverlayView.get());
}

void KRBookView::installOverlayView()
{
    if (mOverlayView) return;
    mOverlayView = makeRef<KRBookOverlayView>();
    mOverlayView->setFrame(bounds());
    addSubview(mOverlayView);
}

void KRBookView::didAddSubview(NSView *subview)
{
    NSView::didAddSubview(subview);
    if (!mOverlayView || subview == mOverlayView.get() || mOverlayView->superview() != this) return;
    Ref<KRBookOverlayView> overlay = mOverlayView;
    overlay->removeFromSuperview();
    addSubview(overlay);
}

void KRBookView::willRemoveSubview(NSView *subview)
{
    NSView::willRemoveSubview(subview);
    if (auto *pageView = dynamic_cast<KRPageView *>(subview)) removeInstructionsForPageView(pageView);
}

KRTextElementView *KRBookView::activeTextEditor() const { return mActiveTextEditor.get(); }

void KRBookView::setActiveTextEditor(KRTextElementView *editor)
{
    if (KRTextElementView *previous = mActiveTextEditor.get(); previous && previous != editor)
        previous->resignFirstResponder();
    mActiveTextEditor = editor;
}

// ---- Instruction labels

void KRBookView::forEachPageView(const std::function<void(KRPageView *)> &body) const
{
    Ref<NSArray> views = subviews();
    for (NSUInteger i = 0; i < views->count(); ++i)
        if (auto *page = dynamic_cast<KRPageView *>(views->objectAtIndex(i).get())) body(page);
}

namespace {
// A page view's labels are kept by its identity (its description names its frame too).
const void *instructionKey(KRPageView *pageView) { return pageView; }
}  // namespace

Ref<NSImage> KRBookView::instructionImage()
{
    static Ref<NSImage> *label = nullptr;
    if (label) return *label;
    Ref<NSImage> icon = NSImage::imageNamed("HUD-Icon_DragPhoto.tiff"_ns);
    const NSSize is = icon ? icon->size() : NSZeroSize;
    Ref<NSShadow> shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(2, -2));
    shadow->setShadowBlurRadius(1);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(11), NSFontAttributeName.str());
    attributes->setObject(NSColor::colorWithDeviceWhite(205.0 / 255, 1), NSForegroundColorAttributeName.str());
    attributes->setObject(shadow, NSShadowAttributeName.str());
    Ref<NSAttributedString> text =
        NSAttributedString::attributedStringWithString(StringUtil::localizedString("BKBackgroundPhotoInstruction"_ns), attributes);
    const NSSize ts = text->size();
    const NSSize size{is.width + ts.width + 15, std::max(ts.height, is.height) + 10};
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    NSColor::colorWithDeviceRed(0.063, 0.063, 0.063, 0.85)->set();
    NSBezierPath::bezierPathWithRoundedRect(NSRect{{0, 0}, size}, 3, 3)->fill();
    if (icon) icon->compositeToPoint(NSMakePoint(5, (size.height - is.height) / 2), NSCompositeSourceOver);
    text->drawInRect(NSMakeRect(is.width + 10, (size.height - ts.height) / 2, ts.width, ts.height));
    image->unlockFocus();
    label = new Ref<NSImage>(image);
    return image;
}

void KRBookView::installInstructionsForPageView(KRPageView *pageView)
{
    if (!pageView) return;
    KRPage *page = pageView->page();
    if (!page || !page->hasEmptyPhotoBackground()) {
        removeInstructionsForPageView(pageView);
        return;
    }
    Ref<NSImage> picture = instructionImage();
    const NSSize size = picture->size();
    const NSRect f = pageView->frame();
    const NSPoint at{std::floor(f.origin.x + f.size.width / 2 - size.width / 2), std::floor(f.origin.y + f.size.height + 13)};
    Ref<NSView> &label = mPageInstructionViews[instructionKey(pageView)];
    if (!label) {
        auto view = makeRef<NSImageView>(NSRect{at, size});
        view->setImage(picture);
        label = view;
    } else {
        label->setFrameOrigin(at);
    }
    if (label->superview() != this) {
        label->removeFromSuperview();
        addSubview(label);
    }
}

void KRBookView::removeInstructionsForPageView(KRPageView *pageView)
{
    if (!pageView) return;
    auto it = mPageInstructionViews.find(instructionKey(pageView));
    if (it == mPageInstructionViews.end()) return;
    it->second->removeFromSuperview();
    mPageInstructionViews.erase(it);
}

void KRBookView::removeAllPageViewInstructions()
{
    for (auto &entry : mPageInstructionViews) entry.second->removeFromSuperview();
}

NSView *KRBookView::instructionsForPageView(KRPageView *pageView) const
{
    if (!pageView) return nullptr;
    auto it = mPageInstructionViews.find(instructionKey(pageView));
    return it == mPageInstructionViews.end() ? nullptr : it->second.get();
}

// ---- Gestures, keys and clicks

bool KRBookView::currentPageHasSelection() const
{
    KRBookController *c = controller();
    KRPage *page = c ? c->currentPage() : nullptr;
    return page && !page->selection().empty();
}

ImageSlider *KRBookView::gestureSlider() const
{
    if (mActiveHUD) return mActiveHUD.get();
    KRBookController *c = controller();
    KRMapElementHUDController *map = c ? c->mapHUD() : nullptr;
    return map && map->isVisible() ? map->zoomSlider() : nullptr;
}

void KRBookView::magnifyWithEvent(NSEvent *event)
{
    KRBookController *c = controller();
    if (!event || !c) return;
    CGFloat m = event->magnification() * 250 / 10;
    if (!std::isfinite(m)) return;
    if (std::fabs(m) < 1) m = m >= 0 ? 1 : -1;
    if (!currentPageHasSelection()) {
        const CGFloat increment = clampedSizeIncrement(c->sizeIncrement() + m);
        if (!mGestureStarted) {
            viewWillStartLiveResize();
            mGestureStarted = true;
        }
        c->setSizeIncrement(increment);
        return;
    }
    ImageSlider *slider = gestureSlider();
    const id sender(slider);
    if (mElementGestureFirstTime) {
        mElementGestureStarted = true;
        mElementGestureFirstTime = false;
        c->beginAdjustElementZoom(sender);
    }
    // Without a slider there is nothing to adjust.
    if (!slider) return;
    slider->setCurrentValue(std::clamp(static_cast<float>(slider->floatValue() + m / 100), 1.0f, 2.0f));
    slider->setNeedsDisplay(true);
    c->adjustElementZoom(sender);
}

void KRBookView::swipeWithEvent(NSEvent *event)
{
    KRBookController *c = controller();
    if (!event || !c) return;
    KRPage *page = nullptr;
    if (event->deltaX() == 1.0) page = c->previousPage(0);
    else if (event->deltaX() == -1.0) page = c->nextPage(0);
    if (page) c->setCurrentPage(page, false, true);
}

void KRBookView::beginGestureWithEvent(NSEvent *)
{
    if (currentPageHasSelection()) mElementGestureFirstTime = true;
}

void KRBookView::endGestureWithEvent(NSEvent *)
{
    if (currentPageHasSelection()) {
        mElementGestureFirstTime = false;
        if (mElementGestureStarted) {
            mElementGestureStarted = false;
            if (KRBookController *c = controller()) c->endAdjustElementZoom(id(gestureSlider()));
        }
        return;
    }
    if (mGestureStarted) {
        viewDidEndLiveResize();
        mGestureStarted = false;
        setNeedsDisplay(true);
    }
}

void KRBookView::scrollWheel(NSEvent *event)
{
    if (currentPageHasSelection() && mElementGestureFirstTime) {
        mElementGestureFirstTime = false;
        if (KRPageView *page = currentPageView()) page->panSelectedElementsWithGesture(event);
        return;
    }
    NSView::scrollWheel(event);
}

void KRBookView::mouseDown(NSEvent *)
{
    Ref<KRBookView> keep(this);
    removeHUD();
    KRBookController *c = controller();
    if (c && c->currentPage()) c->currentPage()->clearSelection();
    if (c) {
        c->clearSelection(true);
        // The main window hears of it.
        c->selectionChanged(true);
    }
    if (NSWindow *w = window()) w->makeFirstResponder(this);
    if (KRPageView *page = currentPageView()) page->setNeedsDisplay(true);
}

NSMenu *KRBookView::menuForEvent(NSEvent *event)
{
    mouseDown(event);
    KRBookController *c = controller();
    return c ? c->bookViewContextualMenu() : nullptr;
}

void KRBookView::keyDown(NSEvent *event)
{
    Ref<KRBookView> keep(this);
    KRBookController *c = controller();
    Ref<NSString> characters = event ? event->charactersIgnoringModifiers() : nullptr;
    if (!c || !characters || characters->length() == 0) {
        if (c && c->shelfView()) c->shelfView()->keyDown(event);
        if (NSWindow *w = window()) w->makeFirstResponder(this);
        return;
    }
    const unichar key = characters->characterAtIndex(0);
    const unsigned long flags = event->modifierFlags();
    const bool shift = (flags & NSShiftKeyMask) != 0;
    const bool optionCommand = (flags & NSAlternateKeyMask) && (flags & NSCommandKeyMask);
    const bool moving = optionCommand || c->moveModeIsEnabled();
    const CGFloat step = shift ? 10 : 1;
    auto move = [&](CGFloat dx, CGFloat dy) {
        c->moveSelectedElementsX(static_cast<float>(dx), static_cast<float>(dy));
        KRPage *page = c->currentPage();
        if (page && !page->selection().empty() && overlayView())
            overlayView()->drawAlignmentHints(page->alignmentHintsForElement(page->selection().front().get(), true));
    };
    switch (key) {
    case NSUpArrowFunctionKey:
        if (moving) move(0, step);
        break;
    case NSDownArrowFunctionKey:
        if (moving) move(0, -step);
        break;
    case NSLeftArrowFunctionKey:
        if (moving) move(-step, 0);
        else c->selectPreviousPage(id(this));
        break;
    case NSRightArrowFunctionKey:
        if (moving) move(step, 0);
        else c->selectNextPage(id(this));
        break;
    case NSPageUpFunctionKey:
        c->selectPreviousPage(id(this));
        break;
    case NSPageDownFunctionKey:
        c->selectNextPage(id(this));
        break;
    case 'a':
        c->showImageEditControls(id(this));
        break;
    case 8:
    case NSDeleteCharacter:
    case NSDeleteFunctionKey:
        if (currentPageHasSelection()) {
            removeHUD();
            c->makeHolesForSelectedElements(id(this));
            break;
        }
        [[fallthrough]];
    default:
        if (NSView *shelf = c->shelfView()) shelf->keyDown(event);
        break;
    }
    if (NSWindow *w = window()) w->makeFirstResponder(this);
}

// ---- Drops beside the pages

bool KRBookView::validateDrag(NSDraggingInfo *info) { return info && info->draggingSource() != nullptr; }

KRPageElement *KRBookView::draggedElement(NSDraggingInfo *info) const
{
    KRBook *project = book();
    Ref<NSPasteboard> pasteboard = info ? info->draggingPasteboard() : nullptr;
    if (!project || !pasteboard) return nullptr;
    Ref<NSArray> types = pasteboard->types();
    if (!types || !types->containsObject("KeyMgrPboardType"_ns)) return nullptr;
    return project->dragSourceElement();
}

NSDragOperation KRBookView::draggingEntered(NSDraggingInfo *info)
{
    return validateDrag(info) ? NSDragOperationDelete : NSDragOperationNone;
}

NSDragOperation KRBookView::draggingUpdated(NSDraggingInfo *info)
{
    return draggedElement(info) ? NSDragOperationDelete : NSDragOperationNone;
}

bool KRBookView::performDragOperation(NSDraggingInfo *info)
{
    Ref<KRBookView> keep(this);
    KRBookController *c = controller();
    Ref<KRBook> project(book());
    Ref<KRPageElement> e(draggedElement(info));
    if (!c || !project || !e) return false;
    Ref<KRPage> from(dynamic_cast<KRPage *>(e->parent()));
    Ref<KRPage> scrap(project->scrapAreaPage());
    if (from && from.get() != scrap.get()) {
        c->registerUndoForPage(from.get(), KRBookLocalized("BKDeletePhoto"));
        if (scrap) c->registerUndoForPage(scrap.get(), KRBookLocalized("BKDeletePhoto"));
        project->moveElement(e.get(), from.get(), scrap.get(), true, true);
        if (e->isCompoundElement() || e->canCreateHole())
            if (KRPageElement *source = e->sourceElement(); source && source->isCalendarCellElement()) {
                auto *cell = static_cast<KRCalendarElementCell *>(source);
                cell->showCaptionText(false);
                cell->setCaptionText(nullptr);
                cell->removeDropZoneElement();
            }
        if (KRPageView *current = currentPageView()) current->removeEditors();
    } else if (from) {
        KRPageElement *hole = e->holeElement();
        KRPhotoInfo *photo = hole ? KRPhotoInfoFromObject(hole->photoInfo()) : nullptr;
        BookAlbum *album = project->album();
        if (photo && album) {
            KRPhotoList *list = new KRPhotoList();
            KRPhotoListAddPhoto(list, photo);
            c->registerUndoForRemovePhotosFromAlbum(list);
            {
                KRLibraryTransaction transaction(album->db(), true);
                album->removeWithArray({photo->key()});
            }
            delete list;
            NSPoint at = info->draggingLocation();
            if (NSWindow *w = window()) at = w->convertBaseToScreen(at);
            NSShowAnimationEffect(NSAnimationEffectPoof, at, NSZeroSize, nullptr, SEL(), nullptr);
        }
    }
    project->setDragSource(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged, id(from.get()));
    project->markAsModified();
    c->rebuildShelfView(nullptr);
    setNeedsDisplay(true);
    return true;
}
