// LensorBrowser: the small floating window that would show the library of
// the professional photo application through the media-browser framework.
// Neither that framework nor that application exists on this system, so the
// browser is never made: showing it shows nothing, and it is never visible.
#pragma once

#include "platform/AppKit/NSWindowController.h"

class LensorBrowser : public NSWindowController {
    KR_DECLARE_CLASS(LensorBrowser, NSWindowController)
public:
    LensorBrowser() = default;
    // The shared browser brought to front; nil here (no media browser).
    static LensorBrowser *showLensorBrowser();
    static void hideLensorBrowser();
    static bool isLensorBrowserVisible();
};
