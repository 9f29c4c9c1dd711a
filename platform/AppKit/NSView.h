// NSView: a rectangle of a window that draws itself and takes events.
//
// Geometry: a view's frame is in its superview's coordinates; its bounds are
// its own coordinate system (origin and size; a bounds size other than the
// frame size scales). A flipped view's y grows downwards from its top edge;
// flippedness is relative to the superview. convertPoint/convertRect with a
// nil view mean the window's base coordinates (y up, origin at the lower left
// of the window frame).
//
// Drawing: setNeedsDisplayInRect marks a rect; the window redraws the union of
// its marked rects at the end of the run-loop pass (or at display /
// displayIfNeeded): every view meeting that union gets one drawRect with its
// part of it, into the window's backing store, with a current graphics
// context whose coordinates are the view's (y up unless flipped) and clipped
// to the rect.
//
// Ownership: a view owns its subviews; superview and window are plain
// back pointers, cleared when the view is removed or its window closes.
#pragma once

#include "platform/AppKit/NSResponder.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/CGGeometry.h"
#include "platform/Graphics/CoreGraphics.h"

#include <memory>
#include <string>
#include <vector>

class NSWindow;
class NSEvent;
class NSCursor;
class CALayer;
class KRLayerHost;
class NSImage;
class NSPasteboard;
class NSMenu;
class NSClipView;
class NSScrollView;

// Autoresizing masks.
enum : unsigned {
    NSViewNotSizable = 0,
    NSViewMinXMargin = 1,
    NSViewWidthSizable = 2,
    NSViewMaxXMargin = 4,
    NSViewMinYMargin = 8,
    NSViewHeightSizable = 16,
    NSViewMaxYMargin = 32,
};

enum NSWindowOrderingMode { NSWindowBelow = -1, NSWindowOut = 0, NSWindowAbove = 1 };

using NSTrackingRectTag = NSInteger;
using NSToolTipTag = NSInteger;

inline constexpr NSStringConstant NSViewFrameDidChangeNotification{"NSViewFrameDidChangeNotification"};
inline constexpr NSStringConstant NSViewBoundsDidChangeNotification{"NSViewBoundsDidChangeNotification"};

class NSView : public NSResponder {
    KR_DECLARE_CLASS(NSView, NSResponder)
public:
    NSView() = default;
    explicit NSView(NSRect frame);
    ~NSView() override;

    // -- Frame and bounds --
    NSRect frame() const { return mFrame; }
    NSRect bounds() const { return mBounds; }
    virtual void setFrame(NSRect frame);
    void setFrameOrigin(NSPoint origin);
    void setFrameSize(NSSize size);
    void setBounds(NSRect bounds);
    void setBoundsOrigin(NSPoint origin);
    void setBoundsSize(NSSize size);
    virtual bool isFlipped() const { return false; }
    // The part of the bounds not clipped by the superviews.
    NSRect visibleRect() const;
    // -- Scrolling --
    // The nearest scroll view above the view (nil: none).
    NSScrollView *enclosingScrollView() const;
    // Scrolls the nearest clip view above so that the point (own
    // coordinates) becomes its bounds origin, as far as the document allows.
    virtual void scrollPoint(NSPoint point);
    // Scrolls the nearest clip view above by the least distance that shows
    // the rect (own coordinates); of a rect larger than the visible part the
    // side nearest the clip view's origin shows. YES when it moved.
    virtual bool scrollRectToVisible(NSRect rect);
    // Asked by the clip view that shows this view as its document with the
    // rect it is about to show (own coordinates); the answer is what it
    // shows (kept within the document). The default keeps the proposal.
    virtual NSRect adjustScroll(NSRect proposedVisibleRect) { return proposedVisibleRect; }
    virtual bool isOpaque() const { return false; }
    void setPostsFrameChangedNotifications(bool flag) { mPostsFrameChanged = flag; }
    bool postsFrameChangedNotifications() const { return mPostsFrameChanged; }
    // NSViewBoundsDidChangeNotification after each change of the bounds rectangle (off at start).
    void setPostsBoundsChangedNotifications(bool flag) { mPostsBoundsChanged = flag; }
    bool postsBoundsChangedNotifications() const { return mPostsBoundsChanged; }

