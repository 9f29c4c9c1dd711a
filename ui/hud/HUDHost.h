// What the HUD kit asks of the layers above it. The program installs a host
// at start-up; without one every question answers nil.
#pragma once

#include "platform/AppKit/NSResponder.h"

class HUDHost {
public:
    virtual ~HUDHost() = default;
    // The field editor the flip panels give all their fields (one per
    // panel, kept); nil: each field edits with the kit's own.
    virtual Ref<NSResponder> makeFlipFieldEditor() { return nullptr; }

    // The installed host (not owned), or a neutral one.
    static void install(HUDHost *host);
    static HUDHost &current();
};
