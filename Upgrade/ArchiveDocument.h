// ArchiveDocument: the application's library document. The upgrade driver
// uses it without a window: initializeForUpgradeFromPath() reads and
// converts the old library through DBDocument, then saves everything at
// once. It also knows the default library location ("RootDirectory7") and
// the list of recent libraries, and fits a library window to the screen.
#pragma once

#include "DB/DBDocument.h"
#include "Import/ICController.h"
#include "Archive/window/ArchiveController.h"
#include "ui/controls/ProgressController.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"

#include <memory>
#include <vector>

class ArchiveDocument;
class KRPhotoInfo;

// The copies of photos for one e-mail message: temporary files converted to
// a format and size, made by the program. Nothing is sent from here.
class MailPhotoCopier {
public:
    virtual ~MailPhotoCopier() = default;
    // size: the longest side in pixels, 0 for full size.
    virtual void addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t format, int32_t size) = 0;
    // Makes the copies under a progress display in the window; false when
    // cancelled or when nothing could be copied.
    virtual bool preparePhotosForEmailWithProgressTitle(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS) = 0;
    virtual int32_t nbValidPhotos() const = 0;
    virtual Ref<NSString> pathForIndex(int32_t index) const = 0;
};

// What the e-mail path asks of the program: the photos selected in the
// library window, the full-size images of photos of a shared library, and a
// new copier for the photos of a message.
class ArchiveDocumentMailHost {
public:
    virtual ~ArchiveDocumentMailHost() = default;
    virtual std::vector<KRPhotoInfo *> selectedPhotos(ArchiveDocument *document) = 0;
    virtual void assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &photos) = 0;
    virtual std::unique_ptr<MailPhotoCopier> newCopier() = 0;
};
void ArchiveDocumentSetMailHost(ArchiveDocumentMailHost *host);
ArchiveDocumentMailHost *ArchiveDocumentInstalledMailHost();

// What the library window asks of the program: whether the application has
// finished launching, whether the window waits for the activation to show,
// and the window's layout "ArchiveDocument" built with the document as owner
// (the window controller, whose window loads on first use and then hands
// the document its main controller and wakes it).
class ArchiveDocumentWindowHost {
public:
    virtual ~ArchiveDocumentWindowHost() = default;
    virtual bool finishedLaunching() = 0;
    virtual bool delayWindowVisibility() = 0;
    virtual Ref<NSWindowController> makeWindowController(ArchiveDocument *document) = 0;
};
void ArchiveDocumentSetWindowHost(ArchiveDocumentWindowHost *host);
ArchiveDocumentWindowHost *ArchiveDocumentInstalledWindowHost();

class ArchiveDocument : public DBDocument {
    KR_DECLARE_CLASS(ArchiveDocument, DBDocument)
public:
    ArchiveDocument() = default;
    ~ArchiveDocument() override;

