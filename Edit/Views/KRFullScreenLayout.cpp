// The full-screen controller's geometry: where the strip and the toolbar
// windows sit for each strip location and row count, the strip's grow bar
// and the thumbnail size it remembers, and the part of the edit view left
// for the photos.
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KRFullScreenController.h"

#include "Browser/views/KRThumbView.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/KREdgeBox.h"
#include "ui/controls/KRGrowBar.h"
#include "ui/controls/ThumbScrollView.h"

#include <cmath>

namespace {
constexpr CGFloat kTopStripExtra = KRFullScreenController::kGrowBand + KRFullScreenController::kMenuBarHeight;
constexpr CGFloat kSmallestRow = 75, kLargestRow = 250;
// The thumbnails are kept clear of a side strip's neighbour by this much more.
constexpr CGFloat kSideStripMargin = 20;
constexpr int kGrowFromBottom = 2, kGrowFromLeft = 3, kGrowFromRight = 4;
constexpr unsigned kWidthAndHeight = NSViewWidthSizable | NSViewHeightSizable;
// The grow bar's autoresizing during a drag, keeping it at the strip's inner edge.
constexpr unsigned kTopBarMask = NSViewWidthSizable | NSViewMaxYMargin;
constexpr unsigned kLeftBarMask = NSViewHeightSizable | NSViewMinXMargin;
constexpr unsigned kRightBarMask = NSViewHeightSizable | NSViewMaxXMargin;

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }
NSInteger floating() { return CGWindowLevelForKey(kCGFloatingWindowLevelKey); }

NSRect mainScreenFrame() {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->frame() : NSZeroRect;
}

bool mainScreenIsMenuBarScreen() {
    Ref<NSArray> screens = NSScreen::screens();
    Ref<NSScreen> main = NSScreen::mainScreen();
    return !screens || screens->count() == 0 || (main && main->isEqual(screens->objectAtIndex(0)));
}

void storeThumbSize(CGFloat size) { defaults()->setFloat(float(size), kFullScreenThumbWidthKey); }

// One strip location's views inside the strip window of size (W, H), with
// the thumbnails' extent E.
struct StripViews {
    int growEdge;
    CGFloat growBase;  // added to rows × 75 and rows × 250 for the grow bar's limits
    NSRect edgeBox, growBar, scrollView;
};

StripViews stripViewsFor(int location, CGFloat W, CGFloat H, CGFloat E) {
    switch (location) {
    case KRFullScreenController::kLeft:
        return {kGrowFromRight, KRFullScreenController::kGrowBand, NSMakeRect(0, 0, E, H), NSMakeRect(E, 0, 3, H),
                NSMakeRect(0, 1, E, H - 2)};
    case KRFullScreenController::kRight:
        return {kGrowFromLeft, KRFullScreenController::kGrowBand, NSMakeRect(30, 0, E, H), NSMakeRect(27, 0, 3, H),
                NSMakeRect(1, 1, E - 1, H - 2)};
    default:
        return {kGrowFromBottom, kTopStripExtra, NSMakeRect(0, 30, W, E), NSMakeRect(0, 27, W, 3),
                NSMakeRect(1, 0, W - 2, E)};
    }
}
}  // namespace

CGFloat KRFullScreenController::storedThumbSize() {
    CGFloat s = defaults()->floatForKey(kFullScreenThumbWidthKey);
    return std::isfinite(s) && s > 0 ? s : kDefaultThumbSize;
}

// -- Laying the two windows out

