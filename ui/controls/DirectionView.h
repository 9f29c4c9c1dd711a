// DirectionView: four arrow segments around a centre (up, down, left,
// right), each a wedge of radius 20 that is pressed and released like a
// button; a release inside the pressed segment makes it the chosen direction
// and sends the action when it changed. The values standing for the four
// directions and none are the caller's (4, 3, 2, 1, 0 by default). A derived
// look replaces only the images, their points and the background through
// setCompositePoints, initializeArt, imageForIndex and _bevelImage.
//
// One press is tracked at a time for all direction views (class-wide state).
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSImage.h"

class DirectionView : public NSView {
    KR_DECLARE_CLASS(DirectionView, NSView)
public:
    DirectionView() : DirectionView(NSZeroRect) {}
    // The frame grows by one point on every side.
    explicit DirectionView(NSRect frame);

    void setFrame(NSRect frame) override;
    void setDirection(int value);
    int direction() const { return mDirection; }
    void setDirection(int value, bool notify);
    void setValueForNone(int none, int up, int down, int left, int right);

    void enableUp() { mUpSupported = true; }
    void enableDown() { mDownSupported = true; }
    void enableLeft() { mLeftSupported = true; }
    void enableRight() { mRightSupported = true; }
    void disableUp() { mUpSupported = false; }
    void disableDown() { mDownSupported = false; }
    void disableLeft() { mLeftSupported = false; }
    void disableRight() { mRightSupported = false; }
    void enableVertical() { mUpSupported = mDownSupported = true; }
    void enableHorizontal() { mLeftSupported = mRightSupported = true; }
    void enableAll();
    void disableAll();

    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    SEL action() const { return mAction; }
    void setAction(SEL action) { mAction = action; }

    bool mouseDownCanMoveWindow() const { return false; }
    void mouseDown(NSEvent *event) override;
    void mouseDragged(NSEvent *event) override;
    void mouseUp(NSEvent *event) override;
    void drawRect(NSRect rect) override;

    // The look.
    virtual void setCompositePoints();
    virtual void initializeArt();
    virtual Ref<NSImage> imageForIndex(int index);
    virtual Ref<NSImage> _bevelImage();

    NSBezierPath *_pathForDirection(int value);
    Ref<NSBezierPath> _pathFromAngle(CGFloat start, CGFloat end) const;
    void _clearPaths();
    // The state images (indexes into the art) of the segments.
    int _upImage() const { return stateImage(mUpDirection, 0); }
    int _downImage() const { return stateImage(mDownDirection, 5); }
    int _leftImage() const { return stateImage(mLeftDirection, 10); }
    int _rightImage() const { return stateImage(mRightDirection, 15); }

    // Where each segment's image is drawn.
    NSPoint upPoint() const { return mUpPt; }
    NSPoint downPoint() const { return mDownPt; }
    NSPoint rightPoint() const { return mRightPt; }
    NSPoint leftPoint() const { return mLeftPt; }

protected:
    NSPoint mUpPt{8, 24}, mDownPt{7, 2}, mRightPt{23, 8}, mLeftPt{2, 8};

private:
    int stateImage(int value, int first) const;
    NSPoint localPoint(NSEvent *event) const;

    bool mUpSupported = true, mDownSupported = true, mLeftSupported = true, mRightSupported = true;
    int mDirection = 0;
    // Reserved: the arrows are laid out from their images.
    [[maybe_unused]] float mArrowWidth = 0, mArrowHeight = 0;
    [[maybe_unused]] NSRect mUpBounds = NSZeroRect, mDownBounds = NSZeroRect, mLeftBounds = NSZeroRect, mRightBounds = NSZeroRect;
    bool mIsGraphite = false;
    SEL mAction;
    KRWeak<NSObject> mTarget;
    Ref<NSBezierPath> mUpPath, mDownPath, mLeftPath, mRightPath;
    int mUpDirection = 4, mDownDirection = 3, mLeftDirection = 2, mRightDirection = 1, mNoDirection = 0;
};
