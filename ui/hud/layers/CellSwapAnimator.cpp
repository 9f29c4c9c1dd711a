#include "ui/hud/layers/CellSwapAnimator.h"

#include "ui/hud/layers/LayerAdditions.h"

#include "Utils/DrawingHelpers.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSImage.h"

#include <cstdio>
#include <string>

KR_DEFINE_CLASS(CellSwapAnimator, NSObject)

namespace {

Ref<NSString> cellName(size_t index) { return NSString::stringWithFormat("cell_%d", int(index)); }

// The item a key stands for: its low 32 bits as a signed int.
int itemOf(uint64_t key) { return int(int32_t(uint32_t(key & 0xffffffffu))); }

Ref<NSImage> pictureOf(CGImageRef image) {
    return NSImage::imageWithCGImage(image, NSMakeSize(CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))));
}

void setPicture(CALayer &layer, CGImageRef image) {
    if (image) setImage(layer, pictureOf(image), "contents"_ns);
}

std::string recordLines(const std::vector<CellSwapCellInfo> &records) {
    std::string out;
    char line[160];
    for (size_t i = 0; i < records.size(); ++i) {
        const NSRect r = records[i].cellFrame;
        std::snprintf(line, sizeof line, "  cell:%3d rect:%6.1f %6.1f %6.1f %6.1f image:%lx\n", int(i), r.origin.x,
                      r.origin.y, r.size.width, r.size.height,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(records[i].cellImage)));
        out += line;
    }
    return out;
}

}  // namespace

CellSwapAnimator::CellSwapAnimator(NSView *parentView, NSObject *delegate)
    : _parentView(parentView), _delegate(delegate) {
    createAnimationWindow();
}

CellSwapAnimator::~CellSwapAnimator() { hide(); }

CellSwapAnimatorDelegate *CellSwapAnimator::cellDelegate() const {
    return dynamic_cast<CellSwapAnimatorDelegate *>(_delegate.get());
}

