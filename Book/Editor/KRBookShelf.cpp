// The editor's shelf: the page strip or the album's photos, switched by two
// buttons (two beside the horizontal shelf, two over the calendar side bar).
// Which one shows is the project's own state, so it survives a reload.
#include "Book/Editor/KRBookController.h"

#include "Book/Project/KRBook.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/OurSplitView.h"
#include "ui/controls/ThumbnailSizer.h"

#include <cmath>

KR_METHODS(KRBookController)
{
    cls.addMethod("showPageThumbView:", &KRBookController::showPageThumbView);
    cls.addMethod("showUnplacedPhotosView:", &KRBookController::showUnplacedPhotosView);
    cls.addMethod("_shelfViewSizeChanged:", &KRBookController::_shelfViewSizeChanged);
    cls.addMethod("scrollThumbViewToStart:", &KRBookController::scrollThumbViewToStart);
    cls.addMethod("scrollThumbViewToEnd:", &KRBookController::scrollThumbViewToEnd);
}

namespace {

void showView(NSView *view, bool shown, bool displayNow)
{
    if (!view) return;
    view->setHidden(!shown);
    if (!shown) return;
    view->setNeedsDisplay(true);
    if (displayNow) view->display();
}

void setButton(NSButton *button, bool on, const char *image)
{
    if (!button) return;
    Ref<NSImage> picture = NSImage::imageNamed(NSString::stringWithUTF8String(image));
    button->setState(on ? NSOnState : NSOffState);
    button->setImage(picture);
    button->setAlternateImage(picture);
}

}  // namespace

void KRBookController::_showPageThumbView(bool displayNow)
{
    if (KRBook *project = book()) project->setThumbViewShowing(true);
    if (mActiveShelfTabView) mActiveShelfTabView->selectTabViewItemAtIndex(0);
    showView(mActiveUnplacedPhotosView.get(), false, false);
    showView(mActivePageThumbView, true, displayNow);
    _refreshShelfButtons(true);
}

void KRBookController::_showUnplacedPhotosView(bool displayNow)
{
    if (KRBook *project = book()) project->setThumbViewShowing(false);
    if (mActiveShelfTabView)
        mActiveShelfTabView->selectTabViewItemAtIndex(mActiveShelfTabView->numberOfTabViewItems() - 1);
    showView(mActivePageThumbView, false, false);
    showView(mActiveUnplacedPhotosView.get(), true, displayNow);
    _refreshShelfButtons(false);
}

void KRBookController::showPageThumbView(const id &) { _showPageThumbView(true); }

void KRBookController::showUnplacedPhotosView(const id &sender)
{
    const bool fromMainWindow = dynamic_cast<ImportArchiveController *>(sender.get()) != nullptr;
    _showUnplacedPhotosView(!fromMainWindow);
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
}

void KRBookController::_refreshShelfButtons(bool pageStripVisible)
{
    const char *pages = pageStripVisible ? "button_bookpages-H" : "button_bookpages-N";
    const char *photos = pageStripVisible ? "button_bookphotos-N" : "button_bookphotos-H";
    for (NSButton *button : {mPageThumbButton, mVerticalPageThumbButton}) setButton(button, pageStripVisible, pages);
    for (NSButton *button : {mImageShelfButton, mVerticalImageShelfButton}) setButton(button, !pageStripVisible, photos);
}

void KRBookController::_redrawShelfView()
{
    if (NSView *shelf = shelfView()) shelf->display();
}

NSView *KRBookController::shelfView() const
{
    KRBook *project = book();
    if (project && project->thumbViewShowing()) return mActivePageThumbView;
    return mActiveUnplacedPhotosView.get();
}

void KRBookController::toggleCardPlacardVisible()
{
    KRBook *project = book();
    if (!project || !project->isCardProduct()) return;
    NSView *shelf = mActiveUnplacedPhotosView.get();
    const auto *photos = dynamic_cast<KRThumbView *>(shelf);
    if ((!photos || photos->count() == 0) && !project->alwaysShowPlacard()) {
        if (showingPlacardView()) removePlacardViewWithAnimation(false);
        return;
    }
    if (shelf) shelf->setHidden(false);
    if (!showingPlacardView() && mCardShelfParentView)
        installPlacardView(mCardShelfParentView, KRPlacardSplitTop, false);
}

