// The shared magnifier (one photo enlarged over a mode's browser) as the
// mode controllers use it. It lives in a layer of its own; the program
// installs it, and while none is installed no mode shows one.
#pragma once

#include "platform/Foundation/NSGeometry.h"

class KRPhotoInfo;
class KRPhotoList;
class KRToolbarView;
class KRViewController;
class NSView;
class NSWindow;

class KRMagnifierController {
public:
    virtual ~KRMagnifierController() = default;
    // The installed magnifier; null while there is none.
    static KRMagnifierController *magnifier();
    static void setShared(KRMagnifierController *magnifier);

    virtual bool isActive() = 0;
    virtual KRPhotoInfo *currentPhoto() = 0;
    // The mode whose photos it shows; it tells the mode when it closes.
    virtual void setDelegate(KRViewController *delegate) = 0;
    virtual void showPhotoAtIndex(long index, KRPhotoList *list, NSRect frame, NSWindow *parentWindow, NSRect startFrame,
                                  KRToolbarView *toolbarView, NSView *sourceView) = 0;
    virtual void setShowsDetails(bool flag) = 0;
    virtual void setExceptionList(KRPhotoList *list) = 0;
    virtual void animateOn() = 0;
    virtual void animateToEdit() = 0;
    virtual void dismiss() = 0;
    virtual void redraw() = 0;
    // The people view of the photo shown.
    virtual void startPeopleMode() = 0;
};
