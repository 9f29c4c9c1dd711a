// KRHPluginEllipsizerImpl: the text shortener plug-ins get from the host. It
// measures each UTF-16 unit once per ellipsizer and keeps the width in the
// shared two-level width table; composed sequences are measured each time.
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"

#include "ui/controls/Ellipsizer.h"

class KRHPluginEllipsizerImpl : public Ellipsizer, public KRHPluginEllipsizerProtocol {
    KR_DECLARE_CLASS(KRHPluginEllipsizerImpl, Ellipsizer)
public:
    KRHPluginEllipsizerImpl() = default;
    explicit KRHPluginEllipsizerImpl(const Ref<NSDictionary> &attributes) : Ellipsizer(attributes) {}  // initWithAttributes:
    static Ref<KRHPluginEllipsizerImpl> ellipsizerWithAttributes(const Ref<NSDictionary> &attributes) {
        return makeRef<KRHPluginEllipsizerImpl>(attributes);
    }
    Ref<NSString> ellipsizedString(const Ref<NSString> &string, float toWidth, float *actualWidth) const override {
        return Ellipsizer::ellipsizedString(string, toWidth, actualWidth);
    }
};
