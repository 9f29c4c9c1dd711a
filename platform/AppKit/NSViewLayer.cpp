// The view side of layers: layer-backed and layer-hosting views.
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/OpenGL/CGLTypes.h"

namespace {
// Marks the view for display when its layer tree changes.
class KRViewLayerHost final : public KRLayerHost {
public:
    KRViewLayerHost(NSView *view, CALayer *layer) : mView(view), mLayer(layer) { mLayer->setHost(this); }
    ~KRViewLayerHost() override {
        if (mLayer && mLayer->host() == this) mLayer->setHost(nullptr);
    }
    void layerTreeNeedsDisplay(CALayer *) override {
        if (mView.get()) mView->setNeedsDisplay(true);
    }
    // The screen of the view's window (the main screen without one).
    uint32_t layerDisplayMask() const override {
        NSWindow *window = mView.get() ? mView->window() : nullptr;
        Ref<NSScreen> screen = window ? window->screen() : nullptr;
        return CGDisplayIDToOpenGLDisplayMask(KRDisplayIDForScreen(screen ? screen->index() : 0));
    }
    CGFloat layerBackingScale() const override {
        NSWindow *window = mView.get() ? mView->window() : nullptr;
        return window ? window->backingScaleFactor() : 1;
    }

private:
    KRWeak<NSView> mView;
    Ref<CALayer> mLayer;
};
}  // namespace

CALayer *NSView::layer() const { return static_cast<CALayer *>(mLayer.get()); }

Ref<CALayer> NSView::makeBackingLayer() { return CALayer::layer(); }

void NSView::setWantsLayer(bool flag) {
    mWantsLayer = flag;
    if (flag && !mLayer) setLayer(makeBackingLayer());
    setNeedsDisplay(true);
}

void NSView::setLayer(const Ref<CALayer> &layer) {
    mLayerHost.reset();
    mLayer = layer;
    if (layer) mLayerHost = std::make_shared<KRViewLayerHost>(this, layer.get());
    setNeedsDisplay(true);
}

void NSView::drawLayerTree(CGContextRef context) {
    CALayer *root = layer();
    if (!mWantsLayer || !root) return;
    NSRect b = bounds();
    CGPoint anchor = root->anchorPoint();
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    root->setBounds(b);
    root->setPosition(CGPointMake(b.origin.x + anchor.x * b.size.width, b.origin.y + anchor.y * b.size.height));
    CATransaction::commit();
    CGContextSaveGState(context);
    if (isFlipped()) {  // layers run upwards
        CGContextTranslateCTM(context, 0, NSMinY(b) + NSMaxY(b));
        CGContextScaleCTM(context, 1, -1);
    }
    root->renderInContext(context);
    CGContextRestoreGState(context);
}
