// LibraryFinder: which generation of library a folder holds, and whether it
// holds a library of this application at all.
//
// Generations, each recognised by one marker file tested in this order (the
// first match wins): 5 a library of the professional photo application
// ("Database/Library.lndb"), 4 the current generation, 3, 2 and 1 the older
// archive generations (file names from the "ImageDB" string table); 0 none.
// A marker counts only when it exists and is not a folder.
#pragma once

#include "platform/AppKit/NSSavePanel.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>

class NSWindow;

// The finder owned by the upgrade window uses only its open panel, run as a
// sheet on that window; it accepts a library folder or its marker file.
class LibraryFinder : public NSObject, public NSOpenSavePanelDelegate {
    KR_DECLARE_CLASS(LibraryFinder, NSObject)
public:
    LibraryFinder() = default;

    // With requirePathIsRoot NO a path that is a marker file itself also
    // gives its generation.
    static int libraryVersionAtRoot(const Ref<NSString> &path, bool requirePathIsRoot);
    // Generations 4 to 1 only: a library of the professional application
    // does not count.
    static bool looksLikeLibraryRoot(const Ref<NSString> &path, bool requirePathIsRoot);

    // The open panel as a sheet on the window; a library picked there goes
    // to chosen.
    void chooseOtherLibrary(NSWindow *window, std::function<void(const Ref<NSString> &)> chosen);
    bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) override;
    // The open panel for a library: titled, one file or folder, packages not
    // browsed, the delegate filtering.
    static Ref<NSOpenPanel> libraryOpenPanel(NSObject *delegate);
};
