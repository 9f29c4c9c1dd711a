// The library window's photo browser of the device import view: the current
// album's visible photos as a table of titles in a scroll view, without the
// photos the library already holds while those are hidden. It keeps the
// selection, tells the window when it changes ("ACCurrentImageChangedNotification"),
// shows the album's loading text over the table, copies the chosen photos'
// files, puts them on the shelf or takes them off it, makes the first one
// its event's key photo, and goes back to the events.
#pragma once

#include "Import/Views/ImportPhotoViewer.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"

#include <functional>
#include <vector>

class AlbumMgr;
class KRLibraryStore;

// The photos of a table's chosen rows among its first `rows`, in row order;
// a row without a photo is passed over.
std::vector<KRPhotoInfo *> KRPhotosOfSelectedRows(NSTableView *table, size_t rows,
                                                  const std::function<KRPhotoInfo *(NSInteger)> &photoAtRow);
// A hidden label at the foot of a photo table as wide as the table, for its loading text.
Ref<NSTextField> KRAddLoadingLabel(NSTableView *table);
// The label shows the text; nil hides it.
void KRShowLoadingText(NSTextField *label, const Ref<NSString> &text);

class ProgramPhotoBrowser final : public NSObject, public ImportPhotoViewer, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(ProgramPhotoBrowser, NSObject)
public:
    ProgramPhotoBrowser();

    NSTableView *table() const { return mTable.get(); }
    NSTextField *loadingLabel() const { return mLoading.get(); }
    // The photo of a row; null once it has left its library.
    KRPhotoInfo *photoAtRow(NSInteger row) const;

    // -- ImportPhotoViewer
    void setArchiveController(ImportArchiveController *controller) override { mArchiveController = controller; }
    void setup() override;
    void viewWasInstalled() override { rebuildView(true); }
    void viewWasRemoved() override {}
    void setLoadingString(const Ref<NSString> &text) override;
    void setHideImportPhotos(bool hide, bool rebuild) override;
    void rebuildView(bool flag) override;
    void clearSelection() override;
    bool hasSelection() override;
    KRSelectionList *retrieveSelection() override;
    void installSelection(KRSelectionList *selection) override;
    void currentAlbumWillSwitch(Album *) override { clearSelection(); }
    // Copy while photos are chosen; a device's photos are never cut or pasted.
    bool validateMenuItem(NSMenuItem *item) override;
    void cut(const id &) override {}
    // The chosen photos' files on the general pasteboard.
    void copy(const id &sender) override;
    void paste(const id &) override {}
    double sizeCutover() override { return -1.0; }
    double sizeIncrement() override { return mSizeIncrement; }
    void setSizeIncrement(double increment) override { mSizeIncrement = increment; }
    NSRect rectForPhotoInfo(KRPhotoInfo *photo) override;
    NSRect globalRectForSelectedPhoto() override;
    NSScrollView *enclosingScrollView() override { return mScroll.get(); }
    void _showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    void addSelectedPhotosToShelf(const id &) override { changeShelf(true); }
    void removeSelectedPhotosFromShelf(const id &) override { changeShelf(false); }
    void makePhotoEventKey(const id &sender) override;
    void _backToEventView() override;
    // A table of titles has no headers.
    NSView *detailHeaderView() override { return nullptr; }
    NSView *nimboHeaderView() override { return nullptr; }
    NSView *peopleDetailHeaderView() override { return nullptr; }
    void updateFixedHeaderView() override {}

    // -- The table
    NSInteger numberOfRowsInTableView(NSTableView *view) override;
    id tableViewObjectValueForTableColumn(NSTableView *view, NSTableColumn *column, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;

private:
    Album *shownAlbum() const;
    AlbumMgr *albumManager() const;
    std::vector<KRPhotoInfo *> selectedPhotos() const;
    NSInteger rowOf(KRPhotoInfo *photo) const;
    void changeShelf(bool add);

    ImportArchiveController *mArchiveController = nullptr;  // not retained
    Ref<NSTableView> mTable;
    Ref<NSScrollView> mScroll;
    Ref<NSTextField> mLoading;
    KRLibraryStore *mStore = nullptr;  // the shown album's library
    std::vector<uint32_t> mKeys;       // its photos, looked up when asked
    bool mHideImported = false;
    double mSizeIncrement = 1.0;
};
