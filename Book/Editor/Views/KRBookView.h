// KRBookView: the view in the editor's scroll view that shows the current
// page or spread through its page views, at a zoom. It is the base of the
// product views: they lay the page views out and draw the product around
// them through the hooks below; a plain book view is the loading view.
//
// The zoom (size increment 0 to 100) maps onto a view scale of 1 to 2.5 of
// the scroll view's content size; the area of focus (the selection, or the
// current page) is kept in the middle of the visible area as the zoom grows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Book/Editor/Views/KRPageView.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"

class KRBook;
class KRBookController;
class KRBookOverlayView;
class KRTextElementView;
class KRPage;
class KRPageView;
class NSColor;
class NSImage;
class NSEvent;
class NSMenu;
class NSNotification;
class NSProgressIndicator;
class ImageSlider;
class KRPageElement;

class KRBookView : public NSView, public NSDraggingDestination {
    KR_DECLARE_CLASS(KRBookView, NSView)
public:
    KRBookView();
    explicit KRBookView(NSRect frame);
    ~KRBookView() override;
    // The editor the view works for (not owned); its page views work for it too.
    KRBookController *controller() const;
    virtual void setController(KRBookController *controller);
    KRBook *book() const;

    // ---- What the product views do
    // Lays the page views out for the frame (the spread, the page bounds, the drawing scale).
    virtual void resizePageViews(bool animate) {}
    // Gives the page views the pages around the current page.
    virtual void updatePageViewsForCurrentPage(bool layOut) {}
    // The current page or the element selection changed: the element HUD goes.
    virtual void pageSelectionDidChange();
    // The product's decorations over a page, in the page view's coordinates.
    virtual void drawOverlayForPageView(KRPageView *pageView) {}
    // The rectangle in page units the page drawing is clipped to (null: none).
    virtual CGRect clipRect() { return CGRectNull; }

    // ---- Page views (the subviews that are page views)
    KRPageView *currentPageView() const { return mCurrentPageView.get(); }
    // Makes its page the current one (not forced, not notified) and centres on it.
    void setCurrentPageView(KRPageView *view);
    // The same, and the page view that was current redraws without its
    // focus; false (nothing done) when the view already is the current one.
    bool makePageViewCurrent(KRPageView *view);
    KRPageView *pageViewForPage(KRPage *page) const;
    bool pageIsOnscreen(KRPage *page) const { return pageViewForPage(page) != nullptr; }
    // The subviews that are page views, in subview order: the first is the
    // only page or the left one, the second the right one.
    std::vector<KRPageView *> pageViews() const;
    // A new page view for the view's editor, added after the other page views (under the overlay).
    KRPageView *addPageView();
    // Views of one page: exactly one page view, made again when there is
    // another number of them, then shown the current page (laid out when it
    // was made again); the first page view shows the controller's current
    // page and is the current one (laid out when asked); before a layout,
    // the page view is made when there is none.
    void keepOnePageView();
    void showCurrentPageInFirstView(bool layOut);
    void ensureOnePageView();
    void updateDisplay();
    virtual void updateDisplayForPage(KRPage *page);
    // Every page view ends its in-place editing.
    virtual void havePageViewsRemoveEditors();
    void removeSubviews();

