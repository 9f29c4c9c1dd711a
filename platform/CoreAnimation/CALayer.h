// CALayer: a rectangle of content in a tree of layers, composed in software.
//
// Geometry: bounds (own coordinates, y up), position (the anchor point's place
// in the superlayer), anchorPoint (unit coordinates of the bounds, centre by
// default), transform (its affine part acts), zPosition (draw order among
// siblings; equal ones keep sublayer order). frame is derived from them.
//
// Model and presentation: the accessors answer the model values, which change
// at once. Animations added to a layer (addAnimation; implicit actions add
// them on property changes) act on the presentation values, computed at the
// clock's present (KRClock::current()) by presentationLayer() and by
// rendering. A main-run-loop timer ticks while animations run: it tells
// delegates of starts and stops, removes finished animations and asks the
// root layer's host to redraw.
//
// Implicit actions: once a layer has been drawn (rendered) at least once,
// setting opacity, position, bounds (frame), zPosition,
// transform, backgroundColor or contents asks actionForKey: nothing when the
// transaction disables actions; else the delegate's answer (NSNull: none),
// then the layer's actions dictionary, then the default action (a basic
// animation from the present value over the transaction's duration; a fade
// transition for contents). Before its first drawing only a basic animation
// of the delegate or the dictionary that has its own from-value runs.
//
// Content: background colour, then the contents image (or what display()
// drew into it: the delegate's displayLayer, else drawInContext, whose default
// asks the delegate's drawLayer), border; sublayers on top, clipped to the
// bounds when masksToBounds. display() runs for layers marked with
// setNeedsDisplay when they are next rendered. With a shadow opacity above
// 0, all of it casts a shadow under itself: the shape of its alpha, moved by
// shadowOffset (layer coordinates, y up), blurred by shadowRadius, in
// shadowColor at shadowOpacity (defaults: opaque black, 0, (0, -3), 3).
//
// Ownership: a layer owns its sublayers; superlayer and delegate are not
// retained (the delegate is a KRWeak).
#pragma once

#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/CoreAnimation/CATransform3D.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/CoreGraphics.h"

#include <map>
#include <string>
#include <vector>

inline constexpr NSStringConstant kCAGravityResize{"resize"};
inline constexpr NSStringConstant kCAGravityCenter{"center"};
inline constexpr NSStringConstant kCAGravityResizeAspect{"resizeAspect"};

// The layer delegate's messages (defaults: a delegate that answers none).
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    // Fills the layer's contents itself; answers NO when it does not.
    virtual bool displayLayer(CALayer *layer) { return false; }
    virtual void drawLayer(CALayer *layer, CGContextRef context) {}
    // nil: no opinion; NSNull: no action; else an object adopting CAAction.
    virtual id actionForLayer(CALayer *layer, const Ref<NSString> &key) { return nullptr; }
};

// Where a layer tree is shown: told when the tree needs to be drawn again.
class KRLayerHost {
public:
    virtual ~KRLayerHost() = default;
    virtual void layerTreeNeedsDisplay(CALayer *root) = 0;
    // The OpenGL display mask of the screen the tree shows on, and its
    // device pixels per point (OpenGL layers draw at that size).
    virtual uint32_t layerDisplayMask() const { return 1; }
    virtual CGFloat layerBackingScale() const { return 1; }
};

// Key-value observation of a layer's "bounds": the change holds the new
// value (an NSValue rectangle) under NSKeyValueChangeNewKey and, when asked
// for, the old one under NSKeyValueChangeOldKey.
enum : NSUInteger { NSKeyValueObservingOptionNew = 1, NSKeyValueObservingOptionOld = 2 };
inline constexpr NSStringConstant NSKeyValueChangeNewKey{"new"};
inline constexpr NSStringConstant NSKeyValueChangeOldKey{"old"};
class KRKeyValueObserver {
public:
    virtual ~KRKeyValueObserver() = default;
    virtual void observeValueForKeyPath(const Ref<NSString> &keyPath, NSObject *object, const Ref<NSDictionary> &change,
                                        void *context) = 0;
};

