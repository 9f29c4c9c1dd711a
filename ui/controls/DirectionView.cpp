#include "ui/controls/DirectionView.h"

#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSEvent.h"
#include "ui/controls/ImprovedView.h"

#include <array>

KR_DEFINE_CLASS(DirectionView, NSView)

namespace {
const char *const kArtNames[21] = {
    "DirUpNotSelected.tiff",    "DirUpNA.tiff",    "dctrl_up0H.tiff",    "DirUpSelected.tiff",    "dctrl_up1Nblue.tiff",
    "DirDownNotSelected.tiff",  "DirDownNA.tiff",  "dctrl_down0H.tiff",  "DirDownSelected.tiff",  "dctrl_down1Nblue.tiff",
    "DirLeftNotSelected.tiff",  "DirLeftNA.tiff",  "dctrl_left0H.tiff",  "DirLeftSelected.tiff",  "dctrl_left1Nblue.tiff",
    "DirRightNotSelected.tiff", "DirRightNA.tiff", "dctrl_right0H.tiff", "DirRightSelected.tiff", "dctrl_right1Nblue.tiff",
    "dctrl_bevel.tiff"};

std::array<Ref<NSImage>, 21> &artCache() {
    static std::array<Ref<NSImage>, 21> cache;
    return cache;
}

// One press at a time for all direction views.
struct Tracking {
    int pressed = 0;
    Ref<NSBezierPath> wedge;
    bool inside = false;
};
Tracking &tracking() {
    static Tracking t;
    return t;
}

constexpr CGFloat kRadius = 20.0;
}  // namespace

DirectionView::DirectionView(NSRect frame) : NSView(frame) {
    setCompositePoints();
    improvedSetFrame(this,
                     NSMakeRect(frame.origin.x - 1, frame.origin.y - 1, frame.size.width + 2, frame.size.height + 2),
                     true);
    initializeArt();
}

void DirectionView::setFrame(NSRect frame) {
    _clearPaths();
    NSView::setFrame(frame);
}

void DirectionView::setDirection(int value) {
    mDirection = value;
    setNeedsDisplay(true);
}

void DirectionView::setDirection(int value, bool notify) {
    if (value == mDirection) return;
    mDirection = value;
    NSObject *t = mTarget.get();
    if (notify && t && mAction) t->performSelector(mAction, id(this));
}

void DirectionView::setValueForNone(int none, int up, int down, int left, int right) {
    mNoDirection = none;
    mUpDirection = up;
    mDownDirection = down;
    mLeftDirection = left;
    mRightDirection = right;
}

void DirectionView::enableAll() {
    enableVertical();
    enableHorizontal();
    setNeedsDisplay(true);
}

void DirectionView::disableAll() {
    mUpSupported = mDownSupported = mLeftSupported = mRightSupported = false;
    setNeedsDisplay(true);
}

void DirectionView::setCompositePoints() {
    mUpPt = NSMakePoint(8, 24);
    mDownPt = NSMakePoint(7, 2);
    mRightPt = NSMakePoint(23, 8);
    mLeftPt = NSMakePoint(2, 8);
}

void DirectionView::initializeArt() {
    static bool once = [] {
        artCache().fill(nullptr);
        return true;
    }();
    (void)once;
}

Ref<NSImage> DirectionView::imageForIndex(int index) {
    if (index < 0 || index > 20) return nullptr;
    Ref<NSImage> &slot = artCache()[static_cast<size_t>(index)];
    if (!slot) slot = NSImage::imageNamed(NSString::stringWithUTF8String(kArtNames[index]));
    return slot;
}

Ref<NSImage> DirectionView::_bevelImage() {
    static bool sized = false;
    Ref<NSImage> bevel = imageForIndex(20);
    if (bevel && !sized) {
        bevel->setScalesWhenResized(true);
        bevel->setSize(frame().size);
        sized = true;
    }
    return bevel;
}

