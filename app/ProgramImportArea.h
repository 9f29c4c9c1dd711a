// The library window's main area while an import album is current: the
// import progress display, or the device import view over its own photo
// grid for an album in advanced import mode (every camera's). Each
// is made on first need, with the window as its owner; the one shown stands
// in the window's split view in place of the photo table and gives the place
// back when an album of another kind is chosen.
#pragma once

#include "Browser/grid/PhotoViewer.h"
#include "Import/Views/ImportDisplay.h"
#include "Import/Views/KRSelectiveImportController.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"

#include <functional>
#include <vector>

class KRPhotoInfo;

// ---- The window's photo table
// The photos of a table's chosen rows among its first `rows`, in row order;
// a row without a photo is passed over.
std::vector<KRPhotoInfo *> KRPhotosOfSelectedRows(NSTableView *table, size_t rows,
                                                  const std::function<KRPhotoInfo *(NSInteger)> &photoAtRow);
// A hidden label at the foot of a photo table as wide as the table, for its loading text.
Ref<NSTextField> KRAddLoadingLabel(NSTableView *table);
// The label shows the text; nil hides it.
void KRShowLoadingText(NSTextField *label, const Ref<NSString> &text);

class ProgramImportArea {
public:
    // `split` holds the window's photo table as its last pane.
    ProgramImportArea(ImportArchiveController *owner, NSSplitView *split);
    ~ProgramImportArea();

    // Shows what the album needs: the import view of an import album, the
    // browsing display for any other (the photo table while there is none).
    void show(Album *album);
    // The controller shown for albums that do not import (null: the photo
    // table); it takes the place at the next show.
    void setBrowsingDisplay(KRViewController *display) { mBrowsing = display; }
    KRViewController *browsingDisplay() const { return mBrowsing; }
    // The controller installed now; null while the photo table is shown.
    KRViewController *current() const { return mCurrent; }
    ImportDisplay *importDisplay() const { return mImportDisplay.get(); }
    KRSelectiveImportController *selectiveImport() const { return mSelectiveImport.get(); }
    // The people mode, shown for the library's people album (made once).
    KRViewController *peopleMode();
    // The device import view's photo grid, in its scroll view.
    PhotoViewer *browser() const { return mBrowser.get(); }
    // The window closes: the photo table comes back, and the views let go
    // of the window and of their albums.
    void close();

private:
    KRViewController *controllerFor(ImportAlbum *album);
    void install(KRViewController *next);

    ImportArchiveController *mOwner;  // the window, which keeps the area
    Ref<NSSplitView> mSplit;
    Ref<NSView> mPhotos;  // the photo table's pane
    Ref<NSScrollView> mBrowserScroll;
    Ref<PhotoViewer> mBrowser;
    Ref<ImportDisplay> mImportDisplay;
    Ref<KRSelectiveImportController> mSelectiveImport;
    Ref<KRViewController> mPeople;
    KRViewController *mCurrent = nullptr;
    KRViewController *mBrowsing = nullptr;  // kept by the window
};
