// PhotoDisplay: the controller of the library window's main area while it
// shows the photo grid of the current album. Its layout "PhotoOrganize"
// (KRBuildPhotoOrganizeLayout) holds the grid in its scroll view and the
// mode's toolbar strip with every item the mode may show. The controller
// keeps the toolbar in step with the album, the selection and the magnifier
// (updateStatus, which also answers the window's status line), hands the
// window's selection, size and clipboard requests to the grid, and serves
// the magnifier while it shows the grid's photos.
#pragma once

#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScrollView.h"
#include "Browser/grid/GridContextMenus.h"
#include "Browser/views/BurnInfo.h"
#include "ui/controls/SmallViews.h"

class ArchiveControllerHost;
class CellSwapAnimator;
class NSNotification;
class PhotoViewer;

class PhotoDisplay : public KRViewController {
    KR_DECLARE_CLASS(PhotoDisplay, KRViewController)
public:
    PhotoDisplay();
    ~PhotoDisplay() override;  // dealloc

    // -- Life cycle and layout
    void _loadNib() override;
    void _setup() override;
    void awakeFromNib() override;
    // The items come from the layout.
    void initToolbar() override {}
    void freeToolbar() override;
    void viewWillBeInstalled() override;
    void viewWasInstalled() override;
    void viewWillBeRemoved() override;
    void viewWasRemoved() override;

    PhotoViewer *photoViewer() const;
    NSScrollView *scrollView() const { return mScrollView.get(); }

    // -- Handed to the grid
    bool hasSelection() override;
    KRSelectionList *retrieveSelection() override;  // a new list; the caller deletes it
    void installSelection(KRSelectionList *selection) override;
    void currentAlbumWillSwitch(Album *album) override;
    double sizeCutover() override;
    double sizeIncrement() override;
    void setSizeIncrement(double percent) override;
    // The grid's album of its selection (nil without a grid).
    Ref<Album> albumForSelection();
    bool supportsFindCommand() override { return true; }
    bool supportsResizeSlider() override { return true; }
    KRToolbarItem *searchItem() const { return mSearchItem.get(); }
    void setCurrentPhoto(KRPhotoInfo *, Album *) override {}
    void cut(const id &sender) override;
    void copy(const id &sender) override;
    void paste(const id &sender) override;
    bool validateFlip() override;
    bool flipIsActive() override;
    void toggleFlip() override;
    // The grid's magnifier opening for the photo; the photo made its event's
    // key photo by the grid, the controller as sender.
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    void makePhotoEventKeyPhoto(const id &sender) override;
    // The window's photo browser goes back to the events.
    void doBackButton(const id &sender);
    void switchToTileView(const id &) {}
    void switchToMapView(const id &) {}

    // -- Actions and queries
    // YES for the people actions and the show-event action; otherwise the
    // window's answer.
    bool validateMenuItem(NSMenuItem *item) override;
    // The events of the selected photos (movies, hidden and invisible ones
    // too) in the events grid's detail view, the selection kept.
    void showEventAction(const id &sender);
    // The first selected photo is magnified and the magnifier starts its
    // people view; nothing for an empty selection.
    void startPeopleMode(const id &sender);
    // With Option held and "Helpers" on: startPeopleMode; otherwise the
    // grid's people review mode turns on or off.
    void fixPersonAction(const id &sender);
    // A person's detail album between photo and face tiles, the cells
    // moving from the one layout to the other; nothing when the grid already
    // shows the kind asked for.
    void switchToPeopleDetailThumbs(const id &sender);
    void switchToPeopleDetailFaces(const id &sender);
    NSRect keywordActionIndicatorLocation() override;
    // Brings the toolbar up to date and answers the status line.
    Ref<NSString> updateStatus() override;
    void _modifiersChanged(NSNotification *notification);
    void _loadPreferences(NSNotification *notification);
    // The burn placard while a burn is armed (the burn item arms one).
    void burnAction(const id &sender);
    void _burnArmed(NSNotification *notification);
    void _burnDisarmed(NSNotification *notification);
    bool showingBurnPlacard() const { return mShowingBurnPlacard; }
    BurnInfo *burnPlacard() const { return mBurnPlacard.get(); }
    bool optionKeyWasDown() const { return mOptionKeyWasDown; }

    // -- What the magnifier asks
    // The photo's cell in the grid on the screen (the zero rect when it
    // has none).
    NSRect selectPhoto(KRPhotoInfo *photo) override;
    // The flag item's view redraws the magnifier after its click.
    void passEventToToolbar(NSEvent *event, KRPhotoInfo *photo) override;

