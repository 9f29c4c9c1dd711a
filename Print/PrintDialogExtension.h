// The program's own views inside the print panel: a pane (for photo
// printing, the format and paper pop-ups with the format's settings) and a
// preview (the shadowed sample). Registering fills the panel's slot,
// replacing an earlier view; nil gives an empty pane of size 0 x 0.
// Unregistering empties it. A pane that adopts KRPrintSessionObserver is
// told the panel's session when the panel opens and at each printer change;
// the pane keeps the size it had when first shown; Tab walks it by the
// panel's key loop.
#pragma once

#include "platform/AppKit/NSPrintPanel.h"
#include "platform/AppKit/NSView.h"

void RegisterThumbnailAccessoryView(NSView *view);
void RegisterPanelAccessoryView(NSView *view);
void UnregisterThumbnailAccessoryView();
void UnregisterPanelAccessoryView();
