// The preferences window and its settings logic. The settings logic works on
// small control models; the window's kit controls are bound to them (a
// control's action copies its value into its model, reading the settings
// copies every model into its control). The window closing writes every
// setting back, and single-control actions write one setting at once. Main
// thread only.
#pragma once

#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "support/MessageChannel.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One item of a pop-up or one cell of a matrix.
struct PreferenceItem {
    PreferenceItem() = default;
    PreferenceItem(std::string itemTitle, NSInteger itemTag, bool itemEnabled = true, Ref<NSImage> itemImage = nullptr)
        : title(std::move(itemTitle)), tag(itemTag), enabled(itemEnabled), image(std::move(itemImage)) {}
    std::string title;
    NSInteger tag = 0;
    bool enabled = true;
    Ref<NSImage> image;
};

// The state of one control: check box state, enabled, numeric value, text,
// range (steppers), items and the selected item (pop-ups, matrices).
struct PreferenceControl {
    NSInteger state = 0;
    bool enabled = true;
    double value = 0;
    std::string text;
    double minValue = 0;
    double maxValue = 0;
    std::vector<PreferenceItem> items;
    NSInteger selected = -1;
    NSRect frame{};  // in its superview, y upward
    KRWeak<NSView> view;  // the kit control bound to it, once the window is built

    NSInteger intValue() const { return NSInteger(value); }
    NSInteger selectedTag() const;  // -1 when nothing is selected
    bool selectTag(NSInteger tag);  // false (selection kept) when no item has it
};