    // -- The view tree --
    NSView *superview() const { return mSuperview; }
    NSWindow *window() const { return mWindow; }
    Ref<NSArray> subviews() const;
    const std::vector<Ref<NSView>> &subviewList() const { return mSubviews; }
    void addSubview(const Ref<NSView> &view);
    // Puts the view above or below `other` (on top or at the bottom when
    // `other` is nil).
    void addSubview(const Ref<NSView> &view, NSWindowOrderingMode place, NSView *other);
    void removeFromSuperview();
    void replaceSubview(NSView *oldView, const Ref<NSView> &newView);
    bool isDescendantOf(const NSView *view) const;
    NSView *ancestorSharedWithView(const NSView *view) const;
    virtual NSInteger tag() const { return -1; }
    NSView *viewWithTag(NSInteger tag);

    // Hooks around moves in the tree (the view's window and superview are
    // already the new ones in the "did" forms).
    virtual void viewWillMoveToWindow(NSWindow *window) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewWillMoveToSuperview(NSView *superview) {}
    virtual void viewDidMoveToSuperview() {}
    virtual void didAddSubview(NSView *subview) {}
    virtual void willRemoveSubview(NSView *subview) {}

    // -- Autoresizing --
    unsigned autoresizingMask() const { return mAutoresizingMask; }
    void setAutoresizingMask(unsigned mask) { mAutoresizingMask = mask; }
    bool autoresizesSubviews() const { return mAutoresizesSubviews; }
    void setAutoresizesSubviews(bool flag) { mAutoresizesSubviews = flag; }
    virtual void resizeSubviewsWithOldSize(NSSize oldSize);
    virtual void resizeWithOldSuperviewSize(NSSize oldSize);

    // -- Hit-testing and conversion --
    // The deepest visible view under `point` (in the superview's coordinates).
    virtual NSView *hitTest(NSPoint point);
    // Whether the point (own coordinates) is in the rect, honouring flippedness.
    bool mouse(NSPoint point, NSRect rect) const { return NSMouseInRect(point, rect, isFlipped()); }
    NSPoint convertPoint(NSPoint point, const NSView *fromView) const;  // "fromView:"
    NSPoint convertPointToView(NSPoint point, const NSView *toView) const;  // "toView:"
    NSSize convertSize(NSSize size, const NSView *fromView) const;
    NSSize convertSizeToView(NSSize size, const NSView *toView) const;
    NSRect convertRect(NSRect rect, const NSView *fromView) const;
    NSRect convertRectToView(NSRect rect, const NSView *toView) const;
    // The transform from this view's coordinates to the window's base ones.
    CGAffineTransform transformToBase() const;
    // Whether the view's coordinates run downwards on the screen.
    bool isFlippedOnScreen() const;

    // -- Drawing --
    virtual void drawRect(NSRect dirtyRect) {}
    void setNeedsDisplay(bool flag);
    void setNeedsDisplayInRect(NSRect rect);
    bool needsDisplay() const { return !NSIsEmptyRect(mInvalidRect); }
    // Draws the whole view now (and what lies above it).
    void display();
    void displayRect(NSRect rect);
    // Draws what is marked in this view and its subviews now.
    void displayIfNeeded();
    // -- PDF and printing (NSViewPrinting.cpp) --
    // A one-page PDF of a rect of the view (its own coordinates) with its
    // subviews, the page the rect's size.
    Ref<NSData> dataWithPDFInsideRect(NSRect rect);
    // A view that lays out its own pages answers YES and the first page and
    // count in `range` (pages count from 1); the print operation then asks
    // for each page's rect. Otherwise the view is cut into pages of the
    // paper's printable size.
    virtual bool knowsPageRange(NSRange *range) { return false; }
    virtual NSRect rectForPage(NSInteger page) { return NSZeroRect; }
    // Makes the view's coordinates current for drawing outside drawRect
    // (into the window's backing store); unlockFocus ends it and shows it.
    bool lockFocus();
    void unlockFocus();
    // Whether the view (or an ancestor) is hidden.
    bool isHidden() const { return mHidden; }
    virtual void setHidden(bool flag);
    bool isHiddenOrHasHiddenAncestor() const;

