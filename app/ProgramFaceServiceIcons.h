// The program's icons of the outside services whose faces the face store
// keeps: the large icon of the publishing plug-in registered for the
// service's key (nil when no plug-in is registered for it or it has none).
#pragma once

#include "People/overlay/KRFaceServiceIcons.h"

class ProgramFaceServiceIcons : public KRFaceServiceIcons {
public:
    Ref<NSImage> iconForServiceKey(const Ref<NSString> &serviceKey) override;
    static void install();
};