    // ---- Element HUDs: the zoom slider over a selected photo frame, the zoom
    // and opacity slider over a background photo, the map panel for maps.
    // Points are in the page view's coordinates; the HUD is pulled into the
    // visible rectangle when its top would leave it.
    void installControlHUDAtPoint(NSPoint point, CGFloat initialValue, KRPageView *view, KRPageElement *element);
    void installBackgroundImageHUDAtPoint(NSPoint point, KRPageView *view, KRPageElement *element);
    // Text boxes have no HUD.
    void installTextHUDAtPoint(NSPoint, KRPageView *, KRPageElement *) {}
    // The HUD's frame, made on first use.
    NSRect controlHUDFrame();
    NSRect backgroundImageControlHUDFrame();
    ImageSlider *controlHUD();
    ImageSlider *backgroundImageControlHUD();
    // The HUD shown last (it may be out of the view for the moment), nil before.
    ImageSlider *activeHUD() const { return mActiveHUD.get(); }
    // The element of the last HUD.
    KRPageElement *hudElement() const { return mHUDElement.get(); }
    KRPageView *hudView() const { return mHUDView.get(); }
    bool hudInstalled() const { return mHUDInstalled; }
    bool hudWindowInstalled() const { return mHUDWindowInstalled; }
    bool showHUDAfterResize() const { return mShowHUDAfterResize; }
    // Every HUD goes (the map panel too); the current page view gets its instruction label back.
    virtual void removeHUD();
    // An installed HUD follows its element's move (page units), when it stays inside the frame.
    void moveHudX(CGFloat dx, CGFloat dy, NSView *view);
    // A red frame of the element's drawing size at the point of the view (for debugging).
    void drawSelectionForElement(KRPageElement *element, NSView *view, NSPoint point, CGFloat scale);
    // Where the active HUD of that size goes for a point of the book view
    // within the visible rectangle, floored.
    static NSRect placedHUDFrame(NSPoint point, NSSize size, NSRect visible);
    // A card's panels show which one is edited: the strips around each subview draw again.
    void selectionOnPageChanged(NSNotification *notification);

    // ---- Gestures, keys and clicks on the area around the pages
    // A pinch zooms the view (0 to 100), or with a selection the selected
    // photo (1 to 2) through the element's slider; each event moves at least one step.
    void magnifyWithEvent(NSEvent *event) override;
    void rotateWithEvent(NSEvent *) override {}
    // A horizontal swipe turns the page.
    void swipeWithEvent(NSEvent *event) override;
    void beginGestureWithEvent(NSEvent *event) override;
    void endGestureWithEvent(NSEvent *event) override;
    // The first scroll of a gesture begun over a selection pans it.
    void scrollWheel(NSEvent *event) override;
    // Clears the page's selection.
    void mouseDown(NSEvent *event) override;
    NSMenu *menuForEvent(NSEvent *event) override;
    // Arrows move the selection (Option-Command or move mode; shift: by 10)
    // or turn the page; delete keys empty the selected frames; the rest go to the shelf.
    void keyDown(NSEvent *event) override;

