// KRPeopleViewController: the people mode of the library window's main
// area. It shows one of its main views at a time (0 the people grid, 1 the
// naming view, 2 the face-upgrade progress view while the faces engine still
// works through an upgraded library), forwards the window's view protocol
// to the one shown, keeps the mode's toolbar in step with the selection, the
// magnifier and the toolbar's width, and writes the status line.
#pragma once

#include "Browser/PeopleViewHost.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSMenu.h"

class ArchiveControllerHost;
class KRFaceUpgradeView;
class KRPeopleModeView;
class KRPeopleNaming;
class KRPeopleNamingView;
class KRPeopleView;
class NSNotification;

// The width up to which the print products share one menu item.
constexpr CGFloat kKRPeopleKeepsakeCombinedWidth = 886;

// The picture name of the mail application's icon for the "MailApp" default:
// a plain file name only (nil for paths, "." and "..").
Ref<NSString> KRPeopleMailAppIconName(const Ref<NSString> &mailApp);

class KRPeopleViewController : public KRViewController, public KRPeopleModeHost {
    KR_DECLARE_CLASS(KRPeopleViewController, KRViewController)
public:
    KRPeopleViewController();
    ~KRPeopleViewController() override;

    void _loadNib() override;
    void awakeFromNib() override;
    void initToolbar() override {}
    void freeToolbar() override;

    // -- Modes
    int currentMain() const override { return _currentMain; }
    void setCurrentMain(int mode) override;
    KRPeopleView *peopleMainView();
    KRFaceUpgradeView *upgradeMainView() const { return _upgradeMainView.get(); }
    KRPeopleNamingView *namingMainView() const { return _namingMainView.get(); }
    KRPeopleNaming *peopleNamingController() const { return _peopleNamingController.get(); }
    KRPeopleNamingHost *peopleNamingHost() const override;
    void personAddAction(const id &sender);
    // A new smart album of the persons selected, one condition each, at the
    // end of the source list and chosen there.
    void createSmartAlbumForSelection(const id &sender);

    // -- The window's view protocol, forwarded to the main view shown
    void viewWillBeInstalled() override;
    void viewWillBeRemoved() override;
    void viewWasInstalled() override;
    void viewWasRemoved() override;
    bool validateFlip() override;
    bool flipIsActive() override;
    void toggleFlip() override;
    bool hasSelection() override;
    KRSelectionList *retrieveSelection() override;
    void installSelection(KRSelectionList *selection) override;
    void selectAll() override;
    void selectNone() override;
    void paste(const id &sender) override;
    void currentAlbumWillSwitch(Album *album) override;
    double sizeIncrement() override;
    void setSizeIncrement(double percent) override;
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    void makePhotoEventKeyPhoto(const id &) override;
    bool validateMenuItem(NSMenuItem *item) override;
    bool supportsFindCommand() override { return true; }
    bool supportsResizeSlider() override { return true; }
    void setCurrentPhoto(KRPhotoInfo *, Album *) override {}
    Ref<NSString> updateStatus() override;
    KRToolbarItem *searchItem() const { return mSearchItem.get(); }

    // -- Toolbar
    void addMagnifyTools();
    void removeMagnifyTools();
    void _loadPreferences(NSNotification *notification);
    void _modifiersChanged(NSNotification *notification);

    // Toolbar items (any may be nil) and the keepsake menu.
    Ref<KRToolbarItem> mEditItem, mSmartAlbumItem, mShowHideItem, mFlagItem, mRotateItem, mDesktopItem, mEmailItem,
        mSearchItem, mKeepsakeItem, mBookItem, mCalendarItem, mCardItem, mSlideshowItem, mPlayToolbarItem,
        mPeopleAddItem, mSabrixItem, mSabrixBlogItem;
    Ref<NSMenu> mKeepsakeMenu;

    // Root and main views of the three modes (the layout builder fills them).
    Ref<NSView> _peopleRootView, _namingRootView, _upgradeRootView;
    Ref<KRPeopleView> _peopleMainView;
    Ref<KRPeopleNamingView> _namingMainView;
    Ref<KRPeopleNaming> _peopleNamingController;
    Ref<KRFaceUpgradeView> _upgradeMainView;

private:
    friend void KRBuildPeopleViewLayout(KRPeopleViewController *owner);
    friend void KRBuildPeopleViewNamingLayout(KRPeopleViewController *owner);
    ArchiveControllerHost *host() const;
    KRPeopleModeView *modeView() const;
    bool validates(SEL action) const;
    bool place(KRToolbarItem *item, bool wanted, long index = -1);
    void updatePrintProducts(bool magnifierActive);
    void updateFlagItem(Album *current);
    void updateShowHideItem(long selectedPhotoCount, bool magnifierActive);
    Ref<NSString> statusLine(long selectedPhotoCount, bool magnifierActive);
    void showRotateDirection(bool clockwise);

    int _currentMain = 0;
    bool mOptionKeyWasDown = false;
    std::vector<id> mObservers;
};

// The layout "PeopleView": the grid in its scroll view and the upgrade view
// over the mode's toolbar strip, connected to the controller, which then
// wakes (awakeFromNib).
void KRBuildPeopleViewLayout(KRPeopleViewController *owner);
// The layout "PeopleView_Naming": the naming view in its scroll view over a
// strip with the done button, and the naming controller.
void KRBuildPeopleViewNamingLayout(KRPeopleViewController *owner);
