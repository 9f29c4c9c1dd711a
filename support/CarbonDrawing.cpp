#include "support/CarbonDrawing.h"

#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSColor.h"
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

// ---- Drawing state -------------------------------------------------------------------------------

namespace {

// The foreground colour last set in this thread's current context. The
// context is not kept (its pixels are its creator's): once it goes, the
// weak reference is empty and another context at its address is not it.
struct ForeColorRecord {
    KRWeak<NSGraphicsContext> port;
    RGBColor color{0, 0, 0};
};
thread_local ForeColorRecord tForeColor;

CGFloat Component(uint16_t value) { return CGFloat(value) / 65535.0; }

}  // namespace

void RGBForeColor(const RGBColor *color) {
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    CGContextRef context = current ? current->graphicsPort() : nullptr;
    if (!color || !context) return;
    CGContextSetRGBFillColor(context, Component(color->red), Component(color->green), Component(color->blue), 1);
    CGContextSetRGBStrokeColor(context, Component(color->red), Component(color->green), Component(color->blue), 1);
    tForeColor.port = current;
    tForeColor.color = *color;
}

void GetForeColor(RGBColor *outColor) {
    if (!outColor) return;
    NSGraphicsContext *port = tForeColor.port.get();
    const bool known = port && port == NSGraphicsContext::currentContext().get();
    *outColor = known ? tForeColor.color : RGBColor{0, 0, 0};
}

void SaveDrawingState(DrawingState *state) {
    if (!state) return;
    GetForeColor(&state->foreColor);
    state->themeState = nullptr;
    state->foreColorSaved = 1;
    state->active = 1;
}

void NormalizeDrawingState() {
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
}

void RestoreDrawingState(DrawingState *state, bool dispose) {
    if (!state || !state->active) return;
    if (state->foreColorSaved) RGBForeColor(&state->foreColor);
    if (!dispose) return;
    state->themeState = nullptr;
    state->active = 0;
}

// White in the difference mode turns each colour component c into 1 - c.
void HighlightRect(const Rect *rect, bool) {
    CGContextRef context = KRCurrentGraphicsPort();
    if (!rect || !context || rect->bottom <= rect->top || rect->right <= rect->left) return;
    DrawingState state;
    SaveDrawingState(&state);
    NormalizeDrawingState();
    CGContextSaveGState(context);
    CGContextSetBlendMode(context, kCGBlendModeDifference);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, CGRectOfRect(*rect));
    CGContextRestoreGState(context);
    RestoreDrawingState(&state, true);
}

// ---- List cells ----------------------------------------------------------------------------------

namespace {

Ref<NSColor> ListBackgroundColor() { return NSColor::controlBackgroundColor(); }

void EraseRect(const Rect &rect) {
    CGContextRef context = KRCurrentGraphicsPort();
    if (!context || rect.bottom <= rect.top || rect.right <= rect.left) return;
    CGContextSaveGState(context);
    CGContextSetFillColorWithColor(context, ListBackgroundColor()->cgColor());
    CGContextFillRect(context, CGRectOfRect(rect));
    CGContextRestoreGState(context);
}

void InitializeList(ListBox *list) {
    auto *record = new ListCellRecord();
    record->list = list;
    record->textCell = makeRef<NSTextFieldCell>();
    record->textCell->setFont(list->font ? list->font : NSFont::systemFontOfSize(0));
    record->textCell->setLineBreakMode(NSLineBreakByTruncatingTail);
    record->textCell->setBezeled(false);
    record->textCell->setBordered(false);
    list->refCon = record;
}

void CloseList(ListBox *list) {
    ListCellRecord *record = list->refCon;
    if (!record) return;
    delete record->rows;
    delete record;
    list->refCon = nullptr;
}

void DrawRow(ListCellRecord *record, bool selected, const Rect &cellRect, ListCell cell, const ListBox &list) {
    if (!record->rows || cell.v < 0 || size_t(cell.v) >= record->rows->size()) return;
    ListCellRow &row = (*record->rows)[size_t(cell.v)];
    NSTextFieldCell *text = record->textCell.get();
    const bool active = list.active && row.enabled;
    row.lastActive = active;
    text->setEnabled(active);
    HFSUniStr255 name = row.text;
    if (name.length > 255) name.length = 255;
    text->setStringValue(CFStringCreateWithHFSUniStr255(&name));
    const int16_t width = int16_t(cellRect.right - cellRect.left);
    const int16_t height = int16_t(std::min<CGFloat>(text->cellSize().height, SHRT_MAX));
    Rect place{0, 0, height, width};
    AlignRect(&cellRect, &place, kAlignLeft | kAlignVerticalCentre);
    ListCellColorProc(text, kControlMsgSetUpBackground, 32, true);
    EraseRect(cellRect);
    if (selected) HighlightRect(&cellRect, true);
    text->drawInteriorWithFrame(CGRectOfRect(place), nullptr);
}

}  // namespace

void ListCellDefinition(int16_t message, bool selected, const Rect *cellRect, ListCell cell, int16_t, int16_t,
                        ListBox *list) {
    if (!list) return;
    switch (message) {
    case kListInitMessage:
        if (!list->refCon) InitializeList(list);
        break;
    case kListDrawMessage:
    case kListHighlightMessage:
        if (list->refCon && cellRect) DrawRow(list->refCon, selected, *cellRect, cell, *list);
        break;
    case kListCloseMessage: CloseList(list); break;
    case kListEraseMessage:
    case kListEraseSelectedMessage:
        if (cellRect) EraseRect(*cellRect);
        break;
    default: break;
    }
}

int32_t ListCellColorProc(NSTextFieldCell *control, int16_t message, int16_t, bool) {
    if (control && message == kControlMsgSetUpBackground) control->setBackgroundColor(ListBackgroundColor());
    return 0;
}
