#include "ui/controls/OurSplitView.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(OurSplitView, SlimSplitView)

namespace {

constexpr double kAnimationInterval = 0.0125;
constexpr CGFloat kTolerance = 1.1920929e-7;

// The divider pictures by style: vertical dimple, vertical background,
// horizontal dimple, horizontal background.
constexpr const char *kImages[2][4] = {
    {"panesplitter-vert-dimple", "panesplitter-vert-bg", "panesplitter-horiz-dimple", "panesplitter-horiz-bg"},
    {"panesplitter-dark-vert-dimple", "panesplitter-dark-vert-bg", "panesplitter-dark-horiz-dimple",
     "panesplitter-dark-horiz-bg"},
};

double now() { return NSDate::timeIntervalSinceReferenceDateNow(); }

}  // namespace

void OurSplitView::setOurSplitViewStyle(int32_t style)
{
    _ourSplitStyle = style;
    _unloadImages();
}

CGFloat OurSplitView::dividerThicknessForLength(CGFloat length) const
{
    const CGFloat height = frame().size.height;
    if (!isVertical() && length >= height - mDividerThickness - kTolerance)
        return std::floor(height - length);
    return mDividerThickness;
}

void OurSplitView::_loadImages()
{
    if (_ourSplitStyle != 0 && _ourSplitStyle != 1)
        return;
    const auto &names = kImages[_ourSplitStyle];
    _vDimple = NSImage::imageNamed(NSString::stringWithUTF8String(names[0]));
    _vBackground = NSImage::imageNamed(NSString::stringWithUTF8String(names[1]));
    _hDimple = NSImage::imageNamed(NSString::stringWithUTF8String(names[2]));
    _hBackground = NSImage::imageNamed(NSString::stringWithUTF8String(names[3]));
    setNormalDividerThickness();
}

void OurSplitView::_unloadImages() { _vDimple = _vBackground = _hDimple = _hBackground = nullptr; }

void OurSplitView::_ensureImages()
{
    if (!_vDimple || !_vBackground || !_hDimple || !_hBackground)
        _loadImages();
}

void OurSplitView::drawDividerInRect(NSRect r)
{
    _ensureImages();
    const bool vertical = isVertical();
    NSImage *background = (vertical ? _vBackground : _hBackground).get();
    NSImage *dimple = (vertical ? _vDimple : _hDimple).get();
    if (background && dimple) {
        const NSSize d = dimple->size();
        if (!vertical)
            background->setFlipped(true);
        background->drawInRect(r, NSMakeRect(0, 0, background->size().width, background->size().height),
                               NSCompositeCopy, 1.0);
        dimple->compositeToPoint(vertical ? NSMakePoint(r.origin.x, r.origin.y + r.size.height * 0.5 - d.height * 0.5)
                                          : NSMakePoint(r.origin.x + r.size.width * 0.5 - d.width * 0.5, r.origin.y + d.height),
                                 NSCompositeSourceOver);
    }
    mDividerRect = r;
}

// ---- Animating the first pane

double OurSplitView::animationResizeTime(CGFloat target) const
{
    return std::sqrt(double(std::fabs(float(target - firstSubviewLength())) * 0.00066666666f)) + 0.05;
}

void OurSplitView::animateToLength(CGFloat target)
{
    _stopAnimation();
    _initialLength = float(firstSubviewLength());
    _targetLength = float(target);
    _deltaLength = _targetLength - _initialLength;
    if (_deltaLength == 0)
        return;
    _startAnimationTime = now();
    _totalTime = animationResizeTime(target);
    _animationTimer = NSTimer::scheduledTimerWithTimeInterval(kAnimationInterval, true,
                                                              [this](NSTimer *) { _animationTimerCallback(); });
    NSRunLoop::currentRunLoop()->runUntilDate(_startAnimationTime + _totalTime);
    _stopAnimation();
    setFirstSubviewLength(_targetLength);
}

void OurSplitView::_animationTimerCallback()
{
    const double elapsed = now() - _startAnimationTime;
    if (elapsed >= _totalTime) {
        _stopAnimation();
        setFirstSubviewLength(_targetLength);
    } else if (_totalTime > 0) {
        const double t = elapsed / _totalTime;
        const double eased = (std::sin(M_PI / 2 * (2 * t - 1)) + 1) * 0.5;
        setFirstSubviewLength(_initialLength + std::floor(_deltaLength * eased));
    }
}

void OurSplitView::_stopAnimation()
{
    if (_animationTimer)
        _animationTimer->invalidate();
    _animationTimer = nullptr;
}
