// The text view with which a text box's text is shown and edited in place.
//
// A text box makes its editors (its own primary editor and one for the
// inspector) and hands each its frame, rotation and vertical alignment; the
// editor takes the box's text attributes as typing attributes and sends
// every change of its text to the box before the text view's own handling.
// The box is not retained: when it goes, the editor no longer reaches it.
//
// The page view that shows the box's page holds the editor as a subview.
// Becoming the keyboard focus starts an edit of the box on that page (the
// page's selection cleared, one undo step for the whole edit, the box
// selected); giving it up ends the edit and tells the page's observers once
// when the text changed. Photos dragged over the text are the page view's;
// text dragged within or into it is the text view's own. A turned editor
// takes its clicks and drops through its turn, so they find the characters
// under the mouse as it shows them. Main thread only.
#pragma once

#include "ui/controls/TextEntryHelpers.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Foundation/KRWeak.h"

class KRBookView;
class KRPage;
class KRPageView;
class KRTextElement;
class KRTextEditorHostView;
class NSDictionary;
class NSTimer;

class KRTextElementView : public VAlignTextView {
    KR_DECLARE_CLASS(KRTextElementView, VAlignTextView)
public:
    KRTextElementView();
    explicit KRTextElementView(NSRect frame);
    ~KRTextElementView() override;

    KRTextElement *targetElement() const { return mTargetElement.get(); }
    // Keeps the box (not retained) and takes its text attributes as typing attributes.
    void setTargetElement(KRTextElement *element);
    // The text changed since the view became the keyboard focus.
    bool textDidChange() const { return mTextDidChange; }
    void setTextDidChange(bool flag) { mTextDidChange = flag; }
    bool isPrimaryEditor() const { return mIsPrimaryEditor; }
    void setIsPrimaryEditor(bool flag) { mIsPrimaryEditor = flag; }
    // The box's weight for placing its text between top and bottom.
    CGFloat verticalAlignmentWeight() const;

    // ---- Editing in place
    // A locked box refuses. On a page that is not the book view's current
    // one the page becomes current first and the focus follows 0.1 seconds
    // later; otherwise the edit starts at once.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A click whose focus was refused, or waits for its page to become
    // current, goes no further: the text view would take the focus at once.
    // An editor that takes no text passes the click on to its page view.
    void mouseDown(NSEvent *event) override;
    // A click into a calendar day's caption shows the day in the inspector.
    void mouseUp(NSEvent *event) override;
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    // Asked before a click brings the window forward: the click waits.
    bool shouldDelayWindowOrderingForEvent(NSEvent *) override { return true; }
    // The delayed focus: the window makes the view its first responder.
    void _doFirstResponder(const id &sender);
    // The start of an edit: selection, undo step, the box selected on its page.
    void _doFirstResponderWork();
    // The window's undo manager forgets the steps of the view's typing.
    void forgetUndoSteps();

    // ---- Frames
    // The integral frame; a turned view keeps the rectangle's centre.
    void setFrame(NSRect frame) override;
    CGFloat frameRotation() const { return mFrameRotation; }
    // Turns the view (degrees, counter-clockwise) and keeps its frame.
    void setFrameRotation(CGFloat degrees);
    // Fits the frame to the box as the page view shows it (its scale, the
    // page's origin in it and the page's own element offset).
    void pageViewDidResizeInView(KRTextEditorHostView *view);
    // The box hears of the change first.
    void didChangeText() override;

    // ---- Drawing
    // Views here draw unturned, so a turned editor draws nothing in its own
    // place: its page view draws it turned (drawTurned) over the page.
    bool drawsTurned() const;
    void drawRect(NSRect dirtyRect) override;
    // Draws the editor turned about its frame's origin by its rotation, into
    // the current context of its superview (its coordinates).
    void drawTurned();
    // Where the turned editor shows in its superview: the bounding rectangle
    // of its frame turned about the frame's origin.
    NSRect turnedFrame() const;
    // A point of the superview over the turned editor is the editor's.
    NSView *hitTest(NSPoint point) override;
    // A window point turned back into the unturned editor.
    NSPoint viewPointForWindowPoint(NSPoint basePoint) const override;
    void setSelectedRange(NSRange range, NSSelectionAffinity affinity, bool stillSelecting) override;
    using VAlignTextView::setSelectedRange;
    // Marks the rect; when the enclosing scroll view moved since the last
    // time, the whole view and what lies under it draw again.
    void setNeedsDisplayInRect(NSRect rect);
    bool isOpaque() const override;
    // The copy of what lies under the view as its background, which only
    // systems before 10.4 needed: on every later system it stays off.
    void _setBufferedBackground(bool flag);

    // ---- Zoom animation: from rect a (turned by ra) to rect b (turned by
    // rb), both in the coordinates of `view`, over 0.25 seconds in steps of
    // 0.025; the text scales with the width. A second one asked for while
    // one runs is ignored.
    void animateFromBounds(NSRect a, NSRect b, CGFloat ra, CGFloat rb, NSView *view, bool remove);
    void startAnimation(const Ref<NSDictionary> &animation);
    void stopAnimation();
    void animateNextFrame(NSTimer *timer);
    bool isAnimating() const { return mIsAnimating; }

    // ---- Photos dragged over the text go to the page view, when its page
    // can take one; other drags (text) are the text view's.
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *info) override;

private:
    void setUp();
    KRPageView *pageView() const;
    // The superview's superview when it is a book view.
    KRBookView *bookView() const;
    KRPage *page() const;
    // A turned editor's changes show through its superview's drawing.
    void setTurnedNeedsDisplay();
    // From the editor's coordinates to its superview's, turned by the rotation.
    CGAffineTransform turnedTransformToSuperview() const;
    // The page view's drag destination when the photos offered can land on its page.
    NSDraggingDestination *photoDropTarget(NSDraggingInfo *info) const;

    KRWeak<KRTextElement> mTargetElement;
    Ref<NSTimer> mAnimator;
    bool mIsAnimating = false;
    CGFloat mStartingScale = 0;  // the bounds' scale when the next zoom starts; 0: 1
    [[maybe_unused]] bool mShouldSelectAll = false;  // not used
    bool mTextDidChange = false;
    bool mInDoFirstResponder = false;
    bool isFirst = false;  // the buffered background is on
    bool isTiger = true;  // Mac OS X 10.4 or later
    bool isBadRepaint = false;  // turned on a system before 10.4
    bool isBufferEnabled = false;  // asked for and on
    bool mBufferRequested = false;
    NSRect lastScrollVisibleRect = NSZeroRect;
    bool mIsPrimaryEditor = false;
    CGFloat mFrameRotation = 0;
    NSRect mUnturnedFrame = NSZeroRect;
    bool mDrawingTurned = false;  // the page view is drawing the editor turned
};