class PreferenceController : public NSObject,
                             public NSToolbarDelegate,
                             public NSTabViewDelegate,
                             public NSWindowDelegate,
                             public NSTextFieldDelegate,
                             public NSOpenSavePanelDelegate,
                             public NSMenuValidation {
    KR_DECLARE_CLASS(PreferenceController, NSObject)
public:
    PreferenceController();
    ~PreferenceController() override;

    // ---- The window (built on first use)
    void _loadNib();
    void awakeFromNib();
    void setupToolbar();
    // Builds the window when needed, reads the settings into it, sizes it for
    // the selected pane, shows it and runs it modally until it closes.
    void runWindow();
    // The sender's value goes into its model, then the model's action runs.
    void controlChanged(const id &sender);
    // Every bound control but `except` shows its model.
    void updateControlsFromModels(const NSObject *except = nullptr);
    // A field's edit goes into its model (the sharing password, the counters).
    void controlTextDidChange(NSNotification *notification) override;
    void updateModelsFromControls();
    Ref<NSWindow> mWindow;
    NSTabView *mTabView = nullptr;
    // The top-level objects of the loaded window layout; none until it is loaded.
    Ref<NSMutableArray> mPreferencePanelObjects;
    // The standard defaults, fetched when the settings are read or written.
    Ref<NSUserDefaults> mUserDefaults;

    // ---- Toolbar and pane switching
    Ref<NSArray> toolbarAllowedItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSArray> toolbarDefaultItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSArray> toolbarSelectableItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSToolbarItem> toolbarItemForItemIdentifier(NSToolbar *toolbar, NSString *identifier,
                                                    bool willBeInserted) override;
    void showGeneralPref(const id &sender) { showPref(sender, "General"); }
    void showAppearancePref(const id &sender) { showPref(sender, "Appearance"); }
    void showEventsPref(const id &sender) { showPref(sender, "Events"); }
    void showSharingPref(const id &sender) { showPref(sender, "Sharing"); }
    void showWebPref(const id &sender) { showPref(sender, "Web"); }
    void showAdvancedPref(const id &sender) { showPref(sender, "Advanced"); }
    void tabViewWillSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) override;
    void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) override;
    void windowWillClose(NSNotification *notification) override;
    // The window hides while another program is active and comes back after.
    void _appResignedActive();
    void _appBecameActive();

    // ---- Window
    void show();                    // reads every setting and takes the snapshot
    void hide();                    // releases the snapshot
    void windowWillClose(bool windowVisible);
    void setKillUndoStackOnClose() { mKillUndoStack = true; }
    bool killUndoStack() const { return mKillUndoStack; }

    // ---- All settings
    void _readUserDefaultsIntoUI();
    // fromWindow: the sender is the preferences window (write everything).
    void _writeUserDefaultsFromUI(bool fromWindow);
    Ref<NSDictionary> _prefStatesDictionary();
    // YES exactly when the box is on (state 1).
    static bool _boolFromCheckBox(const PreferenceControl &box) { return box.state == 1; }
    // 1 when the standard defaults' value of the key is true, else 0.
    NSInteger _checkBoxStateForBoolKey(const char *key) const;

    // ---- Single controls (the check-box family stores, synchronises, posts)
    void setCheckBox(PreferenceControl &box);
    void setHierarchicalAlbums() { setCheckBox(mHierarchicalAlbumsBox); }
    void setAlignToGrid() { setCheckBox(mGridAlignBox); }
    void setShowReflections() { setCheckBox(mShowReflectionsButton); }
    void setShowEventScrollingInfo() { setCheckBox(mShowEventScrollingInfoButton); }
    void setShowScrollingInfo() { setCheckBox(mShowScrollingInfoBox); }
    void setUseScrollAnimation() { setCheckBox(mUseScrollAnimationBox); }
    void setUseHUDTransparency() { setCheckBox(mUseHUDTransparencyBox); }
    void setUseFileNames() { setCheckBox(mUseFileNamesBox); }
    void setAdvancedCheck() { _advancedPanelMagic(); }
    void setCheckForUpdates() {}
    void setAutoStackRAWJPG() {}
    static bool timeForThemeUpgradeCheck() { return false; }
    void setSourceTextSize();
    void setMagnifyPreference();
    void setDoubleClickDetailPreference();
    void setIncludePlaceInfo();
    void setRAWEdit();
    void setRAWExternalEditorPreference();

    // ---- Dynamic albums and launch album
    // sender: the control that changed, or nil.
    void changeDynamicAlbumSettings(const PreferenceControl *sender);
    void populateLaunchAlbumPopup();
    void setLaunchAlbum();
    void toggleShowCountInAlbumNames();
    void _synchMonthsAndRollsStrings();
    std::string mMonthsString, mRollsString;

    // ---- Browser display
    void selectPhotoFrame();
    void selectRotation();
    PreferenceControl mBorderCheckbox, mShadowCheckbox, mRotateRadioCluster, mRotateIcon;
    // The browser background's brightness: the slider's position over its
    // maximum; the first colour of "BackgroundColors".
    void _readBackgroundBrightness();
    void bkgdColorSliderChanged();
    void setBackgroundBrightness(float brightness, bool favorite);
    PreferenceControl mBackgroundColorSlider;
    float mFavoriteGray = 0;

    // ---- Double-click editing
    void setDoubleClickAction();
    void resetDoubleClickEditor();
    void _setExternalEditorPath(const std::string &path) { mExternalEditorPath = path; }
    // Asks for the editor application with an open panel; a cancelled first
    // choice returns the pop-up to the stored behaviour (when the sender is
    // the edit pop-up).
    void setExternalEditorPath(const PreferenceControl *sender);
    // The edit pop-up's editor item: the editor's name and icon.
    void _setExternalEditorPathUI();
    // The chooser hides the program's own bundle and takes only applications.
    bool panelShouldShowFilename(NSSavePanel *sender, NSString *filename) override;
    bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) override;
    PreferenceControl mEditPopup;
    std::string mExternalEditorPath;

    // ---- Mail application
    void _readMailApp();
    void chooseMailApp();
    void chooseMailApp(const id &sender);  // a mail pop-up item
    // A mail application's item is enabled only when it is installed.
    bool validateMenuItem(NSMenuItem *item) override;
    static bool doesMailAppExistWithName(const std::string &name);
    // The application's icon at 16 by 16; nil when it is not installed.
    static Ref<NSImage> mailAppImageWithName(const std::string &name);
    // The desktop's name of an application without its extension; empty
    // for no path or when it has none.
    static std::string displayNameForAppAtPath(const std::string &path);
    // The named application's display name; the name itself when it is not
    // found or has none.
    static std::string displayNameForAppNamed(const std::string &name);
    PreferenceControl mMailAppPopup, mMailAppIcon;
    std::string mMailAppString;

    // ---- Slideshow music
    void addSongToMusicChoices(const std::string &path);
    void removeSongFromMusicChoices(const std::string &path);
    NSUInteger songCount();
    std::string songAtIndex(NSInteger index);  // empty outside the list
    // Reads the stored music list on first use.
    void _guaranteeDefaults();
    // Keeps the path; true (and mDoBackgroundMusic) when a file, not a
    // folder, is there.
    bool _setBackgroundMusicPath(const std::string &path);
    std::string mBackgroundMusicPath;
    bool mDoBackgroundMusic = false;

    // ---- Sharing
    void _syncUIWithDPAPDefaults();
    void _syncDPAPDefaultsWithUI();
    void _loadSharableAlbumMatrix();
    void toggleDPAPClientIsEnabled();
    void toggleAlbumIsShared(NSInteger row);
    void toggleDPAPServiceIsEnabled();
    void _serviceShutdownAlertDidEnd(int returnCode);
    void toggleDPAPServiceIsAlbumSpecific();
    void setDPAPServiceName();
    void setDPAPServicePassword();
    void toggleDPAPServiceIsPasswordRequired();
    void _dpapServicePasswordTextDidChange();
    // The album list changed: the album matrix shows the sharable albums anew.
    void _albumListDidChange();
    void _removeDPAPRelatedObservers();
    // Hears 'done' from the album manager it is linked to (the controller
    // links it to none) and runs _albumListDidChange on the main thread;
    // disabled when the window closes.
    MessageReceiver mAlbumMgrMessageReceiver{};
    // Whether editing of the field may end (the sharing name, the counters).
    bool textShouldEndEditing(PreferenceControl &field);
    // Every edit of a text field.
    void controlTextDidChange(PreferenceControl &field);
    static uint32_t _adjustedDMAPIDForAlbum(uint32_t albumKey) { return albumKey + 1; }
    bool _setBoolIfChanged(bool value, const char *key);
    bool _setStringIfChanged(const std::string &value, const char *key);

    // ---- Web and advanced
    void selectSubscriptionPolling();
    void setCopyFilesCheck();
    void _advancedPanelMagic();
    void selectReverseGeocodePreference();
    void _updatePollTime();
    void fireSubscriptionTimer();
    // A publishing error (nil clears it): shown at once on the "Advanced"
    // pane, else kept until that pane is selected.
    void _setPubSubError(const Ref<NSError> &error);
    void _showPubSubError(const Ref<NSError> &error);
    // The online account's status: checked on a thread of its own when the
    // window is key (else once it becomes key); a failure becomes the
    // publishing error.
    void _nimboConfigChanged();
    void _updatePublishPrompt();
    void _updatePublishPrompt2();
    void windowDidBecomeKey(NSNotification *notification) override;
    void _checkNimbo();  // on the account thread
    bool _canTalkToNimbo(Ref<NSError> *error);
    void _setPubSubRawError(const Ref<NSError> &error);
    void _retrieveQuota() {}
    void _showQuotaFailure() {}
    void stowbinBuyMoreClick();
    bool mUpdatePublishPromptWhenBecomeKey = false;
    bool isCheckingAccount() const { return mAccountChecks > 0; }
    void _initCameraConnectedPopup();
    void setCameraConnectionAction();

    // ---- Panes
    static const std::vector<std::string> &toolbarItemIdentifiers();
    void selectPane(const std::string &identifier);
    const std::string &selectedPane() const { return mSelectedPane; }
    // The window frame that fits the pane (x, width and top edge kept) and
    // the tab view's frame inside it.
    struct PaneLayout {
        NSRect window;
        NSRect tabView;
    };
    PaneLayout layoutForPane(const std::string &identifier, NSRect window, NSRect tabView) const;
    // The online-storage meter: its prompt, meter, used and capacity values
    // (their layout texts kept at load time), container, error line and
    // buy-more button.
    PreferenceControl mStowbinStoragePrompt, mStowbinStorageMeter, mStowbinCurrentlyUsedValue, mStowbinCapacityValue,
        mStowbinStorageContainerView;
    std::string mStowbinCurrentlyUsedSave, mStowbinCapacitySave, mStowbinUsagePromptSaved;
    // Kept with the controller; nothing reads it.
    std::string mLastUserChoice;
    // Slots of the music preview and the slideshow pane's preview that no
    // code here fills: the preview would play the chosen song as a movie and
    // keep the preview's frame and drawing pixel format, and the preferences
    // window offers neither. They stay empty for the controller's life.
    void *mCurrentSongQT = nullptr;  // the song movie; no movie player exists here
    void *mTuneTimer = nullptr;      // the preview's timer; never scheduled
    bool mSlideUserClickedButton = false;
    NSRect mSavedPreviewFrame{};
    void *mSavedPixelFormat = nullptr;  // no GL pixel format is ever chosen

    // ---- Controls
    PreferenceControl mHierarchicalAlbumsBox, mGridAlignBox, mShowScrollingInfoBox, mUseScrollAnimationBox,
        mUseFileNamesBox, mCountInAlbumNamesCheckbox, mIncludePlaceInfoCheckbox, mShowReflectionsButton,
        mShowEventScrollingInfoButton, mSourceTextSizePopup, mMagnifyMatrix, mDoubleClickDetail,
        mAutoSplitNonCameraButton, mAutoSplitGranularityPopup, mSubscriptionPollingTime, mShowNMonthsCheckbox,
        mNMonthsTextfield, mMonthStepper, mShowNRollsCheckbox, mRollsTextfield, mRollStepper, mLaunchPopup,
        mCopyFilesCheckbox, mEmbedColorSyncCheckbox, mUseColorSyncCheckbox, mAdvancedPrefDetails,
        mReverseGeocodePopup, mUpdateCheckbox, mSubscriptionNextPoll, mStowbinErrorLabel, mCameraConnectChoice,
        mRAWCheckbox, mRAWEditorCheckbox, mUseHUDTransparencyBox, mSubPollNowButton, mStowbinBuyMoreButton;
    // Built by the layout and kept; no setting reads or writes them.
    PreferenceControl mPhotoFrameRadioCluster, mFrameClosedStacksCheckbox, mLibraryContainsOption,
        mSubStatusText, mSubStatusProgress, mSubPollingContainerView;
    PreferenceControl mDPAPClientCheckbox, mDPAPServiceCheckbox, mDPAPServiceModeMatrix, mSharableAlbumMatrix,
        mDPAPServiceNameText, mDPAPServicePasswordCheckbox, mDPAPServicePasswordText, mDPAPServiceStatusText;
    std::vector<std::string> mBackgroundMusicChoices;

    // The shared album identifiers and whether that set changed since the
    // server last restarted for it.
    std::set<uint32_t> mSharedAlbumAdjustedIdSet;
    bool mDidChangeSharedAlbumDMAPIdSet = false;