// Edges for edgeAntialiasingMask.
enum : uint32_t { kCALayerLeftEdge = 1, kCALayerRightEdge = 2, kCALayerBottomEdge = 4, kCALayerTopEdge = 8 };

class CALayer : public NSObject {
    KR_DECLARE_CLASS(CALayer, NSObject)
public:
    // The animatable values of a layer (model or presentation).
    struct State {
        CGRect bounds = CGRectZero;
        CGPoint position = CGPointZero;
        CGPoint anchorPoint = {0.5f, 0.5f};
        CGFloat zPosition = 0;
        CATransform3D transform = CATransform3DIdentity;
        float opacity = 1;
    };

    CALayer() = default;
    ~CALayer() override;
    static Ref<CALayer> layer() { return makeRef<CALayer>(); }

    // -- Geometry --
    CGRect bounds() const { return mModel.bounds; }
    virtual void setBounds(CGRect bounds);
    CGPoint position() const { return mModel.position; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return mModel.anchorPoint; }
    void setAnchorPoint(CGPoint point);
    CGFloat zPosition() const { return mModel.zPosition; }
    void setZPosition(CGFloat z);
    CATransform3D transform() const { return mModel.transform; }
    void setTransform(const CATransform3D &transform);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(mModel.transform); }
    void setAffineTransform(CGAffineTransform t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    // The bounds' place in the superlayer (identity transform assumed, as the
    // platform's frame is undefined otherwise).
    CGRect frame() const;
    void setFrame(CGRect frame);
    // Points and rectangles between the coordinates of two layers of one
    // tree (model values; nil: the tree's root layer), through each layer's
    // position, anchor point, bounds origin and transform. A rectangle
    // becomes the box around its converted corners.
    CGPoint convertPoint(CGPoint point, const CALayer *fromLayer) const;
    CGPoint convertPointToLayer(CGPoint point, const CALayer *toLayer) const;
    CGRect convertRect(CGRect rect, const CALayer *fromLayer) const;
    CGRect convertRectToLayer(CGRect rect, const CALayer *toLayer) const;

    // -- Look --
    float opacity() const { return mModel.opacity; }
    void setOpacity(float opacity);
    bool isHidden() const { return mHidden; }
    void setHidden(bool flag);
    bool masksToBounds() const { return mMasksToBounds; }
    void setMasksToBounds(bool flag);
    bool isOpaque() const { return mOpaque; }
    void setOpaque(bool flag) { mOpaque = flag; }
    CGColorRef backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(CGColorRef color);
    CGColorRef borderColor() const { return mBorderColor; }
    void setBorderColor(CGColorRef color);
    CGFloat borderWidth() const { return mBorderWidth; }
    void setBorderWidth(CGFloat width);
    CGFloat cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(CGFloat radius);
    // Never null: opaque black unless set (null sets it back).
    CGColorRef shadowColor() const;
    void setShadowColor(CGColorRef color);
    float shadowOpacity() const { return mShadowOpacity; }
    void setShadowOpacity(float opacity);
    CGSize shadowOffset() const { return mShadowOffset; }
    void setShadowOffset(CGSize offset);
    CGFloat shadowRadius() const { return mShadowRadius; }
    void setShadowRadius(CGFloat radius);
    // An NSImage or NSBitmapImageRep (nil: none).
    id contents() const { return mContents; }
    void setContents(const id &contents);
    // The contents as an image (owned by the contents; null when none).
    CGImageRef contentsImage() const;
    Ref<NSString> contentsGravity() const { return mContentsGravity; }
    void setContentsGravity(const Ref<NSString> &gravity);
    Ref<NSString> name() const { return mName; }
    void setName(const Ref<NSString> &name) { mName = name; }
    // Which edges are drawn smoothed (all four by default).
    uint32_t edgeAntialiasingMask() const { return mEdgeAntialiasingMask; }
    void setEdgeAntialiasingMask(uint32_t mask) { mEdgeAntialiasingMask = mask & 15u; }

    // The furthest-front visible layer of this tree at the point (in the
    // superlayer's coordinates): a sublayer before the layer itself; nil
    // outside the bounds (a non-finite point is outside).
    CALayer *hitTest(CGPoint point);
    bool containsPoint(CGPoint point) const;

    // Observers of "bounds" (not retained: remove them before they go).
    void addObserver(KRKeyValueObserver *observer, const Ref<NSString> &keyPath, NSUInteger options, void *context);
    void removeObserver(KRKeyValueObserver *observer, const Ref<NSString> &keyPath);

    // -- The tree --
    CALayer *superlayer() const { return mSuperlayer; }
    // Back to front (nil when none, as the platform).
    Ref<NSArray> sublayers() const;
    const std::vector<Ref<CALayer>> &sublayerList() const { return mSublayers; }
    void addSublayer(const Ref<CALayer> &layer);
    void insertSublayer(const Ref<CALayer> &layer, NSUInteger index);
    void insertSublayerBelow(const Ref<CALayer> &layer, CALayer *sibling);
    void insertSublayerAbove(const Ref<CALayer> &layer, CALayer *sibling);
    void replaceSublayer(CALayer *oldLayer, const Ref<CALayer> &newLayer);
    void removeFromSuperlayer();
    void setSublayers(const Ref<NSArray> &layers);

    // -- Delegate, drawing --
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    virtual void setNeedsDisplay();
    bool needsDisplay() const { return mNeedsDisplay; }
    bool needsDisplayOnBoundsChange() const { return mNeedsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool flag) { mNeedsDisplayOnBoundsChange = flag; }
    void displayIfNeeded();
    // Fills the contents: the delegate's displayLayer, else a picture of the
    // bounds drawn by drawInContext.
    virtual void display();
    // Draws the layer's own content in its bounds' coordinates (y up); the
    // default asks the delegate's drawLayer.
    virtual void drawInContext(CGContextRef context);
    // Draws the layer and its sublayers, as presented now, in the layer's own
    // coordinates (its bounds), into the context.
    void renderInContext(CGContextRef context);

    // -- Keys --
    // The properties above by name ("opacity", "position", "bounds",
    // "frame", "zPosition", "transform", "anchorPoint", "hidden",
    // "contents", "name", ...) boxed as numbers and values; any other key is
    // stored in the layer.
    virtual id valueForKey(const Ref<NSString> &key) const;
    virtual void setValue(const id &value, const Ref<NSString> &key);
    Ref<NSDictionary> actions() const { return mActions; }
    void setActions(const Ref<NSDictionary> &actions) { mActions = actions; }
    // The action for a change of `key` (nil: none), as described above.
    id actionForKey(const Ref<NSString> &key);
    static id defaultActionForKey(const Ref<NSString> &key);

    // -- Animations --
    // Adds a copy under the key (replacing one of the same key, which stops
    // unfinished).
    void addAnimation(const Ref<CAAnimation> &animation, const Ref<NSString> &key);
    void removeAnimationForKey(const Ref<NSString> &key);
    void removeAllAnimations();
    Ref<CAAnimation> animationForKey(const Ref<NSString> &key) const;
    Ref<NSArray> animationKeys() const;
    // A layer of the same class with the presentation values now (no
    // sublayers; nil when the class cannot be made by name).
    Ref<CALayer> presentationLayer() const;
    // The animatable values as presented at `now`.
    State presentationState(NSTimeInterval now) const;
    // Moves the animations to `now`: starts, finishes and removes them and
    // tells their delegates. Answers whether any still runs.
    bool advanceAnimations(NSTimeInterval now);

    // -- Showing --
    // The host of a root layer (a view), told when the tree changes.
    void setHost(KRLayerHost *host) { mHost = host; }
    KRLayerHost *host() const { return mHost; }
    // The top of the layer's tree (the layer itself when it has no superlayer).
    CALayer *rootLayer();
    // Tells the root's host that the tree needs drawing.
    void setNeedsRedraw();

protected:
    // Told once the layer, or a layer above it, is taken out of its tree.
    virtual void layerDidLeaveTree() {}
    // For display() overrides: ends the mark, stores the drawn contents
    // (no implicit action).
    void clearNeedsDisplay() { mNeedsDisplay = false; }
    void storeDisplayedContents(const id &contents) { mContents = contents; }
    // Subclasses copy their own presentation state into `copy`.
    virtual void copyStateTo(CALayer *copy) const;
    // Sets a property: asks the action for the key first (with the old value
    // in place), changes the value, then runs the action.
    template <class F>
    void changeAnimatable(const Ref<NSString> &key, F change);

private:
    id suppliedActionForKey(const Ref<NSString> &key, bool &answered);
    id actionWithItsOwnStart(const Ref<NSString> &key);
    // One animation added to the layer.
    struct Running {
        Ref<NSString> key;
        Ref<CAAnimation> animation;
        NSTimeInterval begin = 0;
        NSTimeInterval duration = 0;
        id from;                        // basic animations: the resolved start value
        CGImageRef snapshot = nullptr;  // transitions: the picture before
        bool started = false;
        bool stopped = false;
    };
    void insertAt(const Ref<CALayer> &layer, size_t index);
    void tellLeftTree();
    void tellBoundsObservers(CGRect old);
    struct Observation {
        KRKeyValueObserver *observer;
        std::string keyPath;
        NSUInteger options;
        void *context;
    };
    std::vector<Observation> mObservers;
    uint32_t mEdgeAntialiasingMask = 15;
    // From the layer's coordinates to its root layer's; from another layer's
    // (nil: the root's) to this one's.
    CGAffineTransform transformToRoot() const;
    CGAffineTransform transformFromLayer(const CALayer *layer) const;
    void renderTree(CGContextRef context, NSTimeInterval now);
    void renderBody(CGContextRef context, const State &state, NSTimeInterval now);
    void setShadowOfGroup(CGContextRef context) const;
    void renderContent(CGContextRef context, const State &state, NSTimeInterval now);
    bool renderTransition(CGContextRef context, const State &state, NSTimeInterval now);
    CGImageRef copySnapshot(NSTimeInterval now);
    void finish(size_t index, bool finished);

    State mModel;
    bool mHidden = false;
    bool mMasksToBounds = false;
    bool mOpaque = false;
    bool mNeedsDisplay = false;
    bool mNeedsDisplayOnBoundsChange = false;
    bool mRendered = false;  // drawn at least once: changes may animate
    CGColorRef mBackgroundColor = nullptr;
    CGColorRef mBorderColor = nullptr;
    CGFloat mBorderWidth = 0;
    CGFloat mCornerRadius = 0;
    CGColorRef mShadowColor = nullptr;  // null: black
    float mShadowOpacity = 0;
    CGSize mShadowOffset = {0, -3};
    CGFloat mShadowRadius = 3;
    id mContents;
    Ref<NSString> mContentsGravity = kCAGravityResize;
    Ref<NSString> mName;
    CALayer *mSuperlayer = nullptr;
    std::vector<Ref<CALayer>> mSublayers;
    KRWeak<NSObject> mDelegate;
    Ref<NSDictionary> mActions;
    std::map<std::string, id> mValues;
    std::vector<Running> mAnimations;
    KRLayerHost *mHost = nullptr;
    // While an implicit action runs: the changed key, its presented value and
    // the picture before the change (for a transition).
    std::string mPendingKey;
    id mPendingFrom;
    CGImageRef mPendingSnapshot = nullptr;
};

// Holds `color` (retained) in `slot`, releasing what was there.
void KRSetRetainedColor(CGColorRef &slot, CGColorRef color);

// The layer's sublayers drawn back to front: by zPosition, equal ones in
// sublayer order.
std::vector<CALayer *> KRSublayersInDrawingOrder(const CALayer *layer);
