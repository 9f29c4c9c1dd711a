#include "ui/controls/ImprovedView.h"

namespace {
template <typename Change>
void changeFrame(NSView *view, bool needsDisplay, Change change) {
    if (!view) return;
    NSRect old = view->frame();
    change();
    if (!needsDisplay || NSEqualRects(old, view->frame())) return;
    if (NSView *super = view->superview()) super->setNeedsDisplayInRect(old);
    view->setNeedsDisplay(true);
}
}  // namespace

void improvedSetFrame(NSView *view, NSRect frame, bool needsDisplay) {
    changeFrame(view, needsDisplay, [&] { view->setFrame(frame); });
}

void improvedSetFrameOrigin(NSView *view, NSPoint origin, bool needsDisplay) {
    changeFrame(view, needsDisplay, [&] { view->setFrameOrigin(origin); });
}

void improvedSetFrameSize(NSView *view, NSSize size, bool needsDisplay) {
    changeFrame(view, needsDisplay, [&] { view->setFrameSize(size); });
}
