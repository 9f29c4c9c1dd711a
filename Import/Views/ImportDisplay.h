// The import area of the library window. `ImportView` is its drop target:
// files and folders dropped on it are imported into the library.
// `ImportDisplay` is the main-area controller shown while an import album is
// chosen: a placard with the source's picture or the photo coming in, the
// source's dates and count, the name and description of the new event, and
// a toolbar with the progress bar, the check box for deleting the originals
// and the import / stop button. It follows the newest import session
// through its notices.
#pragma once

#include "Import/ImportAlbum.h"
#include "Import/ImportSession2.h"
#include "Import/Views/ImportImageView.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSTextField.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRViewController.h"
#include "support/MessageChannel.h"
#include "ui/controls/SmallViews.h"

class ImageDB;
class NSNotification;

class ImportView final : public BackgroundColorView, public NSDraggingDestination {
    KR_DECLARE_CLASS(ImportView, BackgroundColorView)
public:
    ImportView() = default;
    explicit ImportView(NSRect frame) : BackgroundColorView(frame) {}
    // Takes dragged file names.
    void awakeFromNib() override;
    ImageDB *dropDB() const { return mDB; }
    void setDropDB(ImageDB *db) { mDB = db; }
    // Copy, unless the library cannot take files now (none, temporary or
    // mounted, a modal window or a sheet up).
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    // The files that exist are imported; the others are listed as failed.
    bool performDragOperation(NSDraggingInfo *info) override;
    void setup() {}
    void tearDown() {}
    Ref<NSString> updateStatus() { return nullptr; }

private:
    ImageDB *mDB = nullptr;  // not retained
};

// Display states of the import area, kept in mRemainingCount (a count above
// 0 is the number of photos still to come).
enum : int32_t {
    kImportDisplayIdle = 0,
    kImportDisplayPreparing = -1,
    kImportDisplayPaused = -2,
    kImportDisplayFinishing = -4,
    kImportDisplayRedisplay = -5,  // shown like idle, never stored
    kImportDisplayUnset = -9999,
};

class ImportDisplay;
// The layout "PhotoImport": the import area with its camera placard, dates,
// count, event fields and toolbar strip, connected to the display.
void KRBuildPhotoImportLayout(ImportDisplay *owner);
// The shown album's messages, on the thread that sends them.
void ImportDisplayHandleDBMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                  void *display);

class ImportDisplay final : public KRViewController {
    KR_DECLARE_CLASS(ImportDisplay, KRViewController)
    friend void KRBuildPhotoImportLayout(ImportDisplay *owner);

public:
    ImportDisplay();
    ~ImportDisplay() override;

    // Builds the layout "PhotoImport" with the display as its owner.
    void _loadNib() override;
    void awakeFromNib() override;

    // -- The main window's hooks
    void viewWasInstalled() override;
    void viewWasRemoved() override {}
    KRSelectionList *retrieveSelection() override;
    void installSelection(KRSelectionList *) override {}
    void currentAlbumWillSwitch(Album *) override {}
    bool supportsResizeSlider() override { return false; }
    double sizeIncrement() override { return 0.0; }
    Ref<NSString> updateStatus() override;

    // -- Accessors
    ImportAlbum *currentAlbum() const { return mCurrentAlbum.get(); }
    void setCurrentAlbum(ImportAlbum *album);
    ICObject *camera() const { return mCamera.get(); }
    void setCamera(ICObject *camera);
    NSObject *photoCD() const { return mPhotoCD.get(); }
    void setPhotoCD(NSObject *photoCD) { mPhotoCD = Ref<NSObject>(photoCD); }
    // The pictures of a source shown while none of its photos is.
    KRImage *defaultCameraThumbnail() const { return mDefaultCameraThumbnail; }
    KRImage *defaultPhotoCDThumbnail() const { return mDefaultPhotoCDThumbnail; }
    KRImage *defaultMiniboxThumbnail() const { return mDefaultMiniboxThumbnail; }
    KRImage *previewThumbnail() const { return mPreviewThumbnail; }
    // The markers of the photos of the import on the panel's map.
    NSMutableArray *mapMarkers() const { return mMapMarkers.get(); }
    bool needsUpdate() const { return mNeedsUpdate; }
    void setNeedsUpdate(bool flag) { mNeedsUpdate = flag; }
    bool importInProgress() const { return mCurrentSession != nullptr; }
    ImportSession2 *currentSession() const { return mCurrentSession.get(); }
    int32_t remainingCount() const { return mRemainingCount; }

