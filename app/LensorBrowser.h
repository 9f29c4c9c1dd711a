// LensorBrowser: the small floating window that shows the library of the
// professional photo application through the media browser framework, so
// that the user can look at its pictures and drag them out. One browser is
// made on first show and kept; its media browser view is made once and kept
// for the life of the program.
#pragma once

#include "platform/AppKit/NSWindowController.h"
#include "platform/TambaMediaBrowser/TBMediaBrowser.h"

class LensorBrowser : public NSWindowController, public TBMediaBrowserDelegate {
    KR_DECLARE_CLASS(LensorBrowser, NSWindowController)
public:
    LensorBrowser() = default;
    ~LensorBrowser() override;
    // The shared browser, made on first use, its window brought to front as
    // key window.
    static LensorBrowser *showLensorBrowser();
    // Hides the shared browser's window when there is one.
    static void hideLensorBrowser();
    // NO without a browser, else whether its window is visible.
    static bool isLensorBrowserVisible();
    // The shared media browser view, made on first use; see the .cpp for
    // how long a later use waits for its pictures.
    static TBMediaBrowserView *sharedMediaBrowserView();
    // Tests: forgets the shared browser (its window closed) and view.
    static void resetShared();

    Ref<NSString> windowNibName() const { return "LensorBrowser"_ns; }
    void loadWindow() override;
    // Puts the shared media browser view where the placeholder is.
    void windowDidLoad() override;
    // Only the professional application's groups (types 500 to 599).
    bool mediaBrowserViewShouldDisplayMediaGroup(TBMediaBrowserView *view, TBMediaGroup *group) override;

    // The layout's placeholder of the media browser view, and that view.
    NSView *view = nullptr;
    TBMediaBrowserView *mMediaBrowser = nullptr;
};

// The window layout "LensorBrowser": a floating utility panel whose content
// is the placeholder view (owner's `view`), sized with the panel.
Ref<NSWindow> LensorBrowserBuildWindow(LensorBrowser *owner);
