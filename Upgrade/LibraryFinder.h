// LibraryFinder: which generation of library a folder holds, and whether it
// holds a library of this application at all; and the window that lists the
// libraries it can find (recent libraries and a desktop search), opens one,
// chooses another through an open panel or creates a new one.
//
// Generations, each recognised by one marker file tested in this order (the
// first match wins): 5 a library of the professional photo application
// ("Database/Library.lndb"), 4 the current generation, 3, 2 and 1 the older
// archive generations (file names from the "ImageDB" string table); 0 none.
// A marker counts only when it exists and is not a folder.
#pragma once

#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Foundation/NSMetadataQuery.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <functional>

class NSButton;
class NSNotification;
class NSProgressIndicator;
class NSScrollView;
class NSWindow;

// What the finder asks of the program: the window its open panel runs on
// (the application delegate's), where a library picked there goes, the
// relaunch on another library, and the opening of the library document.
class LibraryFinderHost {
public:
    virtual ~LibraryFinderHost() = default;
    virtual NSWindow *applicationWindow() = 0;
    virtual void newLibraryChosen(const Ref<NSString> &path) = 0;
    virtual void relaunch(const Ref<NSString> &root) = 0;
    // Clears the delegate's delay-window-visibility flag.
    virtual void clearDelayWindowVisibility() = 0;
    // The document controller ignores a missing library once and opens an
    // untitled "Kestro Library" document, shown.
    virtual void openLibraryDocumentIgnoringMissingOnce() = 0;
};
void LibraryFinderSetHost(LibraryFinderHost *host);
LibraryFinderHost *LibraryFinderInstalledHost();

// The row text of the list: the library's name, and the current library's
// marker drawn in a colour of its own.
class LibraryFinderNameCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(LibraryFinderNameCell, NSTextFieldCell)
public:
    LibraryFinderNameCell() = default;
    void setMarker(const Ref<NSString> &marker, const Ref<NSColor> &color);
    Ref<NSString> marker() const { return mMarker; }
    Ref<NSColor> markerColor() const { return mMarkerColor; }
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    Ref<NSString> mMarker;
    Ref<NSColor> mMarkerColor;
};

class LibraryFinder : public NSWindowController,
                      public NSOpenSavePanelDelegate,
                      public NSTableViewDataSource,
                      public NSTableViewDelegate,
                      public NSWindowDelegate {
    KR_DECLARE_CLASS(LibraryFinder, NSWindowController)
public:
    LibraryFinder();  // init: the query, observed; an empty list
    ~LibraryFinder() override;

    // With requirePathIsRoot NO a path that is a marker file itself also
    // gives its generation.
    static int libraryVersionAtRoot(const Ref<NSString> &path, bool requirePathIsRoot);
    // Generations 4 to 1 only: a library of the professional application
    // does not count.
    static bool looksLikeLibraryRoot(const Ref<NSString> &path, bool requirePathIsRoot);
    // The desktop search's kind of a library folder ("Kestro Library").
    static void registerLibraryKind();
    // Makes a finder in those modes and shows its window; the finder lets
    // itself go when it closes.
    static void libraryFinderForMissingLibrary(bool forMissingLibrary, bool switchMode);

    // -- Window
    Ref<NSString> windowNibName() const { return "LibraryFinder"_ns; }
    void loadWindow() override;
    void windowDidLoad() override;

    // -- The list
    void startSeekara();
    void queryNote(NSNotification *notification);
    void _processSeekaraResults(const Ref<NSArray> &results);
    void _loadRecentLibraries();
    Ref<NSArray> libraries() const { return _libraries; }
    void setLibraries(const Ref<NSArray> &libraries);
    Ref<NSArray> _cacheTableSelection() { return NSArray::array(); }
    void _refreshTable(const id &sender);
    NSInteger currentLibraryIndex() const { return _currentLibraryIndex; }

    // -- Actions
    void createNewLibrary(const id &sender);
    void openSelectedLibrary(const id &sender);
    void chooseOtherLibrary(const id &sender);
    void chooseUsualLibrary(const id &sender);
    void cancel(const id &sender);

    // -- Panels
    void _doNewLibraryPanel();
    void newLibraryPanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *contextInfo);
    Ref<NSString> panelUserEnteredFilename(NSSavePanel *sender, NSString *filename, bool confirmed) override;
    void _doOpenLibraryPanel();
    // The open panel as a sheet on a window; a library picked there goes to
    // chosen (the upgrade window's finder).
    void chooseOtherLibrary(NSWindow *window, std::function<void(const Ref<NSString> &)> chosen);
    void openLibraryPanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *contextInfo);
    bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) override;
    // The open panel for a library: titled, one file or folder, packages not
    // browsed, the delegate filtering.
    static Ref<NSOpenPanel> libraryOpenPanel(NSObject *delegate);
    // The folder libraries are kept in by default (home + "IDBRootDirectory",
    // standardised, aliases resolved): where the open panel starts without a
    // default library.
    static Ref<NSString> usualLibraryFolder();

    // -- Table data source and delegate
    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    bool tableViewShouldSelectRow(NSTableView *, NSInteger) override { return true; }
    Ref<NSString> tableViewToolTipForRow(NSTableView *tableView, NSInteger row);
    void tableViewWillDisplayCell(NSTableView *tableView, NSCell *cell, NSTableColumn *column, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;
    void windowWillClose(NSNotification *notification) override;

    void _continueUsingNewLibraryRoot(const Ref<NSString> &path);

    bool forMissingLibrary() const { return _forMissingLibrary; }
    void setForMissingLibrary(bool flag) { _forMissingLibrary = flag; }
    bool forSwitchMode() const { return _forSwitchMode; }
    void setForSwitchMode(bool flag) { _forSwitchMode = flag; }
    NSMetadataQuery *query() const { return _query.get(); }

    // Outlets (set by the window's builder).
    NSTableView *libraryTable = nullptr;
    NSScrollView *scrollView = nullptr;
    NSTextField *noticeField = nullptr;
    NSTextField *fullPathField = nullptr;
    NSProgressIndicator *seekaraProgress = nullptr;
    NSButton *createNewLibraryButton = nullptr;
    NSButton *openSelectedLibraryButton = nullptr;
    NSButton *chooseOtherLibraryButton = nullptr;

private:
    void closeAndRelease();
    Ref<NSString> libraryAtRow(NSInteger row) const;

    Ref<NSMetadataQuery> _query;
    NSInteger _currentLibraryIndex = -1;
    bool _ignoreWindowWillClose = false;
    bool _forMissingLibrary = false;
    bool _forSwitchMode = false;
    Ref<NSArray> _libraries = NSArray::array();
    Ref<NSString> _defaultMarker;
    std::function<void(const Ref<NSString> &)> mChosen;  // the upgrade window's open panel
};

// The layout "LibraryFinder": the window with the list, the notice and path
// fields, the search's spinner and the buttons, connected to the finder.
Ref<NSWindow> LibraryFinderBuildWindow(LibraryFinder *owner);