void KRFullScreenController::layoutThumbAndToolViews() {
    Ref<KRFullScreenController> keep(this);
    const int rows = mThumbWindowRows;
    CGFloat S = storedThumbSize(), E = S * rows;
    const bool stripWasVisible = isThumbWindowVisible(), toolWasVisible = isToolWindowVisible();
    const bool stripPinned = showPlacard(), toolPinned = showTools();
    NSRect screen = mainScreenFrame();
    if (stripWasVisible && !stripPinned) mThumbWindow->animateOff();
    if (toolWasVisible && !toolPinned) mToolWindow->animateOff();
    for (DisappearingWindow *w : {mThumbWindow.get(), mToolWindow.get()}) {
        w->disableAutoHide();
        w->disableAutoKey();
    }
    NSDisableScreenUpdates();
    const bool menuScreen = mainScreenIsMenuBarScreen();
    if (defaults()->boolForKey(kFullScreenDebugKey)) screen.size.width *= 0.75;
    if (isSide()) {
        if (toolPinned) screen.origin.y += kPinnedToolbar, screen.size.height -= kPinnedToolbar;
        if (menuScreen) {
            mThumbWindow->untieToMainMenu();
            _enableMenuBarAutoHider();
            _hideMenuBar();
        }
        mThumbWindow->setType(DisappearingWindowTypeFade);
    } else {
        if (menuScreen && mThumbWindowLocation == kTop) {
            mThumbWindow->tieToMainMenu();
            if (!stripPinned) _enableMenuBarAutoHider(), _hideMenuBar();
            else _disableMenuBarAutoHider(), _showMenuBar();
        }
        mThumbWindow->setType(DisappearingWindowTypeSlide);
    }
    mThumbEdgeBox->setAutoresizingMask(0);
    mGrowBar->setAutoresizingMask(0);
    mThumbScrollView->setAutoresizingMask(kWidthAndHeight);

    // The stored size shrinks to the largest that fits the strip's maximum.
    const NSSize most = mThumbWindow->maxSize();
    if (!isSide() && most.height < E + kTopStripExtra) {
        S = std::floor((most.height - kTopStripExtra) / rows), E = S * rows;
        storeThumbSize(S);
    } else if (isSide() && most.width < E + kGrowBand) {
        S = std::floor((most.width - kGrowBand) / rows), E = S * rows;
        storeThumbSize(S);
    }

    const CGFloat x = screen.origin.x, y = screen.origin.y, w = screen.size.width, h = screen.size.height;
    NSRect R;
    switch (mThumbWindowLocation) {
    case kTop: R = NSMakeRect(x, y + h - E - kGrowBand - (menuScreen ? kMenuBarHeight : 0), w, E + kTopStripExtra); break;
    case kLeft: R = NSMakeRect(x, y, E + kGrowBand, h); break;
    case kRight: R = NSMakeRect(x + w - E - kGrowBand, y, E + kGrowBand, h); break;
    default: R = screen;
    }
    R = NSIntegralRect(R);
    mThumbWindow->updateOnAndOffScreenRectsForOnScreenRect(R);
    placeStripViews(R, E);
    configureThumbView(isSide());
    placeToolWindow(w);
    if (mThumbView && mThumbView->getFirstSelection() >= 0) mThumbView->scrollThumbToVisible(mThumbView->getFirstSelection());

    settleWindow(mThumbWindow.get(), stripWasVisible, stripPinned);
    if (!isSide()) mThumbWindow->setAlphaValue(1);
    settleWindow(mToolWindow.get(), toolWasVisible, toolPinned);
    for (NSView *v : {static_cast<NSView *>(mThumbEdgeBox.get()), static_cast<NSView *>(mThumbScrollView.get()),
                      static_cast<NSView *>(mGrowBar.get()), static_cast<NSView *>(mThumbView.get()),
                      mThumbWindow->contentView()})
        if (v) v->setNeedsDisplay(true);
    if (Ref<EditMgr> vc = mViewController.strong()) vc->layoutViews();
    if (mMainView) mMainView->setNeedsDisplay(true);
    mToolWindow->display();
    mThumbWindow->display();
    NSEnableScreenUpdates();
    bringOn(mThumbWindow.get(), stripWasVisible, stripPinned, 1);
    bringOn(mToolWindow.get(), toolWasVisible, toolPinned, 2);
}

void KRFullScreenController::placeStripViews(NSRect R, CGFloat E) {
    const StripViews v = stripViewsFor(mThumbWindowLocation, R.size.width, R.size.height, E);
    mGrowBar->setEdge(v.growEdge);
    mGrowBar->setMin(mThumbWindowRows * kSmallestRow + v.growBase);
    mGrowBar->setMax(mThumbWindowRows * kLargestRow + v.growBase);
    mThumbEdgeBox->setEdges(16);
    mThumbEdgeBox->setFrame(v.edgeBox);
    mGrowBar->setFrame(v.growBar);
    mThumbScrollView->setFrame(v.scrollView);
}

void KRFullScreenController::configureThumbView(bool side) {
    mThumbScrollView->setHasVerticalScroller(side);
    mThumbScrollView->setHasHorizontalScroller(!side);
    if (mThumbView) {
        mThumbView->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.14, 1));
        mThumbView->setVertical(side);
    }
    mThumbScrollView->tile();
    if (!mThumbView) return;
    mThumbView->setFrame(NSRect{{0, 0}, mThumbScrollView->contentSize()});
    mThumbView->setRowsOrColumns(mThumbWindowRows);
    mThumbView->layoutThumbs(false);
    mThumbView->useBlackScroller();
}