void KRBookController::scrollThumbViewToStart(const id &)
{
    if (KRPageThumbView *strip = mActivePageThumbView) strip->ensureCellIsVisible(strip->cellAtIndex(0));
}

void KRBookController::scrollThumbViewToEnd(const id &)
{
    if (KRPageThumbView *strip = mActivePageThumbView)
        strip->ensureCellIsVisible(strip->cellAtIndex(strip->cellCount() - 1));
}

void KRBookController::_shelfViewSizeChanged(NSNotification *)
{
    if (!mActiveParentView) return;
    const NSRect b = mActiveParentView->bounds();
    if (mActiveParentView == mShelfParentView && mPageThumbButton && mImageShelfButton) {
        const CGFloat half = std::floor(b.size.height / 2);
        mPageThumbButton->setFrame(KRFloorRect(NSMakeRect(b.origin.x, b.origin.y + b.size.height - half,
                                                          mPageThumbButton->frame().size.width, half)));
        mImageShelfButton->setFrame(KRFloorRect(
            NSMakeRect(b.origin.x, b.origin.y, mImageShelfButton->frame().size.width, b.size.height - half)));
    } else if (mActiveParentView == mSidebarParentView && mVerticalPageThumbButton && mVerticalImageShelfButton) {
        const CGFloat halfW = std::floor(b.size.width / 2);
        const CGFloat h = mVerticalPageThumbButton->frame().size.height;
        const CGFloat y = b.origin.y + b.size.height - h;
        mVerticalPageThumbButton->setFrame(KRFloorRect(NSMakeRect(b.origin.x, y, halfW, h)));
        mVerticalImageShelfButton->setFrame(KRFloorRect(NSMakeRect(b.origin.x + halfW, y, b.size.width - halfW, h)));
    }
}

void KRBookController::resetViewToDefaults()
{
    _showPageThumbView(false);
    KRBook *project = book();
    mViewStylePref = project ? project->defaultViewMode() : 0;
}

bool KRBookController::splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize)
{
    if (splitView != placardSplitView()) return KRViewController::splitViewResizeSubviewsWithOldSize(splitView, oldSize);
    // The shelf is the first pane in both of its places, above or left of the project.
    _splitViewResizeSubviewsStretchingLast(splitView, oldSize);
    return true;
}

void KRBookController::installPlacardView(NSView *placard, KRPlacardPosition position, bool animate)
{
    KRViewController::installPlacardView(placard, position, animate);
    if (position != KRPlacardSplitLeft) return;
    if (OurSplitView *split = placardSplitView())
        if (KRToolbarView *bar = toolbar()) split->setFillColor(bar->backgroundColor());
}

// 0 while the window's size slider is being dragged.
double KRBookController::sizeIncrement()
{
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller()))
        if (auto *sizer = kr_cast<ThumbnailSizer>(static_cast<NSObject *>(window->thumbnailSizer()));
            sizer && sizer->isTracking())
            return 0;
    KRBookView *view = bookView();
    return view ? view->sizeIncrement() : 0;
}

void KRBookController::setSizeIncrement(double increment)
{
    const float v = static_cast<float>(KRBookView::clampedSizeIncrement(static_cast<CGFloat>(increment)));
    std::lock_guard<std::recursive_mutex> hold(viewLock());
    NSWindow *w = bookView() ? bookView()->window() : nullptr;
    if (w) w->disableFlushWindow();
    if (KRBookView *view = bookView()) view->setSizeIncrement(v);
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller()))
        if (NSSlider *sizer = window->thumbnailSizer()) sizer->setFloatValue(v);
    mSizeIncrement = v;
    if (KRBookView *view = bookView())
        if (NSScrollView *scroll = view->enclosingScrollView()) scroll->setNeedsDisplay(true);
    if (w) w->enableFlushWindow();
}