private:
    void showPref(const id &sender, const char *identifier);
    bool mWasShownOnResignActive = false;
    id mPollTimerObserver;  // the subscription timer refreshes the polling line
    id mNimboConfigObserver;
    int mAccountChecks = 0;  // account threads not yet ended
    void postDefaultsChanged();
    bool counterShouldEndEditing(PreferenceControl &field);
    const PreferenceControl &stepperOf(const PreferenceControl &field) const;
    void storeMusicChoices();
    void showWaitingPubSubError();
    bool mMusicLoaded = false;
    std::string mSelectedPane = "General";
    Ref<NSError> mPubSubError;
    std::vector<std::string> mCameraConnectPaths;
    Ref<NSDictionary> mOriginalPrefs;
    bool mKillUndoStack = false;
    std::vector<uint32_t> mSharableAlbumKeys;  // album key of each album matrix row
};

// Lists a pop-up's item titles without its first two and last three items.
class ListSource {
public:
    void setPopupMenu(const PreferenceControl *popup) { mPopupMenu = popup; }
    NSInteger numberOfRows() const;
    std::string objectValue(NSInteger row) const;  // empty outside the rows
    // A list kept beside the rows (not retained); the rows do not use it.
    void setList(NSMutableArray *list) { mList = list; }
    NSMutableArray *list() const { return mList; }

private:
    const PreferenceControl *mPopupMenu = nullptr;
    NSMutableArray *mList = nullptr;
};
