// The icon of an outside web service whose faces the face store keeps (the
// publishing plug-in's large icon), asked by the service's key. The
// publishing kit lies above the people views: the program installs the
// answer; without it every service answers nil.
#pragma once

#include "model/KRModelServices.h"

#include "platform/Graphics/NSImage.h"

class KRFaceServiceIcons : public KRServiceSlot<KRFaceServiceIcons> {
public:
    virtual ~KRFaceServiceIcons() = default;
    virtual Ref<NSImage> iconForServiceKey(const Ref<NSString> &) { return nullptr; }
};