    // -- Live resize --
    // Between the start and the end of a live resize (a divider or a window
    // edge being dragged) views may draw more cheaply.
    bool inLiveResize() const { return mInLiveResize; }
    // Asked by the standard window buttons inside this view whether the
    // pointer is over their group (they then show their glyphs).
    virtual bool mouseInGroup(NSView *button) const { return false; }
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}
    // For the kit: starts or ends a live resize of the view and its subtree.
    void startLiveResizeOfTree();
    void endLiveResizeOfTree();

    // -- The key view loop --
    // The view that Tab moves the focus to from this one, and Shift-Tab
    // back (nil: the window's views that take the focus, in tree order).
    // Not retained.
    NSView *nextKeyView() const { return mNextKeyView.get(); }
    void setNextKeyView(NSView *view) { mNextKeyView = view; }

    // -- Events --
    // Whether a click that activates the window is also taken by the view.
    virtual bool acceptsFirstMouse(NSEvent *event) { return false; }
    // Whether a click into the view makes it the window's first responder
    // (the default: when it accepts the first responder at all).
    virtual bool acceptsFirstResponderOnClick() const { return acceptsFirstResponder(); }
    // Whether a click into the view brings its window forward only after the
    // click's mouse-up (the view may call NSApplication::preventWindowOrdering
    // meanwhile), not as the mouse goes down.
    virtual bool shouldDelayWindowOrderingForEvent(NSEvent *event) { return false; }
    // The context menu: menuForEvent answers it for a right-click or a
    // Control-click (nil: none; the default is `menu`), and rightMouseDown
    // pops it up.
    NSMenu *menu() const;
    void setMenu(const Ref<NSMenu> &menu);
    virtual NSMenu *menuForEvent(NSEvent *event);
    void rightMouseDown(NSEvent *event) override;
    // Whether the view shows a focus ring while it is the key window's first
    // responder; the window draws the ring around focusRingRect (own
    // coordinates, the bounds by default).
    virtual bool showsFocusRing() const { return false; }
    virtual NSRect focusRingRect() const { return bounds(); }
    // Tracking rects: owner receives mouseEntered/mouseExited when the mouse
    // crosses the rect (own coordinates); userData comes back in the events.
    NSTrackingRectTag addTrackingRect(NSRect rect, NSResponder *owner, void *userData, bool assumeInside);
    void removeTrackingRect(NSTrackingRectTag tag);
    // Cursor rects: the hook resetCursorRects adds them (addCursorRect, own
    // coordinates) whenever the window rebuilds them; the window shows the
    // cursor of the rect under the mouse.
    virtual void resetCursorRects() {}
    void addCursorRect(NSRect rect, NSCursor *cursor);
    void removeCursorRect(NSRect rect, NSCursor *cursor);
    void discardCursorRects();
    // Tool tips (shown by the kit, KRHelpTags.h): the whole view's text, and
    // rectangles (own coordinates) whose owner answers the text when asked
    // (NSToolTipOwner; else its description; a string owner is the text). A
    // string owner is kept; any other owner is not retained, and a rectangle
    // whose owner has gone shows nothing.
    void setToolTip(const Ref<NSString> &text) { mToolTip = text; }
    Ref<NSString> toolTip() const { return mToolTip; }
    NSToolTipTag addToolTipRect(NSRect rect, const id &owner, void *userData);
    void removeToolTip(NSToolTipTag tag);
    void removeAllToolTips() { mToolTipRects.clear(); }
    NSUInteger toolTipRectCount() const { return mToolTipRects.size(); }
    // The tip at a point (own coordinates) and its rectangle: the last added
    // rectangle holding the point, else the whole view's text (nil: none).
    // Views that lay out tips of their own (table cells) override it.
    virtual Ref<NSString> toolTipAtPoint(NSPoint point, NSRect *rect);

    // -- Accessibility (NSAccessibility.h) --
    // YES for a plain view.
    virtual bool accessibilityIsIgnored() const { return true; }
    Ref<NSArray> accessibilityAttributeNames() const;
    // AXRole (unknown), AXRoleDescription (from the role), AXParent (the
    // nearest unignored ancestor, else the window), AXChildren (the unignored
    // views below, in tree order), AXWindow, AXPosition and AXSize (the
    // frame on the screen), AXFocused (the window's first responder); nil
    // for any other attribute.
    virtual id accessibilityAttributeValue(const Ref<NSString> &attribute);
    // Only AXFocused, and only for a view that accepts the focus.
    virtual bool accessibilityIsAttributeSettable(const Ref<NSString> &attribute);
    // No parameterized attributes: nil.
    virtual id accessibilityAttributeValueForParameter(const Ref<NSString> &attribute, const id &parameter);
    // AXFocused YES makes the view the window's first responder.
    virtual void accessibilitySetValue(const id &value, const Ref<NSString> &forAttribute);

    // For the kit: the marked rect (own coordinates), the window's tree walk.
    NSRect invalidRect() const { return mInvalidRect; }
    void clearInvalidRect() { mInvalidRect = NSZeroRect; }
    void setWindowForTree(NSWindow *window);  // sets the window of the subtree
    Ref<NSString> description() const override;

    // Whether the view takes a touchpad's raw touches (off by default).
    bool acceptsTouchEvents() const { return mAcceptsTouchEvents; }
    void setAcceptsTouchEvents(bool flag) { mAcceptsTouchEvents = flag; }

    // -- Layers --
    // A layer-backed view shows its layer tree, as presented at the clock's
    // present, over what its drawRect drew (in the view's bounds; the root
    // layer's geometry follows them). Changes of the tree and running
    // animations mark the view for display.
    bool wantsLayer() const { return mWantsLayer; }
    // YES makes the view's layer (makeBackingLayer) unless it has one.
    void setWantsLayer(bool flag);
    CALayer *layer() const;
    // A layer-hosting view: the caller's layer becomes the view's.
    void setLayer(const Ref<CALayer> &layer);
    // The layer a view makes for itself (a plain CALayer).
    virtual Ref<CALayer> makeBackingLayer();
    // For the window: draws the layer tree into the context, whose
    // coordinates are the view's.
    void drawLayerTree(CGContextRef context);

    // -- Dragging (NSDragging.h) --
    // The pasteboard types the view takes in drags (it adopts
    // NSDraggingDestination to hear of them).
    void registerForDraggedTypes(const Ref<NSArray> &types);
    void unregisterDraggedTypes() { mDraggedTypes = nullptr; }
    Ref<NSArray> registeredDraggedTypes() const { return mDraggedTypes; }
    // Drags the image with the pasteboard's data from `at` (own coordinates)
    // while the mouse is down, then drops it (see NSDragging.h). `source`
    // adopts NSDraggingSource (nil: it hears nothing).
    void dragImage(const Ref<NSImage> &image, NSPoint at, NSSize offset, NSEvent *event,
                   const Ref<NSPasteboard> &pasteboard, NSObject *source, bool slideBack);

