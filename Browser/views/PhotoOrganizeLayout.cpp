// The layout "PhotoOrganize": the photo grid as the document of a scroll
// view over the toolbar strip. The strip starts with the items every album
// shows (edit, hide/show, flag, rotate, location, e-mail, search); the items
// that depend on the album, the selection or the strip's width are made
// here too and placed by the controller's status update. The grid's context
// menus are the layout's as well.
#include "Browser/views/PhotoDisplay.h"

#include "Browser/grid/PhotoViewer.h"
#include "Utils/StringUtil.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40;

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSFont> smallFont() { return NSFont::systemFontOfSize(NSFont::smallSystemFontSize()); }

// A button with its image, label and action; the window's responder chain
// takes the action (no target).
Ref<KRToolbarItem> button(const char *image, const char *label, const char *action, const char *tooltip = nullptr)
{
    return KRToolbarItem::buttonItemWithImageNamed(str(image), nullptr, text(label), 0, smallFont(), nullptr,
                                                   SEL(action), tooltip ? text(tooltip) : text(label));
}

Ref<NSButtonCell> cell(const char *image, const char *action, NSObject *target)
{
    auto made = makeRef<NSButtonCell>();
    made->setImage(NSImage::imageNamed(str(image)));
    made->setTarget(target);
    made->setAction(SEL(action));
    return made;
}

Ref<NSMenu> menu(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto made = makeRef<NSMenu>(""_ns);
    for (const auto &[title, action] : entries)
        made->addItem(makeRef<NSMenuItem>(text(title), SEL(action), ""_ns));
    return made;
}

// The plain buttons of the strip: outlet, image, label, action, help tag
// (the label when none) and whether the controller takes the action (else
// the window's responder chain).
struct ButtonItem {
    Ref<KRToolbarItem> PhotoDisplay::*outlet;
    const char *image, *label, *action, *tooltip;
    bool toOwner;
};

