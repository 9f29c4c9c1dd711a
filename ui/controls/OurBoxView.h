// OurBoxView: the plain light grey box of the library window, filled with
// calibrated white 0.9 wherever it is drawn.
#pragma once

#include "platform/AppKit/NSBox.h"

class OurBoxView : public NSBox {
    KR_DECLARE_CLASS(OurBoxView, NSBox)
public:
    using NSBox::NSBox;
    OurBoxView() = default;
    void drawRect(NSRect dirtyRect) override;
};
