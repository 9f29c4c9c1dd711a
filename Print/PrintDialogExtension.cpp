// The print panel's accessory slots.
#include "Print/PrintDialogExtension.h"

void RegisterThumbnailAccessoryView(NSView *view) { NSPrintPanel::setAccessoryPreview(view); }
void RegisterPanelAccessoryView(NSView *view) { NSPrintPanel::setAccessoryPane(view); }
void UnregisterThumbnailAccessoryView() { NSPrintPanel::setAccessoryPreview(nullptr); }
void UnregisterPanelAccessoryView() { NSPrintPanel::setAccessoryPane(nullptr); }