private:
    void insertSubview(const Ref<NSView> &view, size_t index);
    void frameChanged(NSSize oldSize);
    CGAffineTransform transformToSuperview() const;

    NSRect mFrame = NSZeroRect;
    NSRect mBounds = NSZeroRect;
    NSView *mSuperview = nullptr;
    NSWindow *mWindow = nullptr;
    std::vector<Ref<NSView>> mSubviews;
    unsigned mAutoresizingMask = NSViewNotSizable;
    bool mAutoresizesSubviews = true;
    bool mHidden = false;
    bool mPostsFrameChanged = false;
    bool mPostsBoundsChanged = false;
    bool mFocusLocked = false;
    bool mInLiveResize = false;
    NSRect mInvalidRect = NSZeroRect;
    Ref<NSString> mToolTip;
    KRWeak<NSView> mNextKeyView;
    struct ToolTipRect {
        NSToolTipTag tag;
        NSRect rect;
        Ref<NSString> ownerText;  // a string owner
        KRWeak<NSObject> owner;
        void *userData;
    };
    std::vector<ToolTipRect> mToolTipRects;
    std::vector<NSTrackingRectTag> mTrackingTags;
    bool mWantsLayer = false;
    bool mAcceptsTouchEvents = false;
    Ref<NSObject> mLayer;                      // a CALayer
    std::shared_ptr<KRLayerHost> mLayerHost;  // tells the view of the tree's changes
    Ref<NSArray> mDraggedTypes;
    Ref<NSObject> mMenu;  // an NSMenu
};

// Moves a rect from one view's coordinates to another's, for views in
// different windows: the origin passes through screen coordinates, the size is
// the one in the first window's base coordinates.
NSRect KRConvertRectBetweenViews(NSRect rect, const NSView *fromView, const NSView *toView);

// A text dump of a view tree, one line per view ("ClassName {{x, y}, {w, h}}"
// indented by depth, " hidden" when hidden), for tests and diagnostics.
std::string KRViewTreeDescription(const NSView *root);

// Draws a rect of a view (its own coordinates) with its subviews into a PDF
// page (y up), the rect's lower-left corner at `origin` of the page, clipped
// to the rect.
void KRDrawViewIntoPage(NSView *view, NSRect rect, CGContextRef page, NSPoint origin);