    // ---- Photo frames dragged out of a page and dropped beside the pages
    // A page's frame goes to the unplaced photos (one undo step for both
    // pages); an unplaced photo leaves the album with a puff of smoke.
    // Only drags from this program that the project remembers are taken.
    bool validateDrag(NSDraggingInfo *info);
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *) override {}
    bool prepareForDragOperation(NSDraggingInfo *info) override { return validateDrag(info); }
    bool performDragOperation(NSDraggingInfo *info) override;

    // ---- Zoom, scrolling, live resize
    // The increment is held to 0-100 (anything else, NaN included, is taken as the nearest end or 0).
    static CGFloat clampedSizeIncrement(CGFloat increment);
    CGFloat sizeIncrement() const;
    // Zooms, saves the zoom with the project and centres the area of focus.
    void setSizeIncrement(CGFloat increment);
    // The frame becomes the scroll view's content size times the view scale.
    void resizeFrameFromSizeIncrement(CGFloat increment);
    CGFloat viewScale() const { return mViewScale; }
    CGFloat drawingScale() const { return mDrawScale; }
    void setDrawingScale(CGFloat scale) { mDrawScale = scale; }
    CGFloat previousDrawingScale() const { return mPreviousDrawScale; }
    NSPoint centerPercent() const { return mCenterPercent; }
    void setCenterPercent(NSPoint percent);
    void recenterAreaOfFocus();
    // Scrolls so that the point is the visible origin; noted on the console.
    void scrollToPoint(NSPoint point);
    // The two- and three-panel cards mark the panel being edited, over
    // what they draw themselves.
    void drawEditedPanelRing();
    // The point the centring aims at for this frame, centre and focus.
    NSPoint focusTarget(NSPoint focus) const;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    bool viewIsResizing() const { return mViewIsResizing; }
    void setFrame(NSRect frame) override;
    // The editor switched between spreads and single pages.
    void viewStyleChanged();

    // ---- Drawing
    // Fills the dirty area with the background colour (not in a secondary view).
    void drawRect(NSRect dirtyRect) override;
    // The editor background: the first colour of the "BackgroundColors"
    // default, in device RGB; the clip view takes it too. A product view
    // rebuilds what depends on it after the base.
    virtual void loadPreferences();
    NSColor *backgroundColor();
    void setBackgroundColor(NSColor *color);
    // What the view says while its project loads.
    virtual Ref<NSString> loadingMessageString();
    // The spinner beside a loading message of that width, around the middle
    // of the visible rectangle; the message ends 25 points left of it.
    static NSRect loadingSpinnerFrame(NSRect visible, CGFloat messageWidth);
    // The spinner, while the loading message shows.
    NSProgressIndicator *loadingProgress() const { return mLoadingProgress.get(); }
    bool drawingSuspended() const { return mDrawingSuspended; }
    void setDrawingSuspended(bool flag) { mDrawingSuspended = flag; }
    bool isSecondaryView() const { return mIsSecondaryView; }
    void setIsSecondaryView(bool flag) { mIsSecondaryView = flag; }
    // The named image drawn at the size, from a cache all book views share
    // (sides up to 8192, 64 MiB in all, the least recently used going first);
    // nil for a size that is not finite and positive or too large.
    static Ref<NSImage> pageArtNamed(const Ref<NSString> &name, NSSize size);
    // The shadow the products cast their pages with: 3 points down, blur 15, black at 0.85.
    static void setShadowInContext(CGContextRef context);
    // The cover mask of the product's thumbnail: a large hardcover's only.
    static Ref<NSImage> thumbnailCoverArtForProductType(const Ref<NSString> &productType);
    // Empties the shared page art cache.
    static void flushPageArt();
    static size_t pageArtBytes();

    bool acceptsFirstResponder() const override { return true; }

    // ---- Alignment overlay, layout rectangles and the active text editor
public:
    // Makes the overlay (once), over the view's bounds and above the page
    // views; it follows the frame and stays on top as page views come.
    void installOverlayView();
    // nil until installed.
    KRBookOverlayView *overlayView() const { return mOverlayView.get(); }
    void didAddSubview(NSView *subview) override;
    // A page view leaving takes its instruction label along.
    void willRemoveSubview(NSView *subview) override;
    // The laid-out page or spread and the frames of the first and second
    // page views, as the product view last laid them out.
    NSRect spreadRect() const { return mSpreadRect; }
    NSRect pageBoundsLeft() const { return mPageBoundsLeft; }
    NSRect pageBoundsRight() const { return mPageBoundsRight; }
    void setSpreadRect(NSRect rect) { mSpreadRect = rect; }
    void setPageBoundsLeft(NSRect rect) { mPageBoundsLeft = rect; }
    void setPageBoundsRight(NSRect rect) { mPageBoundsRight = rect; }
    // The spread animation: while the controller has no project yet, for at
    // most 5 s, the three rectangles move towards their targets in steps of
    // 0.05 s, the first and second page views following the page bounds.
    // Sent with nil, it starts (whoever sets the targets starts it).
    void animate(NSTimer *timer);
    NSRect spreadRectTarget() const { return mSpreadRectTarget; }
    NSRect pageBoundsLeftTarget() const { return mPageBoundsLeftTarget; }
    NSRect pageBoundsRightTarget() const { return mPageBoundsRightTarget; }
    void setSpreadRectTarget(NSRect rect) { mSpreadRectTarget = rect; }
    void setPageBoundsLeftTarget(NSRect rect) { mPageBoundsLeftTarget = rect; }
    void setPageBoundsRightTarget(NSRect rect) { mPageBoundsRightTarget = rect; }
    bool isAnimatingSpread() const { return mAnimationTimer != nullptr; }
    // The gutter picture a spread draws on its spine (set by the product view).
    NSImage *spineShadingTile() const { return mSpineShadingTile.get(); }
    void setSpineShadingTile(const Ref<NSImage> &tile) { mSpineShadingTile = tile; }
    // The in-place text editor that is active (not owned); a new one first
    // has the previous one resign first responder.
    KRTextElementView *activeTextEditor() const;
    void setActiveTextEditor(KRTextElementView *editor);

    // ---- Instruction labels over pages whose photo background is empty
    // A page view whose page has an empty photo background gets its label,
    // centred over it with its lower edge 13 points above the page view's
    // upper edge; any other page view loses its label.
    void installInstructionsForPageView(KRPageView *pageView);
    // The page view's label leaves the view and is forgotten.
    void removeInstructionsForPageView(KRPageView *pageView);
    // Every label leaves the view, kept for reuse.
    void removeAllPageViewInstructions();
    // The page view's label, nil without one.
    NSView *instructionsForPageView(KRPageView *pageView) const;
    // The label's picture: the drag-a-photo icon and the instruction on a dark rounded plate.
    static Ref<NSImage> instructionImage();