// Centred on the screen, or in the rest of it beside a pinned side strip.
void KRFullScreenController::placeToolWindow(CGFloat w) {
    NSRect f = mToolWindow->frame();
    NSRect main = mainScreenFrame();
    const CGFloat s = mThumbScrollView->frame().size.width;
    CGFloat x = main.origin.x + (w - f.size.width) / 2;
    if (isSide() && showPlacard() && w >= f.size.width + s)
        x = main.origin.x + (w - s - f.size.width) / 2 + (mThumbWindowLocation == kLeft ? s : 0);
    NSRect r = NSIntegralRect(NSMakeRect(x, main.origin.y, f.size.width, f.size.height));
    if (!NSEqualRects(r, f)) mToolWindow->updateOnAndOffScreenRectsForOnScreenRect(r);
}

void KRFullScreenController::settleWindow(DisappearingWindow *w, bool wasVisible, bool pinned) {
    if (pinned) {
        if (!wasVisible) return;
        w->setFrameToOnScreenRect(true);
        w->enableAutoKey();
    } else {
        w->setFrameToOnScreenRect(false);
        w->enableAutoHide();
    }
}

void KRFullScreenController::bringOn(DisappearingWindow *w, bool wasVisible, bool pinned, NSInteger levelOffset) {
    if (wasVisible || !pinned) return;
    w->enableAutoKey();
    w->setLevel(floating() + levelOffset);
    w->animateOn();
}

// -- The photos' area

NSRect KRFullScreenController::usableArea() const {
    NSRect r = mMainView ? mMainView->frame() : NSZeroRect;
    if (showTools()) r.origin.y += kPinnedToolbar, r.size.height -= kPinnedToolbar;
    if (!showPlacard()) return r;
    const NSSize strip = mThumbWindow->frame().size;
    const CGFloat side = strip.width - kGrowBand + kSideStripMargin;
    switch (mThumbWindowLocation) {
    case kTop: r.size.height -= strip.height - kGrowBand; break;
    case kLeft: r.origin.x += side, r.size.width -= side; break;
    case kRight: r.size.width -= side; break;
    default: break;
    }
    return r;
}

NSRect KRFullScreenController::predictedUsableArea() {
    NSRect r = mainScreenFrame();
    if (defaults()->boolForKey(kFullScreenDebugKey)) r.size.width *= 0.75;
    if (defaults()->boolForKey(kShowFullScreenToolbarKey)) r.origin.y += kPinnedToolbar, r.size.height -= kPinnedToolbar;
    NSInteger location = defaults()->integerForKey(kFullScreenThumbLocationKey);
    if (!defaults()->boolForKey(kShowFullScreenThumbnailsKey) || location == kLeft || location == kRight) return r;
    NSInteger rows = defaults()->integerForKey(kFullScreenThumbRowsKey);
    r.size.height -= storedThumbSize() * CGFloat(rows >= 1 && rows <= 4 ? rows : 1);
    if (mainScreenIsMenuBarScreen()) r.size.height -= kMenuBarHeight;
    return r;
}

// -- The grow bar

void KRFullScreenController::growBarBeginResizeWindow(const id &) {
    const unsigned masks[] = {0, kTopBarMask, kLeftBarMask, kRightBarMask};
    if (mThumbWindowLocation < kTop || mThumbWindowLocation > kRight) return;
    mThumbEdgeBox->setAutoresizingMask(kWidthAndHeight);
    mGrowBar->setAutoresizingMask(masks[mThumbWindowLocation]);
}

void KRFullScreenController::growBarDidResizeWindow(const id &) {
    mWindow->disableScreenUpdatesUntilFlush();
    if (Ref<EditMgr> vc = mViewController.strong()) vc->layoutViews();
}

void KRFullScreenController::growBarEndResizeWindow(const id &) {
    mThumbEdgeBox->setAutoresizingMask(0);
    mGrowBar->setAutoresizingMask(0);
    mThumbWindow->updateOnAndOffScreenRectsForOnScreenRect(mThumbWindow->frame());
    if (!showPlacard()) {
        mThumbWindow->enableAutoHide();
        mThumbWindow->disableAutoKey();
    }
    if (Ref<EditMgr> vc = mViewController.strong()) vc->layoutViews();
    const NSSize scroll = mThumbScrollView->frame().size;
    CGFloat S = kDefaultThumbSize;
    if (mThumbWindowLocation == kTop) S = scroll.height / mThumbWindowRows;
    else if (isSide()) S = scroll.width / mThumbWindowRows;
    storeThumbSize(S);
}
