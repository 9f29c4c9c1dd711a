// What edit mode asks of the library window beyond what every main-area
// controller may (ArchiveControllerHost). The window's controller implements
// it next to that interface; a window without it leaves these undone.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

class KRViewController;
class NSView;

class EditArchiveHost {
public:
    virtual ~EditArchiveHost() = default;
    // The window's edit mode controller (made on first use; nil without one).
    virtual KRViewController *editController() { return nullptr; }
    // Leave edit mode: the window decides what it shows next.
    virtual void showPhotos(const id &sender) = 0;
    // The buttons at the ends of the size slider (nil while absent).
    virtual NSView *minThumbSizeButton() { return nullptr; }
    virtual NSView *maxThumbSizeButton() { return nullptr; }
    // Where a badge of the size goes beside the size slider, in the window's
    // content view; (0, 0) when there is no room.
    virtual NSPoint locationForBadgeWithSize(NSSize size, NSSize padding) { return NSPoint{0, 0}; }
    virtual void showInspector(const id &sender) {}
    // The trash commands on the window's selection (the photo edit mode shows).
    virtual void moveToTrash(const id &sender) {}
    virtual void trashAction(const id &sender) {}
    virtual void toggleShowHiddenPhotos(const id &sender) {}
    // Edit mode has left full screen (the photos are back in the window).
    virtual void exitingFullScreen() {}
};
