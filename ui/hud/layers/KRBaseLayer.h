// KRBaseLayer: a layer that decides the implicit animations of the layers
// whose delegate it is. Normally new contents show at once and every other
// change keeps the default animation. Between beginSettingInitialGeometry and
// endSettingInitialGeometry, position, bounds, transform, zPosition and
// opacity animate linearly from the value just set to the new one, over the
// transaction's duration, with the transaction's "animationDelegate" as the
// animation's delegate. It also keeps an initial frame for its owner.
#pragma once

#include "platform/CoreAnimation/CALayer.h"

inline constexpr NSStringConstant KRAnimationDelegateKey{"animationDelegate"};

class KRBaseLayer : public CALayer, public CALayerDelegate {
    KR_DECLARE_CLASS(KRBaseLayer, CALayer)
public:
    KRBaseLayer() = default;

    // Made once for the process, shared by all: the generic RGB space and
    // colours in it (blue is opaque green).
    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef clear();
    static CGColorRef black();
    static CGColorRef red();
    static CGColorRef blue();
    // A new colour in the generic RGB space (the caller releases it).
    static CGColorRef genericRGBColour(CGFloat r, CGFloat g, CGFloat b, CGFloat a);

    // No nesting: the end clears the mode whatever the number of begins.
    void beginSettingInitialGeometry() { mSettingInitialGeometry = true; }
    void endSettingInitialGeometry() { mSettingInitialGeometry = false; }
    bool isSettingInitialGeometry() const { return mSettingInitialGeometry; }
    CGRect initialFrame() const { return mInitialFrame; }
    void setInitialFrame(CGRect frame) { mInitialFrame = frame; }

    id actionForLayer(CALayer *layer, const Ref<NSString> &key) override;

private:
    bool mSettingInitialGeometry = false;
    CGRect mInitialFrame = CGRectZero;
};