private:
    bool isOverlay(const NSObject *view) const;
    void forEachPageView(const std::function<void(KRPageView *)> &body) const;
    std::map<const void *, Ref<NSView>> mPageInstructionViews;

    Ref<KRBookOverlayView> mOverlayView;
    Ref<NSImage> mSpineShadingTile;
    NSRect mSpreadRect{{0, 0}, {0, 0}};
    NSRect mPageBoundsLeft{{0, 0}, {0, 0}};
    NSRect mPageBoundsRight{{0, 0}, {0, 0}};
    Ref<NSTimer> mAnimationTimer;
    double mAnimationStart = 0;  // seconds since the reference date
    NSRect mSpreadRectTarget{{0, 0}, {0, 0}};
    NSRect mPageBoundsLeftTarget{{0, 0}, {0, 0}};
    NSRect mPageBoundsRightTarget{{0, 0}, {0, 0}};
    KRWeak<KRTextElementView> mActiveTextEditor;

private:
    // The HUD goes to the point of the page view (none when the element's frame is empty).
    void placeActiveHUD(NSPoint point, KRPageView *view);
    // The active HUD back at its element after a resize or a recentring.
    void reinstallHUD();
    void takeHUDOut();
    Ref<ImageSlider> makeHUD(bool background);
    void takeHUD(ImageSlider *hud, KRPageElement *element, KRPageView *view);

    Ref<ImageSlider> mActiveHUD;
    Ref<ImageSlider> mControlHUD;
    Ref<ImageSlider> mBackgroundImageControlHUD;
    Ref<KRPageElement> mHUDElement;
    Ref<KRPageView> mHUDView;
    bool mHUDInstalled = false;
    bool mHUDWindowInstalled = false;
    bool mShowHUDAfterResize = false;
    bool mObservesSelection = false;
    bool mGestureStarted = false;
    bool mElementGestureFirstTime = false;
    bool mElementGestureStarted = false;
    // The slider a pinch over a selection adjusts: the element HUD, else a visible map panel's.
    ImageSlider *gestureSlider() const;
    bool currentPageHasSelection() const;
    // The element a drag from a page carries, when the pasteboard has its type.
    KRPageElement *draggedElement(NSDraggingInfo *info) const;

    NSPoint centreTarget(const NSPoint *focus) const;
    bool showsPages() const;
    void drawLoadingMessage();
    bool isPanelCard() const;
    void removeLoadingProgress();

    KRWeak<KRBookController> mController;
    Ref<NSColor> mBackgroundColor;
    Ref<NSProgressIndicator> mLoadingProgress;
    Ref<KRPageView> mCurrentPageView;
    bool mViewIsResizing = false;
    CGFloat mViewScale = 1;
    CGFloat mDrawScale = 0;
    CGFloat mPreviousDrawScale = 0;
    NSPoint mCenterPercent{0, 0};
    bool mDrawingSuspended = false;
    bool mIsSecondaryView = false;
};