const ButtonItem kButtonItems[] = {
    {&PhotoDisplay::mEditItem, "tools_edit", "TBEdit", "editImageUsingPreference:", nullptr, false},
    {&PhotoDisplay::mShowHideItem, "tools_showhide_hide", "HidePhotoToolbarItem", "hideUserHiddenPhotos:",
     nullptr, false},
    {&PhotoDisplay::mFlagItem, "tools_flag", "TBFlag", "addSelectedPhotosToShelf:", "TBFlagTip", false},
    {&PhotoDisplay::mReviewItem, "tools_people-review", "FixPersonLabel", "togglePeopleReviewMode:", nullptr, false},
    {&PhotoDisplay::mSplitItem, "tools_event-split-smart", "TBSplit", "splitBasedOnSelectionAction:", nullptr, false},
    {&PhotoDisplay::mRotateItem, "tools_rotate-CCW", "TBRotate", "rotateImage:", "RotateCCWButtonTooltip", false},
    {&PhotoDisplay::mFixPersonItem, "tools_people-review", "FixPersonLabel", "fixPersonAction:", nullptr, false},
    {&PhotoDisplay::mShowEventItem, "tools_show-event", "TBShowEvent", "showEventAction:", nullptr, true},
    {&PhotoDisplay::mPeopleItem, "toolbar-faces", "PeopleInMagnifyButtonLabel", "startPeopleMode:",
     "PeopleInMagnifyButtonTooltip", true},
    {&PhotoDisplay::mPeopleAddItem, "toolbar-faces", "PeopleInMagnifyButtonLabel", "personAddAction:", nullptr, false},
    {&PhotoDisplay::mBookItem, "tools_book", "TBBook", "makeNewBook:", nullptr, false},
    {&PhotoDisplay::mCalendarItem, "tools_calendar", "TBCalendar", "makeNewCalendar:", nullptr, false},
    {&PhotoDisplay::mCardItem, "tools_card", "TBCard", "makeNewCard:", nullptr, false},
    {&PhotoDisplay::mPlayToolbarItem, "tools_play", "TBPlay", "playXylaraAction:", nullptr, false},
    {&PhotoDisplay::mLocationItem, "tools_info", "TBLocation", "showLocationInspector:", nullptr, false},
    {&PhotoDisplay::mCutSheetItem, "tools_print", "TBCutSheet", "makeNewPrintProject:", nullptr, false},
    {&PhotoDisplay::mOrderPrintsItem, "tools_print", "TBOrderPrints", "orderPrints:", nullptr, false},
    {&PhotoDisplay::mDesktopItem, "tools_desktop", "TBDesktop", "setDesktopPicture:", nullptr, false},
    {&PhotoDisplay::mEmailItem, "tools_email", "TBEmail", "emailPhotos:", nullptr, false},
    {&PhotoDisplay::mDiscoraItem, "tools_share", "TBShare", "sendToDiscora:", nullptr, false},
    {&PhotoDisplay::mSabrixItem, "tools_share", "TBShare", "sendToSabrix:", nullptr, false},
    {&PhotoDisplay::mSabrixBlogItem, "tools_share", "TBShare", "sendToSabrixBlog:", nullptr, false},
    {&PhotoDisplay::mBurnItem, "tools_burn", "TBBurn", "burnAction:", nullptr, false},
    {&PhotoDisplay::mSearchItem, "tools_search", "TBSearch", "find:", nullptr, false},
    {&PhotoDisplay::mNetSlidesItem, "tools_publish", "TBPublish", "publishNetSlides:", nullptr, false},
    {&PhotoDisplay::mPublishSettingsItem, "tools_publish", "TBPublish", "publishSettings:", nullptr, false},
    {&PhotoDisplay::mPublishAnnounceItem, "tools_publish", "TBPublish", "publishAnnounce:", nullptr, false},
    {&PhotoDisplay::mWebItem, "tools_publish", "TBPublish", "publishNetAlbums:", nullptr, false},
    {&PhotoDisplay::mNetAlbumsItem, "tools_publish", "TBPublish", "publishNetAlbums:", nullptr, false},
    {&PhotoDisplay::mFBAlbumsItem, "tools_publish", "TBPublish", "publishServiceAlbums:", nullptr, false},
    {&PhotoDisplay::mFlickrAlbumsItem, "tools_publish", "TBPublish", "publishServiceAlbums:", nullptr, false},
    {&PhotoDisplay::mSmugMugAlbumsItem, "tools_publish", "TBPublish", "publishServiceAlbums:", nullptr, false},
};

