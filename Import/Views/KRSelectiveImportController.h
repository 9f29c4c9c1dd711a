// The device import view: the main-area controller shown while an import
// album in advanced import mode (every camera album) is current. It marks
// the photos the library already holds, shows the device's date range and
// the fields of the event to be made, and imports the chosen photos or all
// of them, with the options to delete the originals and split the event.
// It follows the import session it started through its notices.
#pragma once

#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "support/MessageChannel.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRViewController.h"
#include "ui/controls/SmallViews.h"

class NSNotification;

// Import states kept in mRemainingCount (a count above 0 is the number of
// photos still to come).
enum : int32_t {
    kSelectiveIdle = 0,
    kSelectiveStarted = -1,
    kSelectivePaused = -2,
    kSelectiveCounting = -3,
    kSelectiveFinishing = -4,
    kSelectiveClear = -5,  // clears the display, never stored
};

class KRSelectiveImportController;
// The import album's messages, on the thread that sends them.
void SelectiveImportHandleDBMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                    void *controller);
void KRBuildSelectiveImportLayout(KRSelectiveImportController *owner);

class KRSelectiveImportController final : public KRViewController {
    KR_DECLARE_CLASS(KRSelectiveImportController, KRViewController)
    friend void KRBuildSelectiveImportLayout(KRSelectiveImportController *owner);

public:
    KRSelectiveImportController();
    ~KRSelectiveImportController() override;

    // Builds the layout "SelectiveImport" with the controller as its owner.
    void _loadNib() override;
    // Sets the browser up.
    void _setup() override;
    void awakeFromNib() override;
    void setBrowser(ImportPhotoViewer *browser) { mBrowser = browser; }

    // -- The main window's hooks
    void viewWasInstalled() override;
    void viewWasRemoved() override;
    void albumDidSwitch();
    bool supportsResizeSlider() override { return true; }
    // Only while no device is shown.
    bool supportsFindCommand() override { return !mCamera; }
    void setCurrentPhoto(KRPhotoInfo *, Album *) override {}
    Ref<NSString> updateStatus() override;
    // The standard item slots of the library's photo view; this toolbar
    // fills none of them.
    KRToolbarItem *searchItem() const { return nullptr; }

    // -- Forwarded to the browser
    bool validateMenuItem(NSMenuItem *item) override;
    void cut(const id &sender) override;
    void copy(const id &sender) override;
    void paste(const id &sender) override;
    bool hasSelection() override;
    KRSelectionList *retrieveSelection() override;
    void installSelection(KRSelectionList *selection) override;
    void currentAlbumWillSwitch(Album *album) override;
    double sizeCutover() override;
    double sizeIncrement() override;
    void setSizeIncrement(double increment) override;
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    // The browser's scroll view on the screen while the magnifier is up,
    // else the selected photo's frame there.
    NSRect keywordActionIndicatorLocation() override;
    // The browser back at the events.
    void doBackButton();
    // -- Forwarded to the main window's browser
    void addToShelf(KRPhotoInfo *photo) override;
    void removeFromShelf(KRPhotoInfo *photo) override;
    void makePhotoEventKeyPhoto(const id &sender) override;
    // Selects the one photo here; its frame in the main window's browser.
    NSRect selectPhoto(KRPhotoInfo *photo) override;
    void initToolbar() override;
    void freeToolbar() override;

    // -- Actions
    void import(const id &sender);
    void stopImport(const id &sender);
    void importAll(const id &sender);
    void beginImportToAlbum(DBAlbum *album, bool deleteAlbumOnCancel);
    void toggleSplitCheckbox(const id &sender);
    void toggleEraseCheckbox(const id &sender);
    void toggleHideImportedCheckbox(const id &sender);
    void toggleAdvancedImport(const id &sender);
    void updateHideImported();

    // -- The session's notices
    void _beginImport(NSNotification *notification);
    void _startImport(ImportSession2 *session);
    void _importProgress(NSNotification *notification);
    void _finishingImport(NSNotification *notification);
    void _deletingSourceImages(NSNotification *notification);
    void _pauseImport(NSNotification *notification);
    void _resumeImport(NSNotification *notification);
    void _endImport(NSNotification *notification);
    void _importCanceled(ImportSession2 *session);
    void _importCompleted(ImportSession2 *session);
    void _selectionChanged(NSNotification *notification);

    // -- Accessors
    ImportAlbum *currentImportAlbum() const { return mCurrentImportAlbum.get(); }
    void setCurrentImportAlbum(ImportAlbum *album);
    ICObject *camera() const { return mCamera.get(); }
    void setCamera(ICObject *camera);
    ImportSession2 *currentSession() const { return mCurrentSession.get(); }
    int32_t remainingCount() const { return mRemainingCount; }
    MessageReceiver &albumMessageReceiver() { return mAlbumMessageReceiver; }

    // -- The fields
    void _setupImport();
    void _setRemainingCount(int32_t state);
    void _updateUI();
    void _updateImportButton();
    void _updateDeleteCheckbox();
    Ref<NSString> _eraseMediaTitle();
    void _updateDate();
    // Marks each photo of the import album the library already holds.
    void markAlreadyImported();
    // The album's 'done': the counts and dates shown again.
    void _handleDoneWithChanges();
    void _albumCountChanged();

    // The layout's views (filled by the layout builder)
    Ref<BackgroundColorView> mCameraPlacard;
    Ref<NSTextField> mFromDateText, mToDateText;
    Ref<NSView> mCheckBoxesView;
    Ref<NSButton> mEraseCheckbox, mAutoSplitCheckbox, mHideImportedCheckBox;
    Ref<NSTextField> mRollNameText, mRollDescriptionText;

    // The toolbar's items
    Ref<KRToolbarItem> mCheckBoxesItem, mImportButton, mImportAllButton;

private:
    bool sessionIsFor(ImportAlbum *album) const;
    void redisplayState();
    void redisplayStored();
    void enableEventFields(bool flag);
    void endSession();
    void startImport(const KRPhotoList *photos, bool allPhotos, DBAlbum *toAlbum, bool deleteAlbumOnCancel);
    void installCameraPlacard();
    ImportPhotoViewer *mainBrowser() const;
    void hideBrowserHeaders();

    ImportPhotoViewer *mBrowser = nullptr;  // not owned; nil while there is none
    bool mShowingImportPlacard = false;
    Ref<ImportSession2> mCurrentSession;
    bool mTotalCalculated = false;
    int32_t mRemainingCount = 0;
    int32_t mLastRemaining = 0;
    uint32_t mTotalCount = 0;
    Ref<ImportAlbum> mCurrentImportAlbum;
    Ref<ICObject> mCamera;
    std::vector<id> mObservers;
    MessageReceiver mAlbumMessageReceiver{};  // linked to the import album's sender
    Ref<NSTimer> mPlacardTimer;  // the camera placard's delayed installation
    bool mQuitting = false;      // the application is quitting
};
