// Drawing helpers of the classic drawing code on the kit: the current port,
// local to global rectangles, the depth range of the screens under a port's
// rectangle, the highlight of a rectangle, the port's drawing state and the
// list definition that draws list-box rows with a kit text cell.
#pragma once

#include "support/CarbonHelpers.h"
#include "support/UnicodeText.h"

#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSFont.h"

#include <vector>

class NSGraphicsContext;
class NSWindow;

// A drawing port: the graphics context drawn into (its user space is the
// port's local coordinates) and, for a window's port, the window, whose
// content's top left corner is the local origin.
struct DrawingPort {
    NSGraphicsContext *context = nullptr;
    NSWindow *window = nullptr;  // none: an offscreen port
};

// The current graphics context, as an offscreen port.
DrawingPort GetCurrentPort();
DrawingPort GetWindowPort(NSWindow *window);

// Global coordinates have their origin at the main screen's top left corner,
// y down. An offscreen port's local coordinates are its global ones.
void LocalToGlobalRect(const DrawingPort &port, Rect *rect);

// An offscreen port: 8 and 8 (it has no screen). A window's port: the smallest
// and largest depth of the screens its rectangle meets in global
// coordinates; 1 and 1 when it meets none.
void GetPortDepthRange(const DrawingPort &port, const Rect *rect, int16_t *outMinimum, int16_t *outMaximum);

// A saved clip of the current graphics context: the rectangle its clip
// covered (the classic drawing code clips to rectangles).
struct ClipRegion {
    double x, y, width, height;
};
// Saves the current clip into a new region, then makes the rectangle the
// clip (in place of the old one); the region is handed out, or freed when
// outSavedClip is null. Nothing happens without a current context.
void ClipToRect(ClipRegion **outSavedClip, const Rect *rect);
// Puts the saved clip back and frees the region.
void RestoreClip(ClipRegion *savedClip);

// Inverts the rectangle's pixels in the current graphics context, and
// nothing else; the context's state is kept. (The kit has no separate
// highlight colour mode: both forms invert.)
void HighlightRect(const Rect *rect, bool useHighlightColor);

// ---- Drawing state of the current port
struct RGBColor {
    uint16_t red, green, blue;
};
// The current port's foreground colour: what fills and strokes of the
// current graphics context paint with once set here; black until then.
void RGBForeColor(const RGBColor *color);
void GetForeColor(RGBColor *outColor);

struct DrawingState {
    RGBColor foreColor{0, 0, 0};
    uint8_t foreColorSaved = 0;
    uint8_t active = 0;
    void *themeState = nullptr;  // the kit keeps no theme drawing state: always none
};
// Records the current port's foreground colour and marks the record active.
void SaveDrawingState(DrawingState *state);
// Foreground black.
void NormalizeDrawingState();
// An active record puts its colour back; with dispose it becomes inactive.
void RestoreDrawingState(DrawingState *state, bool dispose);

// ---- List cells
// One row of a list box: its text, a spare word, whether it is enabled and
// the active state it was last drawn with.
struct ListCellRow {
    HFSUniStr255 text;
    uint32_t spare;
    uint8_t enabled;
    uint8_t lastActive;
    uint8_t padding[2];
};
static_assert(sizeof(ListCellRow) == 520);

struct ListBox;
// What the list definition keeps for a list: the kit text cell that draws
// the rows, a spare word, the rows (filled by the list's owner) and the list.
struct ListCellRecord {
    Ref<NSTextFieldCell> textCell;
    uint32_t spare = 0;
    std::vector<ListCellRow> *rows = nullptr;
    ListBox *list = nullptr;
};

// A list box as the list definition sees it.
struct ListBox {
    bool active = true;
    Ref<NSFont> font;                    // none: the system font
    ListCellRecord *refCon = nullptr;    // the definition's record, from message 0 to 3
};

struct ListCell {
    int16_t h, v;  // column, row
};

enum : int16_t {
    kListInitMessage = 0,
    kListDrawMessage = 1,
    kListHighlightMessage = 2,
    kListCloseMessage = 3,
    kListEraseMessage = 101,
    kListEraseSelectedMessage = 102,
};
// The list definition procedure: message 0 makes the record and its text
// cell (the list's font, tail truncation); 1 and 2 draw the row of the cell
// into cellRect of the current graphics context (erased with the list
// background, inverted when selected, then the row's text left aligned and
// centred top to bottom, dimmed unless the list is active and the row
// enabled); 3 frees the rows, the cell and the record; 101 and 102 erase the
// rectangle. Other messages, rows outside the list and missing arguments are
// ignored.
void ListCellDefinition(int16_t message, bool selected, const Rect *cellRect, ListCell cell, int16_t dataOffset,
                        int16_t dataLength, ListBox *list);
// The text cell's colour procedure: message 23 (set up the background) gives
// it the list-view background; others are ignored. Answers 0.
enum : int16_t { kControlMsgSetUpBackground = 23 };
int32_t ListCellColorProc(NSTextFieldCell *control, int16_t message, int16_t depth, bool isColorPort);