void makeItems(PhotoDisplay *o)
{
    for (const ButtonItem &item : kButtonItems) {
        o->*item.outlet = button(item.image, item.label, item.action, item.tooltip);
        if (item.toOwner)
            (o->*item.outlet)->setTarget(o);
    }
    o->mSplitDividerItem = KRToolbarItem::separatorItem();
    o->mRotateSpaceItem = KRToolbarItem::fixedSpaceItem();
    o->mPeopleSeparatorItem = KRToolbarItem::separatorItem();

    o->mPeopleThumbsButtonCell = cell("tools-btn_peopleDetailThumbs-NH", "switchToPeopleDetailThumbs:", o);
    o->mPeopleFacesButtonCell = cell("tools-btn_peopleDetailFaces-N", "switchToPeopleDetailFaces:", o);
    o->mShowFacesItem = KRToolbarItem::matrixWithButtons({o->mPeopleThumbsButtonCell, o->mPeopleFacesButtonCell},
                                                         text("TBPeopleDetail"), smallFont(), nullptr);
    o->mFacesSeparatorItem = KRToolbarItem::separatorItem();

    o->mModeAllButtonCell = cell("tools_view-all", "switchToAllPhotos:", nullptr);
    o->mModeEventButtonCell = cell("tools_view-events", "switchToEvents:", nullptr);
    o->mModeDetailButtonCell = cell("tools_view-detail", "switchToDetail:", nullptr);
    o->mViewToolbarItem = KRToolbarItem::segmentsWithTitles({text("TBViewAll"), text("TBViewEvents"), text("TBViewDetail")},
                                                            text("TBView"), smallFont(), nullptr,
                                                            SEL("switchViewMode:"), nullptr);
    o->mTileViewButtonCell = cell("tools_view-tiles", "switchToTileView:", o);
    o->mMapViewButtonCell = cell("tools_view-map", "switchToMapView:", o);
    o->mViewModeToolbarItem = KRToolbarItem::matrixWithButtons({o->mTileViewButtonCell, o->mMapViewButtonCell},
                                                               text("TBViewMode"), smallFont(), nullptr);
    o->mPlacesSeparatorItem = KRToolbarItem::separatorItem();

    o->mKeepsakeMenu = menu({{"TBBook", "makeNewBook:"}, {"TBCalendar", "makeNewCalendar:"}, {"TBCard", "makeNewCard:"}});
    o->mKeepsakeItem = KRToolbarItem::imageMenuItem(o->mKeepsakeMenu, NSImage::imageNamed("tools_keepsake"_ns),
                                                    text("TBKeepsake"), smallFont(), text("TBKeepsake"));
    o->mKeepsakeItem->setAction(SEL("makeNewBook:"));
    o->mKeepsakeSpaceItem = KRToolbarItem::fixedSpaceItem();

    o->mCheckBoxesItem = KRToolbarItem::itemWithView(makeRef<NSView>(NSMakeRect(0, 0, 120, 32)));
    o->mOrderPrintsMenuItem = makeRef<NSMenuItem>(text("TBOrderPrints"), SEL("orderPrints:"), ""_ns);
    o->mPrintsMenu = makeRef<NSMenu>(""_ns);
    o->mPrintsMenu->addItem(o->mOrderPrintsMenuItem);
    o->mPrintsItem = KRToolbarItem::imageMenuItem(o->mPrintsMenu, NSImage::imageNamed("tools_print"_ns),
                                                  text("TBPrints"), smallFont(), text("TBPrints"));
    o->mSearchMenu = makeRef<NSMenu>(""_ns);
}

// What every album shows, from the left.
void fillStrip(PhotoDisplay *o, KRToolbarView *strip)
{
    for (const Ref<KRToolbarItem> &item : {o->mEditItem, o->mShowHideItem, o->mFlagItem, o->mRotateSpaceItem,
                                           o->mRotateItem, KRToolbarItem::flexibleSpaceItem(), o->mLocationItem,
                                           o->mEmailItem, o->mSearchItem})
        strip->addItem(item);
}

}  // namespace

void KRBuildPhotoOrganizeLayout(PhotoDisplay *owner)
{
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    owner->mScrollView = makeRef<NSScrollView>(content);
    owner->mScrollView->setHasVerticalScroller(true);
    owner->mScrollView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = owner->mScrollView->contentSize();
    auto grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, inside.width, inside.height));
    grid->setAutoresizingMask(NSViewWidthSizable);
    owner->mScrollView->setDocumentView(grid);
    grid->awakeFromNib();
    owner->mGridContextMenus = KRMakeGridContextMenus(grid.get());
    owner->mMainView = grid;

    owner->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    owner->mToolbarView->setAutoresizingMask(NSViewWidthSizable);
    owner->mToolbarView->awakeFromNib();
    owner->mParentView->addSubview(owner->mScrollView);
    owner->mParentView->addSubview(owner->mToolbarView);
    owner->setPlacardParentView(owner->mScrollView.get());

    owner->mCameraPlacard = makeRef<BackgroundColorView>(NSMakeRect(0, 0, kArea.size.width, 140));
    owner->mCameraPlacard->setAutoresizingMask(NSViewWidthSizable);
    makeItems(owner);
    fillStrip(owner, owner->mToolbarView.get());
    owner->mToolbarView->layoutViews();
    owner->awakeFromNib();
}
