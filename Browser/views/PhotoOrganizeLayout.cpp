// The layout "PhotoOrganize": the photo grid as the document of a scroll
// view over the toolbar strip. The strip starts with the items every album
// shows (edit, hide/show, flag, rotate, location, e-mail, search); the items
// that depend on the album, the selection or the strip's width are made
// here too and placed by the controller's status update.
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

void makeItems(PhotoDisplay *o)
{
    o->mEditItem = button("tools_edit", "TBEdit", "editImageUsingPreference:");
    o->mShowHideItem = button("tools_showhide_hide", "HidePhotoToolbarItem", "hideUserHiddenPhotos:");
    o->mFlagItem = button("tools_flag", "TBFlag", "addSelectedPhotosToShelf:", "TBFlagTip");
    o->mReviewItem = button("tools_people-review", "FixPersonLabel", "togglePeopleReviewMode:");
    o->mSplitItem = button("tools_event-split-smart", "TBSplit", "splitBasedOnSelectionAction:");
    o->mSplitDividerItem = KRToolbarItem::separatorItem();
    o->mRotateSpaceItem = KRToolbarItem::fixedSpaceItem();
    o->mRotateItem = button("tools_rotate-CCW", "TBRotate", "rotateImage:", "RotateCCWButtonTooltip");
    o->mFixPersonItem = button("tools_people-review", "FixPersonLabel", "fixPersonAction:");
    o->mShowEventItem = button("tools_show-event", "TBShowEvent", "showEventAction:");
    o->mShowEventItem->setTarget(o);
    o->mPeopleItem = button("toolbar-faces", "PeopleInMagnifyButtonLabel", "startPeopleMode:",
                            "PeopleInMagnifyButtonTooltip");
    o->mPeopleItem->setTarget(o);
    o->mPeopleSeparatorItem = KRToolbarItem::separatorItem();
    o->mPeopleAddItem = button("toolbar-faces", "PeopleInMagnifyButtonLabel", "personAddAction:");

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
    o->mBookItem = button("tools_book", "TBBook", "makeNewBook:");
    o->mCalendarItem = button("tools_calendar", "TBCalendar", "makeNewCalendar:");
    o->mCardItem = button("tools_card", "TBCard", "makeNewCard:");
    o->mPlayToolbarItem = button("tools_play", "TBPlay", "playXylaraAction:");

    o->mCheckBoxesItem = KRToolbarItem::itemWithView(makeRef<NSView>(NSMakeRect(0, 0, 120, 32)));
    o->mLocationItem = button("tools_info", "TBLocation", "showLocationInspector:");
    o->mOrderPrintsMenuItem = makeRef<NSMenuItem>(text("TBOrderPrints"), SEL("orderPrints:"), ""_ns);
    o->mPrintsMenu = makeRef<NSMenu>(""_ns);
    o->mPrintsMenu->addItem(o->mOrderPrintsMenuItem);
    o->mPrintsItem = KRToolbarItem::imageMenuItem(o->mPrintsMenu, NSImage::imageNamed("tools_print"_ns),
                                                  text("TBPrints"), smallFont(), text("TBPrints"));
    o->mCutSheetItem = button("tools_print", "TBCutSheet", "makeNewPrintProject:");
    o->mOrderPrintsItem = button("tools_print", "TBOrderPrints", "orderPrints:");
    o->mDesktopItem = button("tools_desktop", "TBDesktop", "setDesktopPicture:");
    o->mEmailItem = button("tools_email", "TBEmail", "emailPhotos:");
    o->mDiscoraItem = button("tools_share", "TBShare", "sendToDiscora:");
    o->mSabrixItem = button("tools_share", "TBShare", "sendToSabrix:");
    o->mSabrixBlogItem = button("tools_share", "TBShare", "sendToSabrixBlog:");
    o->mBurnItem = button("tools_burn", "TBBurn", "burnAction:");
    o->mSearchMenu = makeRef<NSMenu>(""_ns);
    o->mSearchItem = button("tools_search", "TBSearch", "find:");
    o->mNetSlidesItem = button("tools_publish", "TBPublish", "publishNetSlides:");
    o->mPublishSettingsItem = button("tools_publish", "TBPublish", "publishSettings:");
    o->mPublishAnnounceItem = button("tools_publish", "TBPublish", "publishAnnounce:");
    o->mWebItem = button("tools_publish", "TBPublish", "publishNetAlbums:");
    o->mNetAlbumsItem = button("tools_publish", "TBPublish", "publishNetAlbums:");
    o->mFBAlbumsItem = button("tools_publish", "TBPublish", "publishServiceAlbums:");
    o->mFlickrAlbumsItem = button("tools_publish", "TBPublish", "publishServiceAlbums:");
    o->mSmugMugAlbumsItem = button("tools_publish", "TBPublish", "publishServiceAlbums:");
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
    const NSRect content = NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight);
    owner->mScrollView = makeRef<NSScrollView>(content);
    owner->mScrollView->setHasVerticalScroller(true);
    owner->mScrollView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    const NSSize inside = owner->mScrollView->contentSize();
    auto grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, inside.width, inside.height));
    grid->setAutoresizingMask(NSViewWidthSizable);
    owner->mScrollView->setDocumentView(grid);
    grid->awakeFromNib();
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