    // -- Actions
    void import(const id &sender);
    void toggleEraseCheckbox(const id &sender);
    void toggleAdvancedImport(const id &sender);

    // -- The session's notices
    void _beginImport(NSNotification *notification);
    // The event being built takes the name and description typed for it.
    void _dbBeginUpdate(NSNotification *notification);
    void _importProgress(NSNotification *notification);
    void _finishingImport(NSNotification *notification);
    void _pauseImport(NSNotification *notification);
    void _resumeImport(NSNotification *notification);
    void _endImport(NSNotification *notification);
    void _importCompleted(ImportSession2 *session);
    void _loadPreferences(NSNotification *notification);

    // Whether the n-th progress notice (counted from 1) changes the preview:
    // each of the first 19 does; later ones when more than 0.12 s passed
    // since the last change or at most one photo is left.
    static bool _previewChanges(uint32_t notice, double sinceLastChange, uint32_t total, uint32_t imported);

    // -- The album's messages
    void handleMessage(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3);
    void _handleDoneWithChanges();
    void _albumCountChanged();
    MessageReceiver &albumMessageReceiver() { return mAlbumMessageReceiver; }

    // -- The fields
    void _setRemainingCount(int32_t state);
    void _updateUI();
    void _updateImportButton();
    void _updateDeleteCheckbox();
    Ref<NSString> _eraseMediaTitle();
    void _updateDate();
    void _updateCount();
    // Shows the picture in the placard (with a drop shadow unless it is none
    // or a source's picture); the photo coming in gives way to it.
    void _setPreviewThumbnail(KRImage *image);
    // The spinner beside the count while the shown source's import prepares.
    void _updateLoadingProgress();
    NSProgressIndicator *loadingProgress() const { return mLoadingProgress.get(); }

    // The layout's views (filled by the layout builder)
    Ref<ImportView> mImportView;
    Ref<BackgroundColorView> mCameraPlacard, mPlacardBackground;
    Ref<NSTextField> mFromDateText, mToDateText, mAggregateDateText, mCountText, mProgressText;
    Ref<ImportImageView> mThumbnail;
    Ref<NSView> mMapPanel, mMapView, mMapOverlayView;  // the map panel's map and its overlay
    Ref<NSTextField> mRollNameText, mRollDescriptionText;

    // The toolbar's items
    Ref<KRToolbarItem> mEraseCheckbox, mImportButton, mProgressItem, mSelectiveImportButton;

private:
    bool followsSourceOf(ImportSession2 *session) const;
    NSProgressIndicator *progressBar() const;
    void showPreview(ImportImage *image);
    void enableEventFields(bool flag);
    bool isDefaultPicture(KRImage *image) const;

    Ref<ImportAlbum> mCurrentAlbum;
    Ref<ImportSession2> mCurrentSession;
    Ref<ICObject> mCamera;
    Ref<NSObject> mPhotoCD;
    KRImage *mDefaultCameraThumbnail = nullptr, *mDefaultPhotoCDThumbnail = nullptr, *mDefaultMiniboxThumbnail = nullptr;
    KRImage *mPreviewThumbnail = nullptr;  // shown now; held by the image view
    int32_t mRemainingCount = kImportDisplayUnset;
    int32_t mLastRemaining = 0;
    uint32_t _totalCount = 0, _importedCount = 0;
    bool _beganImporting = false;
    bool mNeedsUpdate = false;
    bool mQuitting = false;  // the application is quitting
    Ref<NSProgressIndicator> mLoadingProgress;  // present only while shown
    MessageReceiver mAlbumMessageReceiver{};  // linked to the shown album's sender
    double mLastPreviewTime = 0;
    Ref<NSMutableArray> mMapMarkers;
    std::vector<id> mObservers;
    id mBeginUpdateToken;  // observing the session's library while it starts
};
