#include "ui/controls/OurBoxView.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

KR_DEFINE_CLASS(OurBoxView, NSBox)

void OurBoxView::drawRect(NSRect dirtyRect)
{
    NSColor::colorWithCalibratedWhite(0.9, 1.0)->setFill();
    NSRectFill(dirtyRect);
}