Ref<NSBezierPath> DirectionView::_pathFromAngle(CGFloat start, CGFloat end) const {
    NSPoint centre = NSMakePoint(frame().size.width * 0.5f, frame().size.height * 0.5f);
    auto path = NSBezierPath::bezierPath();
    path->appendBezierPathWithArcWithCenter(centre, kRadius, start, end);
    path->lineToPoint(centre);
    path->closePath();
    return path;
}

NSBezierPath *DirectionView::_pathForDirection(int value) {
    struct Segment {
        int value;
        Ref<NSBezierPath> *path;
        CGFloat start, end;
    } segments[] = {{mUpDirection, &mUpPath, 45, 135},
                    {mDownDirection, &mDownPath, 225, 315},
                    {mRightDirection, &mRightPath, 315, 405},
                    {mLeftDirection, &mLeftPath, 135, 225}};
    for (Segment &s : segments) {
        if (s.value != value) continue;
        if (!*s.path) *s.path = _pathFromAngle(s.start, s.end);
        return s.path->get();
    }
    return nullptr;
}

void DirectionView::_clearPaths() { mUpPath = mDownPath = mLeftPath = mRightPath = nullptr; }

int DirectionView::stateImage(int value, int first) const {
    const Tracking &t = tracking();
    if (value == t.pressed && t.inside) return first + 2;
    if (value == mDirection) return first + (mIsGraphite ? 3 : 4);
    return first;
}

void DirectionView::drawRect(NSRect) {
    mIsGraphite = PreferenceKeys::graphiteTheme();
    if (Ref<NSImage> bevel = _bevelImage()) bevel->compositeToPoint(NSMakePoint(0, 0), NSCompositeSourceOver);
    struct Piece {
        bool enabled;
        int image, disabled;
        NSPoint at;
    } pieces[] = {{mUpSupported, _upImage(), 1, mUpPt},
                  {mDownSupported, _downImage(), 6, mDownPt},
                  {mRightSupported, _rightImage(), 16, mRightPt},
                  {mLeftSupported, _leftImage(), 11, mLeftPt}};
    for (const Piece &p : pieces)
        if (Ref<NSImage> image = imageForIndex(p.enabled ? p.image : p.disabled))
            image->compositeToPoint(p.at, NSCompositeSourceOver);
}

NSPoint DirectionView::localPoint(NSEvent *event) const { return convertPoint(event->locationInWindow(), nullptr); }

void DirectionView::mouseDown(NSEvent *event) {
    mIsGraphite = PreferenceKeys::graphiteTheme();
    Tracking &t = tracking();
    t.pressed = mNoDirection;
    t.wedge = nullptr;
    NSPoint p = localPoint(event);
    struct {
        bool enabled;
        int value;
    } order[] = {{mUpSupported, mUpDirection},
                 {mDownSupported, mDownDirection},
                 {mLeftSupported, mLeftDirection},
                 {mRightSupported, mRightDirection}};
    for (auto s : order) {
        NSBezierPath *wedge = s.enabled ? _pathForDirection(s.value) : nullptr;
        if (wedge && wedge->containsPoint(p)) {
            t.pressed = s.value;
            t.wedge = Ref<NSBezierPath>(wedge);
        }
    }
    t.inside = t.pressed != mNoDirection;
    display();
}

void DirectionView::mouseDragged(NSEvent *event) {
    Tracking &t = tracking();
    if (t.pressed == mNoDirection || !t.wedge) return;
    bool inside = t.wedge->containsPoint(localPoint(event));
    if (inside == t.inside) return;
    t.inside = inside;
    display();
}

void DirectionView::mouseUp(NSEvent *event) {
    Ref<DirectionView> keep(this);
    Tracking &t = tracking();
    if (t.wedge && t.wedge->containsPoint(localPoint(event))) setDirection(t.pressed, true);
    t.wedge = nullptr;
    t.pressed = mNoDirection;
    t.inside = false;
    if (window()) display();
}
