// KRPageView: the view of one page of a print project. A product view
// places it, gives it the page, the place of the page's origin and a scale,
// and it draws the page through the page model, the product's decorations
// over it. Page coordinates grow upwards, as the page model's do.
#pragma once

#include <vector>

#include "Book/Elements/KRTextElement.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"

class KRBookController;
class KRBookView;
class KRPage;
class KRTemplate;
class KRBook;
class KRPageElement;
class KRPhotoInfo;
class NSImage;
class NSMenu;
class NSNotification;

class KRPageView : public NSView,
                   public KRTextEditorHostView,
                   public NSDraggingSource,
                   public NSDraggingDestination {
    KR_DECLARE_CLASS(KRPageView, NSView)
public:
    KRPageView();
    explicit KRPageView(NSRect frame);
    ~KRPageView() override;

    // One page view for drawing outside any page on screen, made on first use and kept.
    static KRPageView *sharedOffscreenView();

    void setController(KRBookController *controller);
    KRBookController *controller() const;
    KRPage *page() const { return mPage.get(); }
    // Observes the page's contents and map pictures while it is shown; the
    // warnings of a page it stops showing leave the view.
    void setPage(KRPage *page);
    // Every element of the page forgets its warning tool tip here; the view keeps none.
    void flushWarningToolTips();
    // The enclosing book view: the one given, else the superview when it is one.
    KRBookView *bookView();
    void setBookView(KRBookView *view);

    // Plain stores, no redraw.
    void setLocalDrawingScale(CGFloat scale) { mLocalDrawingScale = scale; }
    void setScaleByHeight(bool flag) { mScaleByHeight = flag; }
    void setProxyView(KRPageView *view) { mProxyView = view; }
    KRPageView *proxyView() const { return mProxyView.get(); }
    void setOriginOffset(NSPoint offset) { mOriginOffset = offset; }
    NSPoint originOffset() const override { return mOriginOffset; }
    // View points per page point: the fixed scale when one is set, else the
    // frame's width (or height) over the page's.
    CGFloat localDrawingScale() const override;
    // A text box's in-place editor becomes a subview of the page it edits and
    // is listed until it is removed.
    void installEditor(KRTextElementView *editor) override;
    // The editor leaves the view and the list, its undo steps with it.
    void removeEditor(KRTextElementView *editor);
    // Every listed editor goes; also on every change of page.
    void removeEditors();
    // Every listed editor fits itself to its box again (after each change of
    // the frame or bounds and after a live resize).
    void _ensureTextEditorSizes();
    void setFrame(NSRect frame) override;
    void setBounds(NSRect bounds);
    size_t textEditorCount() const { return mTextEditors.size(); }
    // The page size the scale is taken from; a page without a usable size counts as 792 x 612.
    NSSize drawingPageSize() const;

    // Where the selected elements draw, in view points: each one's rectangle
    // with its selection knobs (widened by its shadow), together with its
    // reflection, turned with the element about its centre; all grown by 7
    // points. Zero without a selection.
    NSRect _unionRectForSelectedElements() const;
    // That rectangle draws again.
    void redrawSelectedElements();

    bool isOpaque() const override { return false; }
    void drawRect(NSRect dirtyRect) override;
    // Draws the page at the scale for the output (1 editing: with the selection).
    void drawRectAtScale(NSRect rect, CGFloat scale, int resolution);
    // Views draw unturned: the editors of turned boxes are drawn here, turned, over the page.
    void drawTurnedEditors();
    // Where the book view centres its area of focus, in the book view's coordinates.
    NSRect focusFrame();

    // A live resize of the book view: the page draws from its cached picture meanwhile.
    void parentViewWillResize();
    void parentViewDidResize();

    void _pageContentsChanged(NSNotification *notification);
    void _mapNeedsRedraw(NSNotification *notification);

    // ---- Selecting elements
    // Each tells the editor the selection changed (with notify, the main
    // window too); a photo frame joining or leaving makes the editor forget
    // its own photo selection; what the selection covered before or covers
    // now draws again.
    // The element joins the page's selection.
    void selectElement(KRPageElement *element, bool notify);
    // The element leaves the selection and its pan and zoom mode; the element HUD goes.
    void deselectElement(KRPageElement *element, bool notify);
    // The selection empties, every element leaving its pan and zoom mode; the element HUD goes.
    void deselectAllElementsAndNotify(bool notify);
    // Every selected element is selected again without notice (after a
    // command that changed them in place), then the editor and the main window hear once.
    void reselectAllElements();
    // Where the book view's HUD of that frame goes for the element, in view
    // points: centred over the element, 2 points below its top edge, turned
    // with a turned element, never more than 3 points above the view.
    NSPoint hudLocationForElement(KRPageElement *element, NSRect hudFrame) const;
    // The HUD the element wants when it is selected (a photo that wants the
    // zoom control, not in a calendar's day cell): the background photo's or the zoom slider.
    void installHUDForElement(KRPageElement *element);

    // ---- The mouse (in the page view's coordinates; the page point of a view
    // point takes away the origin offset and the page's element offset)
    NSPoint pagePointForViewPoint(NSPoint viewPoint) const;
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    // Not in a secondary book view.
    void mouseDown(NSEvent *event) override;
    // Selects as a right click first; the book view's menu without a
    // selection, else the selected element's. None on an inside cover.
    NSMenu *menuForEvent(NSEvent *event) override;
    void _internalMouseDown(NSEvent *event, bool rightClick);
    // Follows a click on the element until the button comes up: a drag moves
    // or pans the selection, or drags a photo out once it leaves a 4-point
    // square; a plain release selects (shift: toggles).
    void trackDrag(NSEvent *mouseDown, KRPageElement *element);
    // Moves (shift: along the axis of the larger first movement) or pans the
    // selection from this drag event on, as one undo step; at the end guides
    // off the page go and the rest snap.
    void moveOrPanSelectedElements(NSEvent *event);
    // Pans the selection with the scroll events of a touchpad gesture from this one on, as one undo step.
    void panSelectedElementsWithGesture(NSEvent *event);
    // Resizes with the knob (1 to 8), or turns with command held in resize mode.
    void trackKnob(int knob, KRPageElement *element, NSEvent *mouseDown);
    // The photo goes on the drag pasteboard and is dragged from the point;
    // the project names it as the drag's source until a drop takes it.
    void dragElement(KRPageElement *element, NSEvent *mouseDown, NSPoint point);
    // Move (and delete, beside the pages) inside the program, copy outside.
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    bool mouseIsDown() const { return mMouseIsDown; }

    // ---- Drops (photo keys and files)
    // A drag from inside the program, onto a page that can take a photo: into
    // the drop target, an empty hole or a design with one more hole.
    bool validateDrag(NSDraggingInfo *info);
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    // The project's drop target follows the photo holder under the pointer;
    // maps refuse photos.
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    // A photo moves into (or swaps with) the drop target, or onto the page;
    // files become new elements at the point.
    bool performDragOperation(NSDraggingInfo *info) override;
    // Where an element's drop highlight draws, in view points: its rectangle
    // grown by a point, turned with it, made whole.
    NSRect highlightRectForElement(KRPageElement *element) const;

private:
    void redrawHighlightOf(KRPageElement *element);
    void dropPhotoOntoElement(KRPageElement *source, KRPageElement *target);
    void dropPhotoOntoPage(KRPageElement *source);
    void settleAfterDrop(KRPageElement *element, KRPage *page, bool cameFromOtherPage);
    void askAboutCardOrientation(KRPhotoInfo *photo);
    void finishPhotoDrop(KRPageElement *source, KRPageElement *target);

    void drawDebugLabel();
    // After a draw at the scale: the theme's art is made ahead for the
    // project at that scale and, from a cover, at the scale the next page shows at.
    void preloadThemeArt(CGFloat scale);
    void preloadArtForPageAfterCover(KRTemplate *theme, KRBook *project);
    // The next event of the mask for a tracking loop (taken from the queue
    // when asked); nil once the press is lost.
    Ref<NSEvent> nextTrackingEvent(NSEventMask mask, bool dequeue);

    Ref<KRPage> mPage;
    std::vector<Ref<KRTextElementView>> mTextEditors;
    KRWeak<KRBookView> mBookView;
    KRWeak<KRPageView> mProxyView;
    NSPoint mOriginOffset{0, 0};
    CGFloat mLocalDrawingScale = 0;
    bool mScaleByHeight = false;
    bool mMouseIsDown = false;
    Ref<NSImage> mEditingCacheImage;  // not drawn
    NSRect mEditingCacheRect = NSZeroRect;  // not used
    KRWeak<KRBookController> mController;
};