    // -- The layout's outlets
    Ref<NSScrollView> mScrollView;
    Ref<NSMenu> mSearchMenu;
    Ref<BackgroundColorView> mCameraPlacard;
    Ref<BurnInfo> mBurnPlacard;
    Ref<NSButtonCell> mModeAllButtonCell, mModeEventButtonCell, mModeDetailButtonCell;
    Ref<KRToolbarItem> mViewToolbarItem, mPeopleAddItem, mFixPersonItem;
    Ref<NSButtonCell> mPeopleThumbsButtonCell, mPeopleFacesButtonCell;
    Ref<KRToolbarItem> mShowFacesItem, mShowEventItem, mPeopleItem, mPeopleSeparatorItem;
    Ref<KRToolbarItem> mEditItem, mShowHideItem, mFlagItem, mReviewItem, mSplitItem, mSplitDividerItem,
        mRotateSpaceItem, mRotateItem;
    Ref<KRToolbarItem> mCutSheetItem, mOrderPrintsItem, mDesktopItem, mEmailItem, mDiscoraItem, mSabrixItem,
        mSabrixBlogItem, mBurnItem, mSearchItem, mNetSlidesItem, mPublishSettingsItem, mPublishAnnounceItem,
        mWebItem, mNetAlbumsItem, mFBAlbumsItem, mFlickrAlbumsItem, mSmugMugAlbumsItem;
    Ref<NSMenu> mKeepsakeMenu;
    Ref<NSMenuItem> mOrderPrintsMenuItem;
    Ref<KRToolbarItem> mKeepsakeSpaceItem, mKeepsakeItem, mBookItem, mCalendarItem, mCardItem, mPlayToolbarItem;
    Ref<KRToolbarItem> mCheckBoxesItem, mLocationItem, mPrintsItem;
    Ref<NSMenu> mPrintsMenu;
    Ref<KRToolbarItem> mFacesSeparatorItem, mPlacesSeparatorItem;
    Ref<NSButtonCell> mTileViewButtonCell, mMapViewButtonCell;
    Ref<KRToolbarItem> mViewModeToolbarItem;
    // The grid's context menus (its outlets do not hold them).
    GridContextMenus mGridContextMenus;
    // The import-style placards' state: the layout has no such placards.
    bool mShowingImportPlacard = false, mGPSDataAttached = false;
    bool mShowingBurnPlacard = false;

private:
    friend void KRBuildPhotoOrganizeLayout(PhotoDisplay *owner);
    ArchiveControllerHost *host() const;
    // Asks the window about an action through a scratch menu item; the
    // item's action afterwards (the window may change it) goes to `chosen`.
    bool validates(SEL action, SEL *chosen = nullptr) const;
    bool validatesItem(KRToolbarItem *item) const;
    // Present exactly when `wanted`: added at `index` (the end for -1) or
    // removed; answers whether the strip changed.
    bool place(KRToolbarItem *item, bool wanted, long index = -1);
    void updateViewSegments(Album *represented);
    void updatePeopleButton(Album *album, Album *represented, bool active, bool sameDB, long selCount);
    void updateSplitItem(Album *album, bool active, bool sameDB);
    void updatePeopleDetailItems(Album *album, bool active, bool sameDB);
    void updatePlacesItems(Album *album, bool active);
    void updateFlagItem(long selCount);
    void updateShowHideItem(long selCount);
    void updateKeepsakes(bool active);
    void updateSharingItems(Album *represented, bool active);
    Ref<NSString> statusLine(Album *album, long selCount);
    uint64_t eventsOfVisiblePhotos(Album *album);
    void showRotateDirection(bool clockwise);
    void switchPeopleDetailTiles(bool faces);
    void observe();
    void connectBurnPlacard();

    bool mOptionKeyWasDown = false;
    bool mObserving = false;
    Ref<CellSwapAnimator> mCellSwapAnimator;  // the tiles' switch animation, kept while it runs
    struct VisibleEvents;
    std::unique_ptr<VisibleEvents> mVisibleEvents;  // the status line's last count of an album's events
};

// The status lines' count of n photos, or items when movies are among them:
// the count forms also carry the detail window's selection and total texts,
// which a status line fills with nothing.
Ref<NSString> KRStatusPhotoCount(bool movies, uint64_t n);

// The layout "PhotoOrganize": the grid in its scroll view over the toolbar
// strip with the mode's items, connected to the controller, which then
// wakes (awakeFromNib).
void KRBuildPhotoOrganizeLayout(PhotoDisplay *owner);
