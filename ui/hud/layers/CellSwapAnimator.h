// CellSwapAnimator: animates the cells of a thumbnail grid from one layout to
// another while the grid is rebuilt. Each start cell's picture becomes a
// layer in a transparent window over the grid; on start every layer moves to
// where the same item (matched by the low 32 bits of its key) sits in the end
// state and cross-fades to its end picture, or stays with its own picture
// when the item is gone. The delegate supplies both states and hears when the
// overlay is shown, when the first animation starts and when the last one has
// stopped (unless the animator was hidden); it may drop the animator then.
#pragma once

#include "ui/hud/layers/KRBaseLayer.h"

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSColor.h"

#include <cstdint>
#include <map>
#include <vector>

// One cell as the delegate reports it. The frame is given in the parent
// view's coordinates (the animator converts it to the overlay's); the image
// is one reference handed over to the animator.
struct CellSwapCellInfo {
    uint64_t cellKey = 0;
    NSRect cellFrame = NSZeroRect;
    CGImageRef cellImage = nullptr;
    char isFlipped = 0;
    char isInFront = 0;
};

class CellSwapAnimator;

// The delegate's messages (adopt by deriving; defaults: no cells, nothing).
class CellSwapAnimatorDelegate {
public:
    virtual ~CellSwapAnimatorDelegate() = default;
    virtual int cellSwapAnimatorCellCount(CellSwapAnimator *animator, bool startState) { return 0; }
    // Fills `count` zero-filled records (the count it answered).
    virtual void cellSwapAnimatorCellData(CellSwapAnimator *animator, bool startState, CellSwapCellInfo *info,
                                          int count) {}
    virtual void cellSwapAnimatorShown(CellSwapAnimator *animator) {}
    virtual void cellSwapAnimatorStarted(CellSwapAnimator *animator) {}
    virtual void cellSwapAnimatorFinished(CellSwapAnimator *animator) {}
};

class CellSwapAnimator : public NSObject, public CALayerDelegate, public CAAnimationDelegate {
    KR_DECLARE_CLASS(CellSwapAnimator, NSObject)
public:
    CellSwapAnimator() = default;
    // initWithParentView:delegate: the overlay is made at once.
    CellSwapAnimator(NSView *parentView, NSObject *delegate);
    ~CellSwapAnimator() override;

    void captureStartingState();
    void captureEndingState();
    void setBackgroundColor(const Ref<NSColor> &color);
    void show();
    void start();
    // Removes every cell layer's animations (each removal counts as a stop).
    void stop();
    // Tears everything down without telling the delegate.
    void hide();

    double duration() const { return _duration; }
    void setDuration(double seconds) { _duration = seconds; }
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    int startingCellCount() const { return _startingCellCount; }
    int endingCellCount() const { return _endingCellCount; }
    NSWindow *animationWindow() const { return _animationWindow.get(); }
    CALayer *baseLayer() const { return _baseLayer; }
    // The rect of the first view moved, through the screen, into the second.
    static NSRect translateRect(NSRect rect, NSView *fromView, NSView *toView);

    id actionForLayer(CALayer *layer, const Ref<NSString> &key) override;
    void animationDidStart(CAAnimation *animation) override;
    void animationDidStop(CAAnimation *animation, bool finished) override;
    // Writes both states to "~/Desktop/CellSwapAnimator.txt" (and, with YES,
    // each picture to the desktop).
    void dump(bool withImages) const;

private:
    void createAnimationWindow();
    void capture(bool startState);
    void releaseRecords(std::vector<CellSwapCellInfo> &records);
    CellSwapAnimatorDelegate *cellDelegate() const;
    CALayer *cellLayer(size_t index) const;

    KRWeak<NSView> _parentView;
    KRWeak<NSObject> _delegate;
    int _tag = 0;
    double _duration = 0.5;
    int _startCount = 0;
    Ref<NSWindow> _animationWindow;
    NSView *_animationView = nullptr;
    CALayer *_baseLayer = nullptr;
    int _startingCellCount = 0;
    std::vector<CellSwapCellInfo> _startingCellInfo;
    int _endingCellCount = 0;
    std::vector<CellSwapCellInfo> _endingCellInfo;
    std::map<int, int> _endingMap;
    bool _doNotSendDelegateStop = false;
};