    // Answers whether the library was read (and, for an old one, converted
    // and committed).
    bool initializeForUpgradeFromPath(const Ref<NSString> &root);
    // A nil root ends the program after the missing-library alert; an
    // ejected disc is checked for the library's root (_verifyRoot).
    bool setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums);
    // The missing-library alert and the quit when the root has gone (once per document).
    void _verifyRoot(NSNotification *notification);
    Ref<NSString> displayName() const;
    Ref<NSString> fileName() const { return nullptr; }
    // Where a copy of the library goes (modal save panel); nil when cancelled.
    Ref<NSString> _doCopyLibraryPanel();
    // "Save To" waits while the library is busy; page layout while a sheet
    // is up or the window is full screen; other items keep their state.
    bool validateMenuItem(NSMenuItem *item) const;
    // The print info becomes the application's shared one.
    void setPrintInfo(NSPrintInfo *printInfo);
    // The page setup sheet over the shared print info, on the window.
    void ourRunPageLayout(const id &sender);
    void _pageLayoutDidEnd(NSPageLayout *, NSInteger, void *) {}
    void close() override;
    bool isApplicationLibraryDocument() const override { return true; }

    static Ref<NSString> defaultRootPath();
    static void setDefaultRootPath(const Ref<NSString> &path);
    void addRootToHistory(const Ref<NSString> &root);
    // The store's start; once the application has finished launching, the
    // background tasks start too.
    void start();
    // The shared task runner gets this document and starts its tasks.
    void startThreadManager();
    // The document's picture devices: their controller, its device list
    // given the temporary store, then the check for devices present now
    // (asked by the task runner's start-up task).
    void startDeviceManagers();
    ICController *deviceController() const { return mICController.get(); }

    // ---- The library window (the normal opening path)
    void makeWindowControllers();
    NSWindowController *windowController() const { return mWindowController.get(); }
    ArchiveController *controller() const { return mController.get(); }
    void setController(ArchiveController *controller) { mController = Ref<ArchiveController>(controller); }
    NSWindow *window() const;
    // Once, after the layout is built: the frame, the window's looks, and
    // the opening of the library when the application has launched.
    void awakeFromNib();
    void windowControllerDidLoadNib(NSWindowController *controller);
    void showWindows();
    // Opens the default library in the window and shows its launch album.
    void initialize();
    void selectArchiveAlbum();
    void startLoadingProgress();
    void endLoadingProgress();
    ProgressController *loadingProgress() const { return mProgress.get(); }
    NSDate *startTime() const { return mStartTime.get(); }
    void addToCloseQueue(const id &target, SEL selector);
    void removeFromCloseQueue(const id &target);
    void removeFromCloseQueue(const id &target, SEL selector);

    // The content size a window of contentSize gets on a screen whose
    // visible size is screenSize; *changed is false when it stays.
    static NSSize fittedContentSize(NSSize contentSize, NSSize screenSize, bool *changed);
    // Fits the window to the main screen (with the resolution warning on a
    // screen below 800 by 600).
    static void fitWindowToScreen(NSWindow *window);

    // ---- E-mail: the options panel, then copies of the selected photos.
    // Size choices by pop-up tag: 1 320 pixels, 2 640, 3 1280, others full size.
    static int32_t mailPhotoSize(NSInteger tag);
    // What a photo of fileSize bytes is estimated to weigh at that choice.
    static uint64_t mailSizeEstimate(NSInteger tag, uint64_t fileSize);
    bool dialogForEmail();
    void mailPopupChange(const id &sender);
    void mailOK(const id &sender);
    void mailCancel(const id &sender);
    bool prepareImagesForEmail();
    int32_t numValidMailFiles() const;
    Ref<NSString> pathForEmail(int32_t index) const;
    Ref<NSString> captionForEmail(KRPhotoInfo *photo) const;
    Ref<NSString> commentsForEmail(KRPhotoInfo *photo) const;
    Ref<NSString> recipientForEmail() const;
    Ref<NSString> addressForEmail() const;
    // The e-mail options panel of the document's layout, built once.
    NSPanel *mailPanel();

    // Outlets of the e-mail panel.
    Ref<NSPanel> mMailPanel;
    Ref<NSPopUpButton> mMailPopup;
    Ref<NSTextField> mMailSizeAndCount;
    Ref<NSButton> mMailIncludeTitles, mMailIncludeComments;
    Ref<NSButtonCell> mMailLocationPreference;
    NSButton *mMailLocationButton = nullptr;

private:
    void showMissingLibraryAlert();
    NSInteger chosenMailTag() const;
    void buildMailPanel();

    void showWindowObscuredWhenDelayed();
    void closeWindow();
    void saveWindowFrame();
    void showLaunchAlbum();
    void showRecoveredPhotosAlert(const Ref<NSString> &message);

    std::unique_ptr<MailPhotoCopier> mMailFileManager;
    Ref<ICController> mICController;  // the camera and device controller, from startDeviceManagers
    Ref<ArchiveController> mController;
    Ref<NSWindowController> mWindowController;
    Ref<ProgressController> mProgress;
    Ref<NSDate> mStartTime;
    bool mInitialized = false;
    bool mNotifiedWillTerminate = false;
    id mEjectObserver;
};
