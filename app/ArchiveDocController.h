// ArchiveDocController: the application's document controller. It runs the
// panels that pick or create a library, opens library documents for paths,
// mounts libraries as read-only documents whose albums join the album list
// (from the open panel, and from discs that announce themselves), and tells
// the album manager of each mount and eject. In this tool it never opens a
// library window: an untitled document is never made, so "New" opens
// nothing. ArchiveWinController is the library window's controller.
#pragma once

#include "DB/DBDocument.h"
#include "Upgrade/ArchiveDocument.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ArchiveModes.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSNotification.h"

#include <functional>
#include <vector>

inline constexpr NSStringConstant kCDInsertedNotification{"CDInsertedNotification"};
inline constexpr NSStringConstant kCDAboutToEjectNotification{"CDAboutToEjectNotification"};
inline constexpr NSStringConstant kCDEjectedNotification{"CDEjectedNotification"};
inline constexpr NSStringConstant kDBDocumentMounted{"DBDocumentMounted"};
inline constexpr NSStringConstant kDBDocumentEjected{"DBDocumentEjected"};

class ArchiveDocController : public NSObject, public NSOpenSavePanelDelegate {
    KR_DECLARE_CLASS(ArchiveDocController, NSObject)
public:
    static constexpr NSStringConstant kLibraryType{"Kestro Library"};

    // Observes the disc notifications; reads and uses up the request to
    // ignore a missing default library once ("IgnoreMissingOnce").
    ArchiveDocController();
    ~ArchiveDocController() override;

    // ---- Documents
    // Never makes one: answers nil.
    id openUntitledDocumentOfType(const Ref<NSString> &type, bool display);
    void newDocument(const id &sender);
    void openDocument(const id &sender);
    // The open library document when it has that root; otherwise it closes,
    // the path becomes the default library and a document opens on it.
    DBDocument *openDocumentWithContentsOfFile(const Ref<NSString> &path, bool display);
    void mountDocument(const id &sender);
    void mountDocumentAtPath(const Ref<NSString> &path);
    // The open library document (the application delegate's, in the full
    // program) and how a document is opened on the default library.
    DBDocument *archiveDocument() const { return mArchiveDocument.get(); }
    void setArchiveDocument(DBDocument *document) { mArchiveDocument = Ref<DBDocument>(document); }
    using DocumentOpener = std::function<Ref<DBDocument>(const Ref<NSString> &root)>;
    void setDocumentOpener(DocumentOpener opener) { mOpener = std::move(opener); }
    // What the program shows while a library loads (nil: nothing).
    Ref<NSString> loadingString() const { return mLoadingString; }

    // ---- Panels
    Ref<NSString> _doNewLibraryPanel();
    Ref<NSString> _doOpenLibraryPanel();
    // The open panel as _doOpenLibraryPanel runs it.
    Ref<NSOpenPanel> openLibraryPanel();
    // Only a file marking a library of the older generations (3, 2, 1).
    bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) override;

    // ---- Discs
    void _cdMounted(NSNotification *note);
    void _cdEjected(NSNotification *note);
    DBDocument *mountedDocumentForDisc(const Ref<NSString> &diskID) const;

    // ---- Errors and menus
    // A file that is not found (Cocoa code 260) is not shown and counts as handled.
    bool presentError(NSError *error);
    void _prepareForOpeningOfOpenRecentMenu(NSMenu *menu);
    bool validateMenuItem(NSMenuItem *item);

    bool attemptedOpenUntitledDoc() const { return mAttemptedOpenUntiledDoc; }
    bool ignoreMissingOnce() const { return _ignoreMissingOnce; }
    void setIgnoreMissingOnce(bool ignore) { _ignoreMissingOnce = ignore; }

private:
    bool documentIsBusy() const;
    void closeOpenDocumentUnlessAt(const Ref<NSString> &path);

    Ref<NSMutableDictionary> mDiskIDs = NSMutableDictionary::dictionary();
    Ref<NSMutableDictionary> mMountedDocuments = NSMutableDictionary::dictionary();
    bool mAttemptedOpenUntiledDoc = false;
    bool _ignoreMissingOnce = false;
    Ref<DBDocument> mArchiveDocument;
    DocumentOpener mOpener;
    Ref<NSString> mLoadingString;
    std::vector<id> mObservers;
};

class ArchiveDocument;

class ArchiveWinController : public NSWindowController {
    KR_DECLARE_CLASS(ArchiveWinController, NSWindowController)
public:
    ArchiveWinController() = default;
    // The controller of the layout "ArchiveDocument" with the document as
    // owner (the document keeps the controller).
    explicit ArchiveWinController(ArchiveDocument *owner) : mOwner(owner) {}
    // Builds the owner's window; the owner then loads its split positions.
    void loadWindow() override;
    // A rect of the inner size centred in the outer one (the outer origin is not added).
    static NSRect _centeredRect(NSRect inner, NSRect outer);
    // Centres the window on the first screen, shows it and brings it to the front.
    void showCenteredWindow(const id &sender);
    Ref<NSString> windowTitleForDocumentDisplayName(const Ref<NSString> &displayName);

private:
    ArchiveDocument *mOwner = nullptr;
};

// ---- The library window's program side

// The application's side: its library window controller is the front one;
// the window's close button asks the terminate queue.
class ProgramArchiveApplication : public ArchiveControllerApplication {
public:
    ArchiveControllerHost *archiveController() override;
    bool isQuitting() override;
    void libraryWindowWantsToClose() override;
};

// The library window's host of the program: the application delegate's
// launch state and the window's layout.
class ProgramArchiveWindowHost : public ArchiveDocumentWindowHost {
public:
    bool finishedLaunching() override;
    bool delayWindowVisibility() override;
    Ref<NSWindowController> makeWindowController(ArchiveDocument *document) override;
};

// The modes of the library window's main area the program makes: edit mode,
// the photo grid's display, events, people, print projects and the two
// import views; a shared library's album is chosen only when the sharing
// client agrees.
class ProgramArchiveModes : public ArchiveModes {
public:
    Ref<KRViewController> newModeController(ArchiveModeKind kind) override;
    bool shouldSelectAlbum(Album *album) override;
};
