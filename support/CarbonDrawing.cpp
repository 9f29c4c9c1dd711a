#include "support/CarbonDrawing.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <climits>

namespace {

int16_t Clamp16(long value) { return int16_t(std::clamp<long>(value, SHRT_MIN, SHRT_MAX)); }

// The top of the main screen in the kit's screen coordinates (y up).
CGFloat MainScreenTop() {
    NSRect main = NSScreen::mainScreen()->frame();
    return main.origin.y + main.size.height;
}

// A rectangle of the kit's screen coordinates in global ones.
Rect GlobalRectOfScreenRect(NSRect frame, CGFloat mainTop) {
    return Rect{Clamp16(long(mainTop - (frame.origin.y + frame.size.height))), Clamp16(long(frame.origin.x)),
                Clamp16(long(mainTop - frame.origin.y)), Clamp16(long(frame.origin.x + frame.size.width))};
}

bool Meet(const Rect &a, const Rect &b) {
    return std::max(a.top, b.top) < std::min(a.bottom, b.bottom) &&
           std::max(a.left, b.left) < std::min(a.right, b.right);
}

}  // namespace

DrawingPort GetCurrentPort() { return DrawingPort{NSGraphicsContext::currentContext().get(), nullptr}; }

DrawingPort GetWindowPort(NSWindow *window) { return DrawingPort{nullptr, window}; }

void LocalToGlobalRect(const DrawingPort &port, Rect *rect) {
    if (!rect || !port.window) return;
    NSRect content = port.window->contentRectForFrameRect(port.window->frame());
    const long dh = long(content.origin.x);
    const long dv = long(MainScreenTop() - (content.origin.y + content.size.height));
    *rect = Rect{Clamp16(rect->top + dv), Clamp16(rect->left + dh), Clamp16(rect->bottom + dv),
                 Clamp16(rect->right + dh)};
}

void GetPortDepthRange(const DrawingPort &port, const Rect *rect, int16_t *outMinimum, int16_t *outMaximum) {
    int minimum = port.window ? 1 : 8, maximum = minimum;
    if (port.window && rect) {
        Rect global = *rect;
        LocalToGlobalRect(port, &global);
        const CGFloat mainTop = MainScreenTop();
        bool met = false;
        const Ref<NSArray> screens = NSScreen::screens();
        for (const id &item : *screens) {
            auto *screen = kr_cast<NSScreen>(item.get());
            if (!screen || !Meet(global, GlobalRectOfScreenRect(screen->frame(), mainTop))) continue;
            const int depth = screen->depth();
            minimum = met ? std::min(minimum, depth) : depth;
            maximum = met ? std::max(maximum, depth) : depth;
            met = true;
        }
    }
    if (outMinimum) *outMinimum = int16_t(minimum);
    if (outMaximum) *outMaximum = int16_t(maximum);
}

namespace {

CGRect CGRectOfRect(const Rect &rect) {
    return CGRectMake(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void ReplaceClip(CGContextRef context, CGRect rect) {
    KRContextResetClip(context);
    CGContextClipToRect(context, rect);
}

}  // namespace

void ClipToRect(ClipRegion **outSavedClip, const Rect *rect) {
    if (outSavedClip) *outSavedClip = nullptr;
    CGContextRef context = KRCurrentGraphicsPort();
    if (!context || !rect) return;
    const CGRect old = CGContextGetClipBoundingBox(context);
    ReplaceClip(context, CGRectOfRect(*rect));
    if (outSavedClip) *outSavedClip = new ClipRegion{old.origin.x, old.origin.y, old.size.width, old.size.height};
}

void RestoreClip(ClipRegion *savedClip) {
    if (!savedClip) return;
    if (CGContextRef context = KRCurrentGraphicsPort())
        ReplaceClip(context, CGRectMake(savedClip->x, savedClip->y, savedClip->width, savedClip->height));
    delete savedClip;
}

// White in the difference mode turns each colour component c into 1 - c.
void HighlightRect(const Rect *rect, bool) {
    CGContextRef context = KRCurrentGraphicsPort();
    if (!rect || !context || rect->bottom <= rect->top || rect->right <= rect->left) return;
    CGContextSaveGState(context);
    CGContextSetBlendMode(context, kCGBlendModeDifference);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, CGRectOfRect(*rect));
    CGContextRestoreGState(context);
}
