// KREventViewController: the controller of the library window's main area
// while it shows the events grid. Its layout "EventView"
// (KRBuildEventViewLayout) holds the grid in its scroll view and the mode's
// toolbar strip. The controller keeps the strip in step with the
// selection, the magnifier and the strip's width (updateStatus, which also
// answers the window's status line), swaps the rotate art while Option is
// held, hands the window's selection, size, clipboard and flip requests to
// the grid and serves the magnifier while it shows the grid's photos.
#pragma once

#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "support/MessageChannel.h"

class ArchiveControllerHost;
class KREventView;
class NSNotification;

class KREventViewController : public KRViewController {
    KR_DECLARE_CLASS(KREventViewController, KRViewController)
public:
    KREventViewController();
    ~KREventViewController() override;  // dealloc

    // -- Life cycle
    void _loadNib() override;
    void awakeFromNib() override;
    // The items come from the layout.
    void initToolbar() override {}
    void freeToolbar() override;
    void viewWasInstalled() override;
    void viewWillBeRemoved() override;
    void viewWasRemoved() override;

    KREventView *eventView() const;
    NSScrollView *scrollView() const { return mScrollView.get(); }
    bool albumReceiverEnabled() { return MessageReceiverIsEnabled(&mAlbumMessageReceiver); }

    // -- Handed to the grid
    void selectAll() override;
    void selectNone() override;
    bool hasSelection() override;
    KRSelectionList *retrieveSelection() override;  // a new list; the caller deletes it
    void installSelection(KRSelectionList *selection) override;
    void paste(const id &sender) override;
    // The naming view of the people mode over the selected events' unnamed
    // persons, then the window shows the people mode.
    void personAddAction(const id &sender);
    void currentAlbumWillSwitch(Album *album) override;
    double sizeIncrement() override;
    void setSizeIncrement(double percent) override;
    bool validateFlip() override;
    bool flipIsActive() override;
    void toggleFlip() override;
    // The grid's album of its selection (nil without a grid).
    Ref<Album> albumForSelection();
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    void makePhotoEventKeyPhoto(const id &sender) override;

    // -- Capabilities and small operations
    bool supportsFindCommand() override { return true; }
    bool supportsResizeSlider() override { return true; }
    KRToolbarItem *searchItem() const { return mSearchItem.get(); }
    void _handleDoneWithChanges(const id &) {}
    // The library window makes a new empty event (its createEmptyRoll:,
    // the controller as sender); a window without that command makes none.
    void createOrSelectRoll();
    void setCurrentPhoto(KRPhotoInfo *, Album *) override {}
    // YES for naming the people of the selected events; otherwise the grid's answer.
    bool validateMenuItem(NSMenuItem *item) override;
    // The burn placard of the window's info controller (none here: no disc
    // recording), so arming shows nothing.
    NSView *burnInfo() const { return nullptr; }
    bool showingBurnPlacard() const { return mShowingBurnPlacard; }

    // -- The toolbar
    // Merge out, rotate, flag and hide/show in at 3, 4 and 5 while the
    // magnifier is up; the reverse when it closes.
    void addMagnifyTools();
    void removeMagnifyTools();
    // Brings the toolbar up to date and answers the status line.
    Ref<NSString> updateStatus() override;

    // -- Notifications
    void _loadPreferences(NSNotification *notification);
    void _modifiersChanged(NSNotification *notification);
    void _burnArmed(NSNotification *notification);
    void _burnDisarmed(NSNotification *notification);
    bool optionKeyWasDown() const { return mOptionKeyWasDown; }

    // -- What the magnifier asks
    // The photo's cell in the grid on the screen (the zero rect when it has none).
    NSRect selectPhoto(KRPhotoInfo *photo) override;
    // A mouse-down over the strip goes to the enabled item under it; the
    // flag and hide/show items redraw the magnifier.
    void passEventToToolbar(NSEvent *event, KRPhotoInfo *photo) override;

    // -- The layout's outlets
    Ref<NSScrollView> mScrollView;
    Ref<KRToolbarItem> mSplitItem, mMergeItem, mNewEventItem, mReviewItem, mEditItem, mShowHideItem, mFlagItem,
        mRotateItem;
    Ref<KRToolbarItem> mPrintItem, mCutSheetItem, mOrderPrintsItem, mDesktopItem, mEmailItem, mDiscoraItem, mWebItem,
        mSabrixItem, mSabrixBlogItem, mBurnItem, mSearchItem, mNetSlidesItem, mNetAlbumsItem, mFBAlbumsItem,
        mFlickrAlbumsItem, mSmugMugAlbumsItem;
    Ref<NSMenu> mKeepsakeMenu;
    NSMenuItem *mOrderPrintsMenuItem = nullptr;  // owned by the keepsake menu
    Ref<KRToolbarItem> mKeepsakeItem, mBookItem, mCalendarItem, mCardItem;
    Ref<KRToolbarItem> mSlideshowItem, mPlayToolbarItem;
    Ref<KRToolbarItem> mCheckBoxesItem, mPrintsItem;
    Ref<NSMenu> mPrintsMenu;
    Ref<KRToolbarItem> mLocationItem;

private:
    friend void KRBuildEventViewLayout(KREventViewController *owner);
    ArchiveControllerHost *host() const;
    // Asks the window about an action through a scratch menu item; the
    // item's action afterwards (the window may change it) goes to `chosen`.
    bool windowValidates(SEL action, SEL *chosen = nullptr) const;
    bool gridValidates(SEL action) const;
    bool itemValidates(KRToolbarItem *item) const;
    // Present exactly when `wanted`: added at `index` (clamped to the
    // strip) or removed, without laying out; answers whether it changed.
    bool place(KRToolbarItem *item, bool wanted, long index);
    void layOut();
    long indexOf(KRToolbarItem *item) const;
    void updateMergeAndMagnifierTools(bool active);
    void updateEnabling(bool active);
    void updateKeepsakes(bool active);
    void updateFlagItem(long n, bool active);
    void updateShowHideItem(long n, bool active);
    Ref<NSString> statusLine(const KRPhotoList *selected, long n, bool active);
    void showRotateDirection(bool clockwise);
    void observe();

    bool mOptionKeyWasDown = false;
    bool mShowingBurnPlacard = false;
    bool mObserving = false;
    MessageReceiver mAlbumMessageReceiver{};
};

// The layout "EventView": the events grid as the document of a scroll view
// over the toolbar strip with the mode's items, connected to the
// controller, which then wakes (awakeFromNib).
void KRBuildEventViewLayout(KREventViewController *owner);
