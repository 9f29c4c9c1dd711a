// Views of the window moved out of sight and back: a hidden view sits 100
// points below its place, and is remembered as hidden until it is shown.
#include "Archive/window/ArchiveController.h"

#include <algorithm>

namespace {

constexpr CGFloat kHiddenOffset = 100;

}  // namespace

bool ArchiveController::isElementHidden(NSView *view) const
{
    return std::any_of(mHiddenElements.begin(), mHiddenElements.end(),
                       [view](const KRWeak<NSView> &hidden) { return hidden.get() == view; });
}

void ArchiveController::_hideElement(NSView *view)
{
    if (!view || isElementHidden(view))
        return;
    NSRect frame = view->frame();
    frame.origin.y -= kHiddenOffset;
    view->setFrame(frame);
    if (NSView *superview = view->superview())
        superview->setNeedsDisplay(true);
    mHiddenElements.push_back(KRWeak<NSView>(view));
}

void ArchiveController::_showElement(NSView *view)
{
    if (!view || !isElementHidden(view))
        return;
    std::erase_if(mHiddenElements, [view](const KRWeak<NSView> &hidden) { return !hidden.get() || hidden.get() == view; });
    NSRect frame = view->frame();
    frame.origin.y += kHiddenOffset;
    view->setFrame(frame);
    if (NSView *superview = view->superview())
        superview->setNeedsDisplay(true);
}