void CellSwapAnimator::createAnimationWindow() {
    NSView *parent = _parentView.get();
    NSWindow *parentWindow = parent ? parent->window() : nullptr;
    if (!parentWindow) return;
    NSRect v = parent->convertRectToView(parent->visibleRect(), nullptr);
    v.origin = parentWindow->convertBaseToScreen(v.origin);
    _animationWindow = makeRef<NSWindow>(v, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    _animationWindow->setBackgroundColor(NSColor::clearColor());
    _animationWindow->setAlphaValue(1);
    _animationWindow->setOpaque(false);
    _animationWindow->setHasShadow(false);
    _animationWindow->setReleasedWhenClosed(false);  // held here
    parentWindow->addChildWindow(_animationWindow.get(), NSWindowAbove);
    auto view = makeRef<NSView>(NSMakeRect(0, 0, v.size.width, v.size.height));
    _animationWindow->setContentView(view);
    _animationView = view.get();
    auto base = CALayer::layer();
    _animationView->setLayer(base);
    _animationView->setWantsLayer(true);
    _baseLayer = base.get();
}

NSRect CellSwapAnimator::translateRect(NSRect rect, NSView *fromView, NSView *toView) {
    if (!fromView || !toView || !fromView->window() || !toView->window()) return rect;
    NSRect r = fromView->convertRectToView(rect, nullptr);
    r.origin = toView->window()->convertScreenToBase(fromView->window()->convertBaseToScreen(r.origin));
    return toView->convertRect(r, nullptr);
}

void CellSwapAnimator::releaseRecords(std::vector<CellSwapCellInfo> &records) {
    for (CellSwapCellInfo &r : records) CGImageRelease(r.cellImage);
    records.clear();
}

void CellSwapAnimator::capture(bool startState) {
    std::vector<CellSwapCellInfo> &records = startState ? _startingCellInfo : _endingCellInfo;
    int &count = startState ? _startingCellCount : _endingCellCount;
    releaseRecords(records);  // a second capture replaces the first
    Ref<CellSwapAnimator> keep(this);
    CellSwapAnimatorDelegate *d = cellDelegate();
    count = d ? std::max(0, d->cellSwapAnimatorCellCount(this, startState)) : 0;
    records.assign(size_t(count), CellSwapCellInfo{});
    if (d && count > 0) d->cellSwapAnimatorCellData(this, startState, records.data(), count);
    for (CellSwapCellInfo &r : records) r.cellFrame = translateRect(r.cellFrame, _parentView.get(), _animationView);
}

void CellSwapAnimator::captureStartingState() { capture(true); }
void CellSwapAnimator::captureEndingState() { capture(false); }

void CellSwapAnimator::setBackgroundColor(const Ref<NSColor> &color) {
    if (!_baseLayer) return;
    if (!color) {
        _baseLayer->setBackgroundColor(nullptr);
        return;
    }
    Ref<NSColor> rgb = color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    if (!rgb) rgb = color;
    CGColorRef cg = KRBaseLayer::genericRGBColour(rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(),
                                                  rgb->alphaComponent());
    _baseLayer->setBackgroundColor(cg);
    CGColorRelease(cg);
}

CALayer *CellSwapAnimator::cellLayer(size_t index) const {
    return _baseLayer ? sublayerNamed(*_baseLayer, cellName(index)).get() : nullptr;
}

void CellSwapAnimator::show() {
    if (!_baseLayer) return;
    Ref<CellSwapAnimator> keep(this);
    CATransaction::begin();
    CATransaction::setAnimationDuration(0);
    for (size_t i = 0; i < _startingCellInfo.size(); ++i) {
        const CellSwapCellInfo &r = _startingCellInfo[i];
        auto layer = CALayer::layer();
        layer->setDelegate(this);
        layer->setName(cellName(i));
        setPicture(*layer, r.cellImage);
        setRect(*layer, r.cellFrame, "frame"_ns);
        if (r.isFlipped == 1) layer->setAffineTransform(CGAffineTransformMakeScale(1, -1));
        _baseLayer->addSublayer(layer);
    }
    for (size_t i = 0; i < _startingCellInfo.size(); ++i) {
        if (_startingCellInfo[i].isInFront != 1) continue;
        Ref<CALayer> layer(cellLayer(i));
        if (!layer) continue;
        layer->removeFromSuperlayer();
        _baseLayer->addSublayer(layer);
    }
    CATransaction::commit();
    _animationWindow->orderFront(nullptr);
    _animationView->setNeedsDisplay(true);
    _baseLayer->setNeedsDisplay();
    _animationView->display();
    _startCount = 0;
    if (CellSwapAnimatorDelegate *d = cellDelegate()) d->cellSwapAnimatorShown(this);
}

void CellSwapAnimator::start() {
    Ref<CellSwapAnimator> keep(this);
    _endingMap.clear();
    for (size_t i = 0; i < _endingCellInfo.size(); ++i) _endingMap.emplace(itemOf(_endingCellInfo[i].cellKey), int(i));
    for (size_t i = 0; i < _startingCellInfo.size(); ++i) {
        CALayer *layer = cellLayer(i);
        if (!layer) continue;
        const CellSwapCellInfo &from = _startingCellInfo[i];
        auto found = _endingMap.find(itemOf(from.cellKey));
        const bool moves = found != _endingMap.end() && found->second >= 0 && found->second < int(_endingCellInfo.size());
        const CellSwapCellInfo &to = moves ? _endingCellInfo[size_t(found->second)] : from;
        setPicture(*layer, to.cellImage);
        setRect(*layer, to.cellFrame, "frame"_ns);
    }
    // Nothing to animate (no cells, or every cell already where and as it
    // ends): no animation will start or stop, so the swap is over now.
    bool animates = false;
    for (size_t i = 0; i < _startingCellInfo.size() && !animates; ++i)
        if (CALayer *layer = cellLayer(i)) animates = layer->animationKeys() && layer->animationKeys()->count() > 0;
    if (_startingCellCount == 0 || !animates)
        if (CellSwapAnimatorDelegate *d = cellDelegate()) d->cellSwapAnimatorFinished(this);
}

id CellSwapAnimator::actionForLayer(CALayer *, const Ref<NSString> &key) {
    const std::string name = key ? key->UTF8String() : "";
    Ref<CAAnimation> action;
    if (name == "contents") {
        auto fade = CATransition::animation();
        fade->setType(kCATransitionFade);
        action = fade;
    } else if (name == "position" || name == "bounds") {
        action = CABasicAnimation::animationWithKeyPath(key);
    } else {
        return nullptr;
    }
    action->setDuration(_duration);
    action->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    action->setDelegate(self());
    return action;
}

void CellSwapAnimator::animationDidStart(CAAnimation *) {
    Ref<CellSwapAnimator> keep(this);
    if (_startCount == 0)
        if (CellSwapAnimatorDelegate *d = cellDelegate()) d->cellSwapAnimatorStarted(this);
    ++_startCount;
}

void CellSwapAnimator::animationDidStop(CAAnimation *, bool) {
    Ref<CellSwapAnimator> keep(this);
    --_startCount;
    if (_startCount == 0 && !_doNotSendDelegateStop)
        if (CellSwapAnimatorDelegate *d = cellDelegate()) d->cellSwapAnimatorFinished(this);
}

void CellSwapAnimator::stop() {
    Ref<CellSwapAnimator> keep(this);
    for (size_t i = 0; i < _startingCellInfo.size(); ++i)
        if (Ref<CALayer> layer = cellLayer(i)) layer->removeAllAnimations();
}

void CellSwapAnimator::hide() {
    _doNotSendDelegateStop = true;
    if (_animationView && _baseLayer)
        for (size_t i = 0; i < _startingCellInfo.size(); ++i)
            if (Ref<CALayer> layer = cellLayer(i)) {
                layer->removeAllAnimations();
                layer->removeFromSuperlayer();
            }
    if (_animationWindow) {
        if (NSWindow *parent = _animationWindow->parentWindow()) parent->removeChildWindow(_animationWindow.get());
        _animationWindow->orderOut(nullptr);
        _animationWindow = nullptr;
        _animationView = nullptr;
        _baseLayer = nullptr;
    }
    releaseRecords(_startingCellInfo);
    releaseRecords(_endingCellInfo);
}

void CellSwapAnimator::dump(bool withImages) const {
    std::string text = "start state: " + std::to_string(_startingCellCount) + " cells\n";
    text += recordLines(_startingCellInfo);
    text += "\nend state: " + std::to_string(_endingCellCount) + " cells\n";
    text += recordLines(_endingCellInfo);
    Ref<NSString> path = "~/Desktop/CellSwapAnimator.txt"_ns->stringByExpandingTildeInPath();
    NSString::stringWithUTF8String(text.c_str())->writeToFile(path, true, NSUTF8StringEncoding);
    if (!withImages) return;
    for (const auto *state : {&_startingCellInfo, &_endingCellInfo})
        for (size_t i = 0; i < state->size(); ++i)
            if (CGImageRef image = (*state)[i].cellImage)
                ExportCGImageToDesktop(image, NSString::stringWithFormat(state == &_startingCellInfo ? "B%03d.tiff"
                                                                                                       : "E%03d.tiff",
                                                                          int(i)));
}
