// The layout "PeopleView": the people grid as the document of a scroll view
// (the people mode's root view), the face-upgrade progress view (the upgrade
// mode's root view) and the mode's toolbar strip with its items.
#include "People/grid/KRPeopleView.h"
#include "People/mode/KRFaceUpgradeView.h"
#include "People/mode/KRPeopleViewController.h"
#include "ui/hud/flip/KRPeopleFlipInfo.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "Utils/StringUtil.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40;

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }
Ref<NSFont> smallFont() { return NSFont::systemFontOfSize(NSFont::smallSystemFontSize()); }

struct ButtonItem {
    Ref<KRToolbarItem> KRPeopleViewController::*outlet;
    const char *image, *label, *action;
    bool toOwner;
};

const ButtonItem kButtonItems[] = {
    {&KRPeopleViewController::mEditItem, "tools_edit", "TBEdit", "allowEditOrReview:", false},
    {&KRPeopleViewController::mSmartAlbumItem, "tools_view-detail", "TBSmartAlbum", "createSmartAlbumForSelection:",
     false},
    {&KRPeopleViewController::mPeopleAddItem, "toolbar-faces", "PeopleInMagnifyButtonLabel", "personAddAction:", true},
    {&KRPeopleViewController::mShowHideItem, "tools_showhide_hide", "HidePhotoToolbarItem", "hideUserHiddenPhotos:",
     false},
    {&KRPeopleViewController::mFlagItem, "tools_flag", "TBFlag", "addSelectedPhotosToShelf:", false},
    {&KRPeopleViewController::mRotateItem, "tools_rotate-CCW", "TBRotate", "rotateImage:", false},
    // Made, not put in this toolbar: the play item, which the status update
    // places beside the smart album item, is the mode's one slideshow button.
    {&KRPeopleViewController::mSlideshowItem, "tools_play", "TBPlay", "playSlideshow:", false},
    {&KRPeopleViewController::mPlayToolbarItem, "tools_play", "TBPlay", "playXylaraAction:", false},
    {&KRPeopleViewController::mBookItem, "tools_book", "TBBook", "makeNewBook:", false},
    {&KRPeopleViewController::mCalendarItem, "tools_calendar", "TBCalendar", "makeNewCalendar:", false},
    {&KRPeopleViewController::mCardItem, "tools_card", "TBCard", "makeNewCard:", false},
    {&KRPeopleViewController::mDesktopItem, "tools_desktop", "TBDesktop", "setDesktopPicture:", false},
    {&KRPeopleViewController::mEmailItem, "tools_email", "TBEmail", "emailPhotos:", false},
    {&KRPeopleViewController::mSearchItem, "tools_search", "TBSearch", "find:", false},
    // Sending to the web-site application: made, not put in this toolbar.
    {&KRPeopleViewController::mSabrixItem, "tools_share", "TBShare", "sendToSabrix:", false},
    {&KRPeopleViewController::mSabrixBlogItem, "tools_share", "TBShare", "sendToSabrixBlog:", false},
};

void makeItems(KRPeopleViewController *o) {
    for (const ButtonItem &item : kButtonItems) {
        o->*item.outlet = KRToolbarItem::buttonItemWithImageNamed(str(item.image), nullptr, text(item.label), 0,
                                                                 smallFont(), nullptr, SEL(item.action),
                                                                 text(item.label));
        if (item.toOwner) (o->*item.outlet)->setTarget(o);
    }
    o->mKeepsakeMenu = makeRef<NSMenu>(""_ns);
    for (auto [title, action] : {std::pair{"TBBook", "makeNewBook:"}, std::pair{"TBCalendar", "makeNewCalendar:"},
                                 std::pair{"TBCard", "makeNewCard:"}})
        o->mKeepsakeMenu->addItem(makeRef<NSMenuItem>(text(title), SEL(action), ""_ns));
    o->mKeepsakeItem = KRToolbarItem::imageMenuItem(o->mKeepsakeMenu, NSImage::imageNamed("tools_keepsake"_ns),
                                                    text("TBKeepsake"), smallFont(), text("TBKeepsake"));
    o->mKeepsakeItem->setAction(SEL("makeNewBook:"));
}

}  // namespace

void KRBuildPeopleViewLayout(KRPeopleViewController *o) {
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    auto root = makeRef<NSView>(kArea);
    auto scroll = makeRef<NSScrollView>(content);
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = scroll->contentSize();
    auto grid = makeRef<KRPeopleView>(NSMakeRect(0, 0, inside.width, inside.height));
    grid->setAutoresizingMask(NSViewWidthSizable);
    scroll->setDocumentView(grid);
    root->addSubview(scroll);
    grid->setPeopleFlipInfo(makeRef<KRPeopleFlipInfo>());
    o->_peopleRootView = root;
    o->_peopleMainView = grid;

    auto upgradeRoot = makeRef<NSView>(kArea);
    Ref<KRFaceUpgradeView> upgrade = KRBuildFaceUpgradeView(content);
    upgradeRoot->addSubview(upgrade);
    o->_upgradeRootView = upgradeRoot;
    o->_upgradeMainView = upgrade;

    o->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    o->mToolbarView->setAutoresizingMask(NSViewWidthSizable);
    o->mToolbarView->awakeFromNib();
    for (auto *view : {root.get(), upgradeRoot.get()}) view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    root->addSubview(o->mToolbarView);
    makeItems(o);
    // The flexible space keeps the sharing items and search at the right
    // end and, on a narrow strip, gives way to the clipped items' menu.
    Ref<KRToolbarItem> space = KRToolbarItem::flexibleSpaceItem();
    for (KRToolbarItem *item : {o->mEditItem.get(), o->mSmartAlbumItem.get(), o->mPeopleAddItem.get(), space.get(),
                                o->mDesktopItem.get(), o->mEmailItem.get(), o->mSearchItem.get()})
        o->mToolbarView->addItem(Ref<KRToolbarItem>(item), o->mToolbarView->items().size());
    o->mToolbarView->layoutViews();
    o->mParentView = root;
    o->mMainView = grid;
    o->awakeFromNib();
}
